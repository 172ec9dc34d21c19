#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "exporter/export_observer.h"
#include "exporter/export_run.h"
#include "exporter/folder_exports.h"
#include "exporter/format_text.h"
#include "imap/imap_client.h"
#include "platform/tls_socket_handler.h"

namespace qf::exporter {

// How several folders are exported at once.
struct ParallelExports {
  int Connections = 3;
  // Sets a worker's fresh client up and connects it with log-in over
  // `handler`; again after a lost connection. Runs on the worker's thread,
  // so it must not touch the owner's objects.
  std::function<void(imap::ImapClient& client, platform::TlsSocketHandler& handler)> SignIn;
  // Message bytes received since the last call, told on the owner's thread.
  std::function<void(std::int64_t bytes)> OnBytes;
};

// Exports the targets over up to `Connections` connections of their own, a
// folder each at a time, each into its own directory with its own state, as
// RunFolderExports does one after another. Log lines begin with their
// folder's name; the progress shown is the messages of all export passes.
// A folder that fails (its directory, its connection) leaves the others to
// go on; a stop asked of `observer` stops them all between messages. The
// calling thread relays every report to `observer` and polls its stop
// request, so `observer` is only ever used from there. The result's time is
// the wall time of the whole export.
void RunFolderExportsAtOnce(const ParallelExports& parallel, ExportObserver& observer, const LocaleFormats& locale,
                            const ExportSettings& settings, std::uint64_t seed,
                            const std::vector<FolderTarget>& targets, FolderExportsResult& result);

}  // namespace qf::exporter
