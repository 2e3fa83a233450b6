/*
 * Exercises the shared message loop through a headless backend that counts wake requests and holds
 * timers, and also covers the system menu model and the move and size watcher. Each fixture test
 * installs a fresh backend, registers a Recorder as a window, then posts or sends messages and
 * pumps the loop to deliver them. The loop is a single instance shared by all tests, so every test
 * unregisters its window and TearDown clears the idle handler. main builds an offscreen Qt
 * application before running the tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QMoveEvent>
#include <QWidget>

#include "platform/win/MessageLoop.h"
#include "platform/win/MoveSizeWatcher.h"
#include "platform/win/SystemMenu.h"

namespace {

using win::Message;
using win::MessageLoop;

// Returns twice wParam, so a result of 42 from send(h, 5, 21) proves the call reached windowProc
// directly rather than through the queue.
struct Recorder : win::MessageTarget {
  std::vector<Message> got;
  std::function<void(const Message&)> onMessage;
  std::intptr_t windowProc(const Message& m) override {
    got.push_back(m);
    if (onMessage) onMessage(m);
    return std::intptr_t(m.wParam) * 2;
  }
};

class MessageLoopTest : public ::testing::Test {
 protected:
  // The raw pointer is kept before ownership moves to the loop, so tests can read wakes and timers
  // and fire timers afterwards.
  void SetUp() override {
    auto backend = std::make_unique<win::HeadlessBackend>();
    headless = backend.get();
    loop().useBackend(std::move(backend));
  }
  // The idle handlers capture test locals by reference, so clearing the handler keeps a later pump
  // from calling into a finished test's frame.
  void TearDown() override { loop().setIdleHandler({}); }
  static MessageLoop& loop() { return MessageLoop::instance(); }
  win::HeadlessBackend* headless = nullptr;
};

TEST_F(MessageLoopTest, PostedMessagesArriveInOrderAndLaterPostsWaitForTheNextPass) {
  Recorder r;
  const win::Handle h = loop().registerWindow(&r);
  // A post made while message 1 is being delivered must wait: the first pump delivers only 1 and
  // 2, and the second delivers 3.
  r.onMessage = [&](const Message& m) {
    if (m.id == 1) loop().post(h, 3);
  };
  EXPECT_TRUE(loop().post(h, 1));
  EXPECT_TRUE(loop().post(h, 2, 7, -1));
  EXPECT_TRUE(r.got.empty());
  loop().pump();
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0].id, 1u);
  EXPECT_EQ(r.got[1].id, 2u);
  EXPECT_EQ(r.got[1].wParam, 7u);
  EXPECT_EQ(r.got[1].lParam, -1);
  loop().pump();
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got[2].id, 3u);
  loop().unregisterWindow(h);
}

TEST_F(MessageLoopTest, SendIsDirectAndUnknownWindowsAreRefused) {
  Recorder r;
  const win::Handle h = loop().registerWindow(&r);
  EXPECT_EQ(loop().send(h, 5, 21), 42);
  EXPECT_EQ(r.got.size(), 1u);
  loop().unregisterWindow(h);
  EXPECT_FALSE(loop().post(h, 1));
  EXPECT_EQ(loop().send(h, 5, 21), 0);
  EXPECT_NE(loop().registerWindow(&r), h);  // handles are not reused
}

TEST_F(MessageLoopTest, MessagesForAWindowThatWentAwayAreDropped) {
  Recorder r;
  const win::Handle h = loop().registerWindow(&r);
  loop().post(h, 1);
  loop().unregisterWindow(h);
  loop().pump();
  EXPECT_TRUE(r.got.empty());
}

TEST_F(MessageLoopTest, IdleRunsOncePerPassAfterTheQueueAndAsksForMoreWhileWorkRemains) {
  Recorder r;
  const win::Handle h = loop().registerWindow(&r);
  int work = 2;
  std::vector<std::string> log;
  // With work at 2, the first pass logs idle0, drops work to 1 and returns true, so the loop asks
  // for one more wake. The second pass logs idle1, drops work to 0 and returns false, so no
  // further wake is asked for.
  loop().setIdleHandler([&](int count) {
    log.push_back("idle" + std::to_string(count));
    return --work > 0;
  });
  r.onMessage = [&](const Message&) { log.push_back("message"); };
  loop().post(h, 1);
  const int wakes = headless->wakes;
  loop().pump();
  EXPECT_EQ(log, (std::vector<std::string>{"message", "idle0"}));
  EXPECT_EQ(headless->wakes, wakes + 1);  // more idle work asked for another pass
  loop().pump();
  EXPECT_EQ(log.back(), "idle1");
  EXPECT_EQ(headless->wakes, wakes + 1);
  loop().unregisterWindow(h);
}

TEST_F(MessageLoopTest, TimersPostTimerMessagesUntilKilledOrTheWindowGoes) {
  Recorder r;
  const win::Handle h = loop().registerWindow(&r);
  ASSERT_TRUE(loop().setTimer(h, 9, 100));
  ASSERT_EQ(headless->timers.size(), 1u);
  const int id = headless->timers.begin()->first;
  EXPECT_EQ(headless->timers.begin()->second.milliseconds, 100u);
  // Simulates the backend timer expiring. After the pump the window receives WM_TIMER with wParam
  // set to the caller's timer id, 9.
  headless->fire(id);
  loop().pump();
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].id, win::WM_TIMER);
  EXPECT_EQ(r.got[0].wParam, 9u);
  ASSERT_TRUE(loop().setTimer(h, 9, 50));  // restarting keeps one timer
  EXPECT_EQ(headless->timers.size(), 1u);
  EXPECT_TRUE(loop().killTimer(h, 9));
  EXPECT_FALSE(loop().killTimer(h, 9));
  EXPECT_TRUE(headless->timers.empty());
  // A timer still running when its window is unregistered is expected to vanish with it.
  loop().setTimer(h, 1, 10);
  loop().unregisterWindow(h);
  EXPECT_TRUE(headless->timers.empty());
  EXPECT_FALSE(loop().setTimer(h, 1, 10));
}

TEST(SystemMenu, TruncateAppendAndFindThroughSubmenus) {
  win::Menu m = win::DefaultSystemMenu();
  const std::size_t base = m.count();
  m.appendSeparator();
  win::Menu sub;
  sub.appendCommand(77, "Inner");
  m.appendSubmenu("Sub", sub.items);
  ASSERT_NE(m.find(77), nullptr);
  m.check(77, true);
  m.enable(win::SC_SIZE, false);
  EXPECT_TRUE(m.find(77)->checked);
  EXPECT_FALSE(m.find(win::SC_SIZE)->enabled);
  EXPECT_EQ(m.find(12345), nullptr);
  // Truncating back to the default size removes both the separator and the submenu, so the nested
  // command 77 can no longer be found.
  m.truncate(base);
  EXPECT_EQ(m.count(), base);
  EXPECT_EQ(m.find(77), nullptr);
}

TEST(SystemMenu, TrackPopupGoesThroughTheInstalledChooser) {
  win::Menu m = win::DefaultSystemMenu();
  // The chooser picks the last item. For the default system menu, the test expects that item to be
  // SC_CLOSE.
  win::SetMenuChooser([](const win::Menu& menu, QPoint at) {
    EXPECT_EQ(at, QPoint(3, 4));
    return menu.items.back().id;
  });
  EXPECT_EQ(win::TrackPopupMenu(m, {3, 4}, nullptr), win::SC_CLOSE);
  win::SetMenuChooser({});
}

TEST(MoveSizeWatcher, ARunOfMovesEndsOnceAndNothingIsReportedWhileSuppressed) {
  QWidget window;
  int enters = 0, exits = 0;
  // Repeated notes within one run count as a single enter, and repeated finishes count as a single
  // exit.
  auto* watcher = new win::MoveSizeWatcher(window, [&] { ++enters; }, [&] { ++exits; });
  watcher->note();
  watcher->note();
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(watcher->inProgress());
  watcher->finish();
  watcher->finish();
  EXPECT_EQ(exits, 1);
  watcher->setSuppressed(true);
  watcher->note();
  watcher->finish();
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
  QMoveEvent programMove(QPoint(5, 5), QPoint(0, 0));  // not from the window system
  QApplication::sendEvent(&window, &programMove);
  EXPECT_FALSE(watcher->inProgress());
}

}  // namespace

int main(int argc, char** argv) {
  // Passing 0 as the third argument keeps any platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // never a real window, also when tests are listed
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
