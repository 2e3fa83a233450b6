#pragma once
// Failures of the database layer, with a readable description for the user.
#include <stdexcept>
#include <string>

namespace ado {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& descripcion) : std::runtime_error(descripcion) {}
};

}  // namespace ado
