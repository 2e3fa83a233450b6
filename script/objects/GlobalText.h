#pragma once
// Text rules of the global functions: escape and unescape, the URI coding underneath
// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent, and parseInt's reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/NumberText.h"
#include "script/WorkCheck.h"

namespace script {

inline constexpr std::u16string_view kUriUnreserved =
    u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.!~*'()";
inline constexpr std::u16string_view kUriReserved = u";/?:@&=+$,#";

// Every coding below charges its work to `check`, a unit at a time.
std::u16string escapeText(std::u16string_view text, WorkCheck check = {});
std::u16string unescapeText(std::u16string_view text, WorkCheck check = {});

// Writes a code point as UTF-8 (up to 6 bytes for the full 31-bit range); the byte count.
int encodeUtf8Char(std::uint32_t codePoint, std::uint8_t (&bytes)[6]);
// Decodes one complete UTF-8 sequence; none for a bad lead byte, a wrong length, an overlong
// form, a surrogate or a code point above U+10FFFF.
std::optional<std::uint32_t> decodeUtf8Char(const std::uint8_t* bytes, int count);

// Units of the kept sets (and U+0000) are copied, every other character is written as escaped
// UTF-8. None (the caller traces "Invalid URI string") for a lone surrogate.
std::optional<std::u16string> uriEncode(std::u16string_view text, std::u16string_view unreserved,
                                        std::u16string_view reserved, WorkCheck& check);
// Decodes escapes; an escape of a reserved unit (or of U+0000) keeps its text. None for a bad
// escape or an invalid UTF-8 sequence.
std::optional<std::u16string> uriDecode(std::u16string_view text, std::u16string_view reserved,
                                        WorkCheck& check);

// The four operations' codings; the results are cut at the first U+0000 unit.
std::optional<std::u16string> encodeUriText(std::u16string_view text, WorkCheck check = {});
std::optional<std::u16string> encodeUriComponentText(std::u16string_view text,
                                                     WorkCheck check = {});
std::optional<std::u16string> decodeUriText(std::u16string_view text, WorkCheck check = {});
std::optional<std::u16string> decodeUriComponentText(std::u16string_view text,
                                                     WorkCheck check = {});
inline constexpr std::string_view kInvalidUriMessage = "Invalid URI string";

// parseInt's reading of a text with a radix (0 when absent): the integer or double of the number
// text, kind kNoDigits when no digit was read (the result is then NaN).
ParsedNumber parseIntText(const std::u16string& text, int radix, WorkCheck check = {});

}  // namespace script
