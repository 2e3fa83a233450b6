#pragma once
// Failures of automation calls: an HRESULT with a readable text.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
// A string-table entry that does not exist (ERROR_RESOURCE_NAME_NOT_FOUND as an HRESULT).
inline constexpr HRESULT RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x80070716);

class Error : public std::runtime_error {
 public:
  // `componente`: the ProgID of a class that could not be created, when that is the failure.
  Error(HRESULT code, const std::string& text, std::string componente = {})
      : std::runtime_error(text), code_(code), componente_(std::move(componente)) {}
  HRESULT code() const { return code_; }
  const std::string& componente() const { return componente_; }

 private:
  HRESULT code_;
  std::string componente_;
};

}  // namespace com
