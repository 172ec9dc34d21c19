#include "exporter/date_filter.h"

#include <cmath>

#include "exporter/output_file_names.h"

namespace qf::exporter {
namespace {

// A day count in whole milliseconds: comparing these is exact where day
// counts near today carry only about 0.6 microseconds of precision.
std::int64_t WholeMilliseconds(platform::DateTime value) { return std::llround(value * platform::kMillisecondsPerDay); }

}  // namespace

bool DateFilter::Active() const { return WholeMilliseconds(skip_prior_to_) != 0; }

bool DateFilter::Passes(const message::Message& record) const {
  if (!Active()) return true;
  const platform::DateTime date = MessageDate(record);
  return date != 0 && WholeMilliseconds(date) > WholeMilliseconds(skip_prior_to_);
}

}  // namespace qf::exporter
