/*
 * Builds string records in the collected heap, either over outside text (static) or over a heap
 * copy, and converts them to and from standard strings. Concatenation lets a left string whose end
 * is the end of its block's used text append in place: the result shares the block and takes over
 * the tail flag, while a result that does not fit gets a new block with double room. The flags
 * then steer the rest: a store into shared text copies it first, storing a value into an element
 * or property gives spare room back unless the string is growing, and the collector, through
 * releaseIdleRoom, gives back room that the second collection to see it finds still unused.
 */
#include "script/ScriptStrings.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Texto.h"
#include "script/ArrayElements.h"
#include "script/EngineContext.h"

namespace script {

namespace {

ScriptString* newStringRecord(EngineContext& ctx) {
  auto* record = static_cast<ScriptString*>(heapAlloc(ctx, sizeof(ScriptString)));
  *record = ScriptString{};
  return record;
}

}  // namespace

ScriptValue stringValueFromStatic(EngineContext& ctx, const char16_t* text, std::uint32_t length) {
  ScriptString* record = newStringRecord(ctx);
  record->flags = ScriptString::kStatic;
  record->text = const_cast<char16_t*>(text);
  record->length = length;
  return ScriptValue::fromString(record);
}

ScriptValue stringValueFromWide(EngineContext& ctx, const char16_t* text, std::uint32_t length) {
  char16_t* units = nullptr;
  // The block is exactly length units and the record gets no flags, so a concatenation with this
  // string on the left copies into a new block rather than appending in place.
  if (length > 0) {
    units = static_cast<char16_t*>(heapAllocExact(ctx, std::size_t{length} * sizeof(char16_t)));
    if (text != nullptr) std::memcpy(units, text, std::size_t{length} * sizeof(char16_t));
  }
  ScriptString* record = newStringRecord(ctx);
  record->text = units;
  record->length = length;
  return ScriptValue::fromString(record);
}

ScriptValue stringValueFromWide(EngineContext& ctx, std::u16string_view text) {
  // A length beyond 32 bits raises out of memory rather than being cut short.
  if (text.size() > UINT32_MAX) raiseOutOfMemory(ctx);
  return stringValueFromWide(ctx, text.data(), static_cast<std::uint32_t>(text.size()));
}

ScriptValue stringValueFromAnsi(EngineContext& ctx, const char* text, std::size_t byteCount) {
  if (byteCount > UINT32_MAX) raiseOutOfMemory(ctx);
  // A string of byteCount units is made unfilled, then each byte is mapped to one unit.
  ScriptValue value = stringValueFromWide(ctx, nullptr, static_cast<std::uint32_t>(byteCount));
  for (std::size_t i = 0; i < byteCount; ++i) {
    value.string->text[i] = texto::ansiToUnit(static_cast<unsigned char>(text[i]));
  }
  return value;
}

std::u16string_view stringView(const ScriptValue& value) {
  const ScriptString* s = value.string;
  // An empty string may have a null text, so that text is not used to build the view.
  if (s->length == 0) return {};
  return std::u16string_view(s->text, s->length);
}

std::string stringValueToAnsi(const ScriptValue& value) {
  return texto::utf16ToAnsi(stringView(value));
}

std::u16string stringValueToWide(const ScriptValue& value) {
  return std::u16string(stringView(value));
}

// The stop check runs before every piece but the first, so a text of at most one piece is copied
// with no check, and two and a half pieces take three copies and two checks.
void copyUnitsUntilStopped(EngineContext& ctx, char16_t* to, std::u16string_view from) {
  for (std::size_t at = 0; at < from.size(); at += kWorkBetweenStopChecks) {
    if (at != 0) endIfStopped(ctx);
    const std::size_t n = std::min(kWorkBetweenStopChecks, from.size() - at);
    std::memcpy(to + at, from.data() + at, n * sizeof(char16_t));
  }
}

std::u16string wideCopyUntilStopped(EngineContext& ctx, std::u16string_view text) {
  // A text of at most one piece is copied at once, with no check.
  if (text.size() <= kWorkBetweenStopChecks) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  WorkCheck check = stopCheck(ctx);
  appendChecked(out, text, check);
  return out;
}

namespace {

// What a concatenation's result inherits from its left string: appending to a string that is
// kept in an element or a property (or that grows there) makes a string that grows there.
std::uint32_t growingFrom(const ScriptString* left) {
  const bool growing =
      left != nullptr && (left->flags & (ScriptString::kStored | ScriptString::kGrowing)) != 0;
  return growing ? ScriptString::kGrowing : 0;
}

}  // namespace

ScriptValue concatenateTexts(EngineContext& ctx, ScriptString* left, std::u16string_view first,
                             std::u16string_view second) {
  // The sum is taken in 64 bits so that the check sees lengths that would wrap 32 bits.
  const std::uint64_t total = std::uint64_t{first.size()} + second.size();
  if (total > UINT32_MAX || total > kMaxAllocation / sizeof(char16_t)) raiseOutOfMemory(ctx);
  const std::size_t bytes = static_cast<std::size_t>(total) * sizeof(char16_t);
  const bool tail = left != nullptr && (left->flags & ScriptString::kTextTail) != 0 &&
                    left->text != nullptr;
  // Appends in place when the block holds the whole result. With left at 10 units in a 40-byte
  // block and second at 5 units, the 30 bytes fit: the 5 units go at unit 10 and the new record
  // covers 15 units of the same block.
  if (tail && bytes <= blockSize(left->text)) {
    // The second text lies before the left string's end even when it shares the block, so it
    // is not overwritten.
    copyUnitsUntilStopped(ctx, left->text + left->length, second);
    ScriptString* record = newStringRecord(ctx);
    record->text = left->text;
    record->length = static_cast<std::uint32_t>(total);
    record->flags = ScriptString::kTextTail | ScriptString::kSharedText | growingFrom(left);
    // Left still sees its 10 units but is no longer the tail, so a second append onto left cannot
    // write over the first; both are marked shared, so a store into either copies first.
    left->flags = (left->flags & ~ScriptString::kTextTail) | ScriptString::kSharedText;
    return ScriptValue::fromString(record);
  }
  // An empty result gets a record with no block.
  if (total == 0) return stringValueFromWide(ctx, nullptr, 0);
  // A string that grows by concatenation gets room to grow on (twice its text), once: the left
  // string leaves the end of its block, so that a string that is only ever the left of new
  // strings (a prefix joined to many endings) does not give each of them room.
  char16_t* units = nullptr;
  if (tail) {
    // A 100-unit result (200 bytes) gets a 400-byte block, so up to 100 more units can be appended
    // in place.
    const std::size_t room = std::min<std::size_t>(2 * bytes, kMaxAllocation);
    units = static_cast<char16_t*>(heapAllocExact(ctx, room));
    left->flags &= ~ScriptString::kTextTail;
  } else {
    units = static_cast<char16_t*>(heapAllocExact(ctx, bytes));
  }
  copyUnitsUntilStopped(ctx, units, first);
  copyUnitsUntilStopped(ctx, units + first.size(), second);
  ScriptString* record = newStringRecord(ctx);
  record->text = units;
  record->length = static_cast<std::uint32_t>(total);
  // The new string ends its block's used text, so it may be appended to in place.
  record->flags = ScriptString::kTextTail | growingFrom(left);
  return ScriptValue::fromString(record);
}

ScriptValue concatenateStrings(EngineContext& ctx, const ScriptValue& a, const ScriptValue& b) {
  return concatenateTexts(ctx, a.string, stringView(a), stringView(b));
}

void storeStringUnit(EngineContext& ctx, ScriptString& string, std::int64_t index, char16_t unit) {
  // A negative index stores nothing.
  if (index < 0) return;
  if ((string.flags & ScriptString::kSharedText) != 0) {
    // The text becomes the string's own before it changes.
    auto* own = static_cast<char16_t*>(heapAlloc(ctx, std::size_t{string.length} * sizeof(char16_t)));
    std::memcpy(own, string.text, std::size_t{string.length} * sizeof(char16_t));
    string.text = own;
    string.flags &= ~(ScriptString::kSharedText | ScriptString::kTextTail);
  }
  const auto position = static_cast<std::uint64_t>(index);
  // Storing at index 5 of a 3-unit string makes it 6 units long: units 3 and 4 become spaces and
  // unit 5 takes the new unit.
  if (position >= string.length) {
    if (position + 1 > UINT32_MAX || position + 1 > kMaxAllocation / sizeof(char16_t)) {
      raiseOutOfMemory(ctx);
    }
    const auto length = static_cast<std::uint32_t>(position + 1);
    auto* text = static_cast<char16_t*>(
        heapRealloc(ctx, string.text, std::size_t{length} * sizeof(char16_t)));
    std::fill(text + string.length, text + length, u' ');
    string.text = text;
    string.length = length;
  }
  string.text[position] = unit;
  string.flags |= ScriptString::kChanged;
}

void releaseIdleRoom(EngineContext& ctx, ScriptString& string) {
  // Only a non-static string that ends its used text and has a block is looked at.
  if ((string.flags & (ScriptString::kTextTail | ScriptString::kStatic)) !=
          ScriptString::kTextTail ||
      string.text == nullptr) {
    return;
  }
  const std::size_t used = std::size_t{string.length} * sizeof(char16_t);
  // Spare room smaller than a block header plus the smallest block is kept.
  if (blockSize(string.text) < exactBlockSizeFor(used) + kBlockHeaderSize + kMinBlockSize) return;
  // The first collection to find spare room only marks it; the next one that still finds it
  // shrinks the block to the used units.
  if ((string.flags & ScriptString::kIdleRoom) == 0) {
    string.flags |= ScriptString::kIdleRoom;
    return;
  }
  heapShrink(ctx, string.text, used);
  string.flags &= ~ScriptString::kIdleRoom;
}

void settleStoredString(EngineContext& ctx, const ScriptValue& value) {
  // Non-string values and static strings are left unchanged.
  if (value.tag != kTagString || value.string->isStatic()) return;
  ScriptString& string = *value.string;
  string.flags |= ScriptString::kStored;
  // A growing string keeps its room for the next append, and one that does not end its used text
  // has no room of its own to give.
  if ((string.flags & (ScriptString::kTextTail | ScriptString::kGrowing)) !=
          ScriptString::kTextTail ||
      string.text == nullptr) {
    return;
  }
  heapShrink(ctx, string.text, std::size_t{string.length} * sizeof(char16_t));
}

int compareStringValues(const ScriptValue& a, const ScriptValue& b) {
  const std::u16string_view x = stringView(a);
  const std::u16string_view y = stringView(b);
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Units compare as unsigned 16-bit numbers, so 0xFFFF sorts after 'a'.
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  // A prefix sorts first: "ab" comes before "abc".
  return x.size() < y.size() ? -1 : 1;
}

ScriptValue newArrayValue(EngineContext& ctx, std::uint32_t length) {
  ElementNode** buckets = newElementTable(ctx);
  auto* array = static_cast<ScriptArray*>(heapAlloc(ctx, sizeof(ScriptArray)));
  *array = ScriptArray{};
  // The length is set as given even though no elements exist yet.
  array->length = length;
  array->elements = buckets;
  return ScriptValue::fromArray(array);
}

ScriptValue staticString(EngineContext& ctx, std::u16string_view text) {
  // Nothing is copied, so the text must outlive the value.
  return stringValueFromStatic(ctx, text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace script
