#pragma once
// The viewer's access to the files it reads for the customer (the catalogue's pages, pictures,
// documents and media): the rule of what may be opened, the opening itself, a file's size and
// reading it whole. Only system calls and the caller's memory: callable on any thread, and in a
// call that waits on the medium (see the reader of the controls).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace catalogo {

// A file's one name, whatever control names it and however: its path with "." and ".." worked
// out as written and no repeated or trailing separator, the way the rule of the catalogue folder
// opens it (OpenBeneathFolder) and OpenReadableFile opens every path. A link is a name of its own:
// telling where it leads would wait on the medium.
std::string PathAsOpened(const std::string& path);

// True when the path lies inside the folder (not the folder itself), compared as written.
bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

enum class FileProblem { Missing, NotAFile, OutsideFolder };

// The viewer's one rule of "inside the catalogue folder": opens `path` (its raw bytes), written
// inside `folder` ("." and ".." worked out as written), with `flags` as for open(2), every part
// below the folder resolved by the kernel beneath a descriptor of the folder opened now: "..",
// absolute links, links that lead out and the kernel's own magic links are refused. A path
// written elsewhere (the folder itself too) is outside; with no folder nothing opens. The
// descriptor (the caller's), or -1 and the problem.
struct OpenedBeneath {
  int fd = -1;
  FileProblem problem = FileProblem::Missing;
};
OpenedBeneath OpenBeneathFolder(const std::string& folder, const std::string& path, int flags);

// Why a file cannot be opened for the customer. A path written inside `folder` (the catalogue
// folder) must still lead inside it once its links are followed, so that a link among the
// catalogue's files never hands out a file from elsewhere (OpenBeneathFolder's rule); with
// FolderRule::Inside every path must also be written inside. With `folder` empty neither rule
// applies. Files and folders can be opened; named pipes, sockets and devices cannot (reading
// them could block the viewer).
enum class FolderRule { LinksStayInside, Inside };
std::optional<FileProblem> OpenableFileProblem(const std::filesystem::path& path, const std::filesystem::path& folder,
                                               FolderRule rule = FolderRule::LinksStayInside);
// Opens `path` (as PathAsOpened writes it out) for reading under the same rules, the rule applied
// where the bytes are opened: only a regular file (looked at without opening it first: opening a
// named pipe or a device can block or act), the one looked at, and inside `folder` through
// OpenBeneathFolder. The descriptor (the caller's, blocking reads), or -1 and the problem.
OpenedBeneath OpenReadableFile(const std::filesystem::path& path, const std::filesystem::path& folder,
                               FolderRule rule = FolderRule::LinksStayInside);
// Opens with `open` (given open(2) flags) first a path only, then for reading when that was a
// regular file, and only when the second opening is a regular file and the same one: the way
// OpenReadableFile opens.
OpenedBeneath OpenRegular(const std::function<OpenedBeneath(int flags)>& open);
// The problem told to the customer, with the file's name.
std::string FileProblemText(FileProblem problem, std::string_view name);

// A file opened for the customer: its descriptor (the caller's), or -1 and why it could not be
// opened, in the words told to the customer.
struct OpenedFile {
  int fd = -1;
  std::optional<std::string> problem;
};

// The size of the open file `fd`; nothing when it cannot be told.
std::optional<std::uint64_t> FileSize(int fd);

// What tells that an open file was written since it was looked at: its size and the times of
// its last change of data and of state (a file overwritten in place at the same size changes
// them; one renamed over it does not change the file held open).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the open file `fd`; nothing when it cannot be told.
std::optional<FileStamp> StampOf(int fd);

// Reads `size` bytes of `fd` from `offset` into `into`: a short read is no end (network and FUSE
// file systems give fewer bytes than asked, a signal may cut a read short), only a read that
// gives none is the file's end. `got` is how many came (fewer at the end); `failed` when a read
// failed.
struct ReadResult {
  std::size_t got = 0;
  bool failed = false;
};
ReadResult ReadAt(int fd, std::uint64_t offset, void* into, std::size_t size);

}  // namespace catalogo
