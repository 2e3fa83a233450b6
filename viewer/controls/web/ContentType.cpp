#include "viewer/controls/web/ContentType.h"

#include <QStringDecoder>
#include <algorithm>

namespace catalogo {
namespace {

bool DeclaresCharset(const QByteArray& type, const QByteArray& firstBytes) {
  if (firstBytes.startsWith("\xEF\xBB\xBF") || firstBytes.startsWith("\xFE\xFF") || firstBytes.startsWith("\xFF\xFE")) return true;
  return type == "text/html" && firstBytes.left(1024).toLower().contains("charset");
}

bool Utf8BeyondAscii(const QByteArray& bytes, bool whole) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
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
