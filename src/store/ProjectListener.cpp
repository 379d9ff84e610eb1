/*
 * Keeps the listeners in one linked list whose nodes stay linked after unregistering, so a
 * notification can walk on even when a callback registers or unregisters.
 */
#include "store/ProjectListener.h"

namespace btd {

namespace {

int& IdCounter() {
  static int counter = 0;
  return counter;
}

}  // namespace

ProjectListener*& GetProjectListeners() {
  static ProjectListener* head = nullptr;
  return head;
}

int RegisterProjectListener(ProjectListenerFn callback, void* userData) {
  ProjectListener*& head = GetProjectListeners();
  ProjectListener* node = head;
  // A refilled node keeps its place too: with ids 3, 2, 1 listed and 2 unregistered, the next
  // listener gets id 2 and is called between 3 and 1.
  while (node && node->callback) {
    node = node->next;
  }
  if (!node) {
    // Nodes of the intrusive chain GetProjectListeners() hands out; freed by
    // ResetProjectListenersForTesting(), reused after an unregister.
    node = new ProjectListener{++IdCounter(), nullptr, nullptr, head};
    head = node;
  }
  node->userData = userData;
  node->callback = callback;
  return node->id;
}

void UnregisterProjectListener(int id) {
  for (ProjectListener* node = GetProjectListeners(); node; node = node->next) {
    if (node->id == id) {
      node->callback = nullptr;
    }
  }
}

void NotifyProjectListeners(int senderId, int eventCode, void* payload) {
  for (ProjectListener* node = GetProjectListeners(); node; node = node->next) {
    // Ids start at 1, so sender 0 skips nobody.
    if (node->id != senderId && node->callback) {
      node->callback(senderId, eventCode, payload, node->userData);
    }
  }
}

void ResetProjectListenersForTesting() {
  ProjectListener*& head = GetProjectListeners();
  while (head) {
    ProjectListener* next = head->next;
    delete head;
    head = next;
  }
  // Ids handed out before this may now come to name new listeners.
  IdCounter() = 0;
}

}  // namespace btd
