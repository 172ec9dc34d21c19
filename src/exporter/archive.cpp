#include "exporter/archive.h"

#include <sys/stat.h>

#include <filesystem>

#include "exporter/file_names.h"
#include "exporter/folder_path.h"
#include "exporter/store_choice.h"
#include "platform/confined_path.h"
#include "platform/error.h"
#include "platform/temporary_file.h"

namespace qf::exporter {
namespace {

constexpr std::string_view kMboxEnding = ".mbox";

std::string Join(const std::string& root, std::string_view relative) {
  if (relative == ".") return root;
  return root + (root.empty() || root.back() == '/' ? "" : "/") + std::string(relative);
}

// lstat: a link counts as there (and is refused when it is opened).
bool Present(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string Describe(const ArchiveManifest::Entry& entry) {
  return std::string(ArchiveFormatName(entry.Format)) + " archive of folder " + entry.Folder;
}

}  // namespace

void CreateExportDirectory(const std::string& directory) {
  if (directory.empty()) throw platform::Error("Unable to create directory");
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    throw platform::Error("Cannot create export directory " + directory + ".");
  }
}

Archive::Archive(std::string root, ArchiveIdentity identity)
    : root_(std::move(root)), identity_(std::move(identity)), manifest_(root_) {
  relative_ = PlaceOf();
  if (const ArchiveManifest::Entry* there = manifest_.AtPath(relative_);
      there != nullptr && (there->Folder != identity_.Folder || there->Format != identity_.Format)) {
    throw platform::Error(Join(root_, relative_) + " holds the " + Describe(*there) + "; folder " +
                          identity_.Folder + " is not written there as " +
                          std::string(ArchiveFormatName(identity_.Format)) + ". Choose another directory.");
  }
  const std::string full = Join(root_, relative_);
  if (identity_.Format == ArchiveFormat::kMbox) {
    const std::size_t slash = full.find_last_of('/');
    directory_ = slash == std::string::npos ? "." : full.substr(0, slash);
    mbox_name_ = full.substr(slash + 1);
  } else {
    directory_ = full;
  }
  path_ = full;
}

Archive::~Archive() = default;

std::string Archive::PlaceOf() {
  // A folder has one archive of a format below a root: where it lies already.
  if (const ArchiveManifest::Entry* recorded = manifest_.ForFolder(identity_.Folder, identity_.Format)) {
    return recorded->Path;
  }
  if (identity_.Format == ArchiveFormat::kEml && !identity_.Several) {
    const std::string owner = RootOwner();
    if (owner.empty()) return ".";
    // Never into another folder's archive: this folder's goes beside it.
    const std::string place = FolderPath(identity_.Folder, identity_.Delimiter);
    notice_ = root_ + " holds the archive of folder " + owner + ", so folder " + identity_.Folder +
              " is exported into " + Join(root_, place) + ".";
    return place;
  }
  const std::string ending = identity_.Format == ArchiveFormat::kMbox ? std::string(kMboxEnding) : "";
  const std::string mapped = FolderPath(identity_.Folder, identity_.Delimiter) + ending;
  if (Present(Join(root_, mapped)) || manifest_.AtPath(mapped) != nullptr) return mapped;
  if (const std::optional<std::string> earlier = EarlierPlace(mapped);
      earlier && manifest_.AtPath(*earlier) == nullptr) {
    notice_ = "The archive of folder " + identity_.Folder + " that an earlier version made at " +
              Join(root_, *earlier) + " is used where it is.";
    return *earlier;
  }
  return mapped;
}

// The place an earlier version gave the folder ("INBOX/" dropped, other
// characters replaced), when it is not the mapped one and holds this
// folder's archive alone: its state names this folder and no other.
std::optional<std::string> Archive::EarlierPlace(const std::string& mapped) const {
  const bool mbox = identity_.Format == ArchiveFormat::kMbox;
  const std::string earlier = FolderToDirName(identity_.Folder) + (mbox ? std::string(kMboxEnding) : "");
  if (earlier == mapped || earlier.empty() || earlier.front() == '.' || !platform::IsConfinedPath(earlier) ||
      earlier.find('/') != std::string::npos || !Present(Join(root_, earlier))) {
    return std::nullopt;
  }
  // An mbox's state lay in the root beside it; a directory's in it.
  const std::string state_directory = mbox ? root_ : Join(root_, earlier);
  const ExportState state(state_directory, identity_.Folder, "");
  if (!state.HoldsFolder() || (!mbox && !state.OtherFolders().empty())) return std::nullopt;
  return earlier;
}

// The folder whose message files the root holds when it is not this one;
// empty when none is or when it is this folder.
std::string Archive::RootOwner() const {
  if (const ArchiveManifest::Entry* there = manifest_.AtPath(".")) {
    return there->Folder == identity_.Folder && there->Format == identity_.Format ? "" : there->Folder;
  }
  // An earlier version recorded only the state.
  const ExportState state(root_, identity_.Folder, "");
  return state.HoldsFolder() || state.OtherFolders().empty() ? "" : state.OtherFolders().front();
}

bool Archive::Exists() const {
  // A file where a directory should be (or the reverse) is no archive: making
  // it says so.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) return false;
  return mbox_name_.empty() ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::string Archive::SideFile(const char* own_name, const char* mbox_suffix) const {
  return mbox_name_.empty() ? std::string(own_name) : "." + mbox_name_ + mbox_suffix;
}

void Archive::Lock(int wait_ms) {
  if (lock_) return;
  lock_.emplace(directory_, SideFile(platform::DirectoryLock::kFileName, ".lock"), path_, wait_ms);
  RemoveLeftovers();
}

void Archive::RemoveLeftovers() const {
  const std::string state = SideFile(ExportState::kFileName, ".state");
  platform::RemoveLeftoverTemporaryFiles(directory_, 0, state + ".tmp-");
  // An mbox shares its directory with other archives' files; the others own theirs.
  if (identity_.Format != ArchiveFormat::kMbox) platform::RemoveLeftoverTemporaryFiles(directory_, 0);
  if (identity_.Format == ArchiveFormat::kMaildir) platform::RemoveLeftoverTemporaryFiles(directory_ + "/tmp", 0);
}

bool Archive::Holds(const std::string& token) const {
  return StoreHolds(identity_.Format, directory_, mbox_name_, token);
}

void Archive::Create() {
  std::string relative_directory = relative_;
  if (!mbox_name_.empty()) {
    const std::size_t slash = relative_.find_last_of('/');
    relative_directory = slash == std::string::npos ? "." : relative_.substr(0, slash);
  }
  CreateExportDirectory(root_);
  platform::MakeConfinedDirectory(root_, relative_directory);
  manifest_.Record({identity_.Format, relative_, identity_.Folder});  // read again under its lock
}

std::unique_ptr<ExportState> Archive::OpenState(std::uint32_t folder_uid_validity) const {
  const std::string uid_validity = std::to_string(folder_uid_validity);
  auto state = std::make_unique<ExportState>(directory_, SideFile(ExportState::kFileName, ".state"),
                                             identity_.Folder, uid_validity);
  const std::string& recorded = state->RecordedFormat();
  const std::string_view format = ArchiveFormatName(identity_.Format);
  if (!recorded.empty() && recorded != format) {
    throw platform::Error(path_ + " holds a " + recorded + " archive; folder " + identity_.Folder +
                          " is not written there as " + std::string(format) + ".");
  }
  if (state->Empty() && !state->Renumbered() && !state->OtherFolders().empty()) {
    throw platform::Error(path_ + " holds the archive of folder " + state->OtherFolders().front() + "; folder " +
                          identity_.Folder + " is not written there. Choose another directory.");
  }
  state->SetIdentity(std::string(format), identity_.Account);
  if (!mbox_name_.empty() && state->Empty() && !state->Renumbered()) {
    // Earlier, the mbox files of a directory shared one state there.
    const ExportState shared(directory_, identity_.Folder, uid_validity);
    if (!shared.Empty() || shared.Renumbered()) state->TakeOver(shared);
  }
  return state;
}

std::optional<ExistingMessages> Archive::ExistingFiles() const {
  if (identity_.Format == ArchiveFormat::kMbox) return std::nullopt;
  std::optional<ExistingMessages> existing;
  if (identity_.Format == ArchiveFormat::kMaildir) {
    existing.emplace(directory_ + "/cur");
    existing->AddDirectory(directory_ + "/new");
  } else {
    existing.emplace(directory_);
  }
  if (existing->Empty()) existing.reset();
  return existing;
}

std::unique_ptr<MessageStore> Archive::OpenStore() const {
  return OpenMessageStore(identity_.Format, directory_, mbox_name_);
}

}  // namespace qf::exporter
