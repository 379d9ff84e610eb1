/*
 * Joins styles to objects through VSTag relations and finds them again the same way. An object's
 * own style is reached by taking the first VSTag that starts at the object and looking up the
 * style by that link's end id. CreateOwnStyle therefore clears the old link before it adds a new
 * one, or the lookup could still land on the old style. Unlink also ends a style's life: once no
 * link is left, the style itself is deleted.
 */
#include "store/VStyle.h"

#include "base/Format.h"
#include "base/PtrList.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"
#include "store/krnRelation_C.h"

namespace btd {

int VStyle::ListLinks(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  int count = 0;
  for (krnObj_C* o = lib->FirstObject(kObjVSTag); o; o = lib->NextObject(o)) {
    auto* link = static_cast<krnRelation_C*>(o);
    if (link->GetEndType() == kObjVStyle && link->GetEndID() == GetId()) {
      list.AddTail(link);
      ++count;
    }
  }
  return count;
}

VSTag* VStyle::LinkTo(const krnObj_C* obj) {
  krnLib_C* lib = GetLibrary();
  if (!lib || !obj) {
    return nullptr;
  }
  krnRelation_C* rel = lib->CreateRelation(kObjVSTag, obj, this);
  return rel ? rel->As<VSTag>() : nullptr;
}

bool VStyle::Unlink(const krnObj_C* obj) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  // The links are gathered first and deleted afterwards, so the walk in ListLinks never steps over
  // an object that has just been deleted.
  PtrList links;
  ListLinks(links);
  int remaining = 0;
  for (auto* link : links.As<krnRelation_C>()) {
    if (!obj || (link->GetStartType() == obj->GetType() && link->GetStartID() == obj->GetId())) {
      lib->DeleteObject(link);
    } else {
      ++remaining;
    }
  }
  // With links from A and B, unlinking A leaves one and the style stays; unlinking B then deletes
  // it. A style that had no links is deleted too, so callers must not go on using it as a live
  // style after this call.
  if (remaining == 0) {
    lib->DeleteObject(this);
  }
  return true;
}

VSTag* FindStyleLink(const krnObj_C* obj) {
  krnLib_C* lib = obj ? obj->GetLibrary() : nullptr;
  if (!lib) {
    return nullptr;
  }
  PtrList list;
  lib->ListRelations(list, kObjVSTag, obj->GetType(), obj->GetId(), 0, 0);
  auto* first = static_cast<krnObj_C*>(list.GetHead());
  return first ? first->As<VSTag>() : nullptr;
}

VStyle* FindStyleOf(krnProject_C* project, const krnObj_C* obj) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !obj) {
    return nullptr;
  }
  VSTag* link = FindStyleLink(obj);
  return link ? lib->Get<VStyle>(kObjVStyle, link->GetEndID()) : nullptr;
}

VStyle* GetOwnStyle(const krnObj_C* obj) {
  krnLib_C* lib = obj ? obj->GetLibrary() : nullptr;
  if (!lib || !lib->GetOwner()) {
    return nullptr;
  }
  return FindStyleOf(lib->GetOwner(), obj);
}

VStyle* CreateOwnStyle(krnProject_C* project, krnObj_C* obj) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib) {
    return nullptr;
  }
  std::u16string name = u"system";
  uint8_t defineType = 0;
  if (obj) {
    if (VStyle* old = FindStyleOf(project, obj)) {
      // A deleted style only needs its leftover links removed, from whatever object they start. A
      // live one may be shared, so only this object's link goes and Unlink decides whether the
      // style stays.
      if (old->IsDeleted()) {
        PtrList links;
        old->ListLinks(links);
        for (auto* link : links.As<krnObj_C>()) {
          lib->DeleteObject(link);
        }
      } else {
        old->Unlink(obj);
      }
    }
    const char16_t* typeName = lib->GetTableName(obj->GetType());
    // Id 12 in a table named T gives "T_12"; without a table name it gives "_12".
    name = FormatWide(u"%s_%d", typeName ? typeName : u"", obj->GetId());
    defineType = obj->GetType();
  }
  VStyle* style =
      lib->CreateStyle(kObjVStyle, name.c_str(), defineType, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  if (style && obj) {
    style->LinkTo(obj);
  }
  return style;
}

}  // namespace btd
