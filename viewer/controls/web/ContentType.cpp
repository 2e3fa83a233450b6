#include "viewer/controls/web/ContentType.h"

#include <QStringDecoder>
#include <algorithm>

namespace catalogo {
namespace {

// A "<meta" tag in the page's first 1,024 bytes, outside comments, that names a character set
// (its charset attribute or a content type with one), as the engine's own look ahead finds it.
bool MetaDeclaresCharset(const QByteArray& firstBytes) {
  const QByteArray head = firstBytes.left(1024).toLower();
  for (qsizetype at = 0; at < head.size();) {
    if (head.mid(at, 4) == "<!--") {
      const qsizetype end = head.indexOf("-->", at + 4);
      if (end < 0) return false;
      at = end + 3;
    } else if (head.mid(at, 5) == "<meta" && at + 5 < head.size() && QByteArray(" \t\n\f\r/").contains(head[at + 5])) {
      const qsizetype end = head.indexOf('>', at);
      if (head.mid(at, end < 0 ? -1 : end - at).contains("charset")) return true;
      if (end < 0) return false;
      at = end + 1;
    } else {
      ++at;
    }
  }
  return false;
}

bool DeclaresCharset(const QByteArray& type, const QByteArray& firstBytes) {
  if (firstBytes.startsWith("\xEF\xBB\xBF") || firstBytes.startsWith("\xFE\xFF") || firstBytes.startsWith("\xFF\xFE")) return true;
  return type == "text/html" && MetaDeclaresCharset(firstBytes);
}

// Plain ASCII that is not all of the file says nothing of the rest, which is taken for UTF-8.
bool Utf8BeyondAscii(const QByteArray& bytes, bool whole) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return !whole;
  // Stateless: a character cut at the end is a fault; else the decoder waits for the rest.
  QStringDecoder decoder(QStringDecoder::Utf8, whole ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default);
  const QString text = decoder.decode(bytes);  // decoded here, where the result is taken
  return !decoder.hasError();
}

}  // namespace

QByteArray ServedContentType(const QByteArray& type, const QByteArray& firstBytes, bool whole) {
  if ((type != "text/html" && type != "text/plain") || DeclaresCharset(type, firstBytes) || !Utf8BeyondAscii(firstBytes, whole))
    return type;
  return type + "; charset=utf-8";
}

}  // namespace catalogo
