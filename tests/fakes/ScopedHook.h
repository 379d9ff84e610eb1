#pragma once
// Installs a process-wide hook (a text loader, the yield hook, a clock ...) for one scope and puts back
// the one installed before when the scope ends, also when a failed assertion leaves the test early,
// so that no hook leaks into the next test.
//   testing::ScopedHook texts(SetUiTextLoader, [](unsigned id) { return LoadUiString(id); });
#include <utility>

namespace btd::testing {

template <class Hook>
class ScopedHook {
 public:
  using Setter = Hook (*)(Hook);
  template <class Fn>
  ScopedHook(Setter set, Fn&& hook) : set_(set), previous_(set(Hook(std::forward<Fn>(hook)))) {}
  ~ScopedHook() { set_(std::move(previous_)); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  Setter set_;
  Hook previous_;
};

template <class Hook, class Fn>
ScopedHook(Hook (*)(Hook), Fn&&) -> ScopedHook<Hook>;

}  // namespace btd::testing
