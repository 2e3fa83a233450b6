#pragma once
// The viewer's exceptions for missing resources, damaged containers and failed file work,
// and the report of a caught one to the user.
#include <functional>
#include <stdexcept>
#include <string>

namespace catalogo {

// Holds one text. Without a text it takes the system's message for the last error (errno).
class CMavrelBaseException : public std::runtime_error {
 public:
  CMavrelBaseException();
  explicit CMavrelBaseException(const std::string& text);

  // Copies the text into the caller's buffer, cut to fit with its NUL; always true.
  bool GetErrorMessage(char* buffer, std::size_t size) const;
};

// A zlib failure, by zlib result code or by one of the container checks' texts.
class CZipException : public CMavrelBaseException {
 public:
  explicit CZipException(int zlibCode);
  explicit CZipException(const std::string& text);
  static std::string textOf(int zlibCode);
};

inline constexpr const char* kBadHeaderText = "Bad compressed data header";
inline constexpr const char* kBadLengthText = "Bad compressed data length";

// Where reports go. The main window installs a reporter that shows a message box with the error
// icon titled with its own text; with none installed (no main window yet) nothing is shown.
using ExceptionReporter = std::function<void(const std::string& text)>;
void SetExceptionReporter(ExceptionReporter reporter);

// Reports the text of a caught exception (at most 259 characters).
void ReportException(const std::exception& e);

// Message boxes with the application title as caption (file errors of the movie header reader).
using MessageReporter = std::function<void(const std::string& text)>;
void SetMessageReporter(MessageReporter reporter);
void ReportMessage(const std::string& text);

}  // namespace catalogo
