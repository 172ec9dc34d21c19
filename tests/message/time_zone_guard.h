#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace qf::test {

// Sets the process's time zone (a POSIX TZ value) while in scope.
class TimeZoneGuard {
 public:
  explicit TimeZoneGuard(const char* zone) {
    const char* previous = std::getenv("TZ");
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZoneGuard() {
    if (had_) {
      ::setenv("TZ", previous_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  TimeZoneGuard(const TimeZoneGuard&) = delete;
  TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

 private:
  std::string previous_;
  bool had_ = false;
};

}  // namespace qf::test
