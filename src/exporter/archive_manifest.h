#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/message_store.h"

namespace qf::exporter {

// The list of archives below an export root, in a small text file there: for
// each archive its format, its path relative to the root ("." for the root
// itself) and the folder it holds, tab-separated, one archive a line:
//
//   Quillfern archives 1
//   maildir<TAB>INBOX/Sent<TAB>INBOX/Sent
//   mbox<TAB>%2E.mbox<TAB>..
//
// The folder name is written with its control bytes, "%" and tabs as %XX.
// Lines are only ever appended, each in one write under a lock on the file,
// so runs into the same root at once never lose each other's; a line that a
// crash cut short is passed over.
class ArchiveManifest {
 public:
  static constexpr const char* kFileName = ".quillfern-archive";

  struct Entry {
    ArchiveFormat Format = ArchiveFormat::kEml;
    std::string Path;
    std::string Folder;
  };

  // Reads the manifest of `root`; none there is an empty one. Throws
  // platform::FileError when it is a link or cannot be read.
  explicit ArchiveManifest(std::string root);

  // The archive recorded at `path`; none when no line names it.
  const Entry* AtPath(std::string_view path) const;
  // Where the folder's archive of this format lies below the root (the root
  // itself left out); none when no line names one.
  const Entry* ForFolder(std::string_view folder, ArchiveFormat format) const;
  const std::vector<Entry>& Entries() const { return entries_; }
  // Adds the line unless it is there already. Throws platform::FileError.
  void Record(const Entry& entry);

 private:
  void Parse(std::string_view text);

  std::string root_;
  std::string path_;
  std::vector<Entry> entries_;
};

}  // namespace qf::exporter
