#pragma once
// The header that starts every record of the project store. A record is addressed by type id and id
// and reaches its library through a one-byte registry slot; records hold no library pointer.
//
// Records are plain typed classes without virtual functions. They are created zeroed in their type's
// record pool (krnObjTable_C) and never freed singly: deleting only marks them (fZero = 1) and puts
// their id on the type's free chain for reuse.
#include <cstdint>

#include "store/krnLibRegistry.h"

namespace btd {

class krnLib_C;
class krnObjTable_C;
class krnLibDB_C;

class krnObj_C {
 public:
  uint8_t GetType() const { return typeId_; }
  uint8_t GetUserFlag() const { return userFlags_; }
  // The id (fID). It stays the record's own id while the record is deleted.
  int32_t GetId() const { return id_; }
  bool IsDeleted() const { return deleted_ != 0; }
  uint8_t GetLibSlot() const { return libSlot_; }

  // The owning library, looked up by slot in the library registry; NULL when there is none.
  krnLib_C* GetLibrary() const { return GetLibraryBySlot(libSlot_); }
  // Writes the whole row through the library (UPDATE); false without a library.
  bool Save();

  // ---- Annotation and plain deletion
  // Sets the "krnAnnotate" text property (created when missing); NULL deletes it.
  bool SetAnnotation(const char16_t* text);
  // The annotation text; NULL when the object has none.
  const char16_t* GetAnnotation() const;
  // Deletes the object through its library, without the cascades of the kind operations.
  bool Delete();

  // The user-flag byte (column fUserFlag of TypeD and ValD; bit 7 marks objects the program made).
  bool SetUserFlag(uint8_t value, bool write) { return SetField(userFlags_, value, write); }

  // Checked downcast: NULL when the object is not of a type the class accepts (T::AcceptsType).
  template <class T>
  T* As() {
    return T::AcceptsType(typeId_) ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  const T* As() const {
    return T::AcceptsType(typeId_) ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  // The setter rule: equal values (texts by pointer, doubles by value) change nothing; otherwise the
  // field is assigned and, with the write flag, the row is written at once. False only when a
  // write failed.
  template <class T, class U>
  bool SetField(T& field, const U& value, bool write) {
    if (field == static_cast<T>(value)) {
      return true;
    }
    NoteChange();
    field = static_cast<T>(value);
    return write ? Save() : true;
  }
  // Said before a stored field changes other than by the setter rule: an undone command gives the
  // record back what it held before. A record without its row is one made since the command began
  // (a command begins once every row of before is written): it has nothing of before to keep.
  void NoteChange() {
    if (rowStored_) {
      NoteChangeOfStored();
    }
  }
  void NoteChangeOfStored();
  // Interns a text in the object's library (NULL stays NULL); NULL without a library.
  const char16_t* InternInLibrary(const char16_t* text) const;

  // Columns that are nearly always zero are held beside the record, in its library, and only while
  // one of them is not: kSideValues doubles at most.
  static constexpr int kSideValues = 5;
  // The held values, zeros when there are none.
  void LoadSideValues(double* out) const;
  // Holds the values (all bits zero: none); false when they could not be held.
  bool KeepSideValues(const double* values);
  // Assigns one of them by the setter rule.
  bool SetSideValue(int index, double value, bool write);
  // One of them; zero when the record holds none.
  double SideValue(int index) const {
    if (!sideValues_) {
      return 0.0;
    }
    double side[kSideValues];
    LoadSideValues(side);
    return side[index];
  }

  // Eight bytes in all: every record of a long log pays for each one. The free chain of deleted ids
  // is kept by the record table.
  uint8_t libSlot_;
  uint8_t userFlags_;
  uint8_t typeId_;
  uint8_t deleted_ : 1;       // fZero
  uint8_t onFreeChain_ : 1;   // in memory: the id waits on the free chain
  uint8_t rowStored_ : 1;     // in memory: the store file holds a row of this id
  uint8_t writePending_ : 2;  // in memory: the row waits in the library's pending list (1 UPDATE, 2 INSERT)
  uint8_t sideValues_ : 1;    // in memory: the library holds side values of this record
  uint8_t ownBits_ : 2;       // in memory: the record class's own (a track point: its grid point's form)
  int32_t id_;                // fID

  friend class krnObjTable_C;
  friend class krnLibDB_C;
  friend class krnLib_C;
};

// Getter and write-through setter of a stored field; used in a public section of a record class.
#define KRN_FIELD(Type, Name, member)       \
  Type Get##Name() const { return member; } \
  bool Set##Name(Type value, bool write) { return SetField(member, value, write); }

// Getter, raw setter (the pointer must already be interned in the library's pool) and interning
// convenience setter (the text is interned in the object's library, NULL stays NULL, and written).
#define KRN_TEXT_FIELD(Name, member)                                                                     \
  const char16_t* Get##Name() const { return member; }                                                   \
  bool Set##Name##Pooled(const char16_t* pooled, bool write) { return SetField(member, pooled, write); } \
  bool Set##Name(const char16_t* text) {                                                                 \
    const char16_t* pooled = InternInLibrary(text);                                                      \
    if (text && !pooled) {                                                                               \
      return false;                                                                                      \
    }                                                                                                    \
    return SetField(member, pooled, true);                                                               \
  }

}  // namespace btd
