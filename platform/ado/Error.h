#pragma once
// Failures of the database layer. The description is for diagnostics; what the user is told is
// built from the result code of the database engine (and the system's error number behind it,
// when the engine had one), never from the description.
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ado {

class Error : public std::runtime_error {
 public:
  // `codigo`: the engine's extended result code, 0 for a refusal of this layer itself (no
  // current row, a Null read as a number, ...). `sistema`: the error number of the system call
  // that failed under the engine, 0 when none.
  explicit Error(const std::string& descripcion, int codigo = 0, int sistema = 0)
      : std::runtime_error(descripcion), codigo_(codigo), sistema_(sistema) {}
  int codigo() const { return codigo_; }
  int sistema() const { return sistema_; }
  // Whether another connection's lock refused it (busy or locked): trying again later may work.
  bool bloqueo() const { return (codigo_ & 0xff) == 5 || (codigo_ & 0xff) == 6; }

 private:
  int codigo_;
  int sistema_;
};

// An opening refused because the write-ahead log beside the database is not shown to be its
// own: the log was not applied and was kept as `apartado` (empty: left where it was, as it could
// not be moved); the database file is as it was.
class LogAjeno : public Error {
 public:
  LogAjeno(const std::filesystem::path& base, const std::filesystem::path& log, const std::filesystem::path& apartado)
      : Error("The log '" + log.string() + "' is not the log of '" + base.string() + "'; kept as '" +
              apartado.string() + "'", 11 /* corrupt */),
        base_(base),
        log_(log),
        apartado_(apartado) {}
  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& log() const { return log_; }
  const std::filesystem::path& apartado() const { return apartado_; }

 private:
  std::filesystem::path base_;
  std::filesystem::path log_;
  std::filesystem::path apartado_;
};

// An opening refused because the database and its log could not be copied aside before the log
// was applied (CopiaAparte.h): nothing was applied and nothing removed; `sistema()` tells why.
class CopiaNoHecha : public Error {
 public:
  CopiaNoHecha(const std::filesystem::path& base, const std::filesystem::path& log, int sistema)
      : Error("Could not copy '" + base.string() + "' and its log '" + log.string() + "' aside", codigoDe(sistema),
              sistema),
        base_(base),
        log_(log) {}
  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& log() const { return log_; }

 private:
  // The engine's result code for the same failure of its own: full, read-only, or input/output.
  static int codigoDe(int sistema) {
    if (sistema == ENOSPC || sistema == EDQUOT || sistema == EFBIG) return 13;
    if (sistema == EROFS || sistema == EACCES || sistema == EPERM) return 8;
    return 10;
  }
  std::filesystem::path base_;
  std::filesystem::path log_;
};

}  // namespace ado
