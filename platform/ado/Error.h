#pragma once
// Failures of the database layer. The description is for diagnostics; what the user is told is
// built from the result code of the database engine (and the system's error number behind it,
// when the engine had one), never from the description.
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

}  // namespace ado
