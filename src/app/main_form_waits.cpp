// MainForm: the window while a handler works with the server. Its network
// waits are cut into short slices between which the window paints and takes
// a stop (Disconnect, Esc, closing); every other click and key waits for the
// handler to end (WaitGate), as the connection is in the middle of a command.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <string_view>

#include "app/main_form.h"
#include "app/wait_gate.h"
#include "platform/scope_guard.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"

namespace qf::app {

void MainForm::RunGuarded(const std::function<void()>& handler) {
  ++guard_depth_;
  const platform::ScopeExit depth([this] { --guard_depth_; });
  if (busy_) {  // let through while another handler runs: Disconnect, or a box's own
    RunHandler(handler);
    return;
  }
  busy_ = true;
  const platform::ScopeExit idle([this] { busy_ = false; });
  {
    const WaitGate gate(*this, *bbImapDisconnect, *mmLog);
    const platform::WaitSlices slices([this] { return BetweenWaitSlices(); });
    RunHandler(handler);
    FinishStop();  // its LOGOUT is waited for in slices too
  }
  if (closed_) desktop_.Quit();
}

void MainForm::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    if (closed_) return;  // nobody is left to read it
    // A wait that the stop broke off says so in the log; what the handler
    // made of it (a download that did not come) is its own box.
    if (stop_pending_ && std::string_view(e.what()) == platform::kStoppedText) {
      LogWarningText("Stopped before the server answered.");
    } else {
      ShowError(e.what());
    }
  }
}

bool MainForm::BetweenWaitSlices() {
  desktop_.ProcessEvents();
  return stop_pending_ || closed_;
}

void MainForm::RequestStop() {
  stop_export_ = exporting_;  // the export ends with one line, not a warning per message
  stop_pending_ = true;
  if (guard_depth_ < 2) return;  // nothing else runs: the connection closes at once
  lbProgressLegend->setText("Stopping…");
  lbProgressCount->clear();
  ProgressBar->setMaximum(0);  // busy, with no end to show
  pnProgress->show();
  FitSettingsPanel();
}

void MainForm::FinishStop() {
  if (!stop_pending_) return;
  stop_pending_ = false;
  CloseConnection();
  if (pnProgress->isHidden()) return;
  pnProgress->hide();
  FitSettingsPanel();
}

}  // namespace qf::app
