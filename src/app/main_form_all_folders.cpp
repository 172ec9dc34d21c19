// MainForm: "Export all folders...": the folders ticked in a dialog, each
// exported into a directory of its own under the export directory, as the
// command does with several folders.
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "app/main_form.h"
#include "exporter/file_names.h"
#include "exporter/settings_file.h"
#include "platform/error.h"
#include "platform/scope_guard.h"

namespace qf::app {

void MainForm::miExportAllFoldersClick() {
  if (!imap_.Connected()) throw platform::Error("Connect to the server first: the folders come from it.");
  std::vector<std::string> names;
  for (int i = 0; i < cbImapFolders->count(); ++i) names.push_back(cbImapFolders->itemText(i).toStdString());
  std::vector<bool> ticked;
  for (const std::string& name : names) {
    ticked.push_back(std::find(UncheckedFolders.begin(), UncheckedFolders.end(), name) == UncheckedFolders.end());
  }
  if (!desktop_.ChooseFolders(this, "Export all folders", names, ticked)) return;
  UncheckedFolders.clear();
  // The directory the window proposes each folder's export in, unless the
  // user chose one: there each folder gets its own.
  std::string base = export_dir_chosen_ ? edQuillfernDir->text().toStdString()
                                        : exporter::DefaultExportBase(executable_directory_);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::vector<exporter::FolderTarget> targets;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!ticked[i]) {
      UncheckedFolders.push_back(names[i]);
    } else {
      targets.push_back({names[i], base, true});
    }
  }
  const std::string open_folder = imap_.CurrentMailbox().Name;
  // The folder shown in the window is open again afterwards.
  const platform::ScopeExit reopen([&] {
    try {
      if (imap_.Connected() && !closed_) imap_.OpenMailbox(open_folder);
    } catch (...) {
      // The export's own outcome is what the user needs to see.
    }
  });
  RunExports(targets);
}

}  // namespace qf::app
