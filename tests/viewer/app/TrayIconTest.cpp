/*
 * Tests CTrayIcon over a RecordingTray it owns, with a reference kept to read what reached the
 * tray area. Adding needs a non-null icon, tips and balloon texts are cut, and an area that
 * refuses the icon gets no later changes.
 */
#include <gtest/gtest.h>

#include "tests/viewer/app/AppSupport.h"
#include "platform/win/Messages.h"
#include "viewer/app/TrayIcon.h"

namespace catalogo {
namespace {

TEST(TrayIcon, AddsOnlyWithAnIconAndCutsItsTexts) {
  auto area = std::make_unique<test::RecordingTray>();
  test::RecordingTray& tray = *area;
  CTrayIcon icon(std::move(area));
  icon.SetTip(QString(200, 'x'));
  EXPECT_FALSE(icon.Add());  // no icon yet
  icon.SetIcon(QIcon());     // a null icon is ignored
  EXPECT_FALSE(icon.Add());
  icon.SetIcon(ViewerIcon(198));
  EXPECT_TRUE(icon.Add());
  // The 200-character tip reaches the tray cut to 126.
  EXPECT_EQ(tray.tip.size(), 126);
  icon.SetBalloon(QString(80, 't'), QString(300, 'b'), CTrayIcon::BalloonIconFromName("WARNING"));
  icon.ShowBalloon();
  ASSERT_EQ(tray.balloons.size(), 1u);
  // The title is cut from 80 to 62 and the text from 300 to 254; the recorder joins them with "|".
  EXPECT_EQ(tray.balloons[0], QString(62, 't') + "|" + QString(254, 'b'));
  icon.Remove();
  EXPECT_FALSE(tray.shown);
  EXPECT_FALSE(icon.IsAdded());
}

TEST(TrayIcon, AnIconThatCannotBeAddedIgnoresChangesAndBalloons) {
  auto area = std::make_unique<test::RecordingTray>();
  test::RecordingTray& tray = *area;
  tray.available = false;
  CTrayIcon icon(std::move(area));
  icon.SetIcon(ViewerIcon(128));
  EXPECT_FALSE(icon.Add());
  icon.SetTip("new");
  icon.Modify();
  icon.ShowBalloon();
  EXPECT_TRUE(tray.tip.isEmpty());
  EXPECT_TRUE(tray.balloons.empty());
}

TEST(TrayIcon, BalloonIconsAndEventSlots) {
  EXPECT_EQ(CTrayIcon::BalloonIconFromName("Info"), 1);
  EXPECT_EQ(CTrayIcon::BalloonIconFromName("warning"), 2);
  EXPECT_EQ(CTrayIcon::BalloonIconFromName("ERROR"), 3);
  // Names match regardless of case; an unknown name gives 0.
  EXPECT_EQ(CTrayIcon::BalloonIconFromName("question"), 0);
  EXPECT_EQ(TrayEventSlot(win::WM_MOUSEMOVE), 0);
  EXPECT_EQ(TrayEventSlot(win::WM_LBUTTONUP), 1);
  EXPECT_EQ(TrayEventSlot(win::WM_RBUTTONUP), 2);
  EXPECT_EQ(TrayEventSlot(win::WM_LBUTTONDBLCLK), 3);
  EXPECT_EQ(TrayEventSlot(win::WM_RBUTTONDBLCLK), 4);
  // A message with no slot gives -1.
  EXPECT_EQ(TrayEventSlot(win::WM_LBUTTONDOWN), -1);
}

}  // namespace
}  // namespace catalogo
