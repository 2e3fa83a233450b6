#pragma once
// Shared pieces of the core classes: name tables kept as class data, argument access, and the
// conversions between script strings and standard texts.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/ClassRecords.h"
#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace script {

// The atoms of a class's member names, interned in the order given.
struct NameTable {
  std::vector<Atom> atoms;
  // The name's position in the table, or -1.
  int indexOf(Atom atom) const;
};

NameTable internNameTable(EngineContext& ctx, std::initializer_list<const char*> names);
// Defines a class whose class data is a NameTable (freed with the class).
HostClass* defineNamedClass(EngineContext& ctx, std::initializer_list<const char*> names);
const NameTable& namesOf(const HostClass& cls);

// Arguments of an ArgumentList: the count, and argument i (1-based; undefined when absent).
inline std::uint32_t argumentCount(ArgumentList arguments) {
  return arguments != nullptr && arguments[0].integer > 0
             ? static_cast<std::uint32_t>(arguments[0].integer)
             : 0;
}
inline ScriptValue argumentAt(ArgumentList arguments, std::uint32_t i) {
  return i <= argumentCount(arguments) ? arguments[i] : ScriptValue();
}
// The argument when it is an integer.
std::optional<std::int64_t> integerArgument(ArgumentList arguments, std::uint32_t i);

// A new string value holding the text. A long text is copied piece by piece, each piece after
// a look at the stop request, as textOf copies a long argument.
ScriptValue newString(EngineContext& ctx, std::u16string_view text);
ScriptValue newAsciiString(EngineContext& ctx, std::string_view text);
// The text of a value: its own units for a string, else the units of toStringValue.
std::u16string textOf(EngineContext& ctx, const ScriptValue& value);

// The receiver of a method on a value of the engine's kinds; null for a class object.
inline const ScriptValue* receiverOf(void* data) { return static_cast<const ScriptValue*>(data); }

// The longest text the core objects build, in UTF-16 units; longer results raise "Out of memory".
inline constexpr std::uint64_t kMaxTextUnits = std::uint64_t{1} << 29;
void checkTextLength(EngineContext& ctx, std::uint64_t units);

}  // namespace script
