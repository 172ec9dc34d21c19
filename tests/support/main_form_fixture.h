#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/main_form.h"
#include "dovecot_server.h"
#include "scripted_desktop.h"

namespace qf::test {

// The real window, shown under the offscreen platform, with a scripted desktop.
class MainFormFixture : public ::testing::Test {
 protected:
  MainFormFixture() : form_(std::make_unique<app::MainForm>(desktop_)) { form_->show(); }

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

  ScriptedDesktop desktop_;
  std::unique_ptr<app::MainForm> form_;
};

}  // namespace qf::test
