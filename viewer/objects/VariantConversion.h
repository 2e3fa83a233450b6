#pragma once
// The conversions between script values and automation values that every automation call,
// result and event goes through.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/com/Automation.h"
#include "script/EngineContext.h"

namespace catalogo {

// The time value of 30 December 1899, the day automation dates count from.
double AutomationDateOrigin();

// The script value of an automation value read as the requested type (VT_VARIANT: its own
// type). False when nothing was converted (the value is then undefined).
bool variantToValue(script::EngineContext& ctx, script::ScriptValue& out, std::uint16_t requested,
                    const com::Variant& variant);
// The automation value of a script value (undefined gives VT_NULL, values without an
// automation form VT_EMPTY).
com::Variant valueToVariant(script::EngineContext& ctx, const script::ScriptValue& value);
// Writes a script value through a by-reference automation value, by the referenced type.
void storeByRefVariant(script::EngineContext& ctx, const script::ScriptValue& value, const com::Variant& reference);

// The arguments of one call: one automation value per parameter of the signature, made from
// the script arguments by the parameter types (a missing or unfitting argument takes the
// parameter's default, "not given"). Cells of by-reference parameters live as long as the
// builder; WriteBack copies what the callee wrote into integer and double arguments back into
// the script arguments.
class DispArguments {
 public:
  DispArguments(script::EngineContext& ctx, const std::vector<std::uint16_t>& signature,
                script::ArgumentList arguments);
  std::vector<com::Variant>& Values() { return values_; }
  void WriteBack();

 private:
  struct Cell {
    std::int32_t i4 = 0;
    std::int16_t i2 = 0;
    std::uint8_t u1 = 0;
    float r4 = 0;
    double r8 = 0;
    std::int64_t cy = 0;
    std::u16string text;
    com::Variant variant;
    std::shared_ptr<com::Dispatch> dispatch;
    std::shared_ptr<com::EnumVariant> enumerator;
  };
  com::Variant Convert(std::uint16_t vt, const script::ScriptValue& argument, std::size_t index);

  script::EngineContext& ctx_;
  script::ArgumentList arguments_;
  std::vector<com::Variant> values_;
  std::deque<Cell> cells_;  // stable addresses
  struct Back {
    std::size_t argument;
    Cell* cell;
    std::uint16_t vt;
  };
  std::vector<Back> writeBack_;
};

// Enumerators handed to scripts travel as integer handles (never as addresses): a handle
// names an enumerator of the engine until an Enumerator takes it.
std::int64_t keepEnumerator(script::EngineContext& ctx, std::shared_ptr<com::EnumVariant> enumerator);
std::shared_ptr<com::EnumVariant> findEnumerator(script::EngineContext& ctx, std::int64_t handle, bool take);

}  // namespace catalogo
