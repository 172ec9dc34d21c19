#include "exporter/parallel_folder_exports.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "exporter/account_connection.h"
#include "exporter/observer_relay.h"
#include "platform/scope_guard.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"

namespace qf::exporter {
namespace {

// How long the owner's thread waits for reports before it looks at its own
// events and stop request again.
constexpr std::chrono::milliseconds kRelaySlice{50};

// What the workers share: the folders, which one is next, and what each gave.
struct SharedWork {
  const ParallelExports& Parallel;
  const LocaleFormats& Locale;
  const ExportSettings& Settings;
  std::uint64_t Seed;
  const std::vector<FolderTarget>& Targets;
  // One per target, written only by the worker that took the target.
  std::vector<FolderExportsResult> Results;
  std::atomic<std::size_t> Next{0};
  std::atomic<std::int64_t> Bytes{0};
  ObserverRelay Relay;
};

bool Stopping(const SharedWork& work) { return work.Relay.StopRequested() || platform::StopRequested(); }

// One folder over the worker's connection, which is made (again) first when
// it is not open. An error ends this folder only; the next one starts on a
// fresh connection.
void ExportFolder(SharedWork& work, imap::ImapClient& client, platform::TlsSocketHandler& handler,
                  RelayedObserver& observer, const SessionSignIns& sign_ins, std::size_t index) {
  const FolderTarget& target = work.Targets[index];
  FolderExportsResult& result = work.Results[index];
  observer.SetFolder(target.Folder);
  try {
    if (!Stopping(work) && !client.Connected()) work.Parallel.SignIn(client, handler);
    RunFolderExports(client, observer, work.Locale, work.Settings, sign_ins, work.Seed, {target}, result);
  } catch (const std::exception& e) {
    result.Complete = false;
    // A folder whose run never began (its sign-in failed) has a report too.
    const bool began = !result.Folders.empty();
    if (!began) result.Folders.push_back({.Folder = target.Folder});
    if (Stopping(work)) {
      result.End = ExportEnd::kStopped;  // a wait that the stop broke off
      if (!began) result.Folders.back().Result = FolderReport::Outcome::kNotReached;
      return;
    }
    result.Folders.back().Result = FolderReport::Outcome::kFailed;
    result.Folders.back().Error = e.what();
    observer.LogWarning(std::string("The folder was not exported completely: ") + e.what());
    result.FoldersFailed.push_back(target.Folder);
    DisconnectQuietly(client, false);
  }
}

// A worker: a connection of its own, over which it exports one folder after
// another until none is left.
void RunWorker(SharedWork& work, int number) {
  const platform::ScopeExit done([&] { work.Relay.Post({.What = RelayedReport::Kind::kWorkerDone, .Worker = number, .Text = {}}); });
  RelayedObserver observer(work.Relay, number);
  // A stop ends this worker's waits on the server at once, not when they time out.
  const platform::WaitSlices slices([&work] { return work.Relay.StopRequested(); });
  platform::TlsSocketHandler handler;
  imap::ImapClient client;
  client.OnWorkForPart = [&work, last = std::int64_t{0}](imap::ImapClient&, imap::WorkMode, std::int64_t count) mutable {
    work.Bytes += count >= last ? count - last : count;
    last = count;
  };
  // The worker signs its own client in again; the settings are plain values.
  const SessionSignIns sign_ins{.Again = [&] { work.Parallel.SignIn(client, handler); }};
  for (std::size_t i = work.Next++; i < work.Targets.size(); i = work.Next++) {
    ExportFolder(work, client, handler, observer, sign_ins, i);
  }
  DisconnectQuietly(client, client.Connected() && !Stopping(work));
}

// The progress of all export passes together: messages done of all listed.
class ProgressTally {
 public:
  explicit ProgressTally(int workers) : passes_(static_cast<std::size_t>(workers)) {}

  void Apply(const RelayedReport& report) {
    Pass& pass = passes_[static_cast<std::size_t>(report.Worker)];
    if (report.What == RelayedReport::Kind::kBegin) {
      pass = {.Exporting = report.Text == kExportPassLegend, .Max = report.Max, .Position = report.Position};
    } else if (report.What == RelayedReport::Kind::kPosition) {
      pass.Position = report.Position;
    } else if (report.What == RelayedReport::Kind::kEnd && pass.Exporting) {
      ended_max_ += pass.Max;
      ended_position_ += pass.Position;
      pass = {};
    }
  }
  int Max() const { return Sum(&Pass::Max, ended_max_); }
  int Position() const { return Sum(&Pass::Position, ended_position_); }

 private:
  struct Pass {
    bool Exporting = false;
    int Max = 0;
    int Position = 0;
  };
  int Sum(int Pass::*member, int ended) const {
    for (const Pass& pass : passes_) ended += pass.Exporting ? pass.*member : 0;
    return ended;
  }

  std::vector<Pass> passes_;
  int ended_max_ = 0;
  int ended_position_ = 0;
};

// Hands the workers' reports to `observer` on this thread until every worker
// has ended, and passes a stop it asks for on to them.
void RelayReports(SharedWork& work, ExportObserver& observer, int workers) {
  ProgressTally tally(workers);
  int shown_max = 0;
  for (int running = workers; running > 0;) {
    for (const RelayedReport& report : work.Relay.Take(kRelaySlice)) {
      if (report.What == RelayedReport::Kind::kInfo) observer.LogInfo(report.Text);
      else if (report.What == RelayedReport::Kind::kWarning) observer.LogWarning(report.Text);
      else if (report.What == RelayedReport::Kind::kWorkerDone) --running;
      else tally.Apply(report);
    }
    if (tally.Max() != shown_max) observer.SetProgressMax(shown_max = tally.Max());
    if (work.Parallel.OnBytes) work.Parallel.OnBytes(work.Bytes.exchange(0));
    observer.StepProgress(tally.Position());  // the window handles its events here
    if (observer.StopRequested()) work.Relay.RequestStop();
  }
}

}  // namespace

void RunFolderExportsAtOnce(const ParallelExports& parallel, ExportObserver& observer, const LocaleFormats& locale,
                            const ExportSettings& settings, std::uint64_t seed,
                            const std::vector<FolderTarget>& targets, FolderExportsResult& result) {
  const auto start = std::chrono::steady_clock::now();
  SharedWork work{.Parallel = parallel, .Locale = locale, .Settings = settings, .Seed = seed, .Targets = targets,
                  .Results = std::vector<FolderExportsResult>(targets.size()), .Relay = {}};
  const int workers = std::clamp(parallel.Connections, 1, static_cast<int>(std::max<std::size_t>(targets.size(), 1)));
  observer.BeginProgress(Format(locale, "Exporting %d folders over %d connections...", static_cast<int>(targets.size()),
                                workers),
                         0, 0);
  {
    std::vector<std::thread> threads;
    // However the relaying ends, no worker outlives this scope.
    const platform::ScopeExit join([&] {
      work.Relay.RequestStop();
      for (std::thread& thread : threads) thread.join();
      observer.EndProgress();
    });
    for (int number = 0; number < workers; ++number) threads.emplace_back(RunWorker, std::ref(work), number);
    RelayReports(work, observer, workers);
  }
  for (const FolderExportsResult& one : work.Results) result.Add(one);
  result.Total.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace qf::exporter
