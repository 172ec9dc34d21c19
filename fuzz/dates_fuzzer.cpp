// Date headers of any shape: reading never throws, and what it reads formats.
#include "fuzz_input.h"
#include "message/internet_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  const message::DateTime value = message::ParseInternetDate(fuzz::Text(data, size));
  if (value > -657434 && value < 2958466) message::FormatInternetDate(value, true);  // years 100 to 9999
  return 0;
}
