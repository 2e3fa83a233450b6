// What the browser tells of its pages, and what pages are told: fetch() of the catalogue's files
// answers as fetch() answers, the address and title that scripts get are file addresses inside
// the catalogue folder, and every refusal told is one that the viewer itself made.
#include <gtest/gtest.h>

#include <vector>

#include "tests/viewer/driven/BrowserPages.h"

namespace catalogo::test {
namespace {

// The browser's events go into the movie variable "seen", the titles it tells into "titles"
// (one that begins with "done " into "title").
constexpr const char* kWatch =
    "fire Tarpo_Eval "
    "function note(t) { FlashPlayer.setVariable('seen', FlashPlayer.getVariable('seen') + t); }"
    "ie.activex.DocumentComplete = function(url) { note('|shown ' + url); };"
    "ie.activex.NavigateError = function(url) { note('|refused ' + url); };"
    "ie.activex.TitleChange = function(text) { if (text.substr(0, 5) == 'done ') FlashPlayer.setVariable('title', text);"
    " else FlashPlayer.setVariable('titles', FlashPlayer.getVariable('titles') + '|' + text); };";

// A page of the catalogue whose script reports with done(...) in its title.
std::string Page(const std::string& script, const std::string& head = "<title>Page</title>") {
  return "<html><head>" + head + "<script>function done(r) { document.title = 'done ' + r; }</script></head>"
         "<body><script>" + script + "</script></body></html>";
}

// A script expression read through the movie's variable "at".
std::string ValueOf(DrivenViewer& viewer, const std::string& expression) {
  if (viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('at', '' + " + expression + ");") != "ok") return "(no answer)";
  return Value(viewer, "at");
}

// Waits until the events hold `events` entries and, when asked, the page's script said done.
void WaitFor(DrivenViewer& viewer, std::ptrdiff_t events, bool title) {
  for (int i = 0; i < 150; ++i) {
    const std::string seen = Value(viewer, "seen");
    if (std::count(seen.begin(), seen.end(), '|') >= events && (!title || !Value(viewer, "title").empty())) return;
    viewer.Send("wait 100");
  }
}

// A page's script that runs a moment after the page was loaded, not when it is shown again by a
// step back.
std::string Again(const std::string& script) {
  return "if (performance.getEntriesByType('navigation')[0].type != 'back_forward') setTimeout(function () { " + script +
         " }, 200);";
}

// Shows `iURL` with GO2HTML, the events and the title cleared first.
void Show(DrivenViewer& viewer, const std::string& iURL) {
  ASSERT_EQ(viewer.Send("set seen"), "ok");
  ASSERT_EQ(viewer.Send("set title"), "ok");
  ASSERT_EQ(viewer.Send("set titles"), "ok");
  ASSERT_EQ(viewer.Send("set iURL " + iURL), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
}

void Quit(DrivenViewer& viewer) {
  viewer.Send("click left 790 590");  // on the movie, beside the browser
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

class Browser : public ::testing::Test {
 protected:
  Browser() : viewer_("page-truths") {}
  fs::path files() const { return viewer_.folder() / "files"; }
  std::string in(const std::string& name) const { return FileUrl(files() / name); }
  // The engine's address of a file of the folder, as the page knows it.
  std::string engine(const std::string& name) const {
    return "catalogo://catalogue" + QUrl(QString::fromStdString(in(name))).path(QUrl::FullyEncoded).toStdString();
  }
  void Start() {
    ASSERT_TRUE(viewer_.Start());
    ASSERT_EQ(viewer_.Send(kWatch), "ok");
  }
  // Shows each row's page (`name`, of Page()) in turn: its script gives the row's `result`.
  template <typename Rows>
  void ShowEachExpecting(const Rows& rows) {
    Start();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      Show(viewer_, std::string("files/") + row.name);
      WaitFor(viewer_, 0, true);
      EXPECT_EQ(Value(viewer_, "title"), row.result);
    }
    Quit(viewer_);
  }
  DrivenViewer viewer_;
};

// fetch() of the catalogue's files, row by row: what the page's promise gave.
TEST_F(Browser, FetchOfTheCataloguesFilesAnswersAsFetchDoes) {
  WriteBytes(files() / "data.json", "{\"a\": 1}");
  const std::string report = "function (r) { return r.text().then(function (t) { done(r.status + ' ' + r.ok + ' [' + t + ']'); }); },"
                             " function (e) { done(e.name + ' ' + (e instanceof DOMException) + ' ' + e.message); }";
  const struct {
    const char* name;
    std::string script, result;
  } rows[] = {
      {"abortedbefore.htm",
       "var c = new AbortController(); c.abort(); fetch('data.json', {signal: c.signal}).then(" + report + ");",
       "done AbortError true The user aborted a request."},
      {"abortedduring.htm",
       "var c = new AbortController(); fetch('data.json', {signal: c.signal}).then(" + report + "); c.abort();",
       "done AbortError true The user aborted a request."},
      {"abortedafter.htm",
       "var c = new AbortController(); fetch('data.json', {signal: c.signal}).then(function (r) { c.abort(); return r.text(); })"
       ".then(function (t) { done('body [' + t + ']'); }, function (e) { done(e.name + ' ' + (e instanceof DOMException) + ' ' + e.message); });",
       "done AbortError true The user aborted a request."},
      {"missing.htm", "fetch('missing.json').then(" + report + ");", "done 404 false []"},
      {"head.htm", "fetch('data.json', {method: 'HEAD'}).then(" + report + ");", "done 200 true []"},
      {"url.htm",
       "fetch('data.json?q=1').then(function (r) { done(r.url + ' ' + r.type + ' ' + r.clone().url + ' ' +"
       " r.headers.get('Content-Type')); });",
       "done " + engine("data.json") + "?q=1 basic " + engine("data.json") + "?q=1 application/json"},
      {"post.htm", "fetch('data.json', {method: 'POST', body: 'a=2'}).then(" + report + ");", "done 200 true [{\"a\": 1}]"},
      {"get.htm", "fetch(new Request('data.json')).then(" + report + ");", "done 200 true [{\"a\": 1}]"},
  };
  for (const auto& row : rows) WriteBytes(files() / row.name, Page(row.script));
  ShowEachExpecting(rows);
}

// history.pushState() may change the page's address only within the catalogue folder: an address
// outside (written so, or through a link that leads out) is never reported as the page's, and
// Refresh shows the page again.
TEST_F(Browser, ThePagesAddressStaysInsideTheFolder) {
  WriteBytes(files() / "out.htm", Page("history.pushState(null, '', '../../outside/page.html'); done(location.pathname);"));
  WriteBytes(files() / "other.htm", Page("history.pushState(null, '', 'other2.htm'); done(location.pathname);"));
  WriteBytes(files() / "link.htm", Page("history.pushState(null, '', 'inlink.htm'); done(location.pathname);"));
  WriteBytes(viewer_.folder().parent_path() / "outside.htm", Page(""));
  fs::create_symlink("../../outside.htm", files() / "inlink.htm");
  Start();
  Show(viewer_, "files/out.htm");
  WaitFor(viewer_, 1, true);
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in("out.htm"));
  ASSERT_EQ(viewer_.Send("set seen"), "ok");
  ASSERT_EQ(viewer_.Send("fire Tarpo_Eval ie.activex.Refresh();"), "ok");
  WaitFor(viewer_, 1, false);
  EXPECT_EQ(Value(viewer_, "seen"), "|shown " + in("out.htm"));
  EXPECT_EQ(viewer_.Send("labels"), "=");
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in("out.htm"));
  // Nor through a link inside the folder that leads out of it.
  Show(viewer_, "files/link.htm");
  WaitFor(viewer_, 1, true);
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in("link.htm"));
  // Inside the folder it may.
  Show(viewer_, "files/other.htm");
  WaitFor(viewer_, 1, true);
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in("other2.htm"));
  Quit(viewer_);
}

// A page without a title is named by its file address, to scripts and in TitleChange.
TEST_F(Browser, APageWithoutATitleIsNamedByItsFileAddress) {
  WriteBytes(files() / "no title.htm", "<html><body>Hola</body></html>");
  Start();
  Show(viewer_, "files/no title.htm");
  WaitFor(viewer_, 1, false);
  EXPECT_EQ(Value(viewer_, "seen"), "|shown " + in("no title.htm"));
  EXPECT_EQ(Value(viewer_, "titles"), "|" + in("no title.htm"));
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationName"), in("no title.htm"));
  // A title of the page's own that begins as the engine's addresses do is its title (the address
  // is the title until the page's comes).
  WriteBytes(files() / "named.htm", "<html><title>catalogo: la guia</title><body>Hola</body></html>");
  Show(viewer_, "files/named.htm");
  WaitFor(viewer_, 1, false);
  EXPECT_EQ(Value(viewer_, "titles"), "|" + in("named.htm") + "|catalogo: la guia");
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationName"), "catalogo: la guia");
  Quit(viewer_);
}

// A page that declares no character set is read as UTF-8 when its bytes are UTF-8, as the engine
// reads such a page from the disk (also when its first MiB is plain ASCII, or a comment names a
// character set); a declared one and an older one are read as before.
TEST_F(Browser, APageWithoutACharacterSetIsReadAsUtf8WhenItIs) {
  const struct {
    const char* name;
    std::string head, words, result;
  } rows[] = {
      {"utf8.htm", "<title>Page</title>", "Cat\xC3\xA1logo de Espa\xC3\xB1" "a", "done UTF-8 18 225"},
      {"latin1.htm", "<title>Page</title>", "Cat\xE1logo de Espa\xF1" "a", "done windows-1252 18 225"},
      {"declared.htm", "<meta charset='windows-1252'>", "Cat\xC3\xA1logo de Espa\xC3\xB1" "a", "done windows-1252 20 195"},
      {"late.htm", "<title>Page</title><!--" + std::string(1100000, 'x') + "-->", "Cat\xC3\xA1logo de Espa\xC3\xB1" "a",
       "done UTF-8 18 225"},
      {"comment.htm", "<title>Page</title><!-- no charset here -->", "Cat\xC3\xA1logo de Espa\xC3\xB1" "a", "done UTF-8 18 225"},
  };
  for (const auto& row : rows) {
    WriteBytes(files() / row.name, Page("var h = '" + row.words + "';"
                                        " done(document.characterSet + ' ' + h.length + ' ' + h.charCodeAt(3));", row.head));
  }
  ShowEachExpecting(rows);
}

// Navigations that a page makes and the viewer refuses keep the page shown and say why, also
// those that the engine itself turned into a blank page; a page's console tells the viewer
// nothing.
TEST_F(Browser, ARefusedNavigationKeepsThePageAndSaysWhy) {
  const std::string blocked = "The browser does not show the address that the page asked for.";
  const struct {
    const char* name;
    std::string script, events, told;
  } rows[] = {
      {"gpu.htm", Again("location.href = 'about:gpu';"),
       "|shown " + in("gpu.htm") + "|refused about:blank#blocked", blocked},
      {"version.htm", Again("location.href = 'about:version';"),
       "|shown " + in("version.htm") + "|refused about:blank#blocked", blocked},
      {"untrusted.htm", Again("location.href = 'chrome-untrusted://print/';"),
       "|shown " + in("untrusted.htm") + "|refused about:blank#blocked", blocked},
      {"console.htm",
       "console.error('Not allowed to load local resource: file:///etc/passwd');"
       "console.log('Not allowed to load local resource: " + in("page.htm") + "');",
       "|shown " + in("console.htm"), ""},
  };
  for (const auto& row : rows) WriteBytes(files() / row.name, Page(row.script, std::string("<title>") + row.name + "</title>"));
  Start();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Show(viewer_, std::string("files/") + row.name);
    WaitFor(viewer_, std::count(row.events.begin(), row.events.end(), '|'), false);
    viewer_.Send("wait 500");
    EXPECT_EQ(Value(viewer_, "seen"), row.events);
    EXPECT_EQ(viewer_.Send("labels"), row.told.empty() ? "=" : "= " + row.told);
    EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in(row.name));
    EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationName"), row.name);  // the page that asked is the one shown
  }
  Quit(viewer_);
}

// A page whose script runs `step` once the test writes the file `<cue>.go` beside it; shown again
// by a step back or a reload, it does nothing.
std::string OnCue(const std::string& cue, const std::string& step) {
  return "if (performance.getEntriesByType('navigation')[0].type == 'navigate') (function wait() {"
         " var x = new XMLHttpRequest(); x.onload = function () { " + step + " };"
         " x.onerror = function () { setTimeout(wait, 100); }; x.open('GET', '" + cue + ".go'); x.send(); })();";
}

// A step back or forward or a reload, by the control or by the page itself, is checked before it
// is made: to a file that the catalogue no longer serves (deleted, or replaced by a link out of
// the folder) it is refused as every navigation is, the page shown stays, the reason is told and
// NavigateError fires; to a file still there it is made.
TEST_F(Browser, AStepInThePagesHistoryIsCheckedBeforeItIsMade) {
  const std::string missing = "The file was not found: ", outside = "This file lies outside the catalogue folder: ";
  const struct {
    const char* name;
    std::vector<const char*> pages;  // shown in turn with GO2HTML
    const char* before;              // a step of the control, made before the change ("" none)
    const char* changed;             // the file then replaced by a link to /etc/passwd, or deleted
    bool link;
    const char* step;     // the step of the control ("" when the page's own script makes it, on its cue)
    const char* stays;    // the page shown at the end
    const char* refused;  // the file of the refused step ("" when the step is made)
  } rows[] = {
      {"back", {"a1.htm", "b1.htm"}, "", "a1.htm", true, "GoBack", "b1.htm", "a1.htm"},
      {"forward", {"a2.htm", "b2.htm"}, "GoBack", "b2.htm", false, "GoForward", "a2.htm", "b2.htm"},
      {"refresh", {"a3.htm"}, "", "a3.htm", false, "Refresh", "a3.htm", "a3.htm"},
      {"history.back", {"a4.htm", "back4.htm"}, "", "a4.htm", true, "", "back4.htm", "a4.htm"},
      {"location.reload", {"reload5.htm"}, "", "reload5.htm", false, "", "reload5.htm", "reload5.htm"},
      {"history.go(-2)", {"a6.htm", "b6.htm", "go6.htm"}, "", "a6.htm", false, "", "go6.htm", "a6.htm"},
      // made
      {"back made", {"a7.htm", "b7.htm"}, "", "", false, "GoBack", "a7.htm", ""},
      {"refresh made", {"a8.htm"}, "", "", false, "Refresh", "a8.htm", ""},
      {"history.go(-2) made", {"a9.htm", "b9.htm", "go9.htm"}, "", "", false, "", "a9.htm", ""},
  };
  for (const auto& row : rows) {
    for (const char* page : row.pages) {
      const std::string name = page;
      const std::string script = name.rfind("back", 0) == 0     ? OnCue(row.name, "history.back();")
                                 : name.rfind("go", 0) == 0     ? OnCue(row.name, "history.go(-2);")
                                 : name.rfind("reload", 0) == 0 ? OnCue(row.name, "location.reload();")
                                                                : std::string();
      WriteBytes(files() / name, Page(script, "<title>" + name + "</title>"));
    }
  }
  Start();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* page : row.pages) {
      Show(viewer_, std::string("files/") + page);
      WaitFor(viewer_, 1, false);
      ASSERT_EQ(Value(viewer_, "seen"), "|shown " + in(page));
    }
    if (*row.before != '\0') {
      ASSERT_EQ(viewer_.Send("set seen"), "ok");
      ASSERT_EQ(viewer_.Send(std::string("fire Tarpo_Eval ie.activex.") + row.before + "();"), "ok");
      WaitFor(viewer_, 1, false);
      ASSERT_EQ(Value(viewer_, "seen"), "|shown " + in(row.stays));
    }
    if (*row.changed != '\0') {
      fs::remove(files() / row.changed);
      if (row.link) fs::create_symlink("/etc/passwd", files() / row.changed);
    }
    ASSERT_EQ(viewer_.Send("set seen"), "ok");
    ASSERT_EQ(viewer_.Send("set titles"), "ok");
    if (*row.step != '\0') {
      ASSERT_EQ(viewer_.Send(std::string("fire Tarpo_Eval ie.activex.") + row.step + "();"), "ok");
    } else {
      WriteBytes(files() / (std::string(row.name) + ".go"), "go");
    }
    WaitFor(viewer_, 1, false);
    viewer_.Send("wait 500");
    if (*row.refused != '\0') {
      EXPECT_EQ(Value(viewer_, "seen"), "|refused " + in(row.refused));
      EXPECT_EQ(viewer_.Send("labels"), "= " + (row.link ? outside : missing) + in(row.refused));
    } else {
      EXPECT_EQ(Value(viewer_, "seen"), "|shown " + in(row.stays));
      EXPECT_EQ(viewer_.Send("labels"), "=");
    }
    EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in(row.stays));
    EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationName"), row.stays);
    EXPECT_EQ(Value(viewer_, "titles").find("root:"), std::string::npos);
  }
  Quit(viewer_);
}

// An address "javascript:" that the movie gives runs in the page shown: the page stays the
// catalogue's own, its links are followed and its address is told as before.
TEST_F(Browser, TheMoviesJavascriptAddressLeavesThePageItsOwn) {
  WriteBytes(files() / "js.htm", Page(OnCue("js", "location.href = 'jsb.htm';"), "<title>js</title>"));
  WriteBytes(files() / "jsb.htm", Page("", "<title>jsb</title>"));
  Start();
  Show(viewer_, "files/js.htm");
  WaitFor(viewer_, 1, false);
  ASSERT_EQ(Value(viewer_, "seen"), "|shown " + in("js.htm"));
  ASSERT_EQ(viewer_.Send("set seen"), "ok");
  ASSERT_EQ(viewer_.Send("fire Tarpo_Eval ie.activex.Navigate2('javascript:document.title = \"ran\"; void 0');"), "ok");
  viewer_.Send("wait 500");
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationName"), "ran");
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in("js.htm"));
  WriteBytes(files() / "js.go", "go");
  WaitFor(viewer_, 1, false);
  viewer_.Send("wait 300");
  EXPECT_EQ(Value(viewer_, "seen"), "|shown " + in("jsb.htm"));
  EXPECT_EQ(viewer_.Send("labels"), "=");
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationURL"), in("jsb.htm"));
  Quit(viewer_);
}

// A relative address is the catalogue folder's as the viewer knows it, not the working folder's:
// with the folder renamed and a new one put in its place while the viewer runs, GO2HTML of a
// relative address shows the new folder's page, and a PDF by a relative path is the new one's.
TEST_F(Browser, ARelativeAddressIsTheCatalogueFolders) {
  WriteBytes(files() / "a.htm", Page("", "<title>old</title>"));
  Start();
  const fs::path old = viewer_.folder().string() + "_old";
  fs::rename(viewer_.folder(), old);
  WriteBytes(files() / "a.htm", Page("", "<title>new</title>"));
  WriteBytes(files() / "doc.pdf", PdfBytes());
  Show(viewer_, "files/a.htm");
  WaitFor(viewer_, 1, false);
  EXPECT_EQ(Value(viewer_, "seen"), "|shown " + in("a.htm"));
  EXPECT_EQ(ValueOf(viewer_, "ie.activex.LocationName"), "new");
  EXPECT_EQ(viewer_.Send("labels"), "=");
  ASSERT_EQ(viewer_.Send("fire Tarpo_Eval pdf = createControl('PDF.PdfCtrl.5', 0, 0, 300, 300);"
                         "pdf.activex.loadfile('files/doc.pdf');"),
            "ok");
  std::string pages;
  for (int i = 0; i < 50 && (pages = ValueOf(viewer_, "pdf.activex.pageCount")) != "1"; ++i) viewer_.Send("wait 100");
  EXPECT_EQ(pages, "1");
  Quit(viewer_);
  fs::remove_all(old);
}

// A page from the web that goes to a page of the catalogue stays shown: told as refused when it
// names the engine's address (the engine refuses a "file:" address by itself, untold).
TEST(PagesFromTheWeb, CannotGoToTheCataloguesPages) {
  for (const bool byFileAddress : {false, true}) {
    SCOPED_TRACE(byFileAddress ? "file address" : "engine address");
    DrivenViewer viewer("page-from-web");
    WriteBytes(viewer.folder() / "files" / "page.htm", Page("", "<title>Page</title>"));
    const std::string file = FileUrl(viewer.folder() / "files" / "page.htm");
    const std::string target = byFileAddress ? file : "catalogo://catalogue" + QUrl(QString::fromStdString(file)).path(QUrl::FullyEncoded).toStdString();
    OnePageServer server(Page("setTimeout(function () { location.href = '" + target + "'; }, 200);", "<title>Web</title>"));
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(viewer.Start());
    ASSERT_EQ(viewer.Send(kWatch), "ok");
    const std::string web = "http://127.0.0.1:" + std::to_string(server.port()) + "/web.htm";
    Show(viewer, web);
    WaitFor(viewer, byFileAddress ? 1 : 2, false);
    viewer.Send("wait 1000");
    EXPECT_EQ(Value(viewer, "seen"), "|shown " + web + (byFileAddress ? "" : "|refused " + file));
    EXPECT_EQ(viewer.Send("labels"), byFileAddress ? "=" : "= A page from the web may not open the catalogue's files: " + file);
    EXPECT_EQ(ValueOf(viewer, "ie.activex.LocationURL"), web);
    Quit(viewer);
  }
}

}  // namespace
}  // namespace catalogo::test
