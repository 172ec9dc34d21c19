#pragma once

#include <QProgressBar>

#include "app/main_form.h"
#include "exporter/export_observer.h"

namespace qf::app {

// The window as the observer of an export or a restore: its log pane and
// progress bar, and its Disconnect as the stop.
class WindowExportObserver final : public exporter::ExportObserver {
 public:
  explicit WindowExportObserver(MainForm& form) : form_(form) {}
  void LogInfo(const std::string& text) override { form_.LogInfoText(text); }
  void LogWarning(const std::string& text) override { form_.LogWarningText(text); }
  void BeginProgress(const std::string& legend, int max, int position) override {
    form_.BeginProgress(legend, max, position);
  }
  void StepProgress(int position) override { form_.StepProgress(position); }  // handles pending events
  // Inside a request: the bar is painted at once, no click or key is handled.
  void ShowProgress(int position) override { form_.ShowProgress(position); }
  void EndProgress() override { form_.EndProgress(); }
  void SetProgressMax(int max) override { form_.ProgressBar->setMaximum(max); }
  bool StopRequested() override { return form_.ExportStopRequested(); }

 private:
  MainForm& form_;
};

}  // namespace qf::app
