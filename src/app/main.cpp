/*
 * Starts the program: it checks for a display, creates the Qt application, the desktop services
 * and the main window in that order, and runs the event loop, whose result is the exit status.
 */
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/error_box.h"
#include "app/main_form.h"
#include "app/qt_desktop.h"
#include "exporter/settings_file.h"
#include "platform/core_dumps.h"

#include <QDir>

namespace {

// Exit status when there is no display to show the window on.
constexpr int kNoDisplayStatus = 3;

// True when Qt has somewhere to show a window.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as absent.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  qf::platform::DisableCoreDumps();
  // Checked before QApplication is created, because Qt aborts the process when it finds no
  // display.
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "quillfern: no display to show the window on (DISPLAY is not set); "
                 "to run without a screen use: xvfb-run -a %s\n",
                 argv[0]);
    return kNoDisplayStatus;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(qf::app::kProgramTitle);
  // Declared before the form, which works through it, so it is destroyed after the form.
  qf::app::QtDesktop desktop;
  const std::string executable_directory = QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString() + "/";
  qf::app::MainForm form(desktop, qf::exporter::DefaultSettingsPath(executable_directory));
  form.show();
  return QApplication::exec();
}
