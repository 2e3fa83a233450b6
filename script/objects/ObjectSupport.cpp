/*
 * Helpers shared by the core classes. A named class owns a NameTable of interned member names as
 * its class data, which is freed with the class, and its handlers map an atom back to a position
 * with indexOf. The argument helpers read a 1-based list, and the string helpers build or read
 * script strings within kMaxTextUnits.
 */
#include "script/objects/ObjectSupport.h"

#include "script/Atoms.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

void freeNameTable(void* classData) noexcept { delete static_cast<NameTable*>(classData); }

}  // namespace

// A linear search; a repeated name answers with its first position.
int NameTable::indexOf(Atom atom) const {
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i] == atom) return static_cast<int>(i);
  }
  return -1;
}

NameTable internNameTable(EngineContext& ctx, std::initializer_list<const char*> names) {
  NameTable table;
  table.atoms.reserve(names.size());
  for (const char* name : names) table.atoms.push_back(internName(ctx, name));
  return table;
}

HostClass* defineNamedClass(EngineContext& ctx, std::initializer_list<const char*> names) {
  // The unique_ptr owns the table until the class takes it, so the table is freed if
  // defineHostClass leaves by an exception.
  auto table = std::make_unique<NameTable>(internNameTable(ctx, names));
  HostClass* cls = defineHostClass(ctx);
  cls->classData = table.release();
  cls->freeClassData = freeNameTable;
  return cls;
}

const NameTable& namesOf(const HostClass& cls) {
  // Valid only for classes made by defineNamedClass, whose class data is a NameTable.
  return *static_cast<const NameTable*>(cls.classData);
}

std::optional<std::int64_t> integerArgument(ArgumentList arguments, std::uint32_t i) {
  const ScriptValue value = argumentAt(arguments, i);
  // No conversion is done, so a double such as 16.0 gives none.
  if (value.tag != kTagInteger) return std::nullopt;
  return value.integer;
}

ScriptValue newString(EngineContext& ctx, std::u16string_view text) {
  checkTextLength(ctx, text.size());
  ScriptValue value = stringValueFromWide(ctx, nullptr, static_cast<std::uint32_t>(text.size()));
  copyUnitsUntilStopped(ctx, value.string->text, text);
  return value;
}

ScriptValue newAsciiString(EngineContext& ctx, std::string_view text) {
  return stringValueFromAnsi(ctx, text.data(), text.size());
}

std::u16string textOf(EngineContext& ctx, const ScriptValue& value) {
  return wideCopyUntilStopped(
      ctx, stringView(value.tag == kTagString ? value : toStringValue(ctx, value)));
}

void checkTextLength(EngineContext& ctx, std::uint64_t units) {
  if (units > kMaxTextUnits) raiseOutOfMemory(ctx);
}

}  // namespace script
