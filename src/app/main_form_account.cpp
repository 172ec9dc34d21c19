// MainForm: saving the window's connection as an account that
// `quillfern-export --account NAME` and its timer run.
#include <QLineEdit>

#include "app/main_form.h"
#include "exporter/account_files.h"
#include "exporter/settings_file.h"

namespace qf::app {

void MainForm::miSaveAsAccountClick() {
  std::string name = edImapLogin->text().toStdString();
  name = name.substr(0, name.find('@'));
  const std::string prompt =
      "The name of the account: \"quillfern-export --account NAME\" and its timer run it with this connection, "
      "folder options and export directory.";
  if (!desktop_.InputQuery(this, "Save as account", prompt, name)) return;
  if (!exporter::IsAccountName(name)) {
    ShowError("The name of an account is a file name without \"/\" that does not begin with \".\".");
    return;
  }
  exporter::SettingsValues values = CurrentSettings();
  // The timer exports into the directory the window shows.
  if (values.ExportDirectory.empty()) values.ExportDirectory = edQuillfernDir->text().toStdString();
  const std::string path = exporter::AccountSettingsPath(name);
  // A typed password is kept protected, as the settings file keeps it.
  exporter::WriteSettingsFile(path, values, !values.Password.empty());
  LogInfoText("The connection is saved as account " + name + " (" + path + "). \"quillfern-export --account " + name +
              " --all-folders --only-new\" exports it; \"systemctl --user enable --now quillfern-export@" + name +
              ".timer\" runs that every hour.");
}

}  // namespace qf::app
