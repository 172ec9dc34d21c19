#include "restore/restore_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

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

bool IsMboxFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw platform::Error("Cannot read " + path + ".");
  char start[5] = {};
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return got == sizeof start && std::string_view(start, sizeof start) == "From ";
}

bool IsBlankLine(std::string_view line) { return line == "\n" || line == "\r\n"; }

class SourceList {
 public:
  std::vector<SourceMessage> Take() { return std::move(messages_); }

  void AddSource(const std::string& source) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error || !fs::exists(status)) throw platform::Error("There is no " + source + " to restore from.");
    if (fs::is_directory(status)) {
      AddDirectory(source);
    } else {
      AddFile(source);
    }
  }

 private:
  void AddFile(const std::string& path) {
    if (IsMboxFile(path)) {
      AddMbox(path);
    } else {
      messages_.push_back({.Path = path, .InternalDate = ModificationTime(path)});
    }
  }

  // A Maildir's messages, then every directory below it or below a directory
  // of message files (a tree of Maildirs, Maildir++ subfolders among them).
  void AddDirectory(const fs::path& directory) {
    std::error_code ignored;
    const bool maildir = fs::is_directory(directory / "cur", ignored) || fs::is_directory(directory / "new", ignored);
    if (maildir) {
      for (const char* sub : {"new", "cur"}) AddMaildirMessages(directory / sub);
    }
    for (const fs::directory_entry& entry : SortedEntries(directory)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory(ignored)) {
        if (!(maildir && (name == "cur" || name == "new" || name == "tmp"))) AddDirectory(entry.path());
      } else if (!maildir && !IsHidden(entry.path()) && entry.is_regular_file(ignored)) {
        AddFile(entry.path().string());
      }
    }
  }

  void AddMaildirMessages(const fs::path& directory) {
    std::error_code ignored;
    if (!fs::is_directory(directory, ignored)) return;
    for (const fs::directory_entry& entry : SortedEntries(directory)) {
      if (IsHidden(entry.path()) || !entry.is_regular_file(ignored)) continue;
      const std::string path = entry.path().string();
      messages_.push_back({.Path = path,
                           .Flags = exporter::FlagsFromMaildirName(entry.path().filename().string()),
                           .InternalDate = ModificationTime(path)});
    }
  }

  // Messages start after a "From " line at the start of the file or after an
  // empty line; the empty line before the next one parts them.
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
      messages_[current].Length = end - messages_[current].Offset;
      messages_[current].Flags = exporter::MboxStatusFlags(header);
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

bool IsStatusLine(std::string_view line) {
  return platform::StartsWithNoCase(line, "Status:") || platform::StartsWithNoCase(line, "X-Status:");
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

std::vector<SourceMessage> FindSourceMessages(const std::vector<std::string>& sources) {
  SourceList list;
  for (const std::string& source : sources) list.AddSource(source);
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
      if (in_header && IsStatusLine(line)) continue;  // the archive's flags, not the message's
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
