/*
 * Words a millisecond count for messages, using seconds only when it divides evenly: 1500 stays
 * "1500 milliseconds".
 */
#include "platform/transport_limits.h"

namespace qf::platform {

std::string DescribeDuration(int milliseconds) {
  if (milliseconds % 1000 != 0) return std::to_string(milliseconds) + " milliseconds";
  const int seconds = milliseconds / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace qf::platform
