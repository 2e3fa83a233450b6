#pragma once
// The script engine's value: a tag and a 64-bit payload, 16 bytes in all, and the payload
// records of strings, arrays and script functions that live in the collected heap.
#include <cstdint>

namespace script {

struct EngineContext;
struct PropertyTable;
struct HostObject;
struct FunctionCode;

using Atom = std::int32_t;

// Value kinds. The numbers are part of the compiled image format and of the class table.
enum Tag : std::uint32_t {
  kTagUndefined = 0,
  kTagNull = 1,
  kTagBoolean = 2,
  kTagInteger = 3,
  kTagString = 4,
  kTagDouble = 5,
  kTagArray = 6,
  kTagObject = 7,
  kTagReserved8 = 8,
  kTagReserved9 = 9,
  kTagAtom = 10,
  kTagHostObject = 11,
  kTagFunction = 12,
  kTagNaN = 13,
  kTagFrameMarker = 14,
  kTagFrameCounts = 15,
};

struct ScriptString;
struct ScriptArray;
struct FunctionCell;

struct ScriptValue {
  std::uint32_t tag = kTagUndefined;
  std::uint32_t reserved = 0;  // keeps the payload 8-aligned; always 0
  union {
    std::uint32_t word;  // booleans, atoms
    std::int64_t integer;
    double number;
    void* pointer;
    ScriptString* string;
    ScriptArray* array;
    PropertyTable* table;
    HostObject* host;
    FunctionCell* function;
    std::uint32_t counts[2];  // frame counts marker
  };

  ScriptValue() : integer(0) {}

  static ScriptValue undefined() { return ScriptValue(); }
  static ScriptValue null() { return withTag(kTagNull); }
  static ScriptValue nan() { return withTag(kTagNaN); }
  static ScriptValue boolean(bool b) {
    ScriptValue v = withTag(kTagBoolean);
    v.word = b ? 1 : 0;
    return v;
  }
  static ScriptValue fromInteger(std::int64_t i) {
    ScriptValue v = withTag(kTagInteger);
    v.integer = i;
    return v;
  }
  static ScriptValue fromDouble(double d) {
    ScriptValue v = withTag(kTagDouble);
    v.number = d;
    return v;
  }
  static ScriptValue fromAtom(Atom a) {
    ScriptValue v = withTag(kTagAtom);
    v.word = static_cast<std::uint32_t>(a);
    return v;
  }
  static ScriptValue fromString(ScriptString* s) {
    ScriptValue v = withTag(kTagString);
    v.string = s;
    return v;
  }
  static ScriptValue fromArray(ScriptArray* a) {
    ScriptValue v = withTag(kTagArray);
    v.array = a;
    return v;
  }
  static ScriptValue fromTable(PropertyTable* t) {
    ScriptValue v = withTag(kTagObject);
    v.table = t;
    return v;
  }
  static ScriptValue fromHost(HostObject* h) {
    ScriptValue v = withTag(kTagHostObject);
    v.host = h;
    return v;
  }
  static ScriptValue fromFunction(FunctionCell* f) {
    ScriptValue v = withTag(kTagFunction);
    v.function = f;
    return v;
  }

 private:
  static ScriptValue withTag(std::uint32_t t) {
    ScriptValue v;
    v.tag = t;
    return v;
  }
};
static_assert(sizeof(ScriptValue) == 16, "script values are 16 bytes");

// True for the tags that toPrimitiveValue returns unchanged (0 to 5 and NaN).
inline bool isPrimitiveTag(std::uint32_t tag) { return tag <= kTagDouble || tag == kTagNaN; }
inline bool isNumericTag(std::uint32_t tag) {
  return tag == kTagInteger || tag == kTagDouble || tag == kTagNaN;
}
// True for the kinds whose payload is plain data, never a pointer: only their payload may be
// changed in place as a number. (Strings, arrays, objects, host objects, functions and frame
// markers hold pointers; a number added to one would make a pointer that no block begins at.)
inline bool payloadIsData(std::uint32_t tag) {
  switch (tag) {
    case kTagUndefined:
    case kTagNull:
    case kTagBoolean:
    case kTagInteger:
    case kTagDouble:
    case kTagAtom:
    case kTagNaN: return true;
    default: return false;
  }
}

// A string: UTF-16 units with a length, not NUL-terminated.
struct ScriptString {
  static constexpr std::uint32_t kStatic = 1;  // text not owned: never freed, marked or changed
  // The string's end is the end of the used part of its text block: a concatenation may
  // append in place and share the block.
  static constexpr std::uint32_t kTextTail = 2;
  // Another string shares the text block: a store into the text copies it first.
  static constexpr std::uint32_t kSharedText = 4;
  // A store changed a unit of the text in place: whoever keeps a converted copy of the text
  // (the regular expressions' widened input) converts it again, and clears the bit.
  static constexpr std::uint32_t kChanged = 8;
  // A collection found room after the string's end that no concatenation has used since the
  // string was made: the next collection that finds it so gives the room back.
  static constexpr std::uint32_t kIdleRoom = 16;
  // The string was put into an array element or a property (see settleStoredString).
  static constexpr std::uint32_t kStored = 32;
  // The string grows where it is kept: it was made by appending to a stored string (as
  // "o.text += x" does), so storing it keeps its room for the next append; the collector
  // gives the room back once appends stop.
  static constexpr std::uint32_t kGrowing = 64;
  std::uint32_t flags = 0;
  char16_t* text = nullptr;  // may be null when length is 0
  std::uint32_t length = 0;
  PropertyTable* properties = nullptr;  // per-value table, made on first need

  bool isStatic() const { return (flags & kStatic) != 0; }
};

// One element of a sparse array: its index, the array's own heap copy of the value.
struct ElementNode {
  std::int64_t index = 0;
  ScriptValue* value = nullptr;
  ElementNode* next = nullptr;
};

inline constexpr std::uint32_t kElementBuckets = 127;

struct ScriptArray {
  std::int64_t length = 0;
  ElementNode** elements = nullptr;  // kElementBuckets chains
  PropertyTable* properties = nullptr;
};

// A script function; two function values are the same function only when they share a cell.
struct FunctionCell {
  FunctionCode* code = nullptr;  // prepared code, a finalised heap block
  PropertyTable* properties = nullptr;
};

// The list of with-scope objects of a call frame: a count followed by that many values.
struct WithScopeList {
  std::uint64_t count = 0;
  std::uint64_t reserved = 0;
  ScriptValue* values() { return reinterpret_cast<ScriptValue*>(this + 1); }
};
static_assert(sizeof(WithScopeList) == 16);

}  // namespace script
