// The content type the browser's door gives a file: UTF-8 said only where the file declares no
// character set and its bytes are UTF-8 beyond ASCII.
#include <gtest/gtest.h>

#include "viewer/controls/web/ContentType.h"

namespace catalogo {
namespace {

// whole tells whether bytes hold the entire file or only its first part.
struct Case {
  const char* name;
  QByteArray type;
  QByteArray bytes;
  bool whole;
  QByteArray expected;
};

TEST(ContentType, UndeclaredUtf8PagesAndTextsAreSaidToBeUtf8) {
  // The literal is split so that the letter a after the escape is not read as one more hex digit
  // of it.
  const QByteArray utf8Page = "<html><body>Cat\xC3\xA1logo de ma\xC3\xB1" "ana</body></html>";
  // The meta declaration lands beyond the first 1024 bytes, so it is not honoured.
  const QByteArray bigPage = QByteArray("<html><body>") + QByteArray(2000, 'a') + "\xC3\xA1";
  // These rows show that an ASCII part of a page or text counts as UTF-8, while a whole ASCII file
  // does not. A sequence cut at the end counts only when more may follow. Overlong and surrogate
  // forms, byte-order marks, real meta declarations and non-text types all leave the type
  // unchanged, but charset words in comments or text do not count as declarations.
  const Case cases[] = {
      {"Utf8Page", "text/html", utf8Page, true, "text/html; charset=utf-8"},
      {"Utf8Text", "text/plain", "a\xE2\x82\xAC", true, "text/plain; charset=utf-8"},
      {"AsciiPage", "text/html", "<html>plain</html>", true, "text/html"},
      {"Latin1Page", "text/html", "<html>Cat\xE1logo</html>", true, "text/html"},
      {"MetaCharset", "text/html", "<meta charset=\"windows-1252\">Cat\xC3\xA1logo", true, "text/html"},
      {"HttpEquiv", "text/html", "<meta http-equiv=Content-Type content=\"text/html; CHARSET=iso-8859-1\">\xC3\xA1", true,
       "text/html"},
      {"CharsetAfter1024Bytes", "text/html", bigPage + "<meta charset=latin1>", true, "text/html; charset=utf-8"},
      {"ByteOrderMark", "text/html", "\xEF\xBB\xBF<html>\xC3\xA1</html>", true, "text/html"},
      {"Utf16Mark", "text/plain", QByteArray("\xFF\xFE" "a\0", 4), true, "text/plain"},
      {"CutAtTheEndOfAPart", "text/html", "<html>\xC3\xA1\xE2\x82", false, "text/html; charset=utf-8"},
      {"CutAtTheEndOfTheFile", "text/html", "<html>\xC3\xA1\xE2\x82", true, "text/html"},
      {"Overlong", "text/html", "<html>\xC0\xAF</html>", true, "text/html"},
      {"Surrogate", "text/html", "<html>\xED\xA0\x80</html>", true, "text/html"},
      {"AsciiPartOfAPage", "text/html", "<html><body>" + QByteArray(4000, 'a'), false, "text/html; charset=utf-8"},
      {"AsciiPartOfAText", "text/plain", QByteArray(4000, 'a'), false, "text/plain; charset=utf-8"},
      {"CharsetInAComment", "text/html", "<html><!-- the charset is UTF-8 --><body>\xC3\xA1", true, "text/html; charset=utf-8"},
      {"MetaInAComment", "text/html", "<!-- <meta charset=latin1> --><p>\xC3\xA1", true, "text/html; charset=utf-8"},
      {"CharsetInTheText", "text/html", "<title>charset</title><p>\xC3\xA1", true, "text/html; charset=utf-8"},
      {"MetaAfterAComment", "text/html", "<!-- x --><META Charset=windows-1252>\xC3\xA1", true, "text/html"},
      {"MetaCut", "text/html", "<meta http-equiv=content-type content='text/html; charset=", false, "text/html"},
      {"Script", "application/javascript", "var s = '\xC3\xA1';", true, "application/javascript"},
      {"Picture", "image/gif", "GIF89a\xC3\xA1", true, "image/gif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServedContentType(c.type, c.bytes, c.whole), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace catalogo
