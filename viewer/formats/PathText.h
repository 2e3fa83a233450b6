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

namespace catalogo {

std::u16string TextOfPath(const std::filesystem::path& path);
std::filesystem::path PathOfText(std::u16string_view text);

// A file named by a movie, a script or a control: a "file:" address (its percent-encoded bytes
// decoded) or a path, "\\" taken as "/".
std::filesystem::path PathOfLocation(std::u16string_view location);

// A path's bytes percent-encoded for a "file:" address (letters, digits and "-._~/" as they
// are), and the bytes of such an encoded path.
std::string PercentEncodedPath(const std::filesystem::path& path);

}  // namespace catalogo
