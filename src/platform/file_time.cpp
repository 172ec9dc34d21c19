/*
 * Turns a local date-time into seconds through mktime and stamps both file times with it; a
 * symbolic link is stamped itself, not its target.
 */
#include "platform/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>

namespace qf::platform {

bool SetFileTime(const std::string& path, DateTime value) {
  const CalendarFields f = DecodeDateTime(value);
  std::tm local{};
  // std::tm counts years from 1900 and months from 0: March 2026 becomes 126 and 2.
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  local.tm_isdst = -1;  // whatever daylight saving time said on that day
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace qf::platform
