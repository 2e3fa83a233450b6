#pragma once
// Small pieces that every host object uses: texts between script strings and the toolkit,
// argument access, new plain objects and arrays, and calling script functions.
#include <QString>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <vector>

#include "script/HostClass.h"
#include "script/ScriptValue.h"
#include "script/objects/ObjectSupport.h"

namespace catalogo::host {

using script::ArgumentList;
using script::EngineContext;
using script::ScriptValue;

QString TextOf(const ScriptValue& value);  // a string value's text (empty for other kinds)
ScriptValue NewText(EngineContext& ctx, const QString& text);
// A path as the scripts see it (its text, every byte kept: see PathText).
ScriptValue NewPathText(EngineContext& ctx, const std::filesystem::path& path);
// A string argument as the file it names (PathOfLocation); nothing when it is not a string.
std::optional<std::filesystem::path> PathArgument(ArgumentList arguments, std::uint32_t i);
// The argument when it is a string.
std::optional<QString> TextArgument(ArgumentList arguments, std::uint32_t i);
// A new plain object, and setting a member of it by name.
ScriptValue NewObject(EngineContext& ctx);
void SetMember(EngineContext& ctx, const ScriptValue& object, const char* name, const ScriptValue& value);
// A member read along the prototype chain; nothing when absent.
std::optional<ScriptValue> GetMember(EngineContext& ctx, const ScriptValue& object, const char* name);
ScriptValue NewArray(EngineContext& ctx, const std::vector<ScriptValue>& elements);
ScriptValue NewTextArray(EngineContext& ctx, const QStringList& texts);
// An argument list of the values (element 0 the count).
std::vector<ScriptValue> ArgumentListOf(std::initializer_list<ScriptValue> values);
// Calls a script function with self (null: none); its result, or nothing when the call failed.
std::optional<ScriptValue> CallFunction(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
                                        std::initializer_list<ScriptValue> values);
inline bool IsFunction(const ScriptValue& v) { return v.tag == script::kTagFunction; }

}  // namespace catalogo::host
