#pragma once
// The widened forms of the strings the regular expressions match, kept with their strings: a
// loop of matches over one long text widens it once, however many other strings it matches
// between its matches (its groups tested by other expressions, other texts). A kept form does
// not keep its string alive: the collection that reclaims the string drops its form, so that a
// script that matches many texts one after the other holds no more than it did without them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/ScriptValue.h"
#include "script/objects/RegExpMatcher.h"

namespace script {

// A string a match saw, known again while it is the same string with its text where it was and
// of the same length.
struct KeptString {
  // Marked by its holder, or forgotten by it when a collection reclaims it, so that its address
  // is never another's meanwhile.
  ScriptValue string;
  const char16_t* text = nullptr;
  std::uint32_t length = 0;

  bool is(const ScriptString* s) const { return string.tag == kTagString && string.string == s; }
  bool same(const ScriptValue& value) const {
    return is(value.string) && text == value.string->text && length == value.string->length;
  }
  void keep(const ScriptValue& value) {
    string = value;
    text = value.string->text;
    length = value.string->length;
  }
};

// A string shorter than this is widened for each match: that costs no more than a match over
// it may, and such strings never take a long text's place.
inline constexpr std::uint32_t kWideKeptMinimum = 4096;
// The units the kept forms may hold (their memory's, counted in units) beside the form used
// last, which is kept whatever its length: past it, the forms used longest ago go first.
inline constexpr std::size_t kWideKeptUnits = std::size_t{8} << 20;

class WideInputs {
 public:
  // The string (a string value) widened for matching: its kept form while it is the same
  // unchanged string (kChanged clear), else widened anew, reading the stop request as it goes
  // (RegExpStopped, what is kept left as it was).
  const WideText& widened(const ScriptValue& string, StopRequest stop);
  // Drops the forms of the strings the collection under way did not mark (called after the
  // marking, before the sweep, so that no string's address is another's while its form is kept).
  void forgetUnmarked();

  // What is kept (the units of the forms' memory), for the tests.
  std::size_t keptUnits() const { return keptUnits_; }
  std::uint64_t widenings() const { return widenings_; }

 private:
  struct Kept {
    KeptString source;
    std::uint64_t lastUse = 0;
    WideText wide;
  };

  // The form kept for the string, if any.
  Kept* keptOf(const ScriptString* s);
  void dropBeyondBudget(const Kept& used);
  std::wstring roomFor(std::size_t units);
  void keepAsRoom(WideText& given);

  std::vector<std::unique_ptr<Kept>> kept_;
  std::size_t keptUnits_ = 0;
  std::uint64_t uses_ = 0;
  std::uint64_t widenings_ = 0;
  WideText shortText_;  // the form of the last short string
  std::wstring room_;    // the memory of a form given up, for the next
};

}  // namespace script
