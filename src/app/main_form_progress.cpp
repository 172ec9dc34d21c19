// MainForm: the progress panel — the legend, messages done of all with the
// time left, and the bar.
#include <QLabel>
#include <QProgressBar>

#include "app/main_form.h"

namespace qf::app {
namespace {

// "120/500  0:42 left"; the time left once a message is done.
QString CountText(int position, int max, std::chrono::steady_clock::duration elapsed) {
  // The arguments are chained one by one, so position fills %1 and max fills %2.
  QString text = QString("%1/%2").arg(position).arg(max);
  // At position 0 there is no pace to measure and the division below would be by zero; at max
  // nothing is left.
  if (position <= 0 || position >= max) return text;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Average time per message times messages to go, rounded to the nearest second: 120 of 500 after
  // 30 s gives 30 / 120 * 380 = 95, shown as "1:35 left".
  const int left = static_cast<int>(seconds / position * (max - position) + 0.5);
  return text + QString("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
}

}  // namespace

void MainForm::BeginProgress(const std::string& legend, int max, int position) {
  desktop_.SetCursor(CursorKind::WorkingInBackground);
  lbProgressLegend->setText(QString::fromStdString(legend));
  progress_start_ = std::chrono::steady_clock::now();
  // The range and the start time are set before the count is shown, as ShowProgressCount reads
  // both back.
  ProgressBar->setMaximum(max);
  ShowProgressCount(position);
  pnProgress->show();
  // Comes after show(), because the fitted height depends on whether the panel is hidden.
  FitSettingsPanel();
}

void MainForm::StepProgress(int position, int max) {
  // A negative max keeps the bar's present range.
  if (max >= 0) ProgressBar->setMaximum(max);
  ShowProgressCount(position);
  desktop_.ProcessEvents();
}

void MainForm::ShowProgress(int position) {
  ShowProgressCount(position);
  // Paints at once without running the event loop, so unlike StepProgress no click is handled
  // here.
  ProgressBar->repaint();
  lbProgressCount->repaint();
}

void MainForm::ShowProgressCount(int position) {
  ProgressBar->setValue(position);
  lbProgressCount->setText(
      CountText(position, ProgressBar->maximum(), std::chrono::steady_clock::now() - progress_start_));
}

void MainForm::EndProgress() {
  desktop_.SetCursor(CursorKind::Default);
  pnProgress->hide();
  FitSettingsPanel();
}

}  // namespace qf::app
