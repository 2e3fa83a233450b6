#pragma once
// Paths are the file system's bytes, whatever letters a folder's name holds. Where a path meets
// text (a script string, a toolkit string, a control's property, an address) it crosses here and
// nowhere else, and never through the ANSI code page: bytes that are UTF-8 read as their letters,
// and each byte that is not stands for itself as one unit U+DC80 + (byte - 0x80), a lone
// surrogate that no letter uses, so that every path comes back byte for byte from its text
// (a folder named in Latin-1 on an old stick too).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace catalogo {

std::u16string TextOfPath(const std::filesystem::path& path);
std::filesystem::path PathOfText(std::u16string_view text);

// A path written by a movie, a script or a control. "\\" is a separator only in the catalogue's
// own relative names: in a relative path, and past one of `folders` (with their trailing "/")
// that the path begins with, whose own names keep their "\\" as they are. A path that begins
// elsewhere has every "\\" taken as "/", as written for Windows.
std::filesystem::path PathOfName(std::u16string_view name, const std::vector<std::filesystem::path>& folders);
// The same with the viewer's own folders, those it names to scripts: the catalogue folder (the
// program's) and the temporary folder.
std::filesystem::path PathOfName(std::u16string_view name);

// A file named by a movie, a script or a control: a "file:" address (its percent-encoded bytes
// decoded) or a path (PathOfName).
std::filesystem::path PathOfLocation(std::u16string_view location);

// A path's bytes percent-encoded for a "file:" address (letters, digits and "-._~/" as they
// are), and the bytes of such an encoded path.
std::string PercentEncodedPath(const std::filesystem::path& path);

}  // namespace catalogo
