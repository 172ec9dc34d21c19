#pragma once

#include <string>

namespace qf::exporter {

// What an export run reports, and where it lets its owner breathe: the window
// shows log lines and a progress bar and handles pending events in StepProgress;
// a command-line program prints.
class ExportObserver {
 public:
  virtual ~ExportObserver() = default;
  virtual void LogInfo(const std::string& text) = 0;
  virtual void LogWarning(const std::string& text) = 0;
  virtual void BeginProgress(const std::string& legend, int max, int position) = 0;
  // Called between requests to the server (once per message, or once per
  // batch of messages); the place to process pending events.
  virtual void StepProgress(int position) = 0;
  // Called for each message as a batch's answers arrive, while a request is
  // under way: shows the position, handles no events.
  virtual void ShowProgress(int position) { (void)position; }
  virtual void EndProgress() = 0;
  // The pass under way turned out longer (several folders at once).
  virtual void SetProgressMax(int max) { (void)max; }
  // Asked before each request to the server (one batch of messages), for
  // each message a batch hands on, and when a request breaks off: true ends
  // the run there, files written so far kept (the user disconnected or closed
  // the window, or a signal came). After it, nothing more of the batch under
  // way is written; a signal also breaks the transfer itself off.
  virtual bool StopRequested() { return false; }
};

}  // namespace qf::exporter
