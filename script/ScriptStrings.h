#pragma once
// Making and reading string values, and new arrays. Strings hold UTF-16 units; the "ANSI"
// conversions use Windows-1252, one byte per unit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/ScriptValue.h"

namespace script {

// A string over text that lives elsewhere, without copying (static bit set).
ScriptValue stringValueFromStatic(EngineContext& ctx, const char16_t* text, std::uint32_t length);
// A string with a new heap copy of length units; no text block when length is 0; a null text
// with a non-zero length leaves the units for the caller to fill.
ScriptValue stringValueFromWide(EngineContext& ctx, const char16_t* text, std::uint32_t length);
ScriptValue stringValueFromWide(EngineContext& ctx, std::u16string_view text);
// Converts 8-bit Windows-1252 text to a new heap string.
ScriptValue stringValueFromAnsi(EngineContext& ctx, const char* text, std::size_t byteCount);
// The string's text as Windows-1252 (a letter the code page lacks becomes '?').
std::string stringValueToAnsi(const ScriptValue& value);
std::u16string stringValueToWide(const ScriptValue& value);
std::u16string_view stringView(const ScriptValue& value);

// Copies units piece by piece, each piece after a look at the stop request (endIfStopped): no
// copy of a long text outlasts the stop by more than a piece.
void copyUnitsUntilStopped(EngineContext& ctx, char16_t* to, std::u16string_view from);
// A copy of the text made so.
std::u16string wideCopyUntilStopped(EngineContext& ctx, std::u16string_view text);

// Stores one unit into an owned (non-static) string; an index at or beyond the length first
// grows the text to index + 1 units with spaces. An index whose length cannot be held raises
// "Out of memory".
void storeStringUnit(EngineContext& ctx, ScriptString& string, std::int64_t index, char16_t unit);

// Compares UTF-16 units as unsigned numbers, then lengths: below, equal to or above 0.
// A new string of a's units followed by b's. Strings built by repeated concatenation share
// one growing text block (appending in place where a ends), so building is not quadratic.
ScriptValue concatenateStrings(EngineContext& ctx, const ScriptValue& a, const ScriptValue& b);
// The same over texts: first is the text of left when left is given (left may then grow in
// place), else any text.
ScriptValue concatenateTexts(EngineContext& ctx, ScriptString* left, std::u16string_view first,
                             std::u16string_view second);

// The collector's part for each live string: room after the end of a string that ends its
// text block is kept while concatenations may append there; room that a whole interval
// between collections left unused goes back to the heap (the text stays where it is).
void releaseIdleRoom(EngineContext& ctx, ScriptString& string);

// A value put into an array element or a property: a string that ends its text block gives
// the room after its end back now, unless it grows where it is kept (kGrowing); either way it
// is marked stored, so that what is appended to it later keeps its room when stored.
void settleStoredString(EngineContext& ctx, const ScriptValue& value);

int compareStringValues(const ScriptValue& a, const ScriptValue& b);

// An array of the given length with an empty element table and no property table.
ScriptValue newArrayValue(EngineContext& ctx, std::uint32_t length);

// Static strings the engine answers with ("undefined", "object", typeof texts...).
ScriptValue staticString(EngineContext& ctx, std::u16string_view text);

}  // namespace script
