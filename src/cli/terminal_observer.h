#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>

#include "exporter/export_observer.h"

namespace qf::cli {

// The command's view of a run. On a terminal: one progress line per pass,
// redrawn in place (messages done of all, MB/s, time left), warnings above it.
// Otherwise: the log lines the window writes, one a line. Warnings always go
// to the error output. Quiet keeps only the warnings; verbose adds a line for every
// message when the output is no terminal.
class TerminalObserver final : public exporter::ExportObserver {
 public:
  // `out`: where the log lines and the progress go (the error output when
  // the standard output carries a report for machines).
  TerminalObserver(bool terminal, bool quiet, bool verbose, std::FILE* out = stdout);
  ~TerminalObserver() override;

  void LogInfo(const std::string& text) override;
  void LogWarning(const std::string& text) override;
  void BeginProgress(const std::string& legend, int max, int position) override;
  void StepProgress(int position) override;
  void ShowProgress(int position) override;
  void EndProgress() override;
  void SetProgressMax(int max) override { max_ = max; }
  // A signal (SIGINT, SIGTERM) asked the program to stop.
  bool StopRequested() override;
  // Bytes of message data received, for the transfer rate.
  void AddBytes(std::int64_t bytes) { bytes_ += bytes; }

 private:
  void ClearLine();
  void Draw(int position);

  bool terminal_, quiet_, verbose_;
  std::FILE* out_;
  std::string legend_;
  int max_ = 0;
  int shown_ = -1;  // the position drawn last
  bool line_shown_ = false;
  std::int64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qf::cli
