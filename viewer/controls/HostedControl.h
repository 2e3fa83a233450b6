#pragma once
// What a control hosted in the player window offers beyond automation: its window, and its
// start-up values.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/com/Automation.h"
#include "viewer/controls/web/PageFiles.h"
#include "viewer/formats/FileAccess.h"

namespace catalogo {

class HostedControl {
 public:
  virtual ~HostedControl() = default;
  // The control's window; the control keeps it until it is destroyed or the control ends.
  virtual QWidget* Widget() = 0;
  // Loads the start-up values; false when the control takes none.
  virtual bool Load(com::PropertyBag&) { return false; }
};

// Registers "Shell.Explorer.2", "MediaPlayer.MediaPlayer.1" and "PDF.PdfCtrl.5" (once the
// application object exists).
void RegisterHostedControls();

// Settings the controls need before the application object is made: no shared OpenGL context
// made at start (the browser's pages are composed in software), no renderer sandbox when running
// as root (the sandbox cannot run as root), and the media player's back end.
void PrepareHostedControls();

// A file name or an address as the controls take it: an address with a scheme stays as it
// is, anything else is a local file ("\" read as "/"), its "file:" address carrying the path's
// bytes. A relative path is taken from the catalogue folder as the viewer knows it (never from
// the working folder, which follows the folder when it is renamed under the viewer).
QUrl ControlUrl(const QString& text);
// The local file of a "file:" address: the bytes its path carries.
std::filesystem::path ControlFilePath(const QUrl& url);

// The catalogue folder, whose files the controls open only when they lie inside it once their
// links are followed (nothing set: no such rule).
void SetCatalogueFolder(std::function<std::string()> folder);

// Opens a local file for a control when the function is called, on any thread (the reader: the
// medium may take long to answer): only a regular file, and a path among the catalogue's files
// only when it still leads inside the catalogue folder (of now) once its links are followed; a
// missing file, a named pipe or a device (reading it would block the viewer) and a link out of
// the folder are told in a short text for the customer, with the file's name. The file is looked
// at once, and the one looked at is the one opened.
std::function<OpenedFile()> LocalFileOpener(const std::filesystem::path& path);

// Whether the engine's or the file address, written inside the catalogue folder, leads out of it
// through a link among the catalogue's files (the door tells; made when the function is called,
// on any thread).
std::function<bool()> PageAddressLeadsOut(const QUrl& url);

// Why a page shown by the browser may not go to the address, in a short text for the customer
// naming it; nothing when it may. A local file (a "file:" address or the engine's address of a
// catalogue file, also inside "view-source:") may be shown only when the door to the catalogue
// folder opens it; web addresses, "data:", "blob:" and a blank page may be shown; the engine's
// own pages (its internal schemes) and every other scheme may not.
std::optional<QString> PageAddressProblem(const QUrl& url);
// The same check, made when the function is called, on any thread (the reader): the catalogue
// folder is the one of now.
std::function<std::optional<QString>()> PageAddressCheck(const QUrl& url);
// Whether that check opens a file (an address of a file written inside the catalogue folder):
// a check that may wait on the medium, made on the reader. Any other address is checked at once.
bool PageAddressReachesMedium(const QUrl& url);
// The address to which the engine itself turns a navigation that a page may not make (to an
// internal page of its own, as "about:gpu"): it shows a blank page under it.
bool IsEngineBlockedAddress(const QUrl& url);
// Why the page shown at `page` may not go by itself to `url` (a link, a form, a script) for
// where the page comes from: a page from the web reaches none of the catalogue's files. Nothing
// otherwise (the address itself is then checked as PageAddressProblem checks it); never waits
// on the medium.
std::optional<QString> PageOriginProblem(const QUrl& page, const QUrl& url);
// Whether an address may be told as the page's own: a file outside the catalogue folder, by its
// path as written, never is (a page's script may change its address without a navigation).
bool MayBeThePagesAddress(const QUrl& url);
// The rule of every request of the browser's pages that the engine shows to the viewer, by
// scheme alone: no "file:" (the engine gets the catalogue's files only from OpenPageFile) and
// none of the engine's internal schemes.
bool PageMayReach(const QUrl& url);
// The door through which the engine gets the catalogue's files (see PageFiles.h), taken with the
// catalogue folder of now, opened on the reader.
std::function<PageFileOpening()> OpenPageFile(const QUrl& engineAddress);

}  // namespace catalogo
