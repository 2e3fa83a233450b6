// The packed viewer ends cleanly after it has hosted every kind of control, whichever way the
// customer or the system ends it: status 0 and nothing left in the temporary folder. Esc closes
// it only when the key is the movie's, and a signal ends it promptly while it shows a box.
#include <gtest/gtest.h>
#include <csignal>

#include "tests/viewer/driven/DrivenViewer.h"
// Xlib's macros after the toolkit's headers.
#include "tests/viewer/driven/XWindows.h"

namespace catalogo::test {
namespace {

// Opens the catalogue's attachments through its scripts (a sound in the media player, a page in
// the browser) and, through scripts of the test, a PDF document and a video in controls of
// their own.
void OpenEveryKindOfControl(DrivenViewer& viewer) {
  WriteBytes(viewer.folder() / "files" / "doc.pdf", PdfBytes());
  WriteBytes(viewer.folder() / "files" / "tone.wav", WavBytes());
  WriteBytes(viewer.folder() / "files" / "page.html", "<html><title>Page</title><body>Hola</body></html>");
  fs::copy_file(fs::path(MEDIA_FOLDER) / "clip.ogv", viewer.folder() / "files" / "clip.ogv");
  ASSERT_EQ(viewer.Send("set adjunto files\\tone.wav"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run OPENFILE"), "ok");
  ASSERT_EQ(viewer.Send("set iURL files/page.html"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval pdf = createControl('PDF.PdfCtrl.5', 0, 0, 300, 300);"
                        "pdf.activex.loadfile(getAppDir() + 'files/doc.pdf');"
                        "video = createControl('MediaPlayer.MediaPlayer.1', 300, 0, 600, 300);"
                        "video.activex.Open(getAppDir() + 'files/clip.ogv');"),
            "ok");
  // The document shows once the viewer's reader has read it.
  std::string pages;
  for (int i = 0; i < 100 && pages != "= 1"; ++i) {
    viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('pages', '' + pdf.activex.pageCount);");
    pages = viewer.Send("get pages");
    if (pages != "= 1") viewer.Send("wait 100");
  }
  EXPECT_EQ(pages, "= 1");
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
}

struct WayToQuit {
  const char* name;
  std::function<void(DrivenViewer&)> quit;
};
void PrintTo(const WayToQuit& way, std::ostream* out) { *out << way.name; }

class EndsCleanly : public ::testing::TestWithParam<WayToQuit> {};

TEST_P(EndsCleanly, AfterEveryKindOfControl) {
  DrivenViewer viewer(GetParam().name);
  ASSERT_TRUE(viewer.Start());
  OpenEveryKindOfControl(viewer);
  ASSERT_TRUE(viewer.Running()) << "the viewer ended before it was asked to, with " << viewer.Ending() << ": "
                                << viewer.ErrorOutput();
  if (HasFailure()) ADD_FAILURE() << "after the failed step, the viewer's threads wait in:\n" << viewer.ThreadsWaiting();
  GetParam().quit(viewer);
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, EndsCleanly,
    ::testing::Values(WayToQuit{"EscapeKey",
                               [](DrivenViewer& v) {
                                 v.Send("click left 790 590");  // on the movie, beside the controls
                                 v.Send("key Esc");
                               }},
                      WayToQuit{"MovieQuitCommand", [](DrivenViewer& v) { v.Send("fire quit"); }},
                      WayToQuit{"WindowClosed", [](DrivenViewer& v) { ASSERT_TRUE(v.CloseBox()); }},
                      WayToQuit{"Terminated", [](DrivenViewer& v) { v.Process().terminate(); }},
                      WayToQuit{"Hangup", [](DrivenViewer& v) { kill(pid_t(v.Process().processId()), SIGHUP); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A video opened by INITIALIZE, before the window ever showed, goes as cleanly.
TEST(EndsCleanly, AfterAVideoOpenedAtStart) {
  DrivenViewer viewer("video-at-start", MEDIA_AT_START_VIEWER);
  fs::copy_file(fs::path(MEDIA_FOLDER) / "clip.ogv", viewer.folder() / "files" / "clip.ogv");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

// A viewer killed outright cannot clean up; the next start of the catalogue removes what it left.
TEST(EndsCleanly, WhatAKilledViewerLeftGoesWithTheNextStart) {
  DrivenViewer viewer("killed");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  viewer.Process().kill();
  EXPECT_EQ(viewer.WaitForExit(), -2);
  EXPECT_NE(viewer.Leftovers(), "");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

// What the viewer shows before Esc is pressed, by real X input; whether Esc then closes it. A
// key held longer than the keyboard's repeat delay repeats its press.
struct BeforeEscape {
  const char* name;
  std::function<void(DrivenViewer&)> show;
  bool closes;
  double held = 0.15;  // seconds
};
void PrintTo(const BeforeEscape& row, std::ostream* out) { *out << row.name; }

void ShowMenu(DrivenViewer& v) {
  ASSERT_TRUE(v.XClick(3, 400, 300));
  ASSERT_TRUE(v.WaitShown("menu"));
}
// The "no program opens files of this type" box of APLICACION.
void ShowMessageBox(DrivenViewer& v) {
  ASSERT_EQ(v.Send("set adjunto files\\x.zzz"), "ok");
  ASSERT_EQ(v.Send("post Tarpo_Run APLICACION"), "ok");
  ASSERT_TRUE(v.WaitShown("box"));
}
void ShowPasswordPrompt(DrivenViewer& v) {
  ASSERT_EQ(v.Send("set adjunto files\\locked.pdf"), "ok");
  ASSERT_EQ(v.Send("post Tarpo_Run PDF"), "ok");
  ASSERT_TRUE(v.WaitShown("box Password"));
}

// A page of the catalogue shown by GO2HTML and clicked in.
void ClickAPage(DrivenViewer& v) {
  ASSERT_EQ(v.Send("set iURL files/page.html"), "ok");
  ASSERT_EQ(v.Send("fire Tarpo_Run GO2HTML"), "ok");
  std::string state;
  for (int i = 0; i < 150 && state != "= 4"; ++i) {
    v.Send("wait 100");
    v.Send("fire Tarpo_Eval FlashPlayer.setVariable('state', '' + ie.activex.ReadyState);");
    state = v.Send("get state");
  }
  ASSERT_EQ(state, "= 4") << "the page did not load";
  ASSERT_TRUE(v.XClick(1, 300, 300));  // in the page
  ASSERT_EQ(v.Send("wait 300"), "ok");
}
// Then hidden by CERRAR.
void ClickAPageThenHideIt(DrivenViewer& v) {
  ClickAPage(v);
  if (!::testing::Test::HasFatalFailure()) {
    ASSERT_EQ(v.Send("fire Tarpo_Run CERRAR"), "ok");
  }
}

// A control of the test's script, clicked in, then hidden the way that `hide` says (if at all).
std::function<void(DrivenViewer&)> ClickAControl(std::string create, std::string hide = {}) {
  return [create, hide](DrivenViewer& v) {
    ASSERT_EQ(v.Send("fire Tarpo_Eval c = createControl(" + create + ");"), "ok");
    ASSERT_EQ(v.Send("wait 500"), "ok");
    ASSERT_TRUE(v.XClick(1, 150, 150));  // in the control
    ASSERT_EQ(v.Send("wait 300"), "ok");
    if (!hide.empty()) {
      ASSERT_EQ(v.Send("fire Tarpo_Eval " + hide), "ok");
    }
  };
}

void AddAttachments(DrivenViewer& viewer) {
  WriteBytes(viewer.folder() / "files" / "x.zzz", "no program opens this");
  fs::copy_file(fs::path(MEDIA_FOLDER) / "locked.pdf", viewer.folder() / "files" / "locked.pdf");
  fs::copy_file(fs::path(MEDIA_FOLDER) / "clip.ogv", viewer.folder() / "files" / "clip.ogv");
  WriteBytes(viewer.folder() / "files" / "page.html", "<html><body><input autofocus><p>Hola</p></body></html>");
  WriteBytes(viewer.folder() / "files" / "doc.pdf", PdfBytes());
}

constexpr const char* kDocument = "'PDF.PdfCtrl.5', 0, 0, 300, 300, 'src=files/doc.pdf'";

class EscapeKey : public ::testing::TestWithParam<BeforeEscape> {};

TEST_P(EscapeKey, ClosesTheViewerOnlyWhenItIsTheMovies) {
  DrivenViewer viewer(std::string("escape-") + GetParam().name);
  AddAttachments(viewer);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 100"), "ok");
  GetParam().show(viewer);
  if (HasFatalFailure()) return;
  XWindows x;
  ASSERT_TRUE(x.Open() && x.RepeatKeys(250, 30));
  ASSERT_TRUE(DrivenViewer::XKey("Escape", GetParam().held));
  if (GetParam().closes) {
    EXPECT_EQ(viewer.WaitForExit(5000), 0) << viewer.ErrorOutput();
  } else {
    ASSERT_EQ(viewer.Send("wait 500"), "ok") << "the viewer ended: " << viewer.ErrorOutput();
    EXPECT_EQ(viewer.Send("shown"), "= none");
    // Esc on the movie still closes it.
    ASSERT_TRUE(viewer.XClick(1, 790, 590));
    ASSERT_TRUE(DrivenViewer::XKey("Escape"));
    EXPECT_EQ(viewer.WaitForExit(5000), 0) << viewer.ErrorOutput();
  }
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, EscapeKey,
    ::testing::Values(BeforeEscape{"OnTheMovie", [](DrivenViewer& v) { ASSERT_TRUE(v.XClick(1, 400, 300)); }, true},
                      BeforeEscape{"HeldOnTheMovie", [](DrivenViewer& v) { ASSERT_TRUE(v.XClick(1, 400, 300)); }, true, 1.0},
                      BeforeEscape{"AfterTheMenu", ShowMenu, false},
                      BeforeEscape{"HeldOnTheMenu", ShowMenu, false, 1.0},
                      BeforeEscape{"AfterAMessageBox", ShowMessageBox, false},
                      BeforeEscape{"HeldOnAMessageBox", ShowMessageBox, false, 1.0},
                      BeforeEscape{"AfterThePasswordPrompt", ShowPasswordPrompt, false},
                      BeforeEscape{"HeldOnThePasswordPrompt", ShowPasswordPrompt, false, 1.0},
                      BeforeEscape{"AfterAClickOnAVideo",
                                   [](DrivenViewer& v) {
                                     ASSERT_EQ(v.Send("set adjunto files\\clip.ogv"), "ok");
                                     ASSERT_EQ(v.Send("fire Tarpo_Run OPENFILE"), "ok");
                                     ASSERT_EQ(v.Send("wait 300"), "ok");
                                     ASSERT_TRUE(v.XClick(1, 490, 220));  // on the picture
                                   },
                                   false},
                      BeforeEscape{"AfterAClickInAPage", ClickAPage, false},
                      BeforeEscape{"AfterAClickInADocument", ClickAControl(kDocument), false},
                      // A control that had the keys gives them back to the movie when it is hidden.
                      BeforeEscape{"AfterAClickedPageWasHidden", ClickAPageThenHideIt, true},
                      BeforeEscape{"AfterAClickedDocumentWasHidden",
                                   ClickAControl(kDocument, "c.window.width = 0; c.window.height = 0;"), true},
                      BeforeEscape{"AfterAClickedVideoWasHidden",
                                   ClickAControl("'MediaPlayer.MediaPlayer.1', 0, 0, 300, 300, 'src=files/clip.ogv'",
                                                 "c.window.hide();"),
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal while the viewer shows a box or a menu (a command may be waiting for it) dismisses it
// and ends the viewer promptly.
struct SignalWhileShown {
  const char* name;
  std::function<void(DrivenViewer&)> show;
  int signal;
};
void PrintTo(const SignalWhileShown& row, std::ostream* out) { *out << row.name; }

class SignalWithABoxOpen : public ::testing::TestWithParam<SignalWhileShown> {};

TEST_P(SignalWithABoxOpen, EndsTheViewerWithinTwoSeconds) {
  DrivenViewer viewer(std::string("signal-") + GetParam().name);
  AddAttachments(viewer);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 100"), "ok");
  GetParam().show(viewer);
  if (HasFatalFailure()) return;
  kill(pid_t(viewer.Process().processId()), GetParam().signal);
  EXPECT_EQ(viewer.WaitForExit(2000), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, SignalWithABoxOpen,
    ::testing::Values(SignalWhileShown{"TerminatedWithAMessageBox", ShowMessageBox, SIGTERM},
                      SignalWhileShown{"HangupWithAMessageBox", ShowMessageBox, SIGHUP},
                      SignalWhileShown{"TerminatedWithThePasswordPrompt", ShowPasswordPrompt, SIGTERM},
                      SignalWhileShown{"TerminatedWithTheMenu", ShowMenu, SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
