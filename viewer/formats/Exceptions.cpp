/*
 * Builds exception texts from errno or from zlib result codes, and sends reports through two
 * replaceable reporters. Each reporter lives in a function-local static, which setters overwrite
 * and the Report functions call only when one has been installed.
 */
#include "viewer/formats/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace catalogo {
namespace {

// A function-local static is built on first use, so reporting from another file's static
// initialisation still finds a constructed object.
ExceptionReporter& exceptionReporter() {
  static ExceptionReporter reporter;
  return reporter;
}

MessageReporter& messageReporter() {
  static MessageReporter reporter;
  return reporter;
}

std::string lastErrorText() {
  // errno is copied first, before building a string could change it.
  const int code = errno;
  std::string text = code == 0 ? std::string("Unknown error") : std::string(std::strerror(code));
  // The system text is cut to 254 characters.
  if (text.size() > 254) text.resize(254);
  return text;
}

}  // namespace

CMavrelBaseException::CMavrelBaseException() : std::runtime_error(lastErrorText()) {}
CMavrelBaseException::CMavrelBaseException(const std::string& text) : std::runtime_error(text) {}

bool CMavrelBaseException::GetErrorMessage(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) return true;
  const std::string_view text = what();
  // One byte is kept for the NUL: with size 5 and the text "Bad header", "Bad " is copied and then
  // terminated.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

CZipException::CZipException(int zlibCode) : CMavrelBaseException(textOf(zlibCode)) {}
CZipException::CZipException(const std::string& text) : CMavrelBaseException(text) {}

std::string CZipException::textOf(int zlibCode) {
  // Any code not listed, Z_OK included, gets the general failure text.
  switch (zlibCode) {
    case Z_BUF_ERROR:
      return "There was not enough room in the compress(uncompress) output buffer";
    case Z_MEM_ERROR:
      return "There was not enough memory for compress(uncompress)";
    case Z_DATA_ERROR:
      return "The compress(uncompress) input data was corrupted";
    case Z_STREAM_ERROR:
      return "The compress level parameter is invalid";
    default:
      return "Compression or uncompression failed";
  }
}

void SetExceptionReporter(ExceptionReporter reporter) { exceptionReporter() = std::move(reporter); }

void ReportException(const std::exception& e) {
  std::string text = e.what();
  if (text.size() > 259) text.resize(259);
  // An empty std::function tests false, so with no reporter installed the text is dropped.
  if (exceptionReporter()) exceptionReporter()(text);
}

void SetMessageReporter(MessageReporter reporter) { messageReporter() = std::move(reporter); }

void ReportMessage(const std::string& text) {
  if (messageReporter()) messageReporter()(text);
}

}  // namespace catalogo
