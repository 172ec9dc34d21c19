// The main window under the offscreen platform, with a scripted desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/button_pictures.h"
#include "app/main_form.h"
#include "main_form_fixture.h"
#include "scripted_server.h"

namespace qf::app {
namespace {

class MainFormTest : public test::MainFormFixture {
 protected:
  // Connects the window's client to the scripted server, as if logged in.
  void ConnectTo(test::ScriptedServer& server) {
    // The script must be complete before this is called. The client is connected directly and not
    // through the Connect button, so the form does not learn of it by itself and
    // UpdateControlStates() has to be called. No login is sent, so the first command in these
    // tests is C1.
    server.Start();
    form_->Imap().Host = "127.0.0.1";
    form_->Imap().Port = server.Port();
    form_->Imap().Connect(false);
    form_->UpdateControlStates();
  }
};

TEST_F(MainFormTest, FirstStartShowsTheDisconnectedState) {
  Screenshot("disconnected");
  MainForm& f = *form_;
  EXPECT_EQ(f.edImapHost->text(), "Host");
  EXPECT_EQ(f.edImapPort->text(), "143");
  EXPECT_EQ(f.edImapLogin->text(), "Login");
  EXPECT_EQ(f.edImapPassword->text(), "Password");
  EXPECT_EQ(f.edImapPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.cbImapSecurity->currentText(), "None") << "as an unticked TLS box was";
  EXPECT_FALSE(f.cbSaveSettingsOnExit->isChecked());
  EXPECT_EQ(f.cbImapFolders->count(), 1);
  EXPECT_EQ(f.cbImapFolders->currentText(), "First connect to a host...");
  EXPECT_EQ(f.lbImapFolderTotalMsg->text(), "Enter connection info and press Connect...");
  EXPECT_TRUE(f.edQuillfernDir->text().isEmpty());
  EXPECT_TRUE(f.pnQuillfernDirExists->isHidden());
  EXPECT_TRUE(f.mmLog->isHidden());
  EXPECT_TRUE(f.pnProgress->isHidden());
  EXPECT_EQ(f.ClientHeight(), 209);
  // The client width is fixed, and the window adds one border on each side.
  EXPECT_EQ(f.width(), kClientWidth + 2 * kWindowBorder);

  // The casts give all elements of the braced list one type; without them the loop's type could
  // not be deduced from the different widget classes.
  for (QWidget* w : {static_cast<QWidget*>(f.edImapHost), static_cast<QWidget*>(f.edImapPort),
                     static_cast<QWidget*>(f.edImapLogin), static_cast<QWidget*>(f.edImapPassword),
                     static_cast<QWidget*>(f.cbImapSecurity), static_cast<QWidget*>(f.bbImapSignIn),
                     static_cast<QWidget*>(f.bbImapConnect),
                     static_cast<QWidget*>(f.cbSaveSettingsOnExit)}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  for (QWidget* w : {static_cast<QWidget*>(f.bbImapDisconnect), static_cast<QWidget*>(f.cbImapFolders),
                     static_cast<QWidget*>(f.bbQuillfern), static_cast<QWidget*>(f.edQuillfernDir),
                     static_cast<QWidget*>(f.bbImapFolderShortcut),
                     static_cast<QWidget*>(f.bbImapFolderActions)}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_EQ(f.DefaultButton(), f.bbImapConnect);
  EXPECT_TRUE(f.windowTitle().startsWith("Quillfern"));
}

TEST_F(MainFormTest, TheFolderListShowsWhenItHasTheFocus) {
  // A disabled widget cannot take the focus, and the folder list is disabled until the form is
  // connected.
  form_->cbImapFolders->setEnabled(true);  // as while connected
  form_->activateWindow();
  form_->edImapHost->setFocus();
  // The focus change and the repainting go through the event queue, so it is emptied before each
  // picture is taken. Otherwise both pictures could show the same state.
  QApplication::processEvents();
  const QImage without = form_->cbImapFolders->grab().toImage();
  form_->cbImapFolders->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(form_->cbImapFolders->hasFocus());
  EXPECT_NE(form_->cbImapFolders->grab().toImage(), without) << "the focus leaves a mark";
}

TEST_F(MainFormTest, ControlsSitWhereTheDesignPutsThem) {
  MainForm& f = *form_;
  // geometry() counts from the parent widget, so the controls inside GroupBox2 have small x values
  // although the group itself starts at 168.
  const struct {
    QWidget* widget;
    QRect at;
  } places[] = {
      {f.edImapLogin, {16, 56, 129, 21}},       {f.edImapPassword, {16, 88, 105, 21}},
      {f.bbImapSignIn, {124, 88, 21, 21}},      {f.cbImapSecurity, {16, 118, 129, 21}},
      {f.bbImapConnect, {16, 176, 89, 25}},
      {f.cbSaveSettingsOnExit, {16, 144, 129, 17}}, {f.bbImapDisconnect, {112, 176, 25, 25}},
      {f.GroupBox2, {168, 0, 161, 209}},        {f.cbImapFolders, {8, 24, 145, 21}},
      {f.lbImapFolderTotalMsg, {8, 56, 145, 33}}, {f.pnQuillfernDirExists, {8, 104, 145, 33}},
      {f.Image1, {8, 8, 18, 18}},               {f.Label1, {34, 3, 108, 27}},
      {f.edQuillfernDir, {8, 144, 145, 21}},    {f.bbQuillfern, {8, 176, 89, 25}},
      {f.bbImapFolderShortcut, {104, 176, 25, 25}}, {f.bbImapFolderActions, {128, 176, 25, 25}},
      {f.ProgressBar, {8, 29, 313, 12}},
  };
  for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.at) << p.widget->objectName().toStdString();
  // The port box is wide enough for "65535" and gives up room to the host box
  // on its left; together they fill the row as designed (16 to 145).
  EXPECT_GE(f.edImapPort->width(), QFontMetrics(f.edImapPort->font()).horizontalAdvance("65535") + 4);
  // QRect::right() is the last column inside the box, one less than x plus width. With the 1
  // added, the edge is 145, the same as for the login box: 16 + 129.
  EXPECT_EQ(f.edImapPort->geometry().right() + 1, 145);
  // The host box starts at 16 and ends 7 pixels before the port box. Were the port box at x = 110,
  // the host box would be 110 - 7 - 16 = 87 wide.
  EXPECT_EQ(f.edImapHost->geometry(), QRect(16, 24, f.edImapPort->x() - 7 - 16, 21));
  EXPECT_TRUE(f.bbImapConnect->font().bold());
  EXPECT_TRUE(f.bbQuillfern->font().bold());
  QStringList security;
  for (int i = 0; i < f.cbImapSecurity->count(); ++i) security << f.cbImapSecurity->itemText(i);
  EXPECT_EQ(security, (QStringList{"TLS", "STARTTLS", "None"}));
  EXPECT_EQ(f.bbImapDisconnect->toolTip(),
            "Terminate all pending operations and disconnect from the mail server.");
  // The menu's button says what its menu holds, not one item of it.
  EXPECT_EQ(f.bbImapFolderActions->toolTip(),
            "More for this folder: export directory, file names, date filter, one message, all folders, restore and "
            "options");
  // Without a focus policy the button takes no part in tabbing, so it is left out of the order
  // below.
  EXPECT_EQ(f.bbImapDisconnect->focusPolicy(), Qt::NoFocus);

  // Tab order: the folder group first, then the account group, then the log.
  QWidget* order[] = {f.cbImapFolders, f.edQuillfernDir, f.bbQuillfern, f.edImapHost,
                      f.edImapPort,    f.edImapLogin,    f.edImapPassword, f.cbImapSecurity,
                      f.bbImapConnect, f.cbSaveSettingsOnExit, f.mmLog};
  std::vector<QWidget*> chain;
  QWidget* w = order[0];
  // The focus chain is a ring of all the window's widgets, panels and labels among them, so only
  // those named in `order` are kept. The loop tests at its end because it starts on the widget
  // that also stops it, and it stops early once all eleven are found.
  do {
    if (std::find(std::begin(order), std::end(order), w) != std::end(order)) chain.push_back(w);
    w = w->nextInFocusChain();
  } while (w != order[0] && chain.size() < std::size(order));
  EXPECT_EQ(chain, std::vector<QWidget*>(std::begin(order), std::end(order)));
}

TEST_F(MainFormTest, HeightFollowsTheLogAndTheProgressPanel) {
  MainForm& f = *form_;
  f.BeginProgress("Exporting messages...", 10, 0);
  // The base height is 209. The progress panel adds 49 and the log 85; a gap of 8 comes in only
  // when the log shows without the panel.
  EXPECT_EQ(f.ClientHeight(), 209 + 49);
  EXPECT_EQ(f.lbProgressLegend->text(), "Exporting messages...");
  EXPECT_EQ(f.ProgressBar->maximum(), 10);
  f.LogInfo("%d messages in %s", 3, "INBOX");
  EXPECT_EQ(f.ClientHeight(), 209 + 49 + 85);  // no gap while the progress panel shows
  f.StepProgress(4, 20);
  EXPECT_EQ(f.ProgressBar->value(), 4);
  EXPECT_EQ(f.ProgressBar->maximum(), 20);
  // Called without a new maximum, StepProgress() moves the value and leaves the maximum at 20.
  f.StepProgress(5);
  EXPECT_EQ(f.ProgressBar->maximum(), 20);
  // Each of the two steps lets waiting events be processed once, which keeps the window alive
  // during a long run. Starting the progress and writing to the log do not.
  EXPECT_EQ(desktop_.processed_events, 2);
  f.EndProgress();
  EXPECT_EQ(f.ClientHeight(), 209 + 85 + 8);
  // The gap of 8 is made by the settings panel growing to 217, so the log begins there and the
  // total is 217 + 85 = 302.
  EXPECT_EQ(f.pnImapSettings->height(), 209 + 8);
  EXPECT_EQ(f.mmLog->y(), 209 + 8);
  EXPECT_EQ(desktop_.cursors.back(), CursorKind::Default);
  // The working cursor was shown at some point in between, and ending the progress put the default
  // one back.
  EXPECT_NE(std::find(desktop_.cursors.begin(), desktop_.cursors.end(),
                      CursorKind::WorkingInBackground),
            desktop_.cursors.end());
  f.ClearLog();
  EXPECT_EQ(f.ClientHeight(), 209);
}

TEST_F(MainFormTest, LogLinesAccumulateWithTheirPrefixes) {
  MainForm& f = *form_;
  f.LogInfo("Connected");
  f.LogWarning("Message %d is %s", 7, "too big");
  f.LogInfo("%1.1f MiB", 2.25);
  // 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so printf rounds it to the even
  // digit, 2.2.
  EXPECT_EQ(f.mmLog->toPlainText(), "INFO: Connected\nWARN: Message 7 is too big\nINFO: 2.2 MiB");
  EXPECT_FALSE(f.mmLog->isHidden());
}

TEST_F(MainFormTest, EscapeClosesAtOnceWhenDisconnected) {
  // The key goes to an edit box and not to the window, so this also checks that Escape gets
  // through from a control that has the focus.
  QTest::keyClick(form_->edImapLogin, Qt::Key_Escape);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(MainFormTest, EscapeAsksWhileConnectedAndYesLogsOut) {
  test::ScriptedServer server;
  // The client greets no one and sends no login in this setup; after the server's greeting the
  // next thing on the wire is the LOGOUT, and only once the user agrees.
  server.Send("* OK ready\r\n").Expect("C1 LOGOUT").Send("* BYE\r\nC1 OK bye\r\n");
  ConnectTo(server);
  EXPECT_TRUE(form_->bbImapDisconnect->isEnabled());
  EXPECT_FALSE(form_->bbImapConnect->isEnabled());
  EXPECT_EQ(form_->DefaultButton(), form_->bbQuillfern);

  // Each box takes the next answer: No for the first Escape, which leaves the window open and
  // connected, and Yes for the second.
  desktop_.answers = {mbNo, mbYes};
  QTest::keyClick(form_->edImapHost, Qt::Key_Escape);
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].caption, "Still connected");
  EXPECT_EQ(desktop_.boxes[0].text, "You are currently connected to the server. Terminate and leave?");
  EXPECT_EQ(desktop_.boxes[0].icon, MessageIcon::Warning);
  EXPECT_EQ(desktop_.boxes[0].buttons, unsigned{mbYes | mbNo});
  EXPECT_TRUE(form_->isVisible());

  QTest::keyClick(form_->mmLog, Qt::Key_Escape);
  EXPECT_EQ(desktop_.boxes.size(), 2u);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Imap().Connected());
  // Disconnecting brought the controls back to the disconnected state.
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  EXPECT_EQ(form_->cbImapFolders->currentText(), "First connect to a host...");
  // An empty list from Finish() means the script ran to its end as written, so the LOGOUT was
  // really sent.
  EXPECT_EQ(server.Finish(), std::vector<std::string>{});
}

TEST_F(MainFormTest, CloseButtonNeverAsksAndSurvivesALostServer) {
  test::ScriptedServer server;
  // The server hangs up in place of answering LOGOUT. Closing must still end with the window gone
  // and the socket shut, with no error box.
  server.Send("* OK ready\r\n").Expect("C1 LOGOUT").Close();  // cut off before the answer
  ConnectTo(server);
  // close() takes another path than Escape: it asks nothing even though the form is connected.
  form_->close();
  EXPECT_TRUE(desktop_.boxes.empty());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_FALSE(form_->Imap().IOHandler()->IsOpen());
  EXPECT_EQ(server.Finish(), std::vector<std::string>{});
}

TEST_F(MainFormTest, EnterPressesTheDefaultButton) {
  int clicks = 0;
  // The clicks are counted on the Connect button while the key is pressed in the password box, so
  // the click can only come through the default button, which is Connect while disconnected.
  QObject::connect(form_->bbImapConnect, &QPushButton::clicked, [&] { ++clicks; });
  QTest::keyClick(form_->edImapPassword, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
}

TEST(ButtonPicturesTest, TwoStateStripsWithATransparentCorner) {
  for (const QImage& strip : {ConnectPicture(), ExportPicture(), DisconnectPicture(), FolderActionsPicture()}) {
    // A strip holds two 16 by 16 pictures side by side, the normal one on the left and the
    // disabled one on the right.
    EXPECT_EQ(strip.size(), QSize(32, 16));
    const QIcon icon = TwoStateIcon(strip);
    const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    // Pixel (0, 15) is the bottom-left corner of a picture 16 pixels high. Its colour is the one
    // made transparent, so the corner itself must have alpha 0.
    EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0) << "the bottom-left colour is transparent";
    EXPECT_NE(normal, disabled) << "the disabled picture is the strip's right half";
  }
  // This picture has a single state, so it is made transparent directly, without being split into
  // an icon.
  const QPixmap pages = TransparentPixmap(TwoPagesPicture());
  EXPECT_EQ(pages.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(pages.toImage().pixel(0, 15)), 0);
}

TEST_F(MainFormTest, ErrorsGoToTheDefaultErrorBox) {
  form_->ShowError("Unable to write to /x/Quillfern.ini");
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].caption, "Quillfern");
  // The box shows the message with a full stop added, because it ends in a letter.
  EXPECT_EQ(desktop_.boxes[0].text, "Unable to write to /x/Quillfern.ini.");
  EXPECT_EQ(desktop_.boxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(desktop_.boxes[0].buttons, unsigned{mbOK});
}

}  // namespace
}  // namespace qf::app


namespace qf::app {
namespace {

class FocusAndPortTest : public test::MainFormFixture {};

TEST_F(FocusAndPortTest, TheFocusedButtonShowsAFrame) {
  form_->activateWindow();
  // Focus belongs to the active window, so the form is made active first; hasFocus() below would
  // otherwise be false.
  QApplication::setActiveWindow(form_.get());
  form_->edImapHost->setFocus();
  QApplication::processEvents();
  const QImage without = form_->bbImapConnect->grab().toImage();
  form_->bbImapConnect->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(form_->bbImapConnect->hasFocus());
  EXPECT_NE(form_->bbImapConnect->grab().toImage(), without);
}

TEST_F(FocusAndPortTest, PortsOutsideTheRangeAreRefusedBeforeConnecting) {
  // 0 and 65536 lie just outside the range on either side. 79679 would turn into 14143 if it were
  // cut to 16 bits, so the check has to be made on the full number.
  for (const char* port : {"0", "79679", "65536", "-1"}) {
    // The list is emptied for each port, so that one box per attempt is expected and boxes[0]
    // belongs to the current one.
    desktop_.boxes.clear();
    form_->edImapHost->setText("127.0.0.1");
    form_->edImapPort->setText(port);
    QTest::mouseClick(form_->bbImapConnect, Qt::LeftButton);
    ASSERT_EQ(desktop_.boxes.size(), 1u) << port;
    EXPECT_EQ(desktop_.boxes[0].text, "The port must be a number from 1 to 65535.") << port;
    // The refusal comes before a socket is opened, so no server is needed for this test.
    EXPECT_FALSE(form_->Imap().IOHandler()->IsOpen());
  }
  // The longest port is only shown for the picture; Connect is not pressed again.
  form_->edImapPort->setText("65535");
  Screenshot("port_box_five_digits");
}

TEST_F(FocusAndPortTest, TheExportDirectoryBoxKeepsTheUsersCursorAndSelection) {
  form_->SetExportDir("/home/ann/mail", true);
  form_->edQuillfernDir->setEnabled(true);  // as while connected
  form_->edQuillfernDir->setFocus();
  // "/home/" takes positions 0 to 5, so a selection of 3 from 6 is "ann".
  form_->edQuillfernDir->setSelection(6, 3);  // "ann"
  QTest::keyClick(form_->edQuillfernDir, Qt::Key_B);
  EXPECT_EQ(form_->edQuillfernDir->text(), "/home/b/mail");
  // The "b" replaced the selection and left the cursor at 7. Left moves it to 6, so "x" goes in
  // before the "b". If the form set the text anew after each key, QLineEdit would move the cursor
  // to the end and the "x" would land after "mail".
  QTest::keyClick(form_->edQuillfernDir, Qt::Key_Left);
  QTest::keyClick(form_->edQuillfernDir, Qt::Key_X);
  EXPECT_EQ(form_->edQuillfernDir->text(), "/home/xb/mail");
}

}  // namespace
}  // namespace qf::app
