#pragma once
#include <cstddef>
#include <vector>

namespace btd {

// Growable int array: At(i) grows to 2*i (1 for i = 0) and raises the size to i+1 as needed.
class IntVector {
 public:
  explicit IntVector(int initialCapacity = 8);
  int& At(int i);
  void Clear() { size_ = 0; }
  void Fill(int value);
  int GetSize() const { return size_; }
  int GetCapacity() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<int> items_;
  int size_ = 0;
  int initialCapacity_;
};

}  // namespace btd
