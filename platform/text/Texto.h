#pragma once
// Text conversions between the program's inner forms (UTF-8, UTF-16) and the "ANSI" code page
// of the stored files, which is fixed at Windows-1252.
#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace texto {

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; nothing is dropped silently.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
// One code point (below U+110000) appended in UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// One Windows-1252 byte to its UTF-16 unit. The five undefined bytes map to the
// C1 control of the same value, as the system's conversion does.
char16_t ansiToUnit(unsigned char byte);

// One UTF-16 unit to its Windows-1252 byte, or nothing when the code page has no such letter.
std::optional<unsigned char> unitToAnsi(char16_t unit);

// Whole texts. Letters the code page lacks become '?', as the system's conversion does.
std::u16string ansiToUtf16(std::string_view ansi);
std::string utf16ToAnsi(std::u16string_view utf16);
std::string utf8ToAnsi(std::string_view utf8);
// utf8ToAnsi appended to `out`, the runs of plain ASCII copied as blocks.
void appendUtf8AsAnsi(std::string& out, std::string_view utf8);
std::string ansiToUtf8(std::string_view ansi);

// A path never crosses the code page: it is the file system's bytes, whatever letters it holds.
template <class P>
concept Path = std::same_as<std::remove_cvref_t<P>, std::filesystem::path>;
template <Path P> std::u16string ansiToUtf16(P&&) = delete;
template <Path P> std::string utf8ToAnsi(P&&) = delete;
template <Path P> std::string ansiToUtf8(P&&) = delete;
template <Path P> void appendUtf8AsAnsi(std::string&, P&&) = delete;

// True when every letter of the text has a Windows-1252 byte.
bool representableInAnsi(std::u16string_view utf16);

}  // namespace texto
