/*
 * Links values into a doubly linked list whose nodes come from a block pool owned by the list.
 * Adding takes a node, counts it and then joins it to its neighbours; removing unlinks first and
 * then gives the node back. Both ends need care in each change: head_ and tail_ are null together
 * when the list is empty.
 */
#include "base/PtrList.h"

namespace btd {

// The nodes stay where they are, so positions taken from the source remain valid in this list. The
// source is left empty and usable, since TakeNode makes a new pool.
PtrList::PtrList(PtrList&& o) noexcept : head_(o.head_), tail_(o.tail_), count_(o.count_), pool_(std::move(o.pool_)) {
  o.head_ = o.tail_ = nullptr;
  o.count_ = 0;
}

PtrList& PtrList::operator=(PtrList&& o) noexcept {
  if (this != &o) {
    FreeAll();
    head_ = o.head_;
    tail_ = o.tail_;
    count_ = o.count_;
    pool_ = std::move(o.pool_);
    o.head_ = o.tail_ = nullptr;
    o.count_ = 0;
  }
  return *this;
}

// The pool is made at the first add. A pool that fails to initialise is dropped, so the next add
// tries again.
PtrListNode* PtrList::TakeNode() {
  if (!pool_) {
    pool_ = std::make_unique<BlockPool>();
    if (!pool_->Init(sizeof(PtrListNode), 64)) {
      pool_.reset();
      return nullptr;
    }
  }
  auto* n = static_cast<PtrListNode*>(pool_->Alloc());
  if (n) {
    ++count_;
  }
  return n;
}

// Sets only the new node's own links; the caller must still point the neighbours, head_ or tail_
// at it. The node is already counted.
PtrListNode* PtrList::NewNode(void* value, PtrListNode* prev, PtrListNode* next) {
  PtrListNode* n = TakeNode();
  if (n) {
    n->value = value;
    n->prev = prev;
    n->next = next;
  }
  return n;
}

PtrListNode* PtrList::AddTail(void* value) {
  PtrListNode* n = NewNode(value, tail_, nullptr);
  if (!n) {
    return nullptr;
  }
  if (tail_) {
    tail_->next = n;
  } else {
    head_ = n;
  }
  tail_ = n;
  return n;
}

PtrListNode* PtrList::AddHead(void* value) {
  PtrListNode* n = NewNode(value, nullptr, head_);
  if (!n) {
    return nullptr;
  }
  if (head_) {
    head_->prev = n;
  } else {
    tail_ = n;
  }
  head_ = n;
  return n;
}

// Does not unlink, so the neighbours must have let go of the node before this.
void PtrList::FreeNode(PtrListNode* node) {
  if (node && pool_) {
    pool_->Free(node);
    --count_;
  }
}

// A null result means an empty list or a stored null.
void* PtrList::RemoveHead() {
  if (count_ == 0 || !head_) {
    return nullptr;
  }
  PtrListNode* n = head_;
  void* v = n->value;
  head_ = n->next;
  if (head_) {
    head_->prev = nullptr;
  } else {
    tail_ = nullptr;
  }
  FreeNode(n);
  return v;
}

// The node must belong to this list, as it goes back to this list's pool.
void PtrList::RemoveNode(PtrListNode* node) {
  if (!node) {
    return;
  }
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  FreeNode(node);
}

// Dropping the pool releases the nodes without a walk, and every position held outside becomes
// invalid.
void PtrList::FreeAll() {
  pool_.reset();
  head_ = tail_ = nullptr;
  count_ = 0;
}

PtrListNode* PtrList::FindNode(const void* value, PtrListNode* after) const {
  for (PtrListNode* n = after ? after->next : head_; n; n = n->next) {
    if (n->value == value) {
      return n;
    }
  }
  return nullptr;
}

}  // namespace btd
