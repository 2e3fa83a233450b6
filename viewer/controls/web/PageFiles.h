#pragma once
// The one door through which the browser's pages reach local files. The web engine is given no
// access to local files at all: it asks for the catalogue folder's files under a scheme of the
// viewer's own ("catalogo://catalogue/<the file's path>"), and the viewer opens each one relative
// to a descriptor of the catalogue folder, with the kernel refusing every step out of it (by
// "..", by an absolute link, by a link swapped in while the file is opened). Scripts keep seeing
// the file addresses they always saw: the two forms are mapped here.
#include <QUrl>
#include <string>

namespace catalogo {

inline constexpr char kPageFileScheme[] = "catalogo";
inline constexpr char kPageFileHost[] = "catalogue";

// The raw bytes of a path as an address carries it: every "%XX" is the byte XX, whatever the
// bytes spell (an invalid "%FF" stays the byte 0xFF, as the file system names it).
std::string AddressPathBytes(const QUrl& url);

// The engine's address of a "file:" address: the same path under the page file scheme (so that
// "../" in a page's links leads where it led among files), also inside "view-source:"; any
// other address as it is.
QUrl EngineAddress(const QUrl& fileAddress);
// The "file:" address that scripts see for an engine address, also inside "view-source:"; any
// other address as it is.
QUrl ScriptAddress(const QUrl& engineAddress);

// What the door answers for one file.
struct PageFileOpening {
  enum Problem { None, Missing, NotAFile, OutsideFolder };
  int fd = -1;  // an open descriptor of a regular file, owned by the caller; -1 with a problem
  Problem problem = Missing;
};
// Opens for reading the file at the absolute `path` (raw bytes) when it is written inside
// `folder`. Every part below the folder is resolved by the kernel beneath the folder's
// descriptor: "..", absolute links and links that lead out are refused, as are named pipes,
// devices and folders. With no folder nothing opens.
PageFileOpening OpenInsideFolder(const std::string& folder, const std::string& path);

}  // namespace catalogo
