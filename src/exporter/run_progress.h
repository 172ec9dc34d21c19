#pragma once

#include <string>

#include "exporter/export_observer.h"
#include "platform/scope_guard.h"

namespace qf::exporter {

// Runs `body` between BeginProgress and EndProgress; EndProgress also runs
// when `body` throws.
template <typename Body>
auto WithProgress(ExportObserver& observer, const std::string& legend, int max, Body&& body) {
  observer.BeginProgress(legend, max, 0);
  const platform::ScopeExit end([&] { observer.EndProgress(); });
  return body();
}

}  // namespace qf::exporter
