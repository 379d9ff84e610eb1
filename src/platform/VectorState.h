#pragma once
// Code that leaves the upper halves of the AVX registers in use (some of Qt's drawing and its time-zone
// lookups do) makes every later SSE instruction of the thread wait on them: the trigonometry of an
// import then runs about ten times slower. The program clears them where long work begins, after the
// event processing that may have set them and after each of its own calls of Qt that set them.

namespace btd {

// vzeroupper where the processor and the system have AVX; nothing elsewhere. Safe at any call: no
// vector value lives across a function call.
void ClearUpperVectorState();

}  // namespace btd
