/*
 * Checks the process-wide list of project listeners: the order of calls, the skipping of the
 * sender, the reuse of freed nodes and changes made while a notification runs. The callbacks
 * append to g_calls, and each test reads the listener tags back through Listeners(). The ids
 * handed out depend on what was registered before, so the fixture resets the list around each
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/ProjectListener.h"

namespace btd {
namespace {

struct Call {
  int listener;
  int sender;
  int code;
  void* payload;
};

std::vector<Call> g_calls;

// The user pointer must lead to an int that outlives the registration; here it is an element of
// the fixture's tags_. The payload is kept as a pointer, so it is good only while the sender's
// object lives.
void Record(int sender, int code, void* payload, void* user) {
  g_calls.push_back({*static_cast<int*>(user), sender, code, payload});
}

std::vector<int> Listeners() {
  std::vector<int> out;
  for (const Call& c : g_calls) {
    out.push_back(c.listener);
  }
  return out;
}

class ProjectListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectListenersForTesting();
    g_calls.clear();
  }
  void TearDown() override { ResetProjectListenersForTesting(); }
  int tags_[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(ProjectListenerTest, NewestFirstAndTheSenderIsSkipped) {
  EXPECT_EQ(RegisterProjectListener(Record, &tags_[0]), 1);
  EXPECT_EQ(RegisterProjectListener(Record, &tags_[1]), 2);
  EXPECT_EQ(RegisterProjectListener(Record, &tags_[2]), 3);
  int unit = 1;
  NotifyProjectListeners(-1, PEV_UNITS_CHANGED, &unit);
  EXPECT_EQ(Listeners(), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(g_calls[0].code, PEV_UNITS_CHANGED);
  EXPECT_EQ(g_calls[0].sender, -1);
  EXPECT_EQ(g_calls[0].payload, &unit);

  // Sender 2 is left out of 3, 2, 1, which leaves 3, 1. Neither 0 nor -1 is an id that was handed
  // out, so nobody is skipped.
  struct Case {
    int sender;
    std::vector<int> reached;
  } cases[] = {{2, {3, 1}}, {0, {3, 2, 1}}, {-1, {3, 2, 1}}, {3, {2, 1}}};
  for (const Case& c : cases) {
    g_calls.clear();
    NotifyProjectListeners(c.sender, PEV_PROJECT_CLOSED, nullptr);
    EXPECT_EQ(Listeners(), c.reached) << "sender " << c.sender;
  }
}

TEST_F(ProjectListenerTest, AnUnregisteredNodeIsReusedWithItsId) {
  RegisterProjectListener(Record, &tags_[0]);
  RegisterProjectListener(Record, &tags_[1]);
  RegisterProjectListener(Record, &tags_[2]);
  UnregisterProjectListener(2);
  UnregisterProjectListener(99);  // never handed out
  NotifyProjectListeners(-1, PEV_TRACKS_ADDED, nullptr);
  EXPECT_EQ(Listeners(), (std::vector<int>{3, 1}));
  EXPECT_EQ(RegisterProjectListener(Record, &tags_[4]), 2);
  EXPECT_EQ(RegisterProjectListener(Record, &tags_[5]), 4);  // the counter was not advanced by the reuse
  g_calls.clear();
  NotifyProjectListeners(-1, PEV_TRACKS_ADDED, nullptr);
  // Tag 5 took over the node with id 2, between 3 and 1, while tag 6 got a new node at the head.
  EXPECT_EQ(Listeners(), (std::vector<int>{6, 3, 5, 1}));  // the reused node stays where it was
  int count = 0;
  for (ProjectListener* n = GetProjectListeners(); n; n = n->next) {
    ++count;
  }
  // Five registrations need four nodes, because one was reused.
  EXPECT_EQ(count, 4);
}

int g_victim = 0;
void UnregisterVictim(int, int, void*, void* user) {
  g_calls.push_back({*static_cast<int*>(user), 0, 0, nullptr});
  UnregisterProjectListener(g_victim);
}

int* g_newTag = nullptr;
// Clearing g_newTag makes the registration happen once; otherwise each later notification would
// add another listener.
void RegisterAnother(int, int, void*, void* user) {
  g_calls.push_back({*static_cast<int*>(user), 0, 0, nullptr});
  if (g_newTag) {
    RegisterProjectListener(Record, g_newTag);
    g_newTag = nullptr;
  }
}

TEST_F(ProjectListenerTest, ChangesDuringANotification) {
  RegisterProjectListener(Record, &tags_[0]);            // 1
  RegisterProjectListener(UnregisterVictim, &tags_[1]);  // 2
  g_victim = 1;
  NotifyProjectListeners(-1, PEV_SHOW_TRACK, nullptr);
  // Listener 2 is newer and runs first, so it can remove 1 before the walk gets there.
  EXPECT_EQ(Listeners(), (std::vector<int>{2}));  // 1 went before its turn

  ResetProjectListenersForTesting();
  g_calls.clear();
  RegisterProjectListener(Record, &tags_[0]);           // 1
  RegisterProjectListener(RegisterAnother, &tags_[1]);  // 2
  g_newTag = &tags_[6];
  NotifyProjectListeners(-1, PEV_SHOW_TRACK, nullptr);
  EXPECT_EQ(Listeners(), (std::vector<int>{2, 1}));  // the new head is not reached this time
  g_calls.clear();
  NotifyProjectListeners(-1, PEV_SHOW_TRACK, nullptr);
  EXPECT_EQ(Listeners(), (std::vector<int>{7, 2, 1}));

  // A free node further down is reused and then reached in the same notification.
  ResetProjectListenersForTesting();
  g_calls.clear();
  RegisterProjectListener(Record, &tags_[0]);           // 1
  RegisterProjectListener(RegisterAnother, &tags_[1]);  // 2
  // The freed node stays in the list behind listener 2. When 2 registers tag 8 it lands in that
  // node, which the walk has yet to visit, unlike a new head.
  UnregisterProjectListener(1);
  g_newTag = &tags_[7];
  NotifyProjectListeners(-1, PEV_SHOW_TRACK, nullptr);
  EXPECT_EQ(Listeners(), (std::vector<int>{2, 8}));
}

TEST_F(ProjectListenerTest, ObjectsChangedCarriesKindIdAndObject) {
  RegisterProjectListener(Record, &tags_[0]);
  ObjectsChangedPayload payload{4, 17, nullptr};
  NotifyProjectListeners(-1, PEV_OBJECTS_CHANGED, &payload);
  ASSERT_EQ(g_calls.size(), 1u);
  const auto* got = static_cast<const ObjectsChangedPayload*>(g_calls[0].payload);
  EXPECT_EQ(got->kind, 4);
  EXPECT_EQ(got->id, 17);
  EXPECT_EQ(got->object, nullptr);
  // The numbers are pinned here, so inserting a code into the enumeration does not shift them
  // unnoticed.
  EXPECT_EQ(PEV_OBJECTS_CHANGED, 12);
  EXPECT_EQ(PEV_TRACK_CHECKS_CHANGED, 23);
}

}  // namespace
}  // namespace btd
