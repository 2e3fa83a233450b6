#pragma once
// A path's text as the toolkit's string and back, through the one crossing of PathText (every
// unit kept as it is, the byte escapes too).
#include <QString>
#include <QStringView>
#include <filesystem>
#include <string_view>

#include "viewer/formats/PathText.h"

namespace catalogo {

inline QString QTextOfPath(const std::filesystem::path& path) {
  const std::u16string text = TextOfPath(path);
  return QStringView(text).toString();
}

inline std::filesystem::path PathOfQText(const QString& text) {
  return PathOfText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

inline std::filesystem::path PathOfQLocation(const QString& location) {
  return PathOfLocation(std::u16string_view(reinterpret_cast<const char16_t*>(location.utf16()),
                                            static_cast<std::size_t>(location.size())));
}

}  // namespace catalogo
