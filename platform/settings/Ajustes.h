#pragma once
// Per-user values, in place of the registry: texts and byte strings by section and name.
// The real store is an ini file under the user's configuration folder; tests use MemoryStore.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace settings {

using Bytes = std::vector<std::uint8_t>;

class Store {
 public:
  virtual ~Store() = default;
  virtual std::optional<std::string> readText(const std::string& section, const std::string& name) const = 0;
  virtual void writeText(const std::string& section, const std::string& name, const std::string& value) = 0;
  virtual std::optional<Bytes> readBytes(const std::string& section, const std::string& name) const = 0;
  virtual void writeBytes(const std::string& section, const std::string& name, const Bytes& value) = 0;
  virtual void remove(const std::string& section, const std::string& name) = 0;
};

// The store of one application of one maker, e.g. ("ZARPEL Software", "Tolvane"):
// <config folder>/<organization>/<application>.ini.
std::unique_ptr<Store> openUserStore(const std::string& organization, const std::string& application);

class MemoryStore final : public Store {
 public:
  std::optional<std::string> readText(const std::string& section, const std::string& name) const override;
  void writeText(const std::string& section, const std::string& name, const std::string& value) override;
  std::optional<Bytes> readBytes(const std::string& section, const std::string& name) const override;
  void writeBytes(const std::string& section, const std::string& name, const Bytes& value) override;
  void remove(const std::string& section, const std::string& name) override;

 private:
  using Clave = std::pair<std::string, std::string>;
  std::map<Clave, std::string> textos_;
  std::map<Clave, Bytes> bytes_;
};

}  // namespace settings
