// The Array class: construction, length, and the methods over sparse element tables.
#include <algorithm>
#include <cmath>
#include <memory>

#include "script/ArrayElements.h"
#include "script/Conversions.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/MergeSort.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/objects/ArrayRules.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/ObjectSupport.h"
#include "script/objects/PinnedValues.h"

namespace script {

namespace {

// Positions match the name list interned in registerArrayClass, because indexOf returns a name's
// place in that list, so a new method must sit at the same place in both.
enum ArrayName { kConcat, kJoin, kPop, kPush, kReverse, kShift, kSlice, kSplice, kSort, kUnshift,
                 kLength };

// Push stops adding once the length reaches 2^32 - 1, and any remaining arguments are dropped
// without an error.
inline constexpr std::int64_t kPushLimit = 4294967295LL;
// Lengths above this are refused with "Out of memory", so that index arithmetic (concat's
// running length, unshift's offset) cannot overflow.
inline constexpr std::int64_t kMaxArrayLength = std::int64_t{1} << 48;

void checkArrayLength(EngineContext& ctx, std::int64_t length) {
  if (length > kMaxArrayLength) raiseOutOfMemory(ctx);
}

// A missing or non-integer argument gives nullopt, and an integer is narrowed to 32 bits for the
// slice and splice rules.
std::optional<std::int32_t> positionArgument(ArgumentList arguments, std::uint32_t i) {
  if (auto value = integerArgument(arguments, i)) return static_cast<std::int32_t>(*value);
  return std::nullopt;
}

// Shrinking removes the elements at and past the new length before the length is stored, while
// growing only changes the number and leaves the new indices missing.
void setLength(EngineContext& ctx, ScriptArray& array, std::int64_t length) {
  checkArrayLength(ctx, length);
  if (length < array.length) removeArrayElementsFrom(ctx, array, length);
  array.length = length;
}

// The new array gets its own property table whose proto entry is the class prototype.
ScriptValue newOwnedArray(EngineContext& ctx, HostClass& cls) {
  ScriptValue result = newArrayValue(ctx, 0);
  PropertyTable* table = newPropertyTable(ctx);
  setTableProperty(ctx, table, kAtomProto, ScriptValue::fromTable(cls.prototype));
  result.array->properties = table;
  return result;
}

// new Array(...) and Array(...): a single integer is a length; array literals pass the
// negated element count so that one integer element is not taken as a length.
void constructArray(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                    ScriptValue& out) {
  out = newOwnedArray(ctx, cls);
  ScriptArray& array = *out.array;
  // A null argument list counts as no arguments and gives an empty array.
  const std::int64_t given = arguments != nullptr ? arguments[0].integer : 0;
  if (given == 1 && arguments[1].tag == kTagInteger) {
    // A negative length is refused: such an array starts empty.
    array.length = std::max<std::int64_t>(0, arguments[1].integer);
    checkArrayLength(ctx, array.length);
    return;
  }
  // For example, the literal [5] passes -1 and gets one element 5, while new Array(5) passes 1 and
  // gets length 5 with no elements.
  const std::int64_t count = given < 0 ? -given : given;
  for (std::int64_t i = 0; i < count; ++i) addArrayElement(ctx, array, i, arguments[i + 1]);
  array.length = count;
}

// Calling Array without new behaves exactly like construction.
void callArray(EngineContext& ctx, HostClass& cls, void*, ScriptValue& out,
               ArgumentList arguments) {
  constructArray(ctx, cls, arguments, out);
}

int accessArrayProperty(EngineContext& ctx, HostClass& cls, void* data, Atom atom, int isPut,
                        ScriptValue& value) {
  // Only length is handled here; for every other name a read resets value to a default ScriptValue
  // and returns 0.
  if (namesOf(cls).indexOf(atom) != kLength) {
    if (isPut == 0) value = ScriptValue();
    return 0;
  }
  const ScriptValue* receiver = receiverOf(data);
  // With no receiver the access is on the class object, where length reads as 1 and writes are
  // declined.
  if (receiver == nullptr) {
    if (isPut != 0) return 0;
    value = ScriptValue::fromInteger(1);
    return 1;
  }
  ScriptArray& array = *receiver->array;
  if (isPut == 0) {
    value = ScriptValue::fromInteger(array.length);
    return 1;
  }
  // A negative length is refused like any other value that is no length.
  if (value.tag == kTagInteger && value.integer >= 0) {
    setLength(ctx, array, value.integer);
  } else if (value.tag == kTagDouble && value.number >= 0) {
    // The negated test also catches infinity, and a double is truncated toward zero, so 2.7 sets
    // length 2; NaN fails the test above and is ignored.
    if (!(value.number <= static_cast<double>(kMaxArrayLength))) raiseOutOfMemory(ctx);
    setLength(ctx, array, static_cast<std::int64_t>(value.number));
  }
  // A write with an unusable value still returns 1, so the put counts as handled and the length
  // stays the same.
  return 1;
}

// Gives the array the elements that `fill` adds to a table of their own: the array changes only
// once all of them are in place, so that a stop asked meanwhile (which fill reads as it goes)
// leaves it as it was.
template <class Fill>
void replaceElements(EngineContext& ctx, ScriptArray& array, Fill fill) {
  // Only the element table of fresh is used; its length is never copied back.
  ScriptArray fresh;
  fresh.elements = newElementTable(ctx);
  fill(fresh);
  // Only the element table is swapped in, and the caller sets the length itself when it changes.
  array.elements = fresh.elements;
}

ScriptValue concatArrays(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  ScriptValue result = newArrayValue(ctx, 0);
  // running is the index where the next argument's elements start, and it begins after self's
  // length so that trailing holes in self are kept.
  std::int64_t running = self.array->length;
  for (const ArrayEntry& entry : arrayEntries(ctx, self)) {
    endIfStopped(ctx);
    addArrayElement(ctx, *result.array, entry.index, entry.value);
  }
  // For example, [1, 2].concat([3], 4) puts 3 at 2 + 0 and advances running to 3, then puts 4 at
  // 3, giving length 4; a non-array argument takes a single slot.
  for (std::uint32_t i = 1; i <= argumentCount(arguments); ++i) {
    const ScriptValue& argument = arguments[i];
    if (argument.tag == kTagArray) {
      for (const ArrayEntry& entry : arrayEntries(ctx, argument)) {
        endIfStopped(ctx);
        addArrayElement(ctx, *result.array, running + entry.index, entry.value);
      }
      running += argument.array->length;
      checkArrayLength(ctx, running);
    } else {
      addArrayElement(ctx, *result.array, running++, argument);
    }
  }
  result.array->length = running;
  return result;
}

std::u16string elementText(EngineContext& ctx, const ScriptValue& value) {
  // Both undefined and null elements print as the text undefined.
  if (value.tag == kTagUndefined || value.tag == kTagNull) return u"undefined";
  return textOf(ctx, value);
}

void appendRepeated(std::u16string& out, std::u16string_view separator, std::int64_t times) {
  if (separator.empty()) return;
  for (std::int64_t i = 0; i < times; ++i) out += separator;
}

// join walks the present elements only; the separators between missing ones are counted, and a
// length whose separators alone would not fit is refused before anything is built.
ScriptValue joinArray(EngineContext& ctx, const ScriptValue& self, std::u16string_view separator) {
  const std::int64_t length = self.array->length;
  if (length <= 0) return newString(ctx, u"");
  // The separators alone number length - 1 and are checked before any element is read, so a length
  // of 1 checks zero.
  checkTextLength(ctx, static_cast<std::uint64_t>(length - 1) * separator.size());
  std::vector<ArrayEntry> entries = arrayEntries(ctx, self);
  // Pinning keeps every collected value reachable while the elements are turned into text.
  PinnedValues pinned(ctx);
  for (const ArrayEntry& entry : entries) {
    endIfStopped(ctx);
    pinned.add(entry.value);
  }
  std::u16string out;
  std::int64_t written = 0;  // separators written so far
  for (const ArrayEntry& entry : entries) {
    endIfStopped(ctx);
    // Entries outside [0, length) are not printed.
    if (entry.index < 0 || entry.index >= length) continue;
    // For example, with length 3 and elements only at 0 and 2, the entry at 2 adds 2 - 0
    // separators after the first text and the tail adds 3 - 1 - 2 = 0, giving a,,c.
    appendRepeated(out, separator, entry.index - written);
    written = entry.index;
    out += elementText(ctx, entry.value);
    // The check re-tests the final size as far as it is known: the text built so far plus the
    // separators still to come.
    checkTextLength(ctx, out.size() + static_cast<std::uint64_t>(length - 1 - written) *
                                          separator.size());
  }
  appendRepeated(out, separator, length - 1 - written);
  return newString(ctx, out);
}

ScriptValue popArray(ScriptArray& array) {
  // An empty array returns a default value and keeps length 0.
  if (array.length <= 0) return ScriptValue();
  const std::int64_t last = array.length - 1;
  ScriptValue result;
  if (ScriptValue* element = findArrayElement(array, last)) result = *element;
  // The last slot is removed and the length drops by one even when that element was missing.
  removeArrayElement(array, last);
  array.length = last;
  return result;
}

ScriptValue pushArray(EngineContext& ctx, ScriptArray& array, ArgumentList arguments) {
  for (std::uint32_t i = 1; i <= argumentCount(arguments); ++i) {
    // The limit is tested before each store, so arguments past it are dropped rather than raising
    // an error.
    if (array.length >= kPushLimit) break;
    putArrayElement(ctx, array, array.length, arguments[i]);
    array.length += 1;
  }
  return ScriptValue::fromInteger(array.length);
}

void reverseArray(EngineContext& ctx, const ScriptValue& self) {
  ScriptArray& array = *self.array;
  const std::vector<ArrayEntry> entries = arrayEntries(ctx, self);
  replaceElements(ctx, array, [&](ScriptArray& fresh) {
    for (const ArrayEntry& entry : entries) {
      endIfStopped(ctx);
      // For example, with length 4 the element at 1 moves to 4 - 1 - 1 = 2, and holes are mirrored
      // the same way.
      addArrayElement(ctx, fresh, array.length - 1 - entry.index, entry.value);
    }
  });
}

ScriptValue shiftArray(EngineContext& ctx, ScriptArray& array) {
  if (array.length <= 0) return ScriptValue();
  ScriptValue result;
  // A missing element 0 gives a default value; shift does not change length here, so any moving of
  // later elements is left to deleteArrayIndex.
  if (ScriptValue* element = findArrayElement(array, 0)) result = *element;
  deleteArrayIndex(ctx, array, 0);
  return result;
}

ScriptValue sliceArray(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  const ArraySliceRange range = arraySliceRange(self.array->length, positionArgument(arguments, 1),
                                                positionArgument(arguments, 2));
  ScriptValue result = newArrayValue(ctx, 0);
  for (const ArrayEntry& entry : arrayEntries(ctx, self)) {
    endIfStopped(ctx);
    // For example, length 5 and slice(-2) give [3, 5), so elements 3 and 4 land at 0 and 1 and the
    // result has length 2.
    if (entry.index >= range.start && entry.index < range.end) {
      addArrayElement(ctx, *result.array, entry.index - range.start, entry.value);
    }
  }
  // The length comes from the range, not from the elements copied, so holes inside the range stay
  // holes.
  result.array->length = range.end - range.start;
  return result;
}

ScriptValue spliceArray(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  ScriptArray& array = *self.array;
  const std::uint32_t count = argumentCount(arguments);
  // The arguments after start and deleteCount are the items to insert.
  const std::int64_t items = count > 2 ? count - 2 : 0;
  const ArraySplicePlan plan = arraySplicePlan(array.length, positionArgument(arguments, 1),
                                               positionArgument(arguments, 2), items);
  ScriptValue result = newArrayValue(ctx, 0);
  const std::vector<ArrayEntry> entries = arrayEntries(ctx, self);
  const std::int64_t removedEnd = plan.start + plan.removed;
  // For example, length 5 and splice(1, 2, x) give start 1, removed 2 and shift -1: elements 1 and
  // 2 go to the result at 0 and 1, elements 3 and 4 move to 2 and 3, and element 0 stays.
  replaceElements(ctx, array, [&](ScriptArray& fresh) {
    for (const ArrayEntry& entry : entries) {
      endIfStopped(ctx);
      if (entry.index >= plan.start && entry.index < removedEnd) {
        addArrayElement(ctx, *result.array, entry.index - plan.start, entry.value);
      } else if (entry.index >= removedEnd) {
        addArrayElement(ctx, fresh, entry.index + plan.shift, entry.value);
      } else {
        addArrayElement(ctx, fresh, entry.index, entry.value);
      }
    }
  });
  result.array->length = plan.removed;
  // Items are written only after the rebuilt table is in place, into the gap that the shift left
  // at start.
  for (std::int64_t i = 0; i < items; ++i) {
    putArrayElement(ctx, array, plan.start + i, arguments[3 + i]);
  }
  array.length = plan.newLength;
  return result;
}

ScriptValue unshiftArray(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  ScriptArray& array = *self.array;
  const std::uint32_t count = argumentCount(arguments);
  // Without arguments nothing moves, and the current length is returned.
  if (count == 0) return ScriptValue::fromInteger(array.length);
  const std::vector<ArrayEntry> entries = arrayEntries(ctx, self);
  replaceElements(ctx, array, [&](ScriptArray& fresh) {
    for (const ArrayEntry& entry : entries) {
      endIfStopped(ctx);
      // Every present element moves up by the argument count, which leaves indices 0 to count - 1
      // free.
      addArrayElement(ctx, fresh, entry.index + count, entry.value);
    }
  });
  array.length += count;
  // The last argument goes to index 0, the one before it to index 1, and so on.
  for (std::uint32_t i = 0; i < count; ++i) addArrayElement(ctx, array, i, arguments[count - i]);
  return ScriptValue::fromInteger(array.length);
}

int signOf(const ScriptValue& result) {
  switch (result.tag) {
    // Only the sign of a comparator's result matters: a boolean true counts as 1, and any tag
    // other than a number or boolean counts as equal.
    case kTagDouble: return result.number > 0 ? 1 : (result.number == 0 ? 0 : -1);
    case kTagInteger: return result.integer > 0 ? 1 : (result.integer == 0 ? 0 : -1);
    case kTagBoolean: return result.word != 0 ? 1 : 0;
    default: return 0;
  }
}

// sort: the present elements are copied out and kept reachable while the comparison runs
// scripts, so a comparison that changes or empties the array cannot make the sort read freed or
// moved elements; afterwards the sorted values become elements 0 to n - 1.
void sortArray(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  const ScriptValue compare = argumentAt(arguments, 1);
  // A host object also counts as a comparator, and any other compare value, including none,
  // selects the text order.
  const bool byFunction = compare.tag == kTagFunction || compare.tag == kTagHostObject;
  std::vector<ArrayEntry> entries = arrayEntries(ctx, self);
  PinnedValues pinned(ctx);
  pinned.add(compare);
  std::vector<ScriptValue> values;
  std::vector<std::u16string> keys;
  values.reserve(entries.size());
  for (const ArrayEntry& entry : entries) {
    endIfStopped(ctx);
    values.push_back(entry.value);
    pinned.add(entry.value);
  }
  if (!byFunction) {
    keys.reserve(values.size());
    for (const ScriptValue& value : values) {
      endIfStopped(ctx);
      // Text keys are made once per value rather than once per comparison, and undefined gets an
      // empty key because it is ordered apart anyway.
      keys.push_back(value.tag == kTagUndefined ? std::u16string() : textOf(ctx, value));
    }
  }
  // The sort moves indices into values rather than the values themselves, so both comparators look
  // up values and keys by the same index.
  std::vector<std::uint32_t> order(values.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto byDefault = [&](const void* a, const void* b) {
    const std::uint32_t x = *static_cast<const std::uint32_t*>(a);
    const std::uint32_t y = *static_cast<const std::uint32_t*>(b);
    const bool ux = values[x].tag == kTagUndefined;
    const bool uy = values[y].tag == kTagUndefined;
    // An undefined value sorts after every defined value, and two undefined values compare as
    // equal.
    if (ux || uy) return ux && !uy ? 1 : (uy && !ux ? -1 : 0);
    // Keys compare by UTF-16 code unit, so "10" sorts before "9".
    const int c = keys[x].compare(keys[y]);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
  };
  auto byScript = [&](const void* a, const void* b) {
    ScriptValue list[3] = {ScriptValue::fromInteger(2),
                           values[*static_cast<const std::uint32_t*>(a)],
                           values[*static_cast<const std::uint32_t*>(b)]};
    // The count of entries in the list, the count itself included.
    if (callGlobalFunction(ctx, nullptr, &compare, 3, list) == 0) return 0;
    return signOf(ctx.lastResult);
  };
  if (byFunction) {
    mergeSort(ctx, order.data(), order.size(), sizeof(std::uint32_t), byScript);
  } else {
    mergeSort(ctx, order.data(), order.size(), sizeof(std::uint32_t), byDefault);
  }
  replaceElements(ctx, *self.array, [&](ScriptArray& fresh) {
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      endIfStopped(ctx);
      // The sorted values fill 0 to n - 1 and the length is not changed, so former holes end up
      // past n - 1.
      addArrayElement(ctx, fresh, i, values[order[i]]);
    }
  });
}

int arrayClassMethod(EngineContext& ctx, Atom atom, ScriptValue& out) {
  if (atom != kAtomToString) return 0;
  out = newAsciiString(ctx, "[object Array]");
  return 1;
}

int dispatchArrayMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                        ScriptValue& out, ArgumentList arguments) {
  const ScriptValue* receiver = receiverOf(data);
  // With no receiver the call is on the Array class itself, which answers only toString.
  if (receiver == nullptr) return arrayClassMethod(ctx, atom, out);
  const ScriptValue self = *receiver;
  ScriptArray& array = *self.array;
  out = ScriptValue();
  if (atom == kAtomToString) {
    // toString is matched by atom before the name table is consulted, and it joins with a comma.
    out = joinArray(ctx, self, u",");
    return 1;
  }
  switch (namesOf(cls).indexOf(atom)) {
    case kConcat: out = concatArrays(ctx, self, arguments); return 1;
    case kJoin: {
      const std::u16string separator =
          argumentCount(arguments) >= 1 ? textOf(ctx, arguments[1]) : u",";
      out = joinArray(ctx, self, separator);
      return 1;
    }
    case kPop: out = popArray(array); return 1;
    case kPush: out = pushArray(ctx, array, arguments); return 1;
    case kReverse: reverseArray(ctx, self); return 1;
    case kShift: out = shiftArray(ctx, array); return 1;
    case kSlice: out = sliceArray(ctx, self, arguments); return 1;
    case kSplice: out = spliceArray(ctx, self, arguments); return 1;
    case kSort: sortArray(ctx, self, arguments); return 1;
    case kUnshift: out = unshiftArray(ctx, self, arguments); return 1;
    default: return 0;
  }
}

// The class data: the name table and the values pinned while scripts run.
struct ArrayClassData : NameTable {
  // These values are marked by markArrayClassData on every collection, and pinnedValueList hands
  // this vector out.
  std::vector<ScriptValue> pinned;
};

void freeArrayClassData(void* classData) noexcept {
  delete static_cast<ArrayClassData*>(classData);
}

void markArrayClassData(EngineContext& ctx, HostClass&, void* classData) {
  if (classData == nullptr) return;
  for (const ScriptValue& value : static_cast<ArrayClassData*>(classData)->pinned) {
    markValue(ctx, value);
  }
}

}  // namespace

std::vector<ScriptValue>* pinnedValueList(EngineContext& ctx) {
  HostClass* cls = ctx.classTable[kTagArray];
  // Comparing freeClassData with this file's function shows that classData is an ArrayClassData
  // before the cast; otherwise null is returned.
  if (cls == nullptr || cls->freeClassData != freeArrayClassData || cls->classData == nullptr) {
    return nullptr;
  }
  return &static_cast<ArrayClassData*>(cls->classData)->pinned;
}

namespace {

// The entries of an array in index order, the walk charged to check (which runs first).
std::vector<ArrayEntry> collectEntries(const ScriptValue& value, WorkCheck check) {
  check.now();
  std::vector<ArrayEntry> entries;
  // Non-arrays and arrays without an element table give an empty list.
  if (value.tag != kTagArray || value.array->elements == nullptr) return entries;
  const std::vector<ElementNode*> nodes = elementsInOrder(value.array->elements, check);
  entries.reserve(nodes.size());
  for (const ElementNode* node : nodes) {
    // Each node costs one unit of work on top of what elementsInOrder charged for the walk.
    check.charge(1);
    entries.push_back({node->index, *node->value});
  }
  return entries;
}

}  // namespace

std::vector<ArrayEntry> arrayEntries(const ScriptValue& value) {
  return collectEntries(value, WorkCheck());
}

std::vector<ArrayEntry> arrayEntries(EngineContext& ctx, const ScriptValue& value) {
  return collectEntries(value, stopCheck(ctx));
}

void putArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                     const ScriptValue& value) {
  storeArrayElement(ctx, array, index, value);
}

namespace {

// A new array of n strings, element i holding textAt(i); `each` is called before each.
template <class TextAt, class Each>
ScriptValue newArrayOfStrings(EngineContext& ctx, std::size_t n, TextAt textAt, Each each) {
  ScriptValue result = newArrayValue(ctx, 0);
  for (std::size_t i = 0; i < n; ++i) {
    each();
    // each() runs before string i is made, so a stop raised there adds no element for that index.
    addArrayElement(ctx, *result.array, static_cast<std::int64_t>(i), newString(ctx, textAt(i)));
  }
  result.array->length = static_cast<std::int64_t>(n);
  return result;
}

}  // namespace

ScriptValue newArrayOfTexts(EngineContext& ctx, const std::vector<std::u16string>& texts) {
  return newArrayOfStrings(
      ctx, texts.size(), [&](std::size_t i) -> std::u16string_view { return texts[i]; }, [] {});
}

ScriptValue newArrayOfTextsUntilStopped(EngineContext& ctx, const std::vector<std::u16string>& texts) {
  return newArrayOfStrings(
      ctx, texts.size(), [&](std::size_t i) -> std::u16string_view { return texts[i]; },
      [&ctx] { endIfStopped(ctx); });
}

ScriptValue newArrayOfPieces(EngineContext& ctx, std::u16string_view text, TextSplitter& pieces) {
  ScriptValue result = newArrayValue(ctx, 0);
  std::int64_t n = 0;
  // Pieces are taken until next() returns empty, and each one becomes the text slice [start, end).
  while (const auto piece = pieces.next()) {
    endIfStopped(ctx);
    addArrayElement(ctx, *result.array, n++,
                    newString(ctx, text.substr(piece->start, piece->end - piece->start)));
  }
  // The length is the number of pieces, so a splitter that yields none gives an empty array.
  result.array->length = n;
  return result;
}

void registerArrayClass(EngineContext& ctx) {
  auto data = std::make_unique<ArrayClassData>();
  // This order must match ArrayName, because method and property dispatch map atoms through
  // indexOf.
  static_cast<NameTable&>(*data) =
      internNameTable(ctx, {"concat", "join", "pop", "push", "reverse", "shift", "slice",
                            "splice", "sort", "unshift", "length"});
  HostClass* cls = defineHostClass(ctx);
  // The class takes ownership of the data, and freeArrayClassData deletes it through the same
  // pointer type.
  cls->classData = data.release();
  cls->freeClassData = freeArrayClassData;
  cls->markClassData = markArrayClassData;
  cls->call = callArray;
  cls->method = dispatchArrayMethod;
  cls->property = accessArrayProperty;
  cls->construct = constructArray;
  ctx.classTable[kTagArray] = cls;
  bindClassObject(ctx, "Array", cls);
}

}  // namespace script
