/*
 * Stores untyped pointers in order and hands out node pointers as positions. Callers walk it with
 * GetNext or, typed, with As, and pass a position back to remove a node or continue a search. A
 * position is valid until its node is freed, and freeing a node leaves the value it pointed to
 * untouched.
 */
#pragma once
// Doubly linked list of untyped pointers on pooled nodes; every store query answers with one. The list
// owns its nodes, never the values.
#include <memory>

#include "base/BlockPool.h"

namespace btd {

struct PtrListNode {
  void* value;
  PtrListNode* prev;
  PtrListNode* next;
};

class PtrList {
 public:
  using Position = PtrListNode*;

  PtrList() = default;
  ~PtrList() { FreeAll(); }
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  PtrList(PtrList&& o) noexcept;
  PtrList& operator=(PtrList&& o) noexcept;

  PtrListNode* AddTail(void* value);
  PtrListNode* AddHead(void* value);
  PtrListNode* NewNode(void* value, PtrListNode* prev, PtrListNode* next);
  void* RemoveHead();
  void FreeNode(PtrListNode* node);
  void RemoveNode(PtrListNode* node);  // unlinks and frees one node
  void FreeAll();
  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  PtrListNode* GetHeadPosition() const { return head_; }
  PtrListNode* GetTailPosition() const { return tail_; }
  void* GetHead() const { return head_ ? head_->value : nullptr; }
  void* GetTail() const { return tail_ ? tail_->value : nullptr; }
  // Steps on before returning, so the node just read may be removed during the walk.
  static void* GetNext(Position& pos) {
    if (!pos) {
      return nullptr;
    }
    void* v = pos->value;
    pos = pos->next;
    return v;
  }
  // Passing the last match as after finds the next duplicate; the search starts just behind it.
  PtrListNode* FindNode(const void* value, PtrListNode* after = nullptr) const;

  // Typed walk: for (T* t : list.As<T>()) ...
  template <class T>
  struct Range {
    // Only a reference, so the list must outlive the walk.
    const PtrList& list;
    struct It {
      PtrListNode* n;
      // The cast is unchecked: T must be the type whose pointer was stored.
      T* operator*() const { return static_cast<T*>(n->value); }
      It& operator++() {
        // Reads the current node after the loop body has run, so the body must not remove that
        // node; use GetNext for that.
        n = n->next;
        return *this;
      }
      bool operator!=(const It& o) const { return n != o.n; }
    };
    It begin() const { return {list.head_}; }
    It end() const { return {nullptr}; }
  };
  template <class T>
  Range<T> As() const {
    return Range<T>{*this};
  }

 private:
  PtrListNode* TakeNode();
  PtrListNode* head_ = nullptr;
  PtrListNode* tail_ = nullptr;
  int count_ = 0;
  // Null until the first add and again after FreeAll.
  std::unique_ptr<BlockPool> pool_;
};

}  // namespace btd
