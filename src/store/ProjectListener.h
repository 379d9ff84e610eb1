#pragma once
// The process-wide project event bus: listeners with an id, a user pointer and a callback, notified at
// once, newest first, skipping the sender's own id.
namespace btd {

class krnObj_C;
class krnLine_C;

enum ProjectEvent {
  PEV_PROJECT_CLOSED = 1,        // payload NULL, sender 0
  PEV_TRACKS_ADDED = 2,          // payload: pointer to a NULL pointer
  PEV_PHOTO_VALUE = 8,           // payload: int*
  PEV_SHOW_TRACK = 9,            // payload: ShowTrackPayload*
  PEV_OBJECTS_CHANGED = 12,      // payload: ObjectsChangedPayload*
  PEV_UNITS_CHANGED = 13,        // payload: int* (0 metric, 1 imperial)
  PEV_TIMEZONE_CHANGED = 17,     // payload: int* (display bias in minutes)
  PEV_TRACK_CHECKS_CHANGED = 23  // payload: the track grid's list of row check cells
};

struct ShowTrackPayload {
  krnLine_C* track;
  bool flag;
};

// Kind 0 after a merge (no object), 4 from the photo manager; 1 asks the photo manager to bind photos.
struct ObjectsChangedPayload {
  int kind;
  int id;
  krnObj_C* object;  // NULL when the object is gone or none is meant
};

using ProjectListenerFn = void (*)(int senderId, int eventCode, void* payload, void* userData);

// Nodes are never freed; an unregistered node keeps its id and is reused by the next registration.
struct ProjectListener {
  int id;
  void* userData;
  ProjectListenerFn callback;  // NULL when unregistered
  ProjectListener* next;
};

// The head of the list, newest node first.
ProjectListener*& GetProjectListeners();
int RegisterProjectListener(ProjectListenerFn callback, void* userData);
void UnregisterProjectListener(int id);
void NotifyProjectListeners(int senderId, int eventCode, void* payload);

// Tests only: frees every node and starts the ids at 1 again.
void ResetProjectListenersForTesting();

}  // namespace btd
