#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/main_form.h"
#include "scripted_desktop.h"

namespace qf::test {

// The real window, shown under the offscreen platform, with a scripted desktop.
class MainFormFixture : public ::testing::Test {
 protected:
  MainFormFixture() : form_(std::make_unique<app::MainForm>(desktop_)) { form_->show(); }

  ScriptedDesktop desktop_;
  std::unique_ptr<app::MainForm> form_;
};

}  // namespace qf::test
