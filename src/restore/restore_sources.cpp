#include "restore/restore_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "exporter/mbox_own_status.h"
#include "exporter/maildir_store.h"
#include "exporter/mbox_store.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/text.h"

namespace qf::restore {
namespace {

namespace fs = std::filesystem;

bool IsHidden(const fs::path& path) { return path.filename().string().starts_with("."); }

std::int64_t ModificationTime(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
}

// The entries of a directory, by name.
std::vector<fs::directory_entry> SortedEntries(const fs::path& directory) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
  if (error) throw platform::Error("Cannot read directory " + directory.string() + ": " + error.message() + ".");
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  return entries;
}

// The first bytes of a file, at most `count`.
std::string FileStart(const std::string& path, std::size_t count) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw platform::Error("Cannot read " + path + ".");
  std::string start(count, '\0');
  start.resize(std::fread(start.data(), 1, count, file));
  std::fclose(file);
  return start;
}

bool IsBlankLine(std::string_view line) { return line == "\n" || line == "\r\n"; }

// A header's first line is at most this long for a file to count as a message.
constexpr std::size_t kFirstLineLimit = 1000;

class SourceList {
 public:
  // `below`: the directories below a directory are read too.
  SourceList(std::vector<std::string>& warnings, bool below) : warnings_(warnings), below_(below) {}

  std::vector<SourceMessage> Take() { return std::move(messages_); }

  // The source itself is followed when it is a link: the user named it.
  void AddSource(const std::string& source) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error || !fs::exists(status)) throw platform::Error("There is no " + source + " to restore from.");
    if (fs::is_directory(status)) {
      AddDirectory(source);
    } else if (fs::is_regular_file(status)) {
      AddFile(source);
    } else {
      throw platform::Error(source + " is no file or directory to restore from.");
    }
  }

 private:
  void Warn(const std::string& path, const std::string& why) { warnings_.push_back(path + " " + why + "; it was left out."); }

  // What a directory entry is, without following a link; false, with a
  // warning, for a link or anything but a file or a directory.
  bool Readable(const fs::directory_entry& entry, bool& directory) {
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    const std::string path = entry.path().string();
    if (error) {
      Warn(path, "cannot be read (" + error.message() + ")");
      return false;
    }
    if (fs::is_symlink(status)) {
      Warn(path, "is a symbolic link, which is not followed");
      return false;
    }
    directory = fs::is_directory(status);
    if (!directory && !fs::is_regular_file(status)) {
      Warn(path, "is no regular file (a FIFO, a device or a socket)");
      return false;
    }
    return true;
  }

  // False when the directory was entered before (a loop, or one reached twice).
  bool FirstVisit(const fs::path& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return false;
    return visited_.insert({info.st_dev, info.st_ino}).second;
  }

  void AddFile(const std::string& path) {
    const std::string start = FileStart(path, kFirstLineLimit);
    if (start.starts_with("From ")) {
      AddMbox(path);
    } else if (path.ends_with(".mbox") && !start.empty()) {
      Warn(path, "is no mbox file (its first line is no \"From \" line)");
    } else if (start.empty()) {
      Warn(path, "is empty");
    } else if (!IsHeaderFieldLine(start)) {
      Warn(path, "is no message (its first line is no header field)");
    } else {
      messages_.push_back({.Path = path, .InternalDate = ModificationTime(path)});
    }
  }

  // A Maildir's messages, then every directory below it or below a directory
  // of message files (a tree of Maildirs, Maildir++ subfolders among them).
  void AddDirectory(const fs::path& directory) {
    if (!FirstVisit(directory)) return;
    std::vector<std::pair<fs::directory_entry, bool>> entries;
    for (const fs::directory_entry& entry : SortedEntries(directory)) {
      // Hidden files are no messages (an export's state and lock among
      // them); hidden directories may be Maildir++ subfolders.
      bool is_directory = false;
      if (Readable(entry, is_directory) && (is_directory || !IsHidden(entry.path()))) {
        entries.emplace_back(entry, is_directory);
      }
    }
    const bool maildir = std::any_of(entries.begin(), entries.end(), [](const auto& e) {
      const std::string name = e.first.path().filename().string();
      return e.second && (name == "cur" || name == "new");
    });
    if (maildir) {
      for (const char* sub : {"new", "cur"}) {
        for (const auto& [entry, is_directory] : entries) {
          if (is_directory && entry.path().filename() == sub) AddMaildirMessages(entry.path());
        }
      }
    }
    for (const auto& [entry, is_directory] : entries) {
      const std::string name = entry.path().filename().string();
      if (is_directory) {
        if (below_ && !(maildir && (name == "cur" || name == "new" || name == "tmp"))) AddDirectory(entry.path());
      } else if (!maildir) {
        AddFile(entry.path().string());
      }
    }
  }

  void AddMaildirMessages(const fs::path& directory) {
    if (!FirstVisit(directory)) return;
    for (const fs::directory_entry& entry : SortedEntries(directory)) {
      bool is_directory = false;
      if (IsHidden(entry.path()) || !Readable(entry, is_directory) || is_directory) continue;
      const std::string path = entry.path().string();
      const std::string start = FileStart(path, kFirstLineLimit);
      if (start.empty() || !IsHeaderFieldLine(start)) {
        Warn(path, start.empty() ? "is empty" : "is no message (its first line is no header field)");
        continue;
      }
      messages_.push_back({.Path = path,
                           .Flags = exporter::FlagsFromMaildirName(entry.path().filename().string()),
                           .InternalDate = ModificationTime(path)});
    }
  }

  // Messages start after a "From " line at the start of the file or after an
  // empty line; the empty line before the next one parts them. One whose
  // first line is no header field is left out with a warning.
  void AddMbox(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw platform::Error("Cannot read " + path + ".");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    struct LineBuffer {
      char* data = nullptr;
      std::size_t capacity = 0;
      ~LineBuffer() { std::free(data); }
    } buffer;
    std::uint64_t position = 0;
    std::uint64_t previous_blank = 0;  // the length of the line before, when it was empty
    bool at_start = true, in_header = false;
    std::size_t current = messages_.size();  // the message being read: none yet
    const std::size_t first = current;
    int index = 0;
    std::string header;
    const auto close = [&](std::uint64_t end) {
      if (current == first && index == 0) return;
      SourceMessage& m = messages_[current];
      m.Length = end - m.Offset;
      m.Flags = exporter::MboxStatusFlags(header);
      if (!IsHeaderFieldLine(header)) {
        Warn(m.Where(), "is no message (its first line is no header field)");
        messages_.pop_back();
      }
    };
    for (ssize_t n; (n = ::getline(&buffer.data, &buffer.capacity, file)) > 0;) {
      const std::string_view line(buffer.data, static_cast<std::size_t>(n));
      if ((at_start || previous_blank > 0) && line.starts_with("From ")) {
        close(position - previous_blank);
        messages_.push_back({.Path = path,
                             .Offset = position + line.size(),
                             .InMbox = true,
                             .InternalDate = exporter::MboxFromLineDate(line),
                             .MboxIndex = ++index});
        current = messages_.size() - 1;
        header.clear();
        in_header = true;
      } else if (in_header) {
        if (IsBlankLine(line)) {
          in_header = false;
        } else {
          header.append(line);
        }
      }
      at_start = false;
      previous_blank = IsBlankLine(line) ? line.size() : 0;
      position += line.size();
    }
    if (std::ferror(file) != 0) throw platform::Error("Cannot read " + path + ".");
    close(position - previous_blank);
  }

  std::vector<std::string>& warnings_;
  bool below_ = true;
  std::set<std::pair<dev_t, ino_t>> visited_;
  std::vector<SourceMessage> messages_;
};

// The message's bytes with CR LF line ends (CR LF kept, a lone LF given its CR).
void AppendWithCrlf(std::string& out, std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line).append("\r\n");
  } else {
    out.append(line);
  }
}

// The message's bytes as they lie in its file, read into `scratch`.
std::string_view ReadBytes(const SourceMessage& m, std::string& scratch) {
  platform::FileStream file(m.Path, platform::FileStream::Mode::kRead);
  if (!m.InMbox) return file.ReadView(-1, scratch);
  file.Seek(m.Offset);
  return file.ReadView(static_cast<std::int64_t>(m.Length), scratch);
}

}  // namespace

std::string SourceMessage::Where() const {
  return InMbox ? Path + ", message " + std::to_string(MboxIndex) : Path;
}

bool IsHeaderFieldLine(std::string_view line) {
  // A field name: printable ASCII but the colon, then the colon (blanks
  // before it are taken, as old mail has them).
  std::size_t at = 0;
  while (at < line.size() && line[at] > ' ' && line[at] < 0x7F && line[at] != ':') ++at;
  if (at == 0) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() && line[at] == ':';
}

std::vector<SourceMessage> FindSourceMessages(const std::vector<std::string>& sources,
                                              std::vector<std::string>& warnings) {
  SourceList list(warnings, true);
  for (const std::string& source : sources) list.AddSource(source);
  return list.Take();
}

std::vector<SourceMessage> FindArchiveMessages(const std::string& path, std::vector<std::string>& warnings) {
  SourceList list(warnings, false);
  list.AddSource(path);
  return list.Take();
}

std::string LoadSourceMessage(const SourceMessage& m) {
  std::string scratch;
  const std::string_view bytes = ReadBytes(m, scratch);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 32);
  bool in_header = m.InMbox;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t lf = bytes.find('\n', start);
    const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    std::string_view line = bytes.substr(start, end - start);
    start = end;
    if (m.InMbox) {
      if (in_header && IsBlankLine(line)) in_header = false;
      if (in_header) {
        // The archive's status lines say the server's flags: they go. The
        // message's own lines were kept apart: they come back as they were.
        const std::optional<std::size_t> prefixes = exporter::StatusFieldPrefixes(line);
        if (prefixes == 0u) continue;
        if (prefixes) line.remove_prefix(exporter::kKeptFieldPrefix.size());
      }
      const std::size_t arrows = line.find_first_not_of('>');
      if (arrows != std::string_view::npos && arrows > 0 && line.substr(arrows).starts_with("From ")) {
        line.remove_prefix(1);
      }
    }
    AppendWithCrlf(out, line);
  }
  return out;
}

}  // namespace qf::restore
