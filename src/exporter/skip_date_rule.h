#pragma once

#include <optional>

#include "platform/date_time.h"

namespace qf::exporter {

// When the date filter may follow the exports ("After exporting set it to
// now"): only after exports that all finished with every listed message
// written, at least one of them writing something, and then to the moment the
// first export of the session started, so that mail that arrived while an
// export ran, or in another folder exported later, is not skipped next time.
// A stopped, failed or still running export keeps the filter where it is for
// the rest of the session.
class SkipDateRule {
 public:
  void ExportStarted(platform::DateTime at);
  void ExportEnded(int written, bool complete);
  // The filter's new date, or nothing when it must stay.
  std::optional<platform::DateTime> NewSkipDate() const;

 private:
  std::optional<platform::DateTime> first_start_;
  bool running_ = false;
  bool incomplete_ = false;
  bool wrote_ = false;
};

}  // namespace qf::exporter
