#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/main_form.h"
#include "dovecot_server.h"
#include "scripted_desktop.h"
#include "test_certificates.h"

namespace qf::test {

// The real window, shown under the offscreen platform, with a scripted desktop.
// Its settings file and the user's configuration directory (where the key
// for saved passwords lives) are in a directory of the test's own.
class MainFormFixture : public ::testing::Test {
 protected:
  MainFormFixture() : home_(home_dir_.Path()) {
    ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    Start();
  }
  ~MainFormFixture() override { form_.reset(); }

  // Starts the program again: a new window over the same settings file.
  void Start() {
    form_.reset();
    form_ = std::make_unique<app::MainForm>(desktop_, SettingsPath());
    form_->show();
  }

  std::string SettingsPath() const { return home_ + "/Quillfern.ini"; }
  const std::string& Home() const { return home_; }

  // Types the private Dovecot's plain port and the test user into the window
  // and presses Connect.
  void ConnectToDovecot(std::uint16_t port) {
    form_->edImapHost->setText("127.0.0.1");
    form_->edImapPort->setText(QString::number(port));
    form_->edImapLogin->setText(DovecotServer::kUser);
    form_->edImapPassword->setText(DovecotServer::kPassword);
    QTest::mouseClick(form_->bbImapConnect, Qt::LeftButton);
  }

  // With QF_SCREENSHOT_DIR set, saves a picture of the window there as NAME.png
  // (for looking at a state under a real display); does nothing otherwise.
  void Screenshot(const char* name) {
    const char* dir = std::getenv("QF_SCREENSHOT_DIR");
    if (dir != nullptr) form_->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }

  TempDir home_dir_;
  std::string home_;
  ScriptedDesktop desktop_;
  std::unique_ptr<app::MainForm> form_;
};

}  // namespace qf::test
