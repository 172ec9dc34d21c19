/*
 * Takes one IMAP folder through an export: open the archive, lock it, read its state, list the
 * messages, write them, commit and let go. An archive that already exists is locked before its
 * state is read and the folder listed; one the run has to make is locked only after its creation,
 * so its state is then read a second time. Everything a run opens lives in members that Close()
 * empties, whether Run() returns or throws. A null state_ means that nothing is known of earlier
 * exports, and the passes get that null pointer.
 */
#include "exporter/export_run.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

#include "platform/scope_guard.h"

namespace qf::exporter {

// Members are built in the order the header declares them. settings_ and sign_ins_ must stay ahead
// of those that read them, since the parameters are already moved from. The client's own two
// values are saved before the body overwrites them.
ExportRun::ExportRun(imap::ImapClient& imap, ExportObserver& observer, LocaleFormats locale, ExportSettings settings,
                     std::uint64_t seed, SessionSignIns sign_ins)
    : imap_(imap),
      settings_(std::move(settings)),
      sign_ins_(std::move(sign_ins)),
      names_(settings_.FileNamePattern, locale, seed),
      filter_(settings_.SkipPriorToDate),
      report_(observer, locale),
      reconnect_(imap, report_, sign_ins_.Again, settings_.Retries),
      list_pass_(imap, report_, reconnect_,
                 {.MessagesPerListFetch = settings_.MessagesPerListFetch,
                  .MaxMessageSize = settings_.MaxMessageSize,
                  .OnlyNew = settings_.OnlyNew},
                 filter_),
      export_pass_(imap, report_, reconnect_, settings_, sign_ins_, names_),
      client_size_limit_(imap.MessageSizeLimit),
      client_internal_date_(imap.FetchInternalDate) {
  // A negative limit becomes 0 before the cast; -1 would otherwise turn into the largest unsigned
  // value.
  imap_.MessageSizeLimit = static_cast<std::uint64_t>(std::max<std::int64_t>(0, settings_.MaxMessageSize));
  // Maildir file times and mbox "From " lines carry the date the server received a message.
  imap_.FetchInternalDate = settings_.Format != ArchiveFormat::kEml;
}

ExportRun::~ExportRun() {
  imap_.MessageSizeLimit = client_size_limit_;
  imap_.FetchInternalDate = client_internal_date_;
}

int ExportRun::Run(const std::string& root, bool several, bool announce) {
  const auto start = std::chrono::steady_clock::now();
  report_.Reset();
  reconnect_.Reset();
  archive_path_.clear();
  // Stays false until both passes return, so Close() can tell an exception from a whole run.
  went_through_ = false;
  const platform::ScopeExit timed([&] {
    report_.Counts.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  // Guards run in reverse order: Close() comes first, then `timed`, so the reported seconds
  // include the final commit.
  const platform::ScopeExit close([&] { Close(); });
  const imap::MailBox& folder = imap_.CurrentMailbox();
  archive_.emplace(root, ArchiveIdentity{folder.Name, imap_.MailBoxSeparator, settings_.Format, several, Account()});
  archive_path_ = archive_->Path();
  ExportObserver& observer = report_.Observer();
  if (announce) observer.LogInfo("Exporting folder " + folder.Name + " into " + archive_->Path() + ".");
  if (!archive_->Notice().empty()) observer.LogInfo(archive_->Notice());
  if (archive_->Exists()) archive_->Lock(settings_.LockWaitMs);
  if (settings_.OnlyNew) OpenState();
  const int written = ExportMessages(list_pass_.Run(state_.get()));
  went_through_ = true;
  return written;
}

// May run while another exception unwinds, so a std::exception ends here. When the commit or
// Settle() throws, the rest of the block is skipped and no completion is recorded.
void ExportRun::Close() {
  try {
    export_pass_.CommitWritten();  // what an error left written; its intents stand for it otherwise
    if (state_) state_->Settle();
    // A run that went through whole says so, for whoever asks when the backup last ran.
    if (state_ && archive_->Locked() && went_through_ && report_.End == ExportEnd::kFinished &&
        report_.Counts.Failed == 0) {
      state_->RecordCompleted(static_cast<std::int64_t>(std::time(nullptr)));
    }
  } catch (const std::exception&) {
  }
  // The archive took the lock, so it goes last, after the store and the state that work inside it.
  store_.reset();
  existing_.reset();
  state_.reset();
  archive_.reset();
}

std::string ExportRun::Account() const { return imap_.Username + "@" + imap_.Host; }

// Another run may have written between the listing and this lock. If 7, 8 and 9 were listed and
// the state now holds 8, the result is 7 and 9, and 8 is counted as exported before.
std::vector<imap::MessageRef> ExportRun::LockNewArchive(const std::vector<imap::MessageRef>& listed) {
  archive_->Lock(settings_.LockWaitMs);
  if (!state_) return listed;
  OpenState();
  std::vector<imap::MessageRef> list;
  for (const imap::MessageRef& m : listed) {
    if (state_->Contains(m.UID)) {
      ++report_.Counts.ExportedBefore;
    } else {
      list.push_back(m);
    }
  }
  return list;
}

// With UIDVALIDITY 0 state_ stays null and the run goes on as if OnlyNew were off. existing_ is
// filled only for a folder with nothing recorded; a renumbered folder looks empty too, but is kept
// out because all its messages count as new.
void ExportRun::OpenState() {
  const imap::MailBox& folder = imap_.CurrentMailbox();
  if (folder.UIDValidity == 0) {
    report_.Info("The server gives folder %s no UIDVALIDITY, so what is new cannot be told: every message is exported.",
                 folder.Name);
    return;
  }
  state_ = archive_->OpenState(folder.UIDValidity);
  if (!state_->Warning().empty()) report_.Observer().LogWarning(state_->Warning());
  // Only the lock's holder settles what a killed run left; a new archive has nothing to settle.
  if (archive_->Locked()) {
    const int settled = state_->Reconcile([&](const std::string& token) { return archive_->Holds(token); });
    if (settled > 0) {
      report_.Info(settled == 1 ? "%d message that an interrupted run had written is recorded as exported."
                                : "%d messages that an interrupted run had written are recorded as exported.",
                   settled);
    }
  }
  // The files of an export made into this archive without only-new are taken for what they are.
  if (state_->Empty() && !state_->Renumbered()) existing_ = archive_->ExistingFiles();
  if (state_->Renumbered()) {
    report_.Info(
        "The server has renumbered folder %s since it was last exported here (its UIDVALIDITY changed): every "
        "message counts as new.",
        folder.Name);
  }
}

int ExportRun::ExportMessages(const std::vector<imap::MessageRef>& listed) {
  // Returns before Create(), so a folder with nothing to export leaves no new archive behind.
  if (listed.empty()) return 0;
  archive_->Create();
  const bool locked = archive_->Locked();
  // `relisted` owns the shortened list and must outlive `list`, which refers to it or to `listed`.
  const std::vector<imap::MessageRef> relisted = locked ? std::vector<imap::MessageRef>() : LockNewArchive(listed);
  const std::vector<imap::MessageRef>& list = locked ? listed : relisted;
  if (list.empty()) return 0;
  store_ = archive_->OpenStore();
  if (!store_->Notice().empty()) report_.Observer().LogWarning(store_->Notice());
  std::string path = archive_->Path();
  // "/a/b/" becomes "/a/b", while the root "/" stays as it is.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return export_pass_.Run(list, {store_.get(), state_.get(), existing_ ? &*existing_ : nullptr}, path);
}

}  // namespace qf::exporter
