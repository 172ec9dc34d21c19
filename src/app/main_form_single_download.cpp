// MainForm: fetching one message by its index into the "by index" directory
// under the export directory and opening it with the desktop's program for
// message files.
#include <QDir>
#include <QLineEdit>
#include <filesystem>

#include "app/error_box.h"
#include "app/main_form.h"
#include "message/message.h"
#include "message_file/message_writer.h"
#include "platform/convert.h"
#include "platform/error.h"

namespace qf::app {
namespace {

constexpr const char* kByIndexDirectory = "by index";

// Clears DownloadingSingleMessage however the download ends.
class DownloadingFlag {
 public:
  explicit DownloadingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~DownloadingFlag() { flag_ = false; }
  DownloadingFlag(const DownloadingFlag&) = delete;
  DownloadingFlag& operator=(const DownloadingFlag&) = delete;

 private:
  bool& flag_;
};

// Makes the directory and any missing parents; false when that fails.
bool MakeDirectory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

// The low 32 bits of a byte count, as the progress bar takes them.
int Low32(std::int64_t count) { return static_cast<int>(static_cast<std::uint32_t>(count)); }

}  // namespace

void MainForm::Showmessagebyitsindex1Click(QObject* sender) {
  MakeDefaultAction(sender);
  std::string text = "1";
  if (!desktop_.InputQuery(this, kProgramTitle, "Enter message index to show (first message is #1):", text)) return;
  ShowMessageByIndex(platform::StrToInt(text));
}

void MainForm::ShowMessageByIndex(int index) {
  if (index < 1) throw platform::Error(Format(Locale(), "Message index must be 1 or greater but %d was passed.", index));
  message::Message record;
  DownloadingFlag downloading(DownloadingSingleMessage);
  disconnect_clicked_ = false;
  bool fetched = false;
  std::string failure;
  try {
    fetched = imap_.FetchMessage(index, record);
  } catch (const std::exception& e) {
    fetched = false;
    failure = e.what();
  }
  if (!fetched) {
    EndProgress();  // a download cut off midway leaves no progress panel behind
    // A connection that ended is told as it is everywhere else, not as a missing message.
    if (!imap_.Connected() && !disconnect_clicked_) throw platform::Error(ConnectionLostText(failure));
    throw platform::Error(Format(
        Locale(), "Could not retrieve message with index #%d due to a server error - maybe it doesn't exist?", index));
  }
  // Beside the exports (the box's directory; the current one when it is empty).
  const QString base = edQuillfernDir->text().isEmpty() ? QDir::currentPath() : edQuillfernDir->text();
  const std::string directory = QDir(base).absoluteFilePath(kByIndexDirectory).toStdString() + "/";
  if (!MakeDirectory(directory)) {
    throw platform::Error(Format(Locale(), "Could not create directory for messages-by-index: %s.", directory));
  }
  const std::string path = directory + std::to_string(index) + ".eml";
  // Opened by the desktop's mail program, so written as the message itself.
  message_file::WriteToFile(record, path, false, message_file::FileForm::kMessage);
  if (!desktop_.OpenWithAssociatedProgram(path)) {
    throw platform::Error(Format(
        Locale(), "Message is saved to %s\nbut there is no associated program with .EML files to run.", path));
  }
}

void MainForm::ImapWorkBeginForPart(std::int64_t count_max) {
  if (DownloadingSingleMessage) BeginProgress("Downloading message...", Low32(count_max), 0);
}

void MainForm::ImapWorkForPart(std::int64_t count) {
  if (DownloadingSingleMessage) StepProgress(Low32(count));
}

void MainForm::ImapWorkEndForPart() {
  if (DownloadingSingleMessage) EndProgress();
}

}  // namespace qf::app
