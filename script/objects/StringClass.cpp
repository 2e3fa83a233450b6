// The String class: length, character access, search, pieces, case mapping, the HTML wrappers
// and the regular-expression methods.
#include <cmath>
#include <vector>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/ObjectSupport.h"
#include "script/objects/RegExpClass.h"
#include "script/objects/StringRules.h"

namespace script {

namespace {

// The enumerators are the positions of the names handed to defineNamedClass in
// registerStringClass, so both lists must keep the same order; kAnchor through kSup (16 to 28) are
// the thirteen HTML wrappers, which stringMethod reaches through its default case.
enum StringName { kLength, kCharAt, kCharCodeAt, kConcat, kFromCharCode, kIndexOf, kLastIndexOf,
                  kMatch, kReplace, kSearch, kSlice, kSplit, kSubstr, kSubstring, kToLowerCase,
                  kToUpperCase, kAnchor, kSup = kAnchor + 12 };

// Indexed by name - kAnchor in registration order; each entry is a method name that wrapInHtml
// finds in its own table.
const char* const kWrapperNames[] = {"anchor", "big",   "blink", "bold",   "fixed",
                                     "fontColor", "fontSize", "italics", "link", "small",
                                     "strike", "sub",   "sup"};

// String(x) called as a function: arguments are counted from 1, so arguments[1] is the first one;
// with none the result is the empty string, otherwise that argument's string conversion.
void callString(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                ArgumentList arguments) {
  out = argumentCount(arguments) == 0 ? newString(ctx, u"") : toStringValue(ctx, arguments[1]);
}

// new String(x): a copy of the text with its own table, so properties set on it stay with it.
void constructString(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                     ScriptValue& out) {
  // With no argument the new object holds the empty text; otherwise the text is converted from the
  // first argument.
  const std::u16string text =
      argumentCount(arguments) == 0 ? std::u16string() : textOf(ctx, arguments[1]);
  out = stringValueFromWide(ctx, text);
  PropertyTable* table = newPropertyTable(ctx);
  setTableProperty(ctx, table, kAtomProto, ScriptValue::fromTable(cls.prototype));
  out.string->properties = table;
}

// Only length on a receiver is answered: a get gives its count of UTF-16 units and returns 1, and
// a put also returns 1 but leaves the string as it is. Any other name, or no receiver, returns 0,
// and a get then yields a default ScriptValue.
int accessStringProperty(EngineContext&, HostClass& cls, void* data, Atom atom, int isPut,
                         ScriptValue& value) {
  const ScriptValue* receiver = receiverOf(data);
  if (receiver == nullptr || namesOf(cls).indexOf(atom) != kLength) {
    if (isPut == 0) value = ScriptValue();
    return 0;
  }
  if (isPut == 0) value = ScriptValue::fromInteger(receiver->string->length);
  return 1;
}

// Each argument gives one unit by its tag: an integer its low 16 bits (65601 gives 65, "A"), a
// string its leading decimal integer, a double its truncated low 16 bits; any other tag gives
// U+0000.
ScriptValue fromCharCode(EngineContext& ctx, ArgumentList arguments) {
  std::u16string text;
  for (std::uint32_t i = 1; i <= argumentCount(arguments); ++i) {
    const ScriptValue& a = arguments[i];
    switch (a.tag) {
      case kTagInteger: text += static_cast<char16_t>(a.integer & 0xFFFF); break;
      case kTagString: text += charCodeOfText(stringView(a)); break;
      case kTagDouble: text += charCodeOfDouble(a.number); break;
      default: text += u'\0'; break;
    }
  }
  return newString(ctx, text);
}

ScriptValue charAt(EngineContext& ctx, std::u16string_view text, ArgumentList arguments) {
  const auto i = integerArgument(arguments, 1);
  // An index with no integer value, a negative one, or one at or past the length gives the empty
  // string.
  if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= text.size()) return newString(ctx, u"");
  return newString(ctx, text.substr(static_cast<std::size_t>(*i), 1));
}

ScriptValue charCodeAt(std::u16string_view text, ArgumentList arguments) {
  std::int64_t index = 0;
  // Without an argument the index is 0; an argument with no integer value, or an index out of
  // range, gives NaN where charAt gives the empty string.
  if (argumentCount(arguments) >= 1) {
    const auto i = integerArgument(arguments, 1);
    if (!i) return ScriptValue::nan();
    index = *i;
  }
  if (index < 0 || static_cast<std::uint64_t>(index) >= text.size()) return ScriptValue::nan();
  return ScriptValue::fromInteger(text[static_cast<std::size_t>(index)]);
}

// The texts are joined into the new string piece by piece. When an argument is no string its
// conversion may run a script that changes a text in place: then each text is copied in turn,
// as it stands when its turn comes.
ScriptValue concatStrings(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  const std::uint32_t count = argumentCount(arguments);
  bool allStrings = true;
  // allStrings holds only when every argument already is a string; then no conversion runs and the
  // texts are read where they are.
  for (std::uint32_t i = 1; i <= count; ++i) allStrings = allStrings && arguments[i].tag == kTagString;
  std::vector<std::u16string> copies;
  if (!allStrings) {
    // copies[0] is the receiver's text and copies[i] argument i, the numbering part() uses; the
    // running total is checked against the limit after each copy, not only once all are converted.
    copies.push_back(textOf(ctx, self));
    std::uint64_t copied = copies.back().size();
    for (std::uint32_t i = 1; i <= count; ++i) {
      copies.push_back(textOf(ctx, arguments[i]));
      checkTextLength(ctx, copied += copies.back().size());
    }
  }
  // part(0) is the receiver and part(i) argument i, read from the copies or straight from the
  // strings.
  const auto part = [&](std::uint32_t i) {
    if (!allStrings) return std::u16string_view(copies[i]);
    return stringView(i == 0 ? self : arguments[i]);
  };
  // The total is counted and checked on both paths so that out is reserved once; the appending
  // itself is charged to the stop check.
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i <= count; ++i) total += part(i).size();
  checkTextLength(ctx, total);
  std::u16string out;
  out.reserve(static_cast<std::size_t>(total));
  WorkCheck check = stopCheck(ctx);
  for (std::uint32_t i = 0; i <= count; ++i) appendChecked(out, part(i), check);
  return newString(ctx, out);
}

ScriptValue indexOf(EngineContext& ctx, std::u16string_view text, ArgumentList arguments,
                    bool last) {
  // With no argument the result is -1. For lastIndexOf an absent from stays empty and defaults to
  // length - length(s); for indexOf it is 0. For example "abcabc".lastIndexOf("bc") starts at 4
  // and finds 4.
  if (argumentCount(arguments) == 0) return ScriptValue::fromInteger(-1);
  const std::u16string s = textOf(ctx, arguments[1]);
  const auto from = integerArgument(arguments, 2);
  if (last) return ScriptValue::fromInteger(stringLastIndexOf(text, s, from, stopCheck(ctx)));
  return ScriptValue::fromInteger(stringIndexOf(text, s, from.value_or(0), stopCheck(ctx)));
}

// replace needs two arguments and a string replacement, otherwise it gives the empty string, as it
// also does for a pattern that is neither a string nor a compiled regular expression. A string
// pattern is cut at its first U+0000 (the text is not), and only its first literal occurrence is
// replaced.
ScriptValue replaceText(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  const ScriptValue pattern = argumentAt(arguments, 1);
  const ScriptValue replacement = argumentAt(arguments, 2);
  if (argumentCount(arguments) < 2 || replacement.tag != kTagString) return newString(ctx, u"");
  if (pattern.tag == kTagString) {
    return newString(ctx, replaceFirstText(stringView(self), untilNul(stringView(pattern)),
                                           stringView(replacement), stopCheck(ctx)));
  }
  if (compiledRegExpOf(ctx, pattern) != nullptr) {
    return replaceWithRegExp(ctx, self, pattern, stringView(replacement));
  }
  return newString(ctx, u"");
}

// A compiled regular expression is tried first, and any other non-string gives -1. For a string
// both sides are cut at their first U+0000, so "ab\0cd".search("cd") is -1.
ScriptValue searchText(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  const ScriptValue pattern = argumentAt(arguments, 1);
  if (compiledRegExpOf(ctx, pattern) != nullptr) return searchWithRegExp(ctx, self, pattern);
  if (pattern.tag != kTagString) return ScriptValue::fromInteger(-1);
  return ScriptValue::fromInteger(
      stringIndexOf(untilNul(stringView(self)), untilNul(stringView(pattern)), 0, stopCheck(ctx)));
}

ScriptValue pieceOf(EngineContext& ctx, std::u16string_view text, UnitRange range) {
  // An empty or reversed range gives a new empty string without touching the text.
  if (range.end <= range.start) return newString(ctx, u"");
  return newString(ctx, text.substr(range.start, range.end - range.start));
}

ScriptValue sliceText(EngineContext& ctx, std::u16string_view text, ArgumentList arguments) {
  const auto start = integerArgument(arguments, 1);
  const auto end = integerArgument(arguments, 2);
  // start must have an integer value, and so must end when a second argument is given; otherwise
  // the result is empty. An absent end stands for the length.
  if (!start || (argumentCount(arguments) >= 2 && !end)) return newString(ctx, u"");
  return pieceOf(ctx, text, sliceRange(text.size(), *start, end));
}

// split's limit: any number (a double, a numeric string, ...) counts as an unsigned 32-bit
// number, so -1 is no limit, 2.5 is 2 and an infinity is 0; absent or undefined, the default.
std::int64_t splitLimit(EngineContext& ctx, ArgumentList arguments) {
  const ScriptValue limit = argumentAt(arguments, 2);
  if (limit.tag == kTagUndefined) return kDefaultSplitLimit;
  // The int32 conversion is cast to uint32 and widened, so -1 becomes 4294967295 and the limit
  // never ends negative, while 0 stays 0 and gives no pieces.
  return static_cast<std::uint32_t>(toInt32Value(ctx, limit));
}

ScriptValue splitText(EngineContext& ctx, const ScriptValue& self, ArgumentList arguments) {
  const ScriptValue separator = argumentAt(arguments, 1);
  // The limit is converted before the separator is examined, so its conversion runs whatever the
  // separator is.
  const std::int64_t limit = splitLimit(ctx, arguments);
  // A regular-expression separator goes to splitWithRegExp; any other non-string gives a
  // one-element array with the whole text; a string separator is split lazily by TextSplitter, the
  // empty one into single units.
  if (compiledRegExpOf(ctx, separator) != nullptr) {
    return splitWithRegExp(ctx, self, separator, limit);
  }
  if (separator.tag != kTagString) {
    return newArrayOfTexts(ctx, {std::u16string(stringView(self))});
  }
  const std::u16string_view text = stringView(self);
  TextSplitter pieces(text, stringView(separator), limit, stopCheck(ctx));
  return newArrayOfPieces(ctx, text, pieces);
}

ScriptValue wrapper(EngineContext& ctx, int name, std::u16string_view text,
                    ArgumentList arguments) {
  // The first argument is converted even for forms without an attribute, where wrapInHtml then
  // ignores it.
  const std::u16string attribute =
      argumentCount(arguments) >= 1 ? textOf(ctx, arguments[1]) : std::u16string();
  // The 32 extra units cover the tags: the longest form, fontColor, adds 13 + 2 + 7 = 22 units for
  // its opening, its quote and bracket, and its closing tag.
  checkTextLength(ctx, static_cast<std::uint64_t>(text.size()) + attribute.size() + 32);
  // Every entry of kWrapperNames has a form in wrapInHtml's table, so value_or only meets the
  // optional's type.
  return newString(ctx, wrapInHtml(kWrapperNames[name - kAnchor], text, attribute, stopCheck(ctx))
                            .value_or(std::u16string()));
}

// Calls on the class object itself: toString gives "[Object String]", valueOf gives the global
// bound to the name String, and fromCharCode works as a static method; any other name returns 0,
// unhandled.
int stringClassMethod(EngineContext& ctx, HostClass& cls, Atom atom, ScriptValue& out,
                      ArgumentList arguments) {
  if (atom == kAtomToString) {
    out = newAsciiString(ctx, "[Object String]");
  } else if (atom == kAtomValueOf) {
    out = ctx.globals[static_cast<std::size_t>(internName(ctx, "String"))];
  } else if (namesOf(cls).indexOf(atom) == kFromCharCode) {
    out = fromCharCode(ctx, arguments);
  } else {
    return 0;
  }
  return 1;
}

ScriptValue stringMethod(EngineContext& ctx, int name, const ScriptValue& self,
                         ArgumentList arguments) {
  const std::u16string_view text = stringView(self);
  switch (name) {
    case kCharAt: return charAt(ctx, text, arguments);
    case kCharCodeAt: return charCodeAt(text, arguments);
    case kConcat: return concatStrings(ctx, self, arguments);
    case kFromCharCode: return fromCharCode(ctx, arguments);
    case kIndexOf: return indexOf(ctx, text, arguments, false);
    case kLastIndexOf: return indexOf(ctx, text, arguments, true);
    // An argument that is no compiled regular expression gives an empty array, with no string
    // match tried.
    case kMatch: {
      const ScriptValue r = argumentAt(arguments, 1);
      if (compiledRegExpOf(ctx, r) != nullptr) return matchWithRegExp(ctx, self, r);
      return newArrayValue(ctx, 0);
    }
    case kReplace: return replaceText(ctx, self, arguments);
    case kSearch: return searchText(ctx, self, arguments);
    case kSlice: return sliceText(ctx, text, arguments);
    case kSplit: return splitText(ctx, self, arguments);
    case kSubstr: {
      const auto start = integerArgument(arguments, 1);
      if (!start) return newString(ctx, u"");
      return pieceOf(ctx, text, substrRange(text.size(), *start, integerArgument(arguments, 2)));
    }
    case kSubstring: {
      const auto start = integerArgument(arguments, 1);
      if (!start) return newString(ctx, u"");
      return pieceOf(ctx, text,
                     substringRange(text.size(), *start, integerArgument(arguments, 2)));
    }
    case kToLowerCase: return newString(ctx, asciiLowerCase(text, stopCheck(ctx)));
    case kToUpperCase: return newString(ctx, asciiUpperCase(text, stopCheck(ctx)));
    // Only the wrapper names reach the default, since dispatchStringMethod declines kLength and
    // below; fromCharCode is also callable on an instance.
    default: return wrapper(ctx, name, text, arguments);
  }
}

int dispatchStringMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                         ScriptValue& out, ArgumentList arguments) {
  // Without a receiver the call is on the class object. On an instance, toString and valueOf
  // return the receiver itself.
  const ScriptValue* receiver = receiverOf(data);
  if (receiver == nullptr) return stringClassMethod(ctx, cls, atom, out, arguments);
  if (atom == kAtomToString || atom == kAtomValueOf) {
    out = *receiver;
    return 1;
  }
  const int name = namesOf(cls).indexOf(atom);
  // length is served as a property, so its index (0) and any index below it are declined with 0.
  if (name <= kLength) return 0;
  const ScriptValue self = *receiver;
  out = stringMethod(ctx, name, self, arguments);
  return 1;
}

}  // namespace

// The order of this name list fixes the StringName indices and must match kWrapperNames; the class
// is stored for the string tag and bound to the global name String.
void registerStringClass(EngineContext& ctx) {
  HostClass* cls = defineNamedClass(
      ctx, {"length", "charAt", "charCodeAt", "concat", "fromCharCode", "indexOf", "lastIndexOf",
            "match", "replace", "search", "slice", "split", "substr", "substring", "toLowerCase",
            "toUpperCase", "anchor", "big", "blink", "bold", "fixed", "fontColor", "fontSize",
            "italics", "link", "small", "strike", "sub", "sup"});
  cls->call = callString;
  cls->method = dispatchStringMethod;
  cls->property = accessStringProperty;
  cls->construct = constructString;
  ctx.classTable[kTagString] = cls;
  bindClassObject(ctx, "String", cls);
}

}  // namespace script
