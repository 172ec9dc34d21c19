#pragma once

#include <exception>
#include <utility>

namespace qf::platform {

// Runs a clean-up step when the scope ends: ScopeExit however it ends,
// ScopeFail only when it ends by an exception (undoing what a failed attempt
// left behind). An error of the step itself is swallowed: the error that ends
// the scope is the one that tells what went wrong, and a step that must report
// its failure on the way out (closing a written file) belongs in the code.
template <typename Step, bool kOnlyOnFailure>
class ScopeGuard {
 public:
  explicit ScopeGuard(Step step) : step_(std::move(step)) {}
  ~ScopeGuard() {
    if (kOnlyOnFailure && std::uncaught_exceptions() <= exceptions_) return;
    try {
      step_();
    } catch (...) {
      // See above: the step's own error is not the one to pass on.
    }
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  Step step_;
  int exceptions_ = std::uncaught_exceptions();
};

template <typename Step>
class ScopeExit : public ScopeGuard<Step, false> {
 public:
  using ScopeGuard<Step, false>::ScopeGuard;
};
template <typename Step>
ScopeExit(Step) -> ScopeExit<Step>;

template <typename Step>
class ScopeFail : public ScopeGuard<Step, true> {
 public:
  using ScopeGuard<Step, true>::ScopeGuard;
};
template <typename Step>
ScopeFail(Step) -> ScopeFail<Step>;

}  // namespace qf::platform
