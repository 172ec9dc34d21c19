// MainForm: where its areas sit. The natural size is the design's: the
// settings panel, the progress panel while it shows, the log once it has
// lines; the window follows it as they come and go. The user may make the
// window larger: the log, the folder group and the progress bar take the
// room, the account group keeps its size.
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTextDocument>
#include <algorithm>

#include "app/main_form.h"

namespace qf::app {
namespace {

// The design's widths of what grows with the window.
constexpr int kFolderGroupWidth = 161;
constexpr int kFolderControlWidth = 145;
constexpr int kProgressBarWidth = 313;
constexpr int kProgressLegendWidth = 193;
constexpr int kProgressCountLeft = 201;

void Widen(QWidget* widget, int width) { widget->resize(width, widget->height()); }

}  // namespace

int MainForm::ClientHeight() const { return client_->height(); }

QSize MainForm::NaturalSize() const {
  int height = pnImapSettings->height();
  if (!pnProgress->isHidden()) height += pnProgress->height();
  if (!mmLog->document()->isEmpty()) height += kLogHeight;
  return {kClientWidth + 2 * kWindowBorder, height + 2 * kWindowBorder};
}

void MainForm::FitSettingsPanel() {
  int height = kSettingsHeight;  // the height of the group boxes
  if (!mmLog->document()->isEmpty() && pnProgress->isHidden()) height += kLogGap;
  pnImapSettings->setFixedHeight(height);
  Relayout();
}

void MainForm::Relayout() {
  const QSize natural = NaturalSize();
  setMinimumSize(natural);
  if (!user_sized_ && size() != natural) resize(natural);
  PlaceAreas();
}

void MainForm::PlaceAreas() {
  const int width = std::max(kClientWidth, this->width() - 2 * kWindowBorder);
  const int height = std::max(0, this->height() - 2 * kWindowBorder);
  client_->setGeometry(kWindowBorder, kWindowBorder, width, height);
  int top = 0;
  for (QWidget* area : {pnImapSettings, pnProgress}) {
    if (area->isHidden()) continue;
    area->setGeometry(0, top, width, area->height());
    top += area->height();
  }
  // A log without lines shows only when the user made room for it.
  mmLog->setVisible(!mmLog->document()->isEmpty() || (user_sized_ && height - top >= kLogHeight));
  if (!mmLog->isHidden()) mmLog->setGeometry(0, top, width, std::max(kLogHeight, height - top));
  const int extra = width - kClientWidth;
  Widen(GroupBox2, kFolderGroupWidth + extra);
  for (QWidget* w : {static_cast<QWidget*>(cbImapFolders), static_cast<QWidget*>(lbImapFolderTotalMsg),
                     static_cast<QWidget*>(pnQuillfernDirExists), static_cast<QWidget*>(edQuillfernDir)}) {
    Widen(w, kFolderControlWidth + extra);
  }
  Widen(ProgressBar, kProgressBarWidth + extra);
  Widen(lbProgressLegend, kProgressLegendWidth + extra);
  lbProgressCount->move(kProgressCountLeft + extra, lbProgressCount->y());
}

void MainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  user_sized_ = size() != NaturalSize();
  PlaceAreas();
}

}  // namespace qf::app
