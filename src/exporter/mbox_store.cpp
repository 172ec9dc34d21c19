#include "exporter/mbox_store.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "exporter/mboxrd_stream.h"
#include "imap/internal_date.h"
#include "platform/confined_path.h"
#include "platform/error.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"
#include "platform/file_stream.h"
#include "platform/text.h"

namespace qf::exporter {
namespace {

constexpr std::size_t kLengthDigits = 20;
// The letters of an X-Status line, in the order they are written.
struct XStatusLetter {
  char letter;
  message::MessageFlag flag;
};
constexpr XStatusLetter kXStatusLetters[] = {
    {'A', message::flAnswered}, {'F', message::flFlagged}, {'T', message::flDraft}, {'D', message::flDeleted}};

// "A 00000000000000000123 00000000000000004711\n": the state, the length and
// the file's inode (which an earlier version did not write).
constexpr std::size_t kOldRecordBytes = kLengthDigits + 3;
constexpr std::size_t kRecordBytes = 2 * kLengthDigits + 4;

// What the side file says: its state letter, a length, and the file's inode
// (0 when it does not say); false when it holds no record.
bool ReadRecord(int fd, char& state, std::uint64_t& length, std::uint64_t& inode) {
  char record[kRecordBytes + 1] = {};
  const ssize_t got = ::pread(fd, record, kRecordBytes, 0);
  if (got != static_cast<ssize_t>(kRecordBytes) && got != static_cast<ssize_t>(kOldRecordBytes)) return false;
  state = record[0];
  length = std::strtoull(record + 2, nullptr, 10);
  inode = got == static_cast<ssize_t>(kRecordBytes) ? std::strtoull(record + kOldRecordBytes, nullptr, 10) : 0;
  return state == 'A' || state == 'S';
}

// The envelope sender: Return-Path ("<>", a bounce's, has none), else the
// first From address, else MAILER-DAEMON.
std::string EnvelopeSender(const message::Message& record) {
  std::string path;
  if (record.Headers.IndexOfHeader("Return-Path") >= 0) {
    path = platform::Trim(record.Headers.HeaderValue("Return-Path"));
    if (!path.empty() && path.front() == '<') path.erase(0, 1);
    if (!path.empty() && path.back() == '>') path.pop_back();
    path = std::string(platform::Trim(path));
  } else if (!record.FromList.Empty()) {
    path = record.FromList[0].Address;
  }
  // A blank would end the sender early for a reader of the line, and the
  // line is ASCII for every reader: anything else stands for no sender.
  const bool printable_ascii = std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (path.empty() || !printable_ascii) return "MAILER-DAEMON";
  return path;
}

// asctime form in UTC, with English names whatever the locale says.
std::string AsctimeUtc(std::int64_t seconds) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[utc.tm_wday], imap::kMonthNames[static_cast<std::size_t>(utc.tm_mon)].data(), utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, utc.tm_year + 1900);
  return text;
}

// The file's stream for one message: buffered writes at its end.
class AppendStream final : public platform::OutputStream {
 public:
  explicit AppendStream(const std::function<void(std::string_view)>& write) : write_(write) {}
  void Write(const char* data, std::size_t count) override {
    buffer_.append(data, count);
    if (buffer_.size() >= (1 << 16)) Flush();
  }
  using OutputStream::Write;
  void Flush() {
    write_(buffer_);
    buffer_.clear();
  }

 private:
  const std::function<void(std::string_view)>& write_;
  std::string buffer_;
};

}  // namespace

std::string MboxStatusLines(message::MessageFlags flags) {
  std::string lines;
  if ((flags & message::FlagBit(message::flSeen)) != 0) lines += "Status: RO\n";
  std::string x;
  for (const XStatusLetter& l : kXStatusLetters) {
    if ((flags & message::FlagBit(l.flag)) != 0) x += l.letter;
  }
  if (!x.empty()) lines += "X-Status: " + x + "\n";
  return lines;
}

std::string MboxFromLine(const message::Message& record) {
  const std::int64_t received = record.InternalDate != 0 ? record.InternalDate : std::time(nullptr);
  return "From " + EnvelopeSender(record) + " " + AsctimeUtc(received);
}

std::int64_t MboxFromLineDate(std::string_view line) {
  std::istringstream words{std::string(line)};
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  if (w.size() < 7) return 0;  // From, sender, weekday, month, day, time, year
  const std::size_t n = w.size();
  const int month = imap::MonthFromName(w[n - 4]);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (month == 0 || std::sscanf(w[n - 3].c_str(), "%d", &day) != 1 ||
      std::sscanf(w[n - 1].c_str(), "%d", &year) != 1 ||
      std::sscanf(w[n - 2].c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) {
    return 0;
  }
  return imap::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

message::MessageFlags MboxStatusFlags(std::string_view header) {
  message::MessageFlags flags = 0;
  for (std::size_t start = 0; start < header.size();) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(start, end - start);
    start = end + 1;
    const bool status = platform::StartsWithNoCase(line, "Status:");
    if (!status && !platform::StartsWithNoCase(line, "X-Status:")) continue;
    for (const char c : line.substr(line.find(':') + 1)) {
      if (status && c == 'R') flags |= message::FlagBit(message::flSeen);
      for (const XStatusLetter& l : kXStatusLetters) {
        if (!status && c == l.letter) flags |= message::FlagBit(l.flag);
      }
    }
  }
  return flags;
}

namespace {

std::string LengthPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".length";
}

}  // namespace

bool MboxHolds(const std::string& path, std::uint64_t end) {
  const int fd = platform::OpenNoFollow(LengthPath(path), O_RDONLY);
  if (fd < 0) return false;
  char state = 0;
  std::uint64_t length = 0, inode = 0;
  const bool read = ReadRecord(fd, state, length, inode);
  ::close(fd);
  // "S": synced up to there; "A": a later append began there, after this one was synced.
  return read && length >= end;
}

MboxStore::MboxStore(std::string path) : path_(std::move(path)) {
  length_path_ = LengthPath(path_);
  fd_ = platform::OpenNoFollow(path_, O_RDWR | O_CREAT, 0600);
  if (fd_ < 0) Fail("Cannot open mbox file " + path_);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Another program may hold it as long as it likes: the wait answers a stop.
  while (::fcntl(fd_, F_SETLK, &lock) != 0) {
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) Fail("Cannot lock mbox file " + path_);
    if (!platform::SleepUnlessStopped(100)) {
      ::close(fd_);
      throw platform::Error(platform::kStoppedText);
    }
  }
  length_fd_ = platform::OpenNoFollow(length_path_, O_RDWR | O_CREAT, 0600);
  if (length_fd_ < 0) Fail("Cannot open " + length_path_);
  Mend();
}

MboxStore::~MboxStore() {
  // Closed in order (whole messages only, a failed one was cut off): what it
  // appended counts as finished. A killed run never gets here.
  if (appending_) {
    try {
      Sync();
    } catch (const std::exception&) {
      // The side file still says "appending": the next run cuts back to its start.
    }
  }
  if (length_fd_ >= 0) ::close(length_fd_);
  if (fd_ >= 0) ::close(fd_);  // gives the lock up
}

void MboxStore::Fail(const std::string& what) const {
  const int code = errno;
  throw platform::FileError(code, what + ": " + std::strerror(code));
}

bool MboxStore::AppendOfOursAt(std::uint64_t offset, std::uint64_t recorded_inode, std::uint64_t inode) const {
  // Another file under the same name (rotated, replaced) is not ours to cut.
  if (recorded_inode != 0 && recorded_inode != inode) return false;
  // An append of ours began with its "From " line, or with the line end a
  // file that lacked one was given.
  char start[5] = {};
  const ssize_t got = ::pread(fd_, start, sizeof start, static_cast<off_t>(offset));
  return (got >= 1 && start[0] == '\n') || (got == 5 && std::string_view(start, 5) == "From ");
}

void MboxStore::Mend() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) Fail("Cannot read mbox file " + path_);
  size_ = static_cast<std::uint64_t>(info.st_size);
  char state = 0;
  std::uint64_t whole = 0, inode = 0;
  if (ReadRecord(length_fd_, state, whole, inode) && state == 'A' && whole < size_) {
    if (!AppendOfOursAt(whole, inode, static_cast<std::uint64_t>(info.st_ino))) {
      notice_ = "The mbox file " + path_ + " was changed by another program after a run of this one was "
                "interrupted; it was left as it is.";
    } else {
      if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0 || ::fsync(fd_) != 0) Fail("Cannot mend mbox file " + path_);
      notice_ = "The mbox file " + path_ + " ended in a message cut short (" + std::to_string(size_ - whole) +
                " bytes); it was cut back to its last whole message.";
      size_ = whole;
    }
  }
  // A file another program wrote may end without a line end: the next "From " line needs a line of its own.
  if (size_ > 0) {
    char last = '\n';
    if (::pread(fd_, &last, 1, static_cast<off_t>(size_ - 1)) == 1 && last != '\n') {
      RecordLength('A');
      appending_ = true;
      WriteAll("\n\n");
    }
  }
  Sync();
}

void MboxStore::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write mbox file " + path_);
    }
    size_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string MboxStore::Add(const std::string&, const message::Message& record, const WriteMessageBytes& write,
                           const AnnounceMessage& announce) {
  const std::uint64_t start = size_;
  if (!appending_) {
    RecordLength('A');  // on the disk before the first byte of the append
    appending_ = true;
  }
  try {
    WriteAll(MboxFromLine(record) + "\n");
    const std::function<void(std::string_view)> sink = [this](std::string_view bytes) { WriteAll(bytes); };
    AppendStream file(sink);
    MboxrdStream message(file, MboxStatusLines(record.Flags));
    write(message);
    message.Finish();
    file.Flush();
  } catch (...) {
    // A message that could not be written whole leaves nothing behind.
    if (::ftruncate(fd_, static_cast<off_t>(start)) == 0) size_ = start;
    throw;
  }
  // The append counts once Sync records the file's length past its end.
  if (announce) announce(std::to_string(size_));
  return path_;
}

void MboxStore::Sync() {
  if (::fsync(fd_) != 0) Fail("Cannot sync mbox file " + path_);
  RecordLength('S');
  appending_ = false;
}

void MboxStore::RecordLength(char state) {
  char record[kRecordBytes + 1];
  struct stat info {};
  const auto inode = static_cast<unsigned long long>(::fstat(fd_, &info) == 0 ? info.st_ino : 0);
  std::snprintf(record, sizeof record, "%c %020llu %020llu\n", state, static_cast<unsigned long long>(size_), inode);
  if (::pwrite(length_fd_, record, kRecordBytes, 0) != static_cast<ssize_t>(kRecordBytes) ||
      ::fdatasync(length_fd_) != 0) {
    Fail("Cannot write " + length_path_);
  }
}

}  // namespace qf::exporter
