#pragma once

#include "message/message.h"
#include "platform/date_time.h"

namespace qf::exporter {

// The date filter of a run: messages sent before its date are left out.
class DateFilter {
 public:
  // 0: no filter.
  explicit DateFilter(platform::DateTime skip_prior_to) : skip_prior_to_(skip_prior_to) {}

  bool Active() const;
  platform::DateTime SkipPriorTo() const { return skip_prior_to_; }
  // True when the message is to be exported: without a filter always; with
  // one, when its date is later than the filter's by a whole millisecond.
  bool Passes(const message::Message& record) const;

 private:
  platform::DateTime skip_prior_to_;
};

}  // namespace qf::exporter
