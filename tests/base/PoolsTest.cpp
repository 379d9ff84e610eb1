/*
 * Tests allocators that hand out memory from larger chunks and containers that store bare
 * pointers. The allocator tests fill blocks with a pattern and compare addresses, since reuse,
 * clearing and double use show up there. The hash table and the list hold addresses of the tests'
 * own variables, so these must stay in place while they are linked. The string pool copies texts
 * into its own memory, and for short texts equal content means an equal pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/BlockPool.h"
#include "base/HashTable.h"
#include "base/PtrList.h"
#include "base/StringPool.h"

namespace btd {
namespace {

TEST(ChunkAlloc, TakeRoundsAndRefusesOverflow) {
  ChunkAlloc c;
  ASSERT_TRUE(c.Init(64));
  auto* a = static_cast<char*>(c.Take(5));
  auto* b = static_cast<char*>(c.Take(1));
  // Five bytes are rounded up to 8, so the second piece starts 8 bytes after the first.
  EXPECT_EQ(b - a, 8);
  EXPECT_TRUE(c.Contains(a));
  size_t left = c.Remaining();
  // A request that does not fit returns null and takes nothing, so smaller ones can still succeed.
  EXPECT_EQ(c.Take(100), nullptr);
  EXPECT_EQ(c.Remaining(), left);
  EXPECT_FALSE(c.Contains(a + 64));
}

TEST(BlockPool, SizesAndReuse) {
  BlockPool p;
  ASSERT_TRUE(p.Init(12, 64));
  EXPECT_EQ(p.BlocksPerChunk(), 128u);
  // 12 bytes become 16 here, and a size of 1 becomes one whole pointer below.
  EXPECT_EQ(p.BlockSize(), 16u);  // rounded to whole pointers on a 64-bit build
  BlockPool tiny;
  tiny.Init(1, 0);
  EXPECT_EQ(tiny.BlockSize(), sizeof(void*));
  EXPECT_EQ(tiny.BlocksPerChunk(), 64u);

  auto* a = static_cast<unsigned char*>(p.Alloc());
  // The pattern makes the zero check below meaningful: it fails unless the reused block was
  // cleared.
  std::fill(a, a + 16, 0xAB);
  p.Free(a);
  auto* again = static_cast<unsigned char*>(p.Alloc());
  EXPECT_EQ(again, a);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(again[i], 0);
  }
  // Past one chunk a second one is added and every block is distinct.
  std::vector<void*> blocks;
  for (int i = 0; i < 300; ++i) {
    blocks.push_back(p.Alloc());
    ASSERT_NE(blocks.back(), nullptr);
  }
  // Sorting puts equal addresses side by side, where std::unique finds them. It returns the end
  // when there are none.
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::unique(blocks.begin(), blocks.end()), blocks.end());
}

// A pool of many blocks takes few, growing chunks; every block it hands out is zero, whether fresh
// or freed before, and none is handed out twice.
TEST(BlockPool, LargePoolsGrowByFewChunksOfZeroedBlocks) {
  BlockPool p;
  ASSERT_TRUE(p.Init(136, 64));
  EXPECT_EQ(p.BlocksPerChunk(), 128u);
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 200000; ++i) {
    auto* b = static_cast<unsigned char*>(p.Alloc());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(std::all_of(b, b + 136, [](unsigned char c) { return c == 0; })) << i;
    // Dirty blocks would reveal a block that is handed out twice or comes back uncleared.
    std::fill(b, b + 136, 0x5A);
    blocks.push_back(b);
  }
  // 128, 256, 512, then 722 blocks (96 KiB) a chunk: 200,000 blocks of 136 bytes in under 300
  // chunks, where fixed chunks of 128 would take 1,563.
  EXPECT_LT(p.ChunkCount(), 300u);
  for (int i = 0; i < 1000; ++i) {
    // The step of 7 spreads the freed blocks over several chunks. Their addresses stay in the
    // vector, which the count below relies on.
    p.Free(blocks[static_cast<size_t>(i) * 7]);
  }
  for (int i = 0; i < 1500; ++i) {
    auto* b = static_cast<unsigned char*>(p.Alloc());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(std::all_of(b, b + 136, [](unsigned char c) { return c == 0; })) << i;
    blocks.push_back(b);
  }
  // The vector now has 201,500 entries. The 1,000 reused addresses appear twice, which leaves
  // 200,500 different ones; a block handed out once too often would lower that number.
  std::vector<unsigned char*> live(blocks.begin(), blocks.end());
  std::sort(live.begin(), live.end());
  // The 1,000 freed ones came back once each, with 500 more beside them.
  EXPECT_EQ(static_cast<size_t>(std::unique(live.begin(), live.end()) - live.begin()), 200500u);
  p.Destroy();
  EXPECT_EQ(p.ChunkCount(), 0u);
}

// The entry carries its own link, which the table reads and writes through Next and SetNext.
struct Item {
  uint32_t key;
  Item* next;
};
// ItemHash and KeyHash must agree for the same key, or Find would search a different bucket from
// the one Insert chose.
uint32_t ItemHash(const void* e) { return static_cast<const Item*>(e)->key; }
uint32_t KeyHash(const void* k) { return *static_cast<const uint32_t*>(k); }
bool KeyEq(const void* e, const void* k) {
  return static_cast<const Item*>(e)->key == *static_cast<const uint32_t*>(k);
}
void* Next(const void* e) { return static_cast<const Item*>(e)->next; }
void SetNext(void* e, void* n) { static_cast<Item*>(e)->next = static_cast<Item*>(n); }

TEST(HashTable, GrowsAtFourPerBucketAndKeepsEveryEntry) {
  HashTable t(ItemHash, KeyHash, KeyEq, Next, SetNext, 512);
  // Sized in full at the start, because the table keeps the addresses of the items and a growing
  // vector would move them.
  std::vector<Item> items(2049);
  for (uint32_t i = 0; i < 2048; ++i) {
    items[i].key = i * 7919;
    t.Insert(&items[i]);
  }
  // 2048 entries in 512 buckets are exactly four each, which is still allowed. The next insert
  // exceeds that and doubles the buckets.
  EXPECT_EQ(t.BucketCount(), 512u);
  items[2048].key = 99999999;
  t.Insert(&items[2048]);
  EXPECT_EQ(t.BucketCount(), 1024u);
  for (auto& it : items) {
    EXPECT_EQ(t.Find(&it.key, false), &it);
  }
  uint32_t k = items[5].key;
  // With true, Find also unlinks the entry it returns, so the same look-up then finds nothing.
  EXPECT_EQ(t.Find(&k, true), &items[5]);
  EXPECT_EQ(t.Find(&k, false), nullptr);
  EXPECT_TRUE(t.Remove(&items[6]));
  EXPECT_FALSE(t.Remove(&items[6]));
  EXPECT_EQ(t.EntryCount(), 2049u);  // unlinking does not lower the count
}

TEST(StringPool, InternsEqualTextsOnce) {
  StringPool pool(4096);
  std::u16string a = u"abc", b = u"abc";
  const char16_t* pa = pool.Intern(a.c_str());
  EXPECT_EQ(pool.Intern(b.c_str()), pa);
  EXPECT_NE(pa, a.c_str());
  EXPECT_EQ(pool.Intern(pa), pa);
  EXPECT_EQ(pool.Intern(nullptr), pool.Intern(u""));
  EXPECT_EQ(pool.Intern(nullptr), StringPool::SharedEmpty());
  // The value equals 97 * 81 + 98 * 9 + 99, which matches a running hash that multiplies by 9 and
  // adds each character.
  EXPECT_EQ(StringPool::Hash(u"abc", 3), 8838u);
  EXPECT_NE(pool.Intern(u"abd"), pa);
}

TEST(StringPool, LongTextsAreCopiedEachTime) {
  StringPool pool(4096);
  // 3000 units take 6000 bytes, more than a chunk of 4096. For such texts different pointers do
  // not mean different content.
  std::u16string longText(3000, u'q');
  const char16_t* a = pool.Intern(longText.c_str());
  const char16_t* b = pool.Intern(longText.c_str());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::u16string(a), longText);
}

TEST(StringPool, ManyTextsSpanChunksAndStayFindable) {
  StringPool pool(4096);
  std::vector<const char16_t*> got;
  std::vector<std::u16string> texts;
  for (int i = 0; i < 5000; ++i) {
    std::u16string t = u"name";
    for (char c : std::to_string(i)) {
      t.push_back(static_cast<char16_t>(c));
    }
    texts.push_back(t);
    got.push_back(pool.Intern(t.c_str()));
  }
  EXPECT_GT(pool.BytesReserved(), 4096u);
  for (int i = 0; i < 5000; ++i) {
    // Getting the first pointer again shows that added chunks do not move texts already stored.
    EXPECT_EQ(pool.Intern(texts[i].c_str()), got[i]);
    EXPECT_EQ(std::u16string(got[i]), texts[i]);
  }
}

TEST(PtrList, AddRemoveFindWalk) {
  PtrList l;
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(l.RemoveHead(), nullptr);
  l.AddTail(&a);
  l.AddTail(&b);
  l.AddHead(&c);
  EXPECT_EQ(l.GetCount(), 3);
  std::vector<int> seen;
  PtrList::Position pos = l.GetHeadPosition();
  // GetNext returns the item at the position and moves the position on; after the tail it is null,
  // which ends the loop.
  while (pos) {
    seen.push_back(*static_cast<int*>(PtrList::GetNext(pos)));
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 2}));
  PtrList::Position none = nullptr;
  EXPECT_EQ(PtrList::GetNext(none), nullptr);
  PtrListNode* nb = l.FindNode(&b);
  ASSERT_NE(nb, nullptr);
  // The search starts behind the given node, so neither the tail nor the head finds itself.
  EXPECT_EQ(l.FindNode(&b, nb), nullptr);
  EXPECT_EQ(l.FindNode(&c, l.GetHeadPosition()), nullptr);
  EXPECT_EQ(l.RemoveHead(), &c);
  EXPECT_EQ(l.RemoveHead(), &a);
  EXPECT_EQ(l.RemoveHead(), &b);
  EXPECT_EQ(l.GetHeadPosition(), nullptr);
  EXPECT_EQ(l.GetTailPosition(), nullptr);
  int sum = 0;
  for (int i = 0; i < 200; ++i) {
    // The same pointer may be in the list many times; each addition gets its own node.
    l.AddTail(&a);
  }
  for (int* p : l.As<int>()) {
    sum += *p;
  }
  EXPECT_EQ(sum, 200);
  PtrList moved(std::move(l));
  EXPECT_EQ(moved.GetCount(), 200);
  EXPECT_EQ(l.GetCount(), 0);
}

}  // namespace
}  // namespace btd
