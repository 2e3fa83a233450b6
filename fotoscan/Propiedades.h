#pragma once
// Saved state and change notifications of a control.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Variant.h"

namespace fotoscan {

// A property bag: named values that a container keeps for a control between sessions.
class PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  // The stored value of a name, or nothing when none is stored.
  virtual std::optional<com::Variant> Read(std::string_view name) const = 0;
  virtual void Write(std::string_view name, const com::Variant& value) = 0;
};

// A property bag in memory, for hosts that keep the values themselves and for tests.
class MemoryPropertyBag final : public PropertyBag {
 public:
  std::optional<com::Variant> Read(std::string_view name) const override {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void Write(std::string_view name, const com::Variant& value) override { values_[std::string(name)] = value; }
  const std::map<std::string, com::Variant, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, com::Variant, std::less<>> values_;
};

using DispId = std::int32_t;

// Called after a property was written, with its DISPID and name.
using PropertyChanged = std::function<void(DispId dispId, std::string_view name)>;

}  // namespace fotoscan
