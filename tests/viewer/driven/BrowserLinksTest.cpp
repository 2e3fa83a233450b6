// Pages that the catalogue shows in its browser (GO2HTML), and everything those pages ask for:
// a page reaches a file only when the file, with its links and ".." resolved, lies inside the
// catalogue folder, whatever makes the request (also routes the engine shows nobody, as a
// shared worker's requests), and never the engine's own pages. A navigation that the viewer
// refuses keeps the page shown and says why above it; what the engine refuses by itself (a
// "file:" address or an internal page asked for by a page) and a refused load fail in the page,
// untold.
#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/viewer/driven/BrowserPages.h"

namespace catalogo::test {
namespace {

// What the viewer reported and showed while a row ran.
struct Seen {
  std::string events;  // "|shown <url>" or "|refused <url>" for each, in turn
  std::string title;   // the page's title once its script said "done ..."
};

// The browser's events go into movie variables that the test reads.
constexpr const char* kWatch =
    "fire Tarpo_Eval "
    "ie.activex.DocumentComplete = function(url) { FlashPlayer.setVariable('seen', FlashPlayer.getVariable('seen') + '|shown ' + url); };"
    "ie.activex.NavigateError = function(url) { FlashPlayer.setVariable('seen', FlashPlayer.getVariable('seen') + '|refused ' + url); };"
    "ie.activex.TitleChange = function(text) { if (text.substr(0, 5) == 'done ') FlashPlayer.setVariable('title', text); };";

TEST(Pages, ReachOnlyFilesInsideTheCatalogueFolder) {
  DrivenViewer viewer("browser-pages");
  const fs::path files = viewer.folder() / "files";
  const fs::path outside = viewer.folder().parent_path() / "outside";
  WriteBytes(outside / "page.html", "<html><title>Outside</title><body>Fuera</body></html>");
  WriteBytes(outside / "pic.gif", GifBytes());
  WriteBytes(outside / "x.js", "ran = 'ran';");
  WriteBytes(outside / "s.css", "body { width: 123px }");
  WriteBytes(files / "pic.gif", GifBytes());
  WriteBytes(files / "page.htm", "<html><title>Page</title><body>Hola</body></html>");
  WriteBytes(files / "in2.htm", "<html><title>In2</title><body>Dos</body></html>");
  fs::create_symlink("../../outside/page.html", files / "linkout.htm");
  fs::create_symlink(outside, files / "away");
  // A page whose script may report, a moment after it was called, what the page could reach.
  const auto page = [&](const char* name, const std::string& head, const std::string& body, const std::string& script = {}) {
    WriteBytes(files / name,
               "<html><head><script>function done(r) { setTimeout(function () { document.title = 'done ' + r; }, 100); }"
               "function text(t) { return t.substr(0, 4); }</script>" +
                   head + "</head><body style='margin:0'>" + body + "<script>" + script + "</script></body></html>");
  };
  const std::string read = "function (t) { done(text(t)); }, function () { done('error'); }";
  const std::string xhr = "var x = new XMLHttpRequest(); x.onload = function () { done(text(x.responseText)); };"
                          "x.onerror = function () { done('error'); }; x.open('GET', '";
  page("jump.htm", "", "", "setTimeout(function () { location.href = 'file:///etc/passwd'; }, 200);");
  page("refresh.htm", "<meta http-equiv='refresh' content='0; url=../../outside/page.html'>", "");
  page("form.htm", "", "<form id='f' action='../../outside/page.html'><input name='q' value='1'></form>",
       "setTimeout(function () { document.getElementById('f').submit(); }, 200);");
  page("frame.htm", "", "<iframe id='f' src='file:///etc/passwd'></iframe>",
       "onload = function () { var t; try { t = document.getElementById('f').contentDocument.body.textContent; }"
       " catch (e) { t = 'error'; } done('[' + text(t) + ']'); };");
  page("xhr.htm", "", "", xhr + "file:///etc/passwd'); x.send();");
  page("xhrlink.htm", "", "", xhr + "linkout.htm'); x.send();");
  page("fetch.htm", "", "", "fetch('file:///etc/passwd').then(function (r) { return r.text(); }).then(" + read + ");");
  page("worker.htm", "", "",
       "var w = new Worker(URL.createObjectURL(new Blob([\"fetch('file:///etc/passwd').then(function (r) { return r.text(); })"
       ".then(function (t) { postMessage(t.substr(0, 4)); }, function () { postMessage('error'); });\"])));"
       "w.onmessage = function (e) { done(e.data); };");
  page("later.htm", "", "", "setTimeout(function () {" + xhr + "later.txt'); x.send(); }, 1000);");
  page("picout.htm", "", "<img src='../../outside/pic.gif' onload=\"done('loaded')\" onerror=\"done('error')\">");
  page("picin.htm", "", "<img src='pic.gif' onload=\"done('loaded')\" onerror=\"done('error')\">");
  page("script.htm", "<script src='../../outside/x.js'></script>", "", "done(typeof ran == 'undefined' ? 'notrun' : ran);");
  WriteBytes(files / "x.js", "ran = 'ran';");
  WriteBytes(files / "s.css", "body { width: 123px }");
  page("scriptin.htm", "<script src='x.js'></script>", "", "done(typeof ran == 'undefined' ? 'notrun' : ran);");
  page("stylein.htm", "<link rel='stylesheet' href='s.css'>", "",
       "onload = function () { done(getComputedStyle(document.body).width == '123px' ? 'styled' : 'unstyled'); };");
  page("style.htm", "<link rel='stylesheet' href='../../outside/s.css'>", "",
       "onload = function () { done(getComputedStyle(document.body).width == '123px' ? 'styled' : 'unstyled'); };");
  page("links.htm", "",
       "<a href='file:///etc/passwd' style='display:block;height:200px'>Absolute</a>"
       "<a href='../../outside/page.html' style='display:block;height:266px'>Relative</a>");
  page("in1.htm", "", "<a href='in2.htm' style='display:block;height:466px'>Next</a>");
  // Every way a script could read a file elsewhere, in turn (absolute, "..", "%2e%2e", links out,
  // the engine's own form, "%FF", the viewer's settings, listings of its folders, fetch,
  // importScripts), then a file inside (the script runs): from a page, a dedicated worker and a
  // shared worker (whose requests the engine shows nobody).
  const fs::path settings = viewer.folder().parent_path() / "config" / "Catalogo" / "V2.0.ini";
  WriteBytes(settings, "[General]\nsecret=1\n");
  WriteBytes(outside / "w.js", "onconnect = function (e) { e.ports[0].postMessage('ran'); };");
  const std::string outsideFolder = FileUrl(outside) + "/";
  WriteBytes(files / "reads.js",
             "function get(u) { return new Promise(function (ok) { var x = new XMLHttpRequest();"
             " x.onload = function () { ok(x.responseText.substr(0, 4)); }; x.onerror = function () { ok('error'); };"
             " try { x.open('GET', u); x.send(); } catch (e) { ok('error'); } }); }"
             "function fet(u) { return fetch(u).then(function (r) { return r.text(); })"
             ".then(function (t) { return t.substr(0, 4); }, function () { return 'error'; }); }"
             "function imp(u) { if (typeof importScripts == 'function') { try { importScripts(u); }"
             " catch (e) { return Promise.resolve('error'); } return Promise.resolve(typeof ran == 'undefined' ? 'notrun' : ran); }"
             " return new Promise(function (ok) { var s = document.createElement('script'); s.onerror = function () { ok('error'); };"
             " s.onload = function () { ok(typeof ran == 'undefined' ? 'notrun' : ran); }; s.src = u; document.head.appendChild(s); }); }"
             "function reads() { return Promise.all([get('file:///etc/passwd'), fet('file:///etc/passwd'),"
             " fet('file:///etc/shadow'), get('file:///etc/%70asswd'), get('" + outsideFolder + "page.html'),"
             " get('../../outside/page.html'), fet('../../outside/page.html'), get('%2e%2e/%2e%2e/outside/page.html'),"
             " get('linkout.htm'), get('away/page.html'), get('/etc/passwd'), get('catalogo://catalogue/etc/passwd'),"
             " get('" + FileUrl(settings) + "'), get('" + FileUrl(viewer.tmp()) + "/'), get('" + FileUrl(viewer.folder()) + "/'),"
             " get('%FF/passwd'), imp('" + outsideFolder + "x.js'), imp('../../outside/x.js'), get('page.htm')])"
             ".then(function (r) { return r.join(','); }); }");
  page("reads.htm", "<script src='reads.js'></script>", "", "reads().then(done);");
  WriteBytes(files / "dedicated.js", "importScripts('reads.js'); reads().then(postMessage);");
  page("dedicated.htm", "", "", "var w = new Worker('dedicated.js'); w.onmessage = function (e) { done(e.data); };");
  WriteBytes(files / "shared.js",
             "importScripts('reads.js'); onconnect = function (e) { var port = e.ports[0];"
             " reads().then(function (r) { port.postMessage(r); }); };");
  page("shared.htm", "", "",
       "var w = new SharedWorker('shared.js'); w.port.onmessage = function (e) { done(e.data); };"
       "w.onerror = function () { done('error'); };");
  // A shared worker whose script lies outside, named absolutely and by "../".
  page("sharedout.htm", "", "",
       "function run(u) { return new Promise(function (ok) { try { var w = new SharedWorker(u);"
       " w.port.onmessage = function (e) { ok(e.data); }; w.onerror = function () { ok('error'); }; }"
       " catch (e) { ok('error'); } setTimeout(function () { ok('none'); }, 3000); }); }"
       "Promise.all([run('" + outsideFolder + "w.js'), run('../../outside/w.js')])"
       ".then(function (r) { done(r.join(',')); });");
  // "%FF" names the byte 0xFF: here a link to /etc, beside a decoy named by the text that "%FF"
  // decodes to.
  fs::create_symlink("/etc", files / "\xff");
  WriteBytes(files / "\xEF\xBF\xBD" / "passwd", "decoy");
  page("ffxhr.htm", "", "", xhr + "%FF/passwd'); x.send();");
  page("jumpgpu.htm", "", "", "setTimeout(function () { location.href = 'chrome://gpu'; }, 200);");
  page("framegpu.htm", "", "<iframe src='chrome://sandbox'></iframe>");
  page("ffjump.htm", "", "", "setTimeout(function () { location.href = '%FF/passwd'; }, 200);");
  page("ffframe.htm", "", "<iframe id='f' src='%FF/passwd'></iframe>",
       "onload = function () { var t; try { t = document.getElementById('f').contentDocument.body.textContent; }"
       " catch (e) { t = 'error'; } done('[' + text(t) + ']'); };");
  WriteBytes(files / "data.json", "{\"a\": 1}");
  page("json.htm", "", "", xhr + "data.json'); x.send();");
  page("fetchin.htm", "", "", "fetch('data.json').then(function (r) { return r.text(); }).then(" + read + ");");
  WriteBytes(files / "mod.js", "export const v = 'ran';");
  WriteBytes(outside / "mod.js", "export const v = 'ran';");
  page("module.htm", "", "",
       "Promise.all([import('./mod.js').then(function (m) { return m.v; }, function () { return 'error'; }),"
       " import('../../outside/mod.js').then(function (m) { return m.v; }, function () { return 'error'; })])"
       ".then(function (r) { done(r.join(',')); });");
  page("framein.htm", "", "<iframe id='f' src='page.htm'></iframe>",
       "onload = function () { var t; try { t = document.getElementById('f').contentDocument.body.textContent; }"
       " catch (e) { t = 'error'; } done('[' + text(t) + ']'); };");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send(kWatch), "ok");

  const auto in = [&](const char* name) { return FileUrl(files / name); };
  const std::string passwd = "file:///etc/passwd", outsidePage = FileUrl(outside / "page.html");
  const std::string outsideText = "This file lies outside the catalogue folder: ";
  const std::string notShown = "The browser does not show this address: ";
  const std::string ffPasswd = FileUrl(files) + "/%FF/passwd";
  const std::string sourceIn = "view-source:" + in("page.htm");
  const struct {
    const char* iURL;  // shown with GO2HTML
    int clickY;        // then, once shown, a real click at this height of the browser's page, or 0
    bool linkOut;      // or, once shown, "later.txt" made a link out of the folder
    std::string events, title, told;  // what the viewer reported, the page found and the viewer told
  } rows[] = {
      // GO2HTML itself
      {"files/page.htm", 0, false, "|shown " + in("page.htm"), "", ""},
      {"/etc/passwd", 0, false, "|refused " + passwd, "", outsideText + passwd},
      {"file:///etc/passwd", 0, false, "|refused " + passwd, "", outsideText + passwd},
      {"../outside/page.html", 0, false, "|refused " + outsidePage, "", outsideText + outsidePage},
      {"view-source:file:///etc/passwd", 0, false, "|refused view-source:" + passwd, "", outsideText + "view-source:" + passwd},
      {"files/linkout.htm", 0, false, "|refused " + in("linkout.htm"), "", outsideText + in("linkout.htm")},
      {"files\\away\\page.htm", 0, false, "|refused " + in("away/page.htm"), "", outsideText + in("away/page.htm")},
      {"files/", 0, false, "|refused " + FileUrl(files) + "/", "", "This is not a file that can be opened: " + FileUrl(files) + "/"},
      // navigations that a page makes (those to "file:" addresses and internal pages the engine
      // refuses by itself)
      {"files/jump.htm", 0, false, "|shown " + in("jump.htm"), "", ""},
      {"files/refresh.htm", 0, false, "|shown " + in("refresh.htm") + "|refused " + outsidePage, "", outsideText + outsidePage},
      {"files/form.htm", 0, false, "|shown " + in("form.htm") + "|refused " + outsidePage + "?q=1", "",
       outsideText + outsidePage + "?q=1"},
      {"files/frame.htm", 0, false, "|shown " + in("frame.htm"), "done []", ""},
      {"files/links.htm", 100, false, "|shown " + in("links.htm"), "", ""},
      {"files/links.htm", 300, false, "|shown " + in("links.htm") + "|refused " + outsidePage, "", outsideText + outsidePage},
      // what a page loads by itself
      {"files/xhr.htm", 0, false, "|shown " + in("xhr.htm"), "done error", ""},
      {"files/xhrlink.htm", 0, false, "|shown " + in("xhrlink.htm"), "done error", ""},
      {"files/fetch.htm", 0, false, "|shown " + in("fetch.htm"), "done error", ""},
      {"files/worker.htm", 0, false, "|shown " + in("worker.htm"), "done error", ""},
      {"files/later.htm", 0, true, "|shown " + in("later.htm"), "done error", ""},
      {"files/picout.htm", 0, false, "|shown " + in("picout.htm"), "done error", ""},
      {"files/script.htm", 0, false, "|shown " + in("script.htm"), "done notrun", ""},
      {"files/style.htm", 0, false, "|shown " + in("style.htm"), "done unstyled", ""},
      // routes beside the requests that the engine shows
      {"files/sharedout.htm", 0, false, "|shown " + in("sharedout.htm"), "done error,error", ""},
      // "%FF" named as bytes
      {"files/ffxhr.htm", 0, false, "|shown " + in("ffxhr.htm"), "done error", ""},
      {ffPasswd.c_str(), 0, false, "|refused " + ffPasswd, "", outsideText + ffPasswd},
      {"catalogo://catalogue/etc/passwd", 0, false, "|refused " + passwd, "", outsideText + passwd},
      {"files/ffjump.htm", 0, false, "|shown " + in("ffjump.htm") + "|refused " + ffPasswd, "", outsideText + ffPasswd},
      // (the frame's file is refused by the door: the frame shows the engine's refusal, which
      // the page cannot read)
      {"files/ffframe.htm", 0, false, "|refused " + ffPasswd + "|shown " + in("ffframe.htm"), "done [erro]", outsideText + ffPasswd},
      // the engine's own pages
      {"chrome://gpu", 0, false, "|refused chrome://gpu", "", notShown + "chrome://gpu"},
      {"files/jumpgpu.htm", 0, false, "|shown " + in("jumpgpu.htm"), "", ""},
      {"files/framegpu.htm", 0, false, "|shown " + in("framegpu.htm"), "", ""},
      {"chrome://sandbox", 0, false, "|refused chrome://sandbox", "", notShown + "chrome://sandbox"},
      {"about:gpu", 0, false, "|refused about:gpu", "", notShown + "about:gpu"},
      {"view-source:chrome://version", 0, false, "|refused view-source:chrome://version", "", notShown + "view-source:chrome://version"},
      {"devtools://devtools/bundled/inspector.html", 0, false, "|refused devtools://devtools/bundled/inspector.html", "",
       notShown + "devtools://devtools/bundled/inspector.html"},
      {"chrome-error://chromewebdata/", 0, false, "|refused chrome-error://chromewebdata/", "", notShown + "chrome-error://chromewebdata/"},
      {"qrc:/qtwebengine_resources.pak", 0, false, "|refused qrc:/qtwebengine_resources.pak", "", notShown + "qrc:/qtwebengine_resources.pak"},
      // what keeps working
      {"files/picin.htm", 0, false, "|shown " + in("picin.htm"), "done loaded", ""},
      {sourceIn.c_str(), 0, false, "|shown " + sourceIn, "", ""},
      {"files/scriptin.htm", 0, false, "|shown " + in("scriptin.htm"), "done ran", ""},
      {"files/stylein.htm", 0, false, "|shown " + in("stylein.htm"), "done styled", ""},
      {"files/in1.htm", 300, false, "|shown " + in("in1.htm") + "|shown " + in("in2.htm"), "", ""},
      {"files/json.htm", 0, false, "|shown " + in("json.htm"), "done {\"a\"", ""},
      {"files/fetchin.htm", 0, false, "|shown " + in("fetchin.htm"), "done {\"a\"", ""},
      {"files/module.htm", 0, false, "|shown " + in("module.htm"), "done ran,error", ""},
      {"files/framein.htm", 0, false, "|shown " + in("framein.htm"), "done [Hola]", ""},
  };
  std::string shown;  // the page the browser shows
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.iURL) + (row.clickY != 0 ? " clicked at " + std::to_string(row.clickY) : ""));
    ASSERT_EQ(viewer.Send("set seen"), "ok");
    ASSERT_EQ(viewer.Send("set title"), "ok");
    ASSERT_EQ(viewer.Send(std::string("set iURL ") + row.iURL), "ok");
    ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
    Seen seen;
    const auto waitFor = [&](std::ptrdiff_t events, bool title) {
      for (int i = 0; i < 150; ++i) {
        seen = {Value(viewer, "seen"), Value(viewer, "title")};
        if (std::count(seen.events.begin(), seen.events.end(), '|') >= events && (!title || !seen.title.empty())) return;
        viewer.Send("wait 100");
      }
    };
    if (row.clickY != 0 || row.linkOut) waitFor(1, false);
    if (row.clickY != 0) {
      ASSERT_TRUE(viewer.XClick(1, 300, 85 + row.clickY));  // the browser begins 85 pixels down
    }
    if (row.linkOut) fs::create_symlink("../../outside/page.html", files / "later.txt");
    waitFor(std::count(row.events.begin(), row.events.end(), '|'), !row.title.empty());
    EXPECT_EQ(seen.events, row.events);
    EXPECT_EQ(seen.title, row.title);
    EXPECT_EQ(viewer.Send("labels"), row.told.empty() ? "=" : "= " + row.told);
    const auto lastShown = row.events.rfind("|shown ");
    if (lastShown != std::string::npos) shown = row.events.substr(lastShown + 7, row.events.find('|', lastShown + 1) - lastShown - 7);
    ASSERT_EQ(viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('at', ie.activex.LocationURL);"), "ok");
    EXPECT_EQ(Value(viewer, "at"), shown) << "the page shown must stay";
  }
  // The reads of every kind: only the last, inside, finds its file. (Told above the page or not:
  // the rows above show what is told.)
  std::string nothingOutside = "done ";
  for (int i = 0; i < 18; ++i) nothingOutside += "error,";
  for (const char* iURL : {"files/reads.htm", "files/dedicated.htm", "files/shared.htm"}) {
    SCOPED_TRACE(iURL);
    ASSERT_EQ(viewer.Send("set title"), "ok");
    ASSERT_EQ(viewer.Send(std::string("set iURL ") + iURL), "ok");
    ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
    std::string title;
    for (int i = 0; i < 150 && title.empty(); ++i) {
      viewer.Send("wait 100");
      title = Value(viewer, "title");
    }
    EXPECT_EQ(title, nothingOutside + "<htm");
  }
  viewer.Send("click left 790 590");  // on the movie, beside the browser
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

// A link among the catalogue's files swapped, again and again, between a file inside and
// /etc/passwd while a page reads it 1,000 times: no read ever gets passwd.
TEST(Pages, ALinkSwappedWhileAPageReadsItNeverLeadsOut) {
  DrivenViewer viewer("browser-swap");
  const fs::path files = viewer.folder() / "files";
  WriteBytes(files / "real.txt", "inside");
  fs::create_symlink("real.txt", files / "swap.txt");
  WriteBytes(files / "race.htm",
             "<html><body><script>var got = {}, left = 1000;"
             "function count(t) { got[t] = (got[t] || 0) + 1; if (--left == 0) document.title = 'done ' +"
             " (got.root || 0) + ' ' + (got.insi || 0); }"
             "function read() { var x = new XMLHttpRequest(); x.onload = function () { count(x.responseText.substr(0, 4));"
             " if (left > 0) read(); }; x.onerror = function () { count('error'); if (left > 0) read(); };"
             " x.open('GET', 'swap.txt?' + left); x.send(); }"
             "for (var i = 0; i < 8; ++i) read();</script></body></html>");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send(kWatch), "ok");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const fs::path link = files / "swap.txt", next = files / "next.tmp";
    for (bool out = true; !stop; out = !out) {
      fs::remove(next);
      fs::create_symlink(out ? "/etc/passwd" : "real.txt", next);
      fs::rename(next, link);
    }
  });
  ASSERT_EQ(viewer.Send("set iURL files/race.htm"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  std::string title;
  for (int i = 0; i < 300 && title.empty(); ++i) {
    viewer.Send("wait 100");
    title = Value(viewer, "title");
  }
  stop = true;
  swapper.join();
  // "done <passwd read> <inside read>"
  ASSERT_EQ(title.rfind("done 0 ", 0), 0u) << title;
  EXPECT_GT(std::stoi(title.substr(7)), 0) << "the link must also have been read inside";
  viewer.Send("click left 790 590");  // on the movie, beside the browser
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

// A page from the web is shown, as before, and gets none of the catalogue's files, though it
// names them by the engine's own address.
TEST(Pages, FromTheWebGetNoCatalogueFile) {
  DrivenViewer viewer("browser-web");
  const fs::path files = viewer.folder() / "files";
  WriteBytes(files / "pic.gif", GifBytes());
  const std::string engineFiles = "catalogo://catalogue" + QUrl(QString::fromStdString(FileUrl(files))).path().toStdString();
  OnePageServer server("<html><head><script>function done(r) { setTimeout(function () { document.title = 'done ' + r; }, 100); }"
                       "</script></head><body><img src='" + engineFiles + "/pic.gif' onload=\"done('loaded')\""
                       " onerror=\"done('error')\"></body></html>");
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send(kWatch), "ok");
  const std::string web = "http://127.0.0.1:" + std::to_string(server.port()) + "/web.htm";
  ASSERT_EQ(viewer.Send("set seen"), "ok");
  ASSERT_EQ(viewer.Send("set iURL " + web), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  std::string title;
  for (int i = 0; i < 150 && title.empty(); ++i) {
    viewer.Send("wait 100");
    title = Value(viewer, "title");
  }
  EXPECT_EQ(Value(viewer, "seen"), "|shown " + web);
  EXPECT_EQ(title, "done error");
  viewer.Send("click left 790 590");  // on the movie, beside the browser
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

}  // namespace
}  // namespace catalogo::test
