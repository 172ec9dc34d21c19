/*
 * Shows the progress of a run as one line redrawn in place on a terminal, or as plain lines
 * elsewhere when verbose. Progress calls end in Draw, which records the position and marks the
 * line as shown; the log methods and the destructor erase that line first, so text starts on a
 * clean row.
 */
#include "cli/terminal_observer.h"

#include <cstdio>

#include "cli/journal_priority.h"
#include "platform/stop_request.h"
#include "platform/visible_text.h"

namespace qf::cli {

TerminalObserver::TerminalObserver(bool terminal, bool quiet, bool verbose, std::FILE* out)
    : terminal_(terminal), quiet_(quiet), verbose_(verbose), out_(out) {}

TerminalObserver::~TerminalObserver() { ClearLine(); }

void TerminalObserver::ClearLine() {
  // Set only by a terminal draw, so the erase sequence never reaches a file or pipe.
  if (!line_shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  line_shown_ = false;
}

void TerminalObserver::LogInfo(const std::string& text) {
  if (quiet_) return;
  ClearLine();
  const std::string_view priority = JournalPrefix(out_, LinePriority::kInfo);
  std::fprintf(out_, "%.*sINFO: %s\n", static_cast<int>(priority.size()), priority.data(),
               platform::VisibleText(text).c_str());
  std::fflush(out_);
}

void TerminalObserver::LogWarning(const std::string& text) {
  ClearLine();  // the progress line goes first: on a terminal both outputs share the screen
  const std::string_view priority = JournalPrefix(stderr, LinePriority::kWarning);
  std::fprintf(stderr, "%.*sWARN: %s\n", static_cast<int>(priority.size()), priority.data(),
               platform::VisibleText(text).c_str());
  std::fflush(stderr);
}

void TerminalObserver::BeginProgress(const std::string& legend, int max, int position) {
  legend_ = legend;
  max_ = max;
  shown_ = -1;
  bytes_ = 0;
  start_ = std::chrono::steady_clock::now();
  Draw(position);
}

// The end of a batch repeats the position its last message showed.
void TerminalObserver::StepProgress(int position) {
  // Skips a repeat, which in verbose output would print the same line twice.
  if (position != shown_) Draw(position);
}

void TerminalObserver::ShowProgress(int position) { Draw(position); }

bool TerminalObserver::StopRequested() { return platform::StopRequested(); }

void TerminalObserver::EndProgress() {
  ClearLine();
  legend_.clear();
}

void TerminalObserver::Draw(int position) {
  // Recorded before the quiet check, so StepProgress compares with the latest position in every
  // mode.
  shown_ = position;
  if (quiet_) return;
  if (!terminal_) {
    if (verbose_) std::fprintf(out_, "%s %d/%d\n", legend_.c_str(), position, max_);
    return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(bytes_) / 1e6 / seconds : 0;
  // Time left assumes the average pace so far: 20 of 100 messages in 10 s gives 10 / 20 * 80 = 40
  // s, shown as 0:40. Position 0 has no pace yet and would divide by zero.
  const int left = position > 0 ? static_cast<int>(seconds / position * (max_ - position) + 0.5) : 0;
  std::fprintf(out_, "\r\033[K%s %d/%d  %.1f MB/s  %d:%02d left", legend_.c_str(), position, max_, rate, left / 60,
               left % 60);
  std::fflush(out_);
  line_shown_ = true;
}

}  // namespace qf::cli
