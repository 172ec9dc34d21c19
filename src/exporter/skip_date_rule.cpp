/*
 * Tracks a session's exports in members that only accumulate, except running_, and derives the new
 * filter date from them.
 */
#include "exporter/skip_date_rule.h"

namespace qf::exporter {

void SkipDateRule::ExportStarted(platform::DateTime at) {
  if (!first_start_) first_start_ = at;
  running_ = true;
}

void SkipDateRule::ExportEnded(int written, bool complete) {
  running_ = false;
  // Stays set even when a later export completes.
  if (!complete) incomplete_ = true;
  if (written > 0) wrote_ = true;
}

std::optional<platform::DateTime> SkipDateRule::NewSkipDate() const {
  if (running_ || incomplete_ || !wrote_) return std::nullopt;
  return first_start_;
}

}  // namespace qf::exporter
