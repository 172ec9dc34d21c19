#pragma once

#include <string>

#include "exporter/export_observer.h"
#include "exporter/format_text.h"

namespace qf::exporter {

// Seconds to wait before try `attempt` (from 0) at connecting again after a
// lost connection: 1, 5, then 15.
int ReconnectDelaySeconds(int attempt);

// Says that the connection was lost and why, then waits before try `attempt`
// of `tries` while the owner breathes (its progress kept at `position`, when
// one is given); false when a stop was asked for meanwhile.
bool WaitBeforeReconnect(ExportObserver& observer, const LocaleFormats& locale, const std::string& reason,
                         int attempt, int tries, int position = -1);

}  // namespace qf::exporter
