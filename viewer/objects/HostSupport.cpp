/*
 * Converts between script strings and Qt text or filesystem paths, reads typed arguments, builds
 * plain objects and arrays, and calls script functions. Argument lists put their count at element
 * 0, so argument i is the i-th passed value counting from 1. Object members are set by interned
 * name and read along the prototype chain. CallFunction takes its result from the context's
 * lastResult after a successful call.
 */
#include "viewer/objects/HostSupport.h"

#include <QStringList>

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "viewer/formats/PathText.h"
#include "viewer/objects/ViewerHost.h"

namespace catalogo::host {

// The result is an empty QString for any non-string value, including null and undefined.
QString TextOf(const ScriptValue& value) {
  if (value.tag != script::kTagString) return {};
  const std::u16string_view view = script::stringView(value);
  return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
}

// The QString's UTF-16 units are handed over as they are; nothing is converted.
ScriptValue NewText(EngineContext& ctx, const QString& text) {
  return script::newString(ctx, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<std::size_t>(text.size())));
}

ScriptValue NewPathText(EngineContext& ctx, const std::filesystem::path& path) {
  return script::newString(ctx, TextOfPath(path));
}

// A non-string argument, or a missing one, gives nothing.
std::optional<std::filesystem::path> PathArgument(ArgumentList arguments, std::uint32_t i) {
  const ScriptValue v = script::argumentAt(arguments, i);
  if (v.tag != script::kTagString) return std::nullopt;
  return PathOfLocation(script::stringView(v));
}

std::optional<QString> TextArgument(ArgumentList arguments, std::uint32_t i) {
  const ScriptValue v = script::argumentAt(arguments, i);
  if (v.tag != script::kTagString) return std::nullopt;
  return TextOf(v);
}

// The prototype is Object's class prototype when the global Object is a host object that has one;
// otherwise it is null.
ScriptValue NewObject(EngineContext& ctx) {
  script::PropertyTable* table = script::newPropertyTable(ctx);
  const ScriptValue object = ScriptValue::fromTable(table);
  // Plain objects link to Object's prototype as the interpreter's literals do.
  const ScriptValue& objectClass = ctx.globals[static_cast<std::size_t>(script::internName(ctx, "Object"))];
  ScriptValue proto = ScriptValue::null();
  if (objectClass.tag == script::kTagHostObject && objectClass.host->cls != nullptr &&
      objectClass.host->cls->prototype != nullptr) {
    proto = ScriptValue::fromTable(objectClass.host->cls->prototype);
  }
  script::setTableProperty(ctx, table, script::kAtomProto, proto);
  return object;
}

void SetMember(EngineContext& ctx, const ScriptValue& object, const char* name, const ScriptValue& value) {
  script::setTableProperty(ctx, object.table, script::internName(ctx, name), value);
}

// Absent means the property lookup reported failure, not that the value is undefined.
std::optional<ScriptValue> GetMember(EngineContext& ctx, const ScriptValue& object, const char* name) {
  ScriptValue out;
  if (!script::getValueProperty(ctx, object, script::internName(ctx, name), out, nullptr, ctx.savedPosition)) {
    return std::nullopt;
  }
  return out;
}

// Elements are stored at indices 0 to size minus 1 in order.
ScriptValue NewArray(EngineContext& ctx, const std::vector<ScriptValue>& elements) {
  ScriptValue array = script::newArrayValue(ctx, static_cast<std::uint32_t>(elements.size()));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    script::putArrayElement(ctx, *array.array, static_cast<std::int64_t>(i), elements[i]);
  }
  return array;
}

ScriptValue NewTextArray(EngineContext& ctx, const QStringList& texts) {
  std::vector<std::u16string> list;
  for (const QString& t : texts) list.emplace_back(reinterpret_cast<const char16_t*>(t.utf16()), t.size());
  return script::newArrayOfTexts(ctx, list);
}

// For example, values {a, b} become [2, a, b].
std::vector<ScriptValue> ArgumentListOf(std::initializer_list<ScriptValue> values) {
  std::vector<ScriptValue> list{ScriptValue::fromInteger(static_cast<std::int64_t>(values.size()))};
  list.insert(list.end(), values.begin(), values.end());
  return list;
}

// A null self is replaced by a null value. The ScriptCallScope stays alive for the whole call.
std::optional<ScriptValue> CallFunction(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
                                        std::initializer_list<ScriptValue> values) {
  const std::vector<ScriptValue> list = ArgumentListOf(values);
  const ScriptValue none = ScriptValue::null();
  const ScriptCallScope scope;
  if (script::callFunctionValue(ctx, self != nullptr ? self : &none, function,
                                static_cast<std::uint32_t>(list.size()), list.data()) == 0) {
    return std::nullopt;
  }
  return ctx.lastResult;
}

}  // namespace catalogo::host
