// Type definitions: sibling order, ancestry, value definitions and the reconciling of values when an
// object changes its type; value definitions, values and annotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/PtrList.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "store/ObjTypeTable.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnType_C.h"

namespace btd {
namespace {

// Each test starts from an empty library opened on a scratch database, builds a small tree of
// types with value definitions hung on them, changes it through the objects' own methods and reads
// the outcome back. The helpers flatten lists and orders into short strings, so a single
// comparison covers both content and sequence. Several tests then commit and query the file with
// the command-line client. Those queries name ids such as 1, which hold only because every test
// begins with a fresh store and creates its objects in a fixed order.
class TypeTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), dir.Wide("hvuser.poi").c_str(), nullptr));
  }
  std::string File() const { return (dir / "hvuser.poi").string(); }
  // The sibling order is set in a second step after creation, so tests can create types in one
  // sequence and rank them in another. The 9 is the typed object type that GetTypedObjectType()
  // later returns, the same number under which a POI's annotation is stored.
  krnType_C* Type(const char16_t* name, krnType_C* parent, int32_t order) {
    krnType_C* t = lib.CreateTypeDef(kObjTypeD, name, u"icon.png", parent, 9);
    if (t) {
      t->SetOrder(order, true);
    }
    return t;
  }
  // The last definition of the type's chain, so that the new one goes behind it.
  ValD* Def(krnType_C* type, const char16_t* name, uint8_t kind = 0) {
    ValD* last = nullptr;
    // The chain starts at the type's GetValID() and runs through GetNextID() until an id of 0
    // finds nothing. With a, b, c present, last ends at c; with an empty chain it stays null and
    // the new definition becomes the first.
    for (ValD* d = lib.Get<ValD>(kObjValD, type->GetValID()); d; d = lib.Get<ValD>(kObjValD, d->GetNextID())) {
      last = d;
    }
    return lib.CreateValueDef(kObjValD, name, type, kind, last, 0);
  }
  krnPOI_C* Poi(krnType_C* type) {
    return lib.CreatePOIObject(kObjPOI, u"p", GridPoint(1, 1), GeoPoint(8, 47, 400), 0, type, nullptr);
  }
  // Works for types, value definitions and values alike. The comma goes in before the kind is
  // known, so an object of another kind would show as an empty entry rather than vanish.
  static std::u16string Names(const PtrList& list) {
    std::u16string out;
    for (auto* o : list.As<krnObj_C>()) {
      if (!out.empty()) {
        out += u',';
      }
      if (auto* t = o->As<krnType_C>()) {
        out += t->GetName();
      } else if (auto* d = o->As<ValD>()) {
        out += d->GetName();
      } else if (auto* v = o->As<Val>()) {
        out += v->GetText();
      }
    }
    return out;
  }
  std::u16string Chain(krnType_C* type) {
    PtrList list;
    type->ListValueDefs(list, false);
    return Names(list);
  }
  // Prints in the order of the vector, not of the siblings: "A1 B3 C4 D2 " means that D now stands
  // second. Only the first letter of a name is kept, and the trailing space is part of the
  // expected text.
  static std::string Orders(const std::vector<krnType_C*>& types) {
    std::string out;
    for (krnType_C* t : types) {
      out += static_cast<char>(t->GetName()[0]);
      out += std::to_string(t->GetOrder());
      out += ' ';
    }
    return out;
  }
  // Declared before lib, so it is destroyed after it: the library is gone before the scratch
  // folder is.
  testing::ScratchFolder dir;
  testing::SqliteCli cli;
  krnLib_C lib;
};

TEST_F(TypeTreeTest, MoveAfterRenumbersSiblingsDensely) {
  struct Case {
    int move;   // index of the type moved
    int after;  // index of the sibling it follows, -1 for the front
    const char* expected;
  };
  const Case cases[] = {
      {3, 0, "A1 B3 C4 D2 "},   // D after A: A1 D2 B3 C4
      {0, 2, "A3 B1 C2 D4 "},   // A after C: B1 C2 A3 D4
      {2, -1, "A2 B3 C1 D4 "},  // C to the front: C1 A2 B3 D4
      {1, 0, "A1 B2 C3 D4 "},   // already there
  };
  for (const Case& c : cases) {
    // Each case gets a parent of its own, so the siblings moved in earlier cases, still in the
    // same library, take no part in the numbering.
    krnType_C* parent = Type(u"P", nullptr, 1);
    std::vector<krnType_C*> t = {Type(u"A", parent, 1), Type(u"B", parent, 2), Type(u"C", parent, 3),
                                 Type(u"D", parent, 4)};
    EXPECT_TRUE(t[c.move]->MoveAfter(c.after < 0 ? nullptr : t[c.after]));
    EXPECT_EQ(Orders(t), c.expected) << "move " << c.move << " after " << c.after;
  }
}

TEST_F(TypeTreeTest, MoveAfterRenumbersFromOneAndIgnoresOtherParents) {
  krnType_C* parent = Type(u"P", nullptr, 1);
  krnType_C* other = Type(u"Q", nullptr, 2);
  std::vector<krnType_C*> t = {Type(u"A", parent, 5), Type(u"B", parent, 7), Type(u"C", parent, 9)};
  krnType_C* stranger = Type(u"X", other, 1);
  // A sibling must share the parent and differ from the moved type. Both refusals leave the orders
  // 5, 7, 9 untouched.
  EXPECT_FALSE(t[0]->MoveAfter(stranger));
  EXPECT_FALSE(t[0]->MoveAfter(t[0]));
  EXPECT_EQ(Orders(t), "A5 B7 C9 ");
  // The first order is not 1: every sibling is renumbered.
  EXPECT_TRUE(t[0]->MoveAfter(t[1]));
  EXPECT_EQ(Orders(t), "A2 B1 C3 ");
  // The client reads the file from outside the library, so the changes must be committed first.
  // Without the client these checks are skipped.
  if (cli.Available() && lib.Commit()) {
    // P was created first and has id 1, so the filter leaves out X, which hangs under Q.
    EXPECT_EQ(cli.Query(File(), "SELECT fName, fOrder FROM TypeD WHERE fParentID = 1 ORDER BY fOrder;"),
              "B|1\nA|2\nC|3\n");
  }
}

TEST_F(TypeTreeTest, ParentsChildrenAndAncestry) {
  krnType_C* root = Type(u"Root", nullptr, 1);
  krnType_C* b = Type(u"B", root, 2);
  krnType_C* a = Type(u"A", root, 1);
  krnType_C* leaf = Type(u"Leaf", a, 1);
  EXPECT_EQ(leaf->GetParent(), a);
  EXPECT_EQ(root->GetParent(), nullptr);
  PtrList children;
  EXPECT_EQ(root->ListChildren(children), 2);
  // A was created after B but has order 1, so children come by order and not by creation.
  EXPECT_EQ(Names(children), u"A,B");
  EXPECT_TRUE(leaf->HasAncestor(root));
  EXPECT_TRUE(leaf->HasAncestor(a));
  EXPECT_FALSE(leaf->HasAncestor(leaf));
  EXPECT_FALSE(leaf->HasAncestor(b));
  EXPECT_TRUE(root->IsAncestorOf(leaf));
  EXPECT_FALSE(leaf->IsAncestorOf(root));
  // Taking B out of the tree here also keeps it outside the loop made below.
  EXPECT_TRUE(b->SetParent(nullptr));
  EXPECT_EQ(b->GetParentID(), 0);
  // A cycle made through SetParent does not hang the walk.
  ASSERT_TRUE(root->SetParent(leaf));
  EXPECT_TRUE(a->HasAncestor(leaf));
  // The loop is A, Root, Leaf and back to A. B is not on it, so this search can end only if the
  // walk notices that it is going round.
  EXPECT_FALSE(a->HasAncestor(b));
}

TEST_F(TypeTreeTest, ValueDefinitionsOfTypeAndAncestors) {
  krnType_C* root = Type(u"Root", nullptr, 1);
  krnType_C* mid = Type(u"Mid", root, 1);
  krnType_C* leaf = Type(u"Leaf", mid, 1);
  Def(root, u"r1");
  Def(root, u"r2");
  Def(mid, u"m1");
  Def(leaf, u"l1");
  Def(leaf, u"l2");
  PtrList own;
  EXPECT_EQ(leaf->ListValueDefs(own, false), 2);
  EXPECT_EQ(Names(own), u"l1,l2");
  PtrList all;
  EXPECT_EQ(leaf->ListValueDefs(all, true), 5);
  // Inherited definitions come first, from the nearest ancestor upwards, and the type's own come
  // last: 1 from Mid, 2 from Root and 2 from Leaf make 5.
  EXPECT_EQ(Names(all), u"m1,r1,r2,l1,l2");
}

TEST_F(TypeTreeTest, TypeChangeReconcilesValues) {
  // Root (shared) -> A (name, colour), B (name as rating, colour, size); A -> A1 (extra).
  krnType_C* root = Type(u"Root", nullptr, 1);
  krnType_C* a = Type(u"A", root, 1);
  krnType_C* b = Type(u"B", root, 2);
  krnType_C* a1 = Type(u"A1", a, 1);
  krnType_C* lone = Type(u"Lone", nullptr, 2);
  ValD* shared = Def(root, u"shared");
  ValD* aName = Def(a, u"name");
  ValD* aColour = Def(a, u"colour");
  Def(b, u"name", 9);  // same name, other kind: not the same attribute
  ValD* bColour = Def(b, u"colour");
  ValD* extra = Def(a1, u"extra");

  // Value texts in sorted order (ids are reused, so id order says little here).
  auto valuesOf = [&](krnPOI_C* p) {
    PtrList list;
    lib.ListRelations(list, kObjVal, kObjPOI, p->GetId(), 0, 0);
    std::vector<std::u16string> texts;
    for (auto* v : list.As<Val>()) {
      texts.push_back(v->GetText());
    }
    std::sort(texts.begin(), texts.end());
    std::u16string out;
    for (const auto& t : texts) {
      out += t;
    }
    return out;
  };
  // A new object for each case, with one value on Root's definition and two on A's, so no case
  // sees what an earlier one removed.
  auto withValues = [&](krnType_C* type) {
    krnPOI_C* p = Poi(type);
    lib.CreateValue(kObjVal, p, shared, u"S");
    lib.CreateValue(kObjVal, p, aName, u"N");
    lib.CreateValue(kObjVal, p, aColour, u"C");
    return p;
  };

  // To a sibling type: the colour moves to B's definition, the name (other kind) goes.
  krnPOI_C* p = withValues(a);
  ReconcileValuesForTypeChange(p, a, b);
  EXPECT_EQ(valuesOf(p), u"CS");
  EXPECT_EQ(bColour->FindValueOf(p)->GetText(), std::u16string(u"C"));
  // The value was moved and not copied: A's definition no longer finds one for this object.
  EXPECT_EQ(aColour->FindValueOf(p), nullptr);
  EXPECT_EQ(shared->FindValueOf(p)->GetText(), std::u16string(u"S"));

  // Down to a descendant: everything stays.
  p = withValues(a);
  ReconcileValuesForTypeChange(p, a, a1);
  EXPECT_EQ(valuesOf(p), u"CNS");

  // Up to an ancestor: the values of the branch below it go.
  p = withValues(a);
  lib.CreateValue(kObjVal, p, extra, u"E");
  // The object was created with type A, but the call names A1 as the old type. The branch below
  // Root is then A1 and A, so E, N and C go and S stays.
  ReconcileValuesForTypeChange(p, a1, root);
  EXPECT_EQ(valuesOf(p), u"S");

  // No common ancestor: all go.
  p = withValues(a);
  // Lone has no parent, so even Root's definition no longer applies and S goes too.
  ReconcileValuesForTypeChange(p, a, lone);
  EXPECT_EQ(valuesOf(p), u"");

  // No type yet: nothing to reconcile.
  p = withValues(a);
  ReconcileValuesForTypeChange(p, nullptr, lone);
  EXPECT_EQ(valuesOf(p), u"CNS");
}

TEST_F(TypeTreeTest, TypedObjectListsFollowTheTypeId) {
  krnType_C* t = Type(u"T", nullptr, 1);
  krnType_C* other = Type(u"O", nullptr, 2);
  Poi(t);
  Poi(other);
  krnPOI_C* gone = Poi(t);
  Poi(t);
  ASSERT_TRUE(lib.DeleteObject(gone));
  PtrList pois;
  // Three objects were made with T and one was deleted; the object of the other type is not
  // counted.
  EXPECT_EQ(t->ListPOIs(pois), 2);
  PtrList lines;
  EXPECT_EQ(t->ListLines(lines), 0);
  EXPECT_EQ(t->GetTypedObjectType(), 9);
  EXPECT_FALSE(t->IsSystem());
}

TEST_F(TypeTreeTest, ValueDefinitionChainMovesAndDeletes) {
  krnType_C* t = Type(u"T", nullptr, 1);
  ValD* a = Def(t, u"a");
  ValD* b = Def(t, u"b");
  ValD* c = Def(t, u"c");
  ValD* d = Def(t, u"d");
  EXPECT_EQ(Chain(t), u"a,b,c,d");
  EXPECT_TRUE(d->MoveAfter(a));
  EXPECT_EQ(Chain(t), u"a,d,b,c");
  // Moving the head behind the tail changes both ends, so the type must now start at d and a must
  // become the last link.
  EXPECT_TRUE(a->MoveAfter(c));
  EXPECT_EQ(Chain(t), u"d,b,c,a");
  EXPECT_TRUE(c->MoveAfter(nullptr));
  EXPECT_EQ(Chain(t), u"c,d,b,a");
  // The type holds only the id of its first definition, so a move to the front has to update the
  // type as well.
  EXPECT_EQ(t->GetValID(), c->GetId());
  // Previous links agree with the next links.
  EXPECT_EQ(c->GetPrevID(), 0);
  EXPECT_EQ(d->GetPrevID(), c->GetId());
  EXPECT_EQ(b->GetPrevID(), d->GetId());
  EXPECT_EQ(a->GetPrevID(), b->GetId());
  EXPECT_EQ(a->GetNextID(), 0);

  krnType_C* other = Type(u"O", nullptr, 2);
  ValD* foreign = Def(other, u"x");
  EXPECT_FALSE(a->MoveAfter(foreign));
  EXPECT_EQ(Chain(t), u"c,d,b,a");

  krnPOI_C* p = Poi(t);
  lib.CreateValue(kObjVal, p, b, u"vb");
  lib.CreateValue(kObjVal, p, d, u"vd");
  // Deleting a definition from the middle joins its neighbours and takes its values along, so only
  // "vb" is left. The pointer d is still used afterwards.
  EXPECT_TRUE(d->Delete());
  EXPECT_EQ(Chain(t), u"c,b,a");
  EXPECT_EQ(d->FindValueOf(p), nullptr);
  PtrList left;
  lib.ListRelations(left, kObjVal, kObjPOI, p->GetId(), 0, 0);
  EXPECT_EQ(Names(left), u"vb");
  EXPECT_TRUE(c->Delete());
  EXPECT_EQ(Chain(t), u"b,a");
  EXPECT_EQ(t->GetValID(), b->GetId());
  if (cli.Available() && lib.Commit()) {
    // A deleted value keeps its row and is marked with fZero = 1: "vb" is row 1 and still live,
    // "vd" is row 2 and deleted.
    EXPECT_EQ(cli.Query(File(), "SELECT fID, fZero FROM Val ORDER BY fID;"), "1|0\n2|1\n");
    EXPECT_EQ(cli.Query(File(), "SELECT fValID FROM TypeD WHERE fName = 'T';"), std::to_string(b->GetId()) + "\n");
  }
}

TEST_F(TypeTreeTest, SameAttributeAcrossTypes) {
  krnType_C* t = Type(u"T", nullptr, 1);
  krnType_C* u = Type(u"U", nullptr, 2);
  ValD* a = Def(t, u"colour");
  ValD* b = Def(u, u"colour");
  ValD* rating = Def(u, u"colour", 9);
  ValD* other = Def(u, u"size");
  EXPECT_TRUE(a->IsSameAs(a));
  EXPECT_TRUE(a->IsSameAs(b));
  // Name and kind must both match: the name is the same here, but the kinds are 0 and 9.
  EXPECT_FALSE(a->IsSameAs(rating));
  EXPECT_FALSE(a->IsSameAs(other));
  EXPECT_FALSE(a->IsSameAs(nullptr));
  EXPECT_EQ(b->GetTypeDef(), u);
  EXPECT_TRUE(b->SetKind(17));
  EXPECT_EQ(b->GetObjType(), 17);
  // The last argument carries the flags; 0x80 makes the definition hidden, while Def() passes 0.
  ValD* hidden = lib.CreateValueDef(kObjValD, u"h", u, 0, other, 0x80);
  EXPECT_TRUE(hidden->IsHidden());
  EXPECT_FALSE(other->IsHidden());
}

TEST_F(TypeTreeTest, ValuesTextDefinitionAndOwner) {
  krnType_C* t = Type(u"T", nullptr, 1);
  ValD* a = Def(t, u"a");
  ValD* b = Def(t, u"b");
  krnPOI_C* p = Poi(t);
  krnPOI_C* q = Poi(t);
  Val* v = lib.CreateValue(kObjVal, p, a, u"one");
  lib.CreateValue(kObjVal, q, a, u"two");
  EXPECT_EQ(v->GetOwner(), p);
  EXPECT_EQ(v->GetDefinition(), a);
  EXPECT_TRUE(v->SetText(u"uno"));
  EXPECT_EQ(std::u16string(v->GetText()), u"uno");
  PtrList values;
  EXPECT_EQ(a->ListValues(values), 2);
  // The same value object changes definition, so b finds it and a no longer does, though a still
  // has the value of q.
  EXPECT_TRUE(v->SetDefinition(b));
  EXPECT_EQ(b->FindValueOf(p), v);
  EXPECT_EQ(a->FindValueOf(p), nullptr);
  EXPECT_TRUE(v->Delete());
  EXPECT_EQ(b->FindValueOf(p), nullptr);
  if (cli.Available() && lib.Commit()) {
    EXPECT_EQ(cli.Query(File(), "SELECT fZero FROM Val WHERE fID = 1;"), "1\n");
  }
}

TEST_F(TypeTreeTest, AnnotationsSetReplaceAndRemove) {
  krnType_C* t = Type(u"T", nullptr, 1);
  krnPOI_C* p = Poi(t);
  EXPECT_EQ(p->GetAnnotation(), nullptr);
  EXPECT_TRUE(p->SetAnnotation(u"first"));
  EXPECT_TRUE(p->SetAnnotation(u"second \u00e9"));
  EXPECT_EQ(std::u16string(p->GetAnnotation()), u"second \u00e9");
  EXPECT_TRUE(t->SetAnnotation(u"on the type"));
  EXPECT_EQ(std::u16string(t->GetAnnotation()), u"on the type");
  if (cli.Available() && lib.Commit()) {
    // Type and object both have id 1, so an annotation is told apart by object type and id
    // together. Replacing "first" leaves one live row for the object, and the accented letter is
    // stored as the UTF-8 bytes C3 A9.
    EXPECT_EQ(cli.Query(File(), "SELECT fObjType, fObjID, fValue FROM PropText WHERE fZero = 0 ORDER BY fID;"),
              "9|1|second \xC3\xA9\n1|1|on the type\n");
  }
  EXPECT_TRUE(p->SetAnnotation(nullptr));
  EXPECT_EQ(p->GetAnnotation(), nullptr);
  // Removing an annotation that is already gone also succeeds, and the type's annotation, with the
  // same id 1, is not touched.
  EXPECT_TRUE(p->SetAnnotation(nullptr));
  EXPECT_EQ(std::u16string(t->GetAnnotation()), u"on the type");
}

}  // namespace
}  // namespace btd
