#pragma once
// Type definition (TypeD, layout kind 1): a node of the type tree that types POIs, view points and
// lines and owns a chain of value definitions. The user-flag byte holds the typed object type in its
// low 7 bits (9 POI, 11 Line) and the system mark in bit 7.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class PtrList;
class krnObj_C;
class krnProject_C;

class krnType_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjTypeD; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_TEXT_FIELD(Icon, fIcon)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, ValID, fValID)
  KRN_FIELD(int32_t, Order, fOrder)
  KRN_FIELD(int32_t, VStyleID, fVStyleID)

  uint8_t GetTypedObjectType() const { return userFlags_ & 0x7F; }
  bool IsSystem() const { return (userFlags_ & 0x80) != 0; }

  // ---- Type tree (type definitions, their children, value definitions and typed objects)
  // The parent type, NULL for a root type.
  krnType_C* GetParent() const;
  // Writes the parent id (0 for NULL); no cycle test.
  bool SetParent(krnType_C* parent);
  // Renumbers the siblings densely so that this type follows other (NULL: comes first).
  bool MoveAfter(krnType_C* other);
  // Child types ordered by fOrder.
  int ListChildren(PtrList& list) const;
  // With the flag the definitions of the parent, grandparent, ... up to the root (each type's in id
  // order), then always the type's own chain.
  int ListValueDefs(PtrList& list, bool withAncestors) const;
  // Live POIs, lines and view points of this type.
  int ListPOIs(PtrList& list) const;
  int ListLines(PtrList& list) const;
  int ListViewPoints(PtrList& list) const;
  // True when type is a proper ancestor of this one / this one a proper ancestor of type.
  bool HasAncestor(const krnType_C* type) const;
  bool IsAncestorOf(const krnType_C* type) const;
  // Deletes the type with its value definitions and child types; its own objects are deleted with
  // deleteObjects, else they lose their values and move to the parent type.
  bool Delete(bool deleteObjects);

  // Stored columns after fID and fZero, in table order.
  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fIcon", u"VARCHAR(256)", fIcon);
    v(u"fParentID", u"INT", fParentID);
    v(u"fValID", u"INT", fValID);
    v(u"fOrder", u"INT", fOrder);
    v(u"fUserFlag", u"INT", userFlags_);
    v(u"fVStyleID", u"INT", fVStyleID);
  }

 protected:
  const char16_t* fName;
  const char16_t* fIcon;
  int32_t fParentID;
  int32_t fValID;
  int32_t fOrder;
  int32_t fVStyleID;
};

// A new type definition among the parent's children (root types for NULL), placed after `after`
// (NULL: last). typedType 0 takes the parent's; system adds the system mark. NULL without a
// library, a name or an icon name.
krnType_C* CreateTypeDefinition(krnProject_C* project, const char16_t* name, const char16_t* icon, krnType_C* parent,
                                krnType_C* after, uint8_t typedType, bool system);

// Reconciles the values of obj (a POI, view point or line) with a change of its type from oldType
// to newType: values whose attribute the new type still offers are kept (re-pointed to the new
// type's definition where needed), the others are deleted. fTypeID is not written.
void ReconcileValuesForTypeChange(krnObj_C* obj, krnType_C* oldType, krnType_C* newType);
// The values of obj (whose type id is objType), with a type only those whose definition belongs to
// that type's own chain; and deleting them.
int ListObjectValues(const krnObj_C* obj, uint8_t objType, PtrList& list, const krnType_C* type);
bool DeleteObjectValues(const krnObj_C* obj, uint8_t objType, const krnType_C* type);

}  // namespace btd
