// The general step (one instruction of any kind, as the dispatch loop hands it) and the
// operations it runs: calls of script functions, host methods and constructors, returns, try
// and throw, names, properties and elements, and the operators beyond the plain arithmetic.
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Interpreter.h"
#include "script/Machine.h"
#include "script/Opcodes.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"

namespace script::machine {

// Ends the current script frame and hands its result (the top value, or undefined on an empty
// frame) to the caller: the frame's try frames go first, the outermost frame finishes the run, and
// any other frame is taken apart through its four markers (link, counts, with scopes, return
// position).
bool Machine::doReturn() {
  const ScriptValue result = available() >= 1 ? at(1) : ScriptValue();
  // Try frames entered in this frame or deeper ones would otherwise resume into slots that are
  // about to be reused by the caller.
  dropTryFrames(0, true);
  // A null link marks the frame start() built, the run's outermost one; finish stores the result
  // as the context's last result and may collect garbage.
  if (frame_[0].pointer == nullptr) {
    finish(result);
    return true;
  }
  const std::uint32_t slots = frame_[-1].counts[0];
  const std::uint32_t added = frame_[-1].counts[1];
  auto* callerPc = static_cast<const std::uint32_t*>(frame_[-3].pointer);
  auto* callerFrame = static_cast<ScriptValue*>(frame_[0].pointer);
  // padArguments moved this frame down by added slots to make room for missing arguments; moving
  // the slots values (this, the count, the arguments passed) back up by added puts them where the
  // caller left them. Example: one argument padded to three gives slots 3 and added 2, so the
  // three values go back up two places.
  if (added != 0) {
    std::memmove(static_cast<void*>(frame_ + 1 + added), frame_ + 1, slots * sizeof(ScriptValue));
    frame_ += added;
  }
  *frame_ = result;
  // The result took the old link marker's slot, just above this, so the caller sees it on top with
  // this, the count and the arguments still beneath it, the same layout a host call leaves through
  // invokeValue.
  top_ = frame_ - 1;
  frame_ = callerFrame;
  pc_ = callerPc;
  ctx_.runningCode.pop_back();
  // The caller's code is again the last entry; catchHere and enterTry rely on runningCode's size
  // matching the call depth.
  code_ = ctx_.runningCode.back();
  return false;
}

// Gives the frame p slots (this, the count and p - 2 arguments) when the call passed fewer, by
// moving everything from the top of the stack through the last argument passed down and filling
// the gap with undefined. The instruction finds the frame's slot count pushed on top and pops it
// at the end.
void Machine::padArguments(std::int32_t p) {
  need(1);
  const ScriptValue sValue = at(1);
  const std::int64_t s = sValue.integer;
  // Only the frame's own slot count, and only once: anything else would move values that
  // belong to the caller.
  if (sValue.tag != kTagInteger || s != frame_[-1].counts[0]) fail("stack underflow");
  // Example: s 3 (this, count, one argument) and p 5 give d 2: the frame, its markers and its
  // values move down two, and argument slots 3 and 4 read as undefined. A frame already padded
  // (added not 0) is left as it is.
  if (s < p && frame_[-1].counts[1] == 0) {
    const std::ptrdiff_t d = p - s;
    room(d + kStackHeadroom);
    const std::ptrdiff_t moved = (frame_ + s) - top_;  // top value through slot s - 1
    std::memmove(static_cast<void*>(top_ + 1 - d), top_ + 1, moved * sizeof(ScriptValue));
    // Try frames saved in this frame hold the old addresses; they move with it so a catch resumes
    // on the moved slots. Entries of runs below this one are not touched.
    for (ErrorFrame* f = ctx_.errorFrames; f != nullptr && f != entryFrames_; f = f->link) {
      if (f->isTry && f->savedFrame == frame_) {
        f->savedFrame -= d;
        f->savedTop -= d;
      }
    }
    top_ -= d;
    frame_ -= d;
    // The gap opens past the last argument passed, so every argument passed keeps its slot number.
    for (std::ptrdiff_t i = 1; i <= d; ++i) frame_[s + i] = ScriptValue();
    // The counts marker records the move for doReturn to undo; the count slot itself still holds
    // the number passed, not p - 2.
    frame_[-1] = countsMarker(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(d));
  }
  // Pops the slot count pushed for this instruction.
  ++top_;
}

// Offers atom to a class's method callback; a callback that returns 0 declines and the stack stays
// as it was, so the caller can try the next way. An answer is pushed above the this slot as the
// call's result.
bool Machine::answerMethod(HostClass* cls, void* data, Atom atom, ArgumentList args) {
  if (cls == nullptr || cls->method == nullptr) return false;
  // The position is saved before native code runs, so an error it raises reports this instruction.
  save();
  ScriptValue out;
  if (cls->method(ctx_, *cls, data, atom, out, args) == 0) return false;
  push(out);
  // The answer is already on the stack when the collection check runs.
  check();
  return true;
}

// True only for a property present in table whose value is a script function; any other value
// counts as not found.
bool Machine::scriptFunctionIn(PropertyTable* table, Atom atom, ScriptValue& out) {
  return table != nullptr && getTableProperty(ctx_, table, atom, out) && out.tag == kTagFunction;
}

// Calls callee with this set to null in slot: a host object's call callback pushes its answer
// above it, a script function gets a new frame over slot, and anything else gives undefined and a
// warning.
void Machine::invokeValue(ScriptValue* slot, ScriptValue callee, ArgumentList args) {
  *slot = ScriptValue::null();
  if (callee.tag == kTagHostObject && callee.host->cls != nullptr &&
      callee.host->cls->call != nullptr) {
    save();
    ScriptValue out;
    callee.host->cls->call(ctx_, *callee.host->cls, callee.host->nativeData, out, args);
    push(out);
  } else if (callee.tag == kTagFunction) {
    scriptCall(callee.function, args);
  } else {
    push(ScriptValue());
    warn(ctx_, kCallUndefined);
  }
}

// Calls the method named atom on the receiver on top, with the argument list under it; the
// receiver stays in its slot as this. Each kind of receiver is asked in a fixed order, and one
// that answers nothing gives undefined and a warning.
void Machine::callMethod(Atom atom) {
  need(2);
  const ScriptValue receiver = at(1);
  ArgumentList args = argumentsAt(top_ + 2);
  ScriptValue found;
  if (receiver.tag == kTagHostObject) {
    // A host object's class callback comes first; only when it declines is a script function
    // looked up in the object's own table, or its class prototype without one.
    if (answerMethod(receiver.host->cls, receiver.host->nativeData, atom, args)) return;
    if (scriptFunctionIn(hostTable(*receiver.host), atom, found)) return scriptCall(found.function, args);
  } else if (receiver.tag == kTagObject) {
    // A script object's own table decides: a property that is present but not a function ends in
    // the warning below without asking the Object class.
    if (getTableProperty(ctx_, receiver.table, atom, found)) {
      if (found.tag == kTagFunction) return scriptCall(found.function, args);
    } else {
      ScriptValue copy = receiver;
      // Only names absent from the table go to the Object class's callback, which receives a
      // pointer to a copy of the receiver as its data.
      if (answerMethod(ctx_.classTable[kTagObject], &copy, atom, args)) return;
    }
  } else if (HostClass* cls = classOf(ctx_, receiver)) {
    // Other tags find their class through the class table by tag; the callback gets a pointer to a
    // copy, then the value's own table is searched for a script function.
    ScriptValue copy = receiver;
    if (answerMethod(cls, &copy, atom, args)) return;
    PropertyTable** table = valueTableSlot(receiver);
    if (table != nullptr && scriptFunctionIn(*table, atom, found)) {
      return scriptCall(found.function, args);
    }
  }
  push(ScriptValue());
  warn(ctx_, kUnknownMethod, atomName(ctx_, atom));
}

// Calls a bare name: each with scope of the frame is asked for the method first, and when none
// answers, the value already in the callee slot is called as a plain value.
void Machine::callName(Atom atom) {
  need(2);
  ArgumentList args = argumentsAt(top_ + 2);
  ScriptValue* slot = top_ + 1;
  if (WithScopeList* list = withScopes()) {
    // Scopes are asked from index 0 up, the order kOpEnterWith appended them in, so the earliest
    // entered is asked first.
    for (std::uint64_t i = 0; i < list->count; ++i) {
      const ScriptValue object = list->values()[i];
      ScriptValue found;
      if (object.tag == kTagHostObject) {
        if (answerMethod(object.host->cls, object.host->nativeData, atom, args)) return;
      } else if (object.tag == kTagObject) {
        // A script function found on a scope object runs with that object as this.
        if (scriptFunctionIn(object.table, atom, found)) {
          *slot = object;
          return scriptCall(found.function, args);
        }
      } else if (HostClass* cls = classOf(ctx_, object)) {
        ScriptValue copy = object;
        if (answerMethod(cls, &copy, atom, args)) return;
        PropertyTable** table = valueTableSlot(object);
        if (table != nullptr && scriptFunctionIn(*table, atom, found)) {
          *slot = object;
          return scriptCall(found.function, args);
        }
      }
    }
  }
  // No scope answered: the callee slot's value is called with this null.
  invokeValue(slot, *slot, args);
}

// Runs new on the constructor on top with the argument list under it. A script function gets a
// fresh object as this; a class with a construct callback fills the this slot itself; anything
// else gives null and a warning.
void Machine::construct() {
  need(2);
  ScriptValue* slot = top_ + 1;
  const ScriptValue ctor = *slot;
  // Only class constructors read a negated count; script functions need the real one.
  ArgumentList args = argumentsAt(top_ + 2, ctor.tag != kTagFunction);
  HostClass* cls = classOf(ctx_, ctor);
  if (ctor.tag == kTagFunction) {
    FunctionCell* cell = ctor.function;
    // A function's properties table is made on first use, with kAtomProto set to the Object class
    // prototype (null without one); each object the function constructs then refers to it through
    // its own kAtomProto.
    if (cell->properties == nullptr) {
      HostClass* objectClass = ctx_.classTable[kTagObject];
      PropertyTable* table = newPropertyTable(ctx_);
      setTableProperty(ctx_, table, kAtomProto,
                       objectClass != nullptr && objectClass->prototype != nullptr
                           ? ScriptValue::fromTable(objectClass->prototype)
                           : ScriptValue::null());
      cell->properties = table;
    }
    PropertyTable* object = newPropertyTable(ctx_);
    setTableProperty(ctx_, object, kAtomProto, ScriptValue::fromTable(cell->properties));
    *slot = ScriptValue::fromTable(object);
    // The new object is in the this slot before the check, so a collection here finds it on the
    // stack.
    check();
    return scriptCall(cell, args);
  }
  if (cls != nullptr && cls->construct != nullptr) {
    save();
    ScriptValue out;
    cls->construct(ctx_, *cls, args, out);
    *slot = out;
    // The constructed value stays in the this slot and undefined goes above it as the call's
    // result.
    push(ScriptValue());
    check();
    return;
  }
  push(ScriptValue::null());
  warn(ctx_, kInvalidConstructor);
}

// Throws the top value. When the innermost error frame is a try, the value is stored in it and
// catchHere takes it at once if it belongs to this run; otherwise a ScriptUnwind carries the
// target up the C++ stack for an outer run's catchHere (see run()).
void Machine::throwTop() {
  need(1);
  const ScriptValue value = at(1);
  save();
  ErrorFrame* target = ctx_.errorFrames;
  if (target != nullptr && target->isTry) {
    target->thrown = value;
    // A try block of this run catches it at once, without unwinding the C++ stack.
    if (catchHere(target)) return;
  } else {
    // Without a try frame the value becomes the error message, its text cut at 1023 characters,
    // and the unwind targets whatever error frame is innermost, possibly none.
    const std::string text = stringValueToAnsi(toStringValue(ctx_, value));
    setMessage(ctx_, "%.1023s", text.c_str());
    target = ctx_.errorFrames;
  }
  throw ScriptUnwind(target);
}

// Records where a catch resumes: the stack top and frame at entry, the catch at the position after
// this instruction plus offset, and the call depth so catchHere can drop the code entries of
// frames called since.
void Machine::enterTry(std::int32_t offset) {
  ErrorFrame* frame = pushTryFrame(ctx_);
  frame->savedTop = top_;
  frame->savedFrame = frame_;
  frame->resumeCode = pc_;
  frame->catchOffset = offset;
  frame->callDepth = ctx_.runningCode.size();
}

// Globals are indexed by the atom itself; an undefined value is still pushed, with a warning only
// when the flag asks for one.
void Machine::loadGlobal(Atom atom) {
  const ScriptValue value = ctx_.globals[static_cast<std::size_t>(atom)];
  push(value);
  if (value.tag == kTagUndefined && (ctx_.flags & kFlagWarnUndefinedGlobal) != 0) {
    warn(ctx_, kUndefinedVariable, atomName(ctx_, atom));
  }
}

// Each with scope is asked in turn, with the stack top and the position passed along; the first
// that has the property gives the value, and the global of that atom is the last resort.
void Machine::loadName(Atom atom) {
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      ScriptValue out;
      if (getValueProperty(ctx_, list->values()[i], atom, out, top_,
                           static_cast<std::uint32_t>(pc_ - code_->cells))) {
        return push(out);
      }
    }
  }
  loadGlobal(atom);
}

// Stores the top value under a name and pops it: the first with scope whose setValueProperty
// accepts it takes the value, else the global of that atom does. An undefined value is stored with
// its payload cleared.
void Machine::storeName(Atom atom) {
  need(1);
  const ScriptValue value = cleaned(at(1));
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      if (setValueProperty(ctx_, list->values()[i], atom, value, top_,
                           static_cast<std::uint32_t>(pc_ - code_->cells))) {
        ++top_;
        return;
      }
      // The collector is checked after each scope that refuses, while the value is still on the
      // stack.
      check();
    }
  }
  ctx_.globals[static_cast<std::size_t>(atom)] = value;
  ++top_;
}

// Deletes the name from the first with scope that is a script object with that property; globals
// and other kinds of scope are left alone. Either way the top value becomes undefined as the
// expression's result.
void Machine::deleteName(Atom atom) {
  need(1);
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      const ScriptValue object = list->values()[i];
      ScriptValue found;
      if (object.tag == kTagObject && getTableProperty(ctx_, object.table, atom, found)) {
        deleteTableProperty(ctx_, object.table, atom);
        break;
      }
    }
  }
  at(1) = ScriptValue();
}

// A variable holding a host object has its native data finalized and set to null in the HostObject
// itself, so every other value referring to that object sees it emptied; the variable becomes
// undefined. Other variables, and a null one (a slot out of range), stay as they are.
void Machine::deleteVariable(ScriptValue* variable) {
  need(1);
  if (variable != nullptr && variable->tag == kTagHostObject) {
    HostObject* host = variable->host;
    if (host->cls != nullptr && host->cls->finalize != nullptr) {
      host->cls->finalize(*host->cls, host->nativeData);
    }
    host->nativeData = nullptr;
    *variable = ScriptValue();
  }
  at(1) = ScriptValue();
}

// Replaces the object on top with its property named atom, or with undefined and a warning when
// the lookup fails.
void Machine::getProperty(Atom atom) {
  need(1);
  ScriptValue out;
  if (getValueProperty(ctx_, at(1), atom, out, top_,
                       static_cast<std::uint32_t>(pc_ - code_->cells))) {
    at(1) = out;
  } else {
    at(1) = ScriptValue();
    warn(ctx_, kUndefinedProperty, atomName(ctx_, atom));
  }
}

// Writes value under atom on any kind of value: script objects go straight to their table; host
// objects and other tags go through their class's property callback (called with 1 and a copy of
// the value), and when it declines, to the object's own table or its class prototype.
void Machine::setNamedOnValue(const ScriptValue& object, Atom atom, const ScriptValue& value) {
  const char* name = atomName(ctx_, atom);
  if (object.tag == kTagObject) {
    setTableProperty(ctx_, object.table, atom, value);
    return;
  }
  HostClass* cls = classOf(ctx_, object);
  // A host object needs a property callback; other tags need only a class.
  if (cls == nullptr || (object.tag == kTagHostObject && cls->property == nullptr)) {
    warn(ctx_, kUndefinedProperty, name);
    return;
  }
  save();
  if (cls->property != nullptr) {
    ScriptValue written = value;
    if (object.tag == kTagHostObject) {
      if (cls->property(ctx_, *cls, object.host->nativeData, atom, 1, written) != 0) return;
    } else {
      ScriptValue receiver = object;
      if (cls->property(ctx_, *cls, &receiver, atom, 1, written) != 0) return;
    }
  }
  if (object.tag == kTagHostObject) {
    HostObject& host = *object.host;
    // kAtomProto takes only a script object, whose table replaces the host's own table or, without
    // one, the class prototype, which then changes for every host object of that class that has no
    // table of its own.
    if (atom == kAtomProto) {
      if (value.tag != kTagObject) return warn(ctx_, kWrongType, name);
      (host.properties != nullptr ? host.properties : cls->prototype) = value.table;
      return;
    }
    PropertyTable* table = host.properties != nullptr ? host.properties : cls->prototype;
    if (table != nullptr) setTableProperty(ctx_, table, atom, value);
    return;
  }
  PropertyTable** slot = valueTableSlot(object);
  if (slot == nullptr) return warn(ctx_, kUndefinedProperty, name);
  if (atom == kAtomProto) {
    if (value.tag != kTagObject) return warn(ctx_, kWrongType, name);
    *slot = value.table;
    return;
  }
  // A primitive's table is made on the first write through primitivePrototype.
  if (*slot == nullptr) primitivePrototype(object.tag, ctx_, *slot);
  setTableProperty(ctx_, *slot, atom, value);
}

// The object is on top and the value under it; both are popped after the write, so nothing is left
// as a result.
void Machine::setProperty(Atom atom) {
  need(2);
  const ScriptValue object = at(1);
  const ScriptValue value = at(2);
  setNamedOnValue(object, atom, value);
  top_ += 2;
  check();
}

// Reads object[key] with the key on top and the object under it, and replaces both with the
// result, undefined by default.
void Machine::getElement() {
  need(2);
  const ScriptValue object = at(2);
  const ScriptValue key = at(1);
  ScriptValue result;
  std::int64_t index = 0;
  switch (object.tag) {
    case kTagHostObject: {
      HostClass* cls = object.host->cls;
      // A host object of the context's activeXClass reads elements through its method callback
      // under the name "Item", with an argument list of count 1 and the key.
      if (cls != nullptr && cls == ctx_.activeXClass) {
        const ScriptValue args[2] = {ScriptValue::fromInteger(1), key};
        save();
        ScriptValue out;
        if (cls->method != nullptr &&
            cls->method(ctx_, *cls, object.host->nativeData, internName(ctx_, "Item"), out,
                        args) != 0) {
          result = out;
        }
      } else if (key.tag == kTagString) {
        // Other host objects read string keys as property names; integer keys give undefined
        // without a warning.
        const Atom atom = internAtom(ctx_, stringValueToAnsi(key));
        if (cls == nullptr || cls->property == nullptr ||
            !getValueProperty(ctx_, object, atom, result, top_,
                              static_cast<std::uint32_t>(pc_ - code_->cells))) {
          result = ScriptValue();
          warn(ctx_, kUndefinedProperty, atomName(ctx_, atom));
        }
      } else if (key.tag != kTagInteger) {
        warn(ctx_, kInvalidIndex);
      }
      break;
    }
    case kTagObject:
      // An atom key names a property directly; other keys go through getItem.
      if (key.tag == kTagAtom) {
        if (!getTableProperty(ctx_, object.table, static_cast<Atom>(key.word), result)) {
          result = ScriptValue();
        }
      } else {
        result = getItem(ctx_, object.table, key);
      }
      break;
    case kTagArray:
      // arrayIndexOf keeps the low 32 bits unsigned, so -1 becomes 4294967295 and reads as
      // undefined without a warning unless the array is that long; a hole also reads undefined.
      if (arrayIndexOf(key, index)) {
        if (index < object.array->length) {
          if (ScriptValue* element = findArrayElement(*object.array, index)) result = *element;
        }
      } else {
        warn(ctx_, kInvalidIndex);
      }
      break;
    case kTagString:
      // A string element is its code unit as an integer, 65 for "A".
      if (key.tag == kTagInteger) {
        if (key.integer >= 0 && key.integer < object.string->length) {
          result = ScriptValue::fromInteger(object.string->text[key.integer]);
        } else {
          warn(ctx_, kStringRange);
        }
      } else {
        warn(ctx_, kInvalidIndex);
      }
      break;
    default: break;
  }
  replaceTwo(result);
}

// Writes object[key] = value with the key on top, the object under it and the value under that;
// all three are popped and no result is left.
void Machine::setElement() {
  need(3);
  const ScriptValue key = at(1);
  const ScriptValue object = at(2);
  const ScriptValue value = at(3);
  std::int64_t index = 0;
  switch (object.tag) {
    case kTagHostObject:
      if (key.tag == kTagString) {
        setNamedOnValue(object, internAtom(ctx_, stringValueToAnsi(key)), value);
      } else if (key.tag != kTagInteger) {
        warn(ctx_, kInvalidIndex);
      }
      break;
    case kTagObject:
      if (key.tag == kTagAtom) {
        setTableProperty(ctx_, object.table, static_cast<Atom>(key.word), value);
      } else {
        setItem(ctx_, object.table, key, value);
      }
      break;
    case kTagArray:
      if (arrayIndexOf(key, index)) {
        ScriptArray& array = *object.array;
        // Writing past the end grows the length to index + 1: a length of 3 and an index of 10
        // give 11.
        if (index >= array.length) array.length = index + 1;
        storeArrayElement(ctx_, array, index, value);
      } else {
        warn(ctx_, kInvalidIndex);
      }
      break;
    case kTagString:
      if (key.tag != kTagInteger || key.integer < 0) {
        warn(ctx_, kInvalidIndex);
      } else if (object.string->isStatic()) {
        warn(ctx_, kStaticString);
      } else if (value.tag == kTagInteger) {
        // An integer keeps only its low 8 bits, so 0x141 stores 0x41; a string stores its first
        // unit, or 0 when empty.
        save();
        storeStringUnit(ctx_, *object.string, key.integer,
                        static_cast<char16_t>(value.integer & 0xFF));
      } else if (value.tag == kTagString) {
        save();
        const char16_t unit = value.string->length > 0 ? value.string->text[0] : u'\0';
        storeStringUnit(ctx_, *object.string, key.integer, unit);
      } else {
        warn(ctx_, kNonCharacter);
      }
      break;
    default: break;
  }
  top_ += 3;
  check();
}

// Only script objects (any key) and arrays (integer keys) delete; the object and key are replaced
// with undefined as the result.
void Machine::deleteElement() {
  need(2);
  const ScriptValue key = at(1);
  const ScriptValue object = at(2);
  if (object.tag == kTagObject) {
    if (key.tag == kTagAtom) {
      deleteTableProperty(ctx_, object.table, static_cast<Atom>(key.word));
    } else {
      deleteItem(ctx_, object.table, key);
    }
  } else if (object.tag == kTagArray && key.tag == kTagInteger) {
    deleteArrayIndex(ctx_, *object.array, key.integer);
  }
  replaceTwo(ScriptValue());
}

// One step of enumeration: the integer index on top and the value under it become the element at
// that index (or an object's property name at that index) and a boolean saying whether one was
// produced. The enumerated value is overwritten in its slot.
void Machine::enumNext() {
  need(2);
  // A non-integer index reads as -1 and produces nothing for strings and arrays.
  const std::int64_t i = at(1).tag == kTagInteger ? at(1).integer : -1;
  ScriptValue& value = at(2);
  bool produced = false;
  if (i >= 0 && value.tag == kTagString && i < value.string->length) {
    value = ScriptValue::fromInteger(value.string->text[i]);
    produced = true;
  } else if (i >= 0 && value.tag == kTagArray && i < value.array->length) {
    // A hole produces undefined but still counts as produced.
    ScriptValue* element = findArrayElement(*value.array, i);
    value = element != nullptr ? *element : ScriptValue();
    produced = true;
  } else if (value.tag == kTagObject) {
    std::optional<ScriptValue> name = getNthPropertyName(ctx_, value.table, i);
    produced = name.has_value();
    value = produced ? *name : ScriptValue();
    at(1) = ScriptValue::boolean(produced);
    // Each name is a new string, as a concatenation's result is: a loop that enumerates
    // and stores nothing must still let the collector in.
    check();
    return;
  } else {
    // Past the end of a string or array, or on any other tag, the slot becomes undefined and false
    // is produced.
    value = ScriptValue();
  }
  at(1) = ScriptValue::boolean(produced);
}

// Adds the top two values. Two integers add with wrapping; a string on either side concatenates;
// anything else converts both to numbers, where NaN on either side gives NaN, two integers add
// with wrapping and the rest add as doubles.
void Machine::add() {
  need(2);
  ScriptValue& a = at(2);
  ScriptValue& b = at(1);
  if (a.tag == kTagInteger && b.tag == kTagInteger) {
    return replaceTwo(ScriptValue::fromInteger(wrapAdd(a.integer, b.integer)));
  }
  if (a.tag == kTagString || b.tag == kTagString) {
    save();
    // A string and an integer: the integer's decimal text goes straight into the result.
    char16_t digits[24];
    // Example: "a" + 12 writes "12" into digits and appends it to "a" as "a12", with no string
    // made for 12.
    if (a.tag == kTagString && b.tag == kTagInteger) {
      replaceTwo(concatenateTexts(ctx_, a.string, stringView(a), decimalText(b.integer, digits)));
      return check();
    }
    if (a.tag == kTagInteger && b.tag == kTagString) {
      // With the integer first there is no string to extend, so null is passed as the first
      // string.
      replaceTwo(concatenateTexts(ctx_, nullptr, decimalText(a.integer, digits), stringView(b)));
      return check();
    }
    // Each converted text stays on the stack while the other converts.
    if (a.tag != kTagString) a = toStringValue(ctx_, a);
    if (b.tag != kTagString) b = toStringValue(ctx_, b);
    replaceTwo(concatenateStrings(ctx_, a, b));
    return check();
  }
  save();
  const ScriptValue x = toNumberValue(ctx_, a);
  const ScriptValue y = toNumberValue(ctx_, b);
  if (x.tag == kTagNaN || y.tag == kTagNaN) return replaceTwo(ScriptValue::nan());
  if (x.tag == kTagInteger && y.tag == kTagInteger) {
    return replaceTwo(ScriptValue::fromInteger(wrapAdd(x.integer, y.integer)));
  }
  const double dx = x.tag == kTagInteger ? static_cast<double>(x.integer) : x.number;
  const double dy = y.tag == kTagInteger ? static_cast<double>(y.integer) : y.number;
  replaceTwo(ScriptValue::fromDouble(dx + dy));
}

// fastOperator serves the plain cases; otherwise each operand that is not an integer is converted
// to a number, and numericResult is told whether both started as integers.
void Machine::arithmetic(std::uint32_t op) {
  need(2);
  const ScriptValue a = at(2);
  const ScriptValue b = at(1);
  ScriptValue out;
  if (fastOperator(op, a, b, out)) return replaceTwo(out);
  const bool integers = a.tag == kTagInteger && b.tag == kTagInteger;
  save();
  const ScriptValue x = integers ? a : toNumberValue(ctx_, a);
  const ScriptValue y = integers ? b : toNumberValue(ctx_, b);
  replaceTwo(numericResult(op, x, y, integers));
}

// Integers are taken as they are; other values convert to 64 bits for and, or and xor operands and
// for the shifted value, and to 32 bits for a shift count. The left operand converts before the
// right.
void Machine::bitwise(std::uint32_t op) {
  need(2);
  const ScriptValue a = at(2);
  const ScriptValue b = at(1);
  const bool ints = a.tag == kTagInteger && b.tag == kTagInteger;
  save();
  const std::int64_t x = ints ? a.integer : toInt64Value(ctx_, a);
  std::int64_t result = 0;
  switch (op) {
    case kOpBitAnd: result = x & (ints ? b.integer : toInt64Value(ctx_, b)); break;
    case kOpBitOr: result = x | (ints ? b.integer : toInt64Value(ctx_, b)); break;
    case kOpBitXor: result = x ^ (ints ? b.integer : toInt64Value(ctx_, b)); break;
    case kOpShl: result = shiftLeft(x, ints ? b.integer : toInt32Value(ctx_, b)); break;
    case kOpShr: result = shiftRight(x, ints ? b.integer : toInt32Value(ctx_, b)); break;
    // Only kOpUshr reaches this case from step(); it converts both operands even when both are
    // integers.
    default:
      result = shiftRightUnsigned(toInt64Value(ctx_, a), toInt32Value(ctx_, b));
      break;
  }
  replaceTwo(ScriptValue::fromInteger(result));
}

// fastOperator first; otherwise the four orderings go through compareValues, equality through
// looseEquals and strict equality through strictEquals.
void Machine::relational(std::uint32_t op) {
  need(2);
  const ScriptValue a = at(2);
  const ScriptValue b = at(1);
  ScriptValue out;
  if (fastOperator(op, a, b, out)) return replaceTwo(out);
  save();
  switch (op) {
    case kOpLess: return replaceTwo(compareValues(ctx_, a, b, Relation::Less));
    case kOpGreater: return replaceTwo(compareValues(ctx_, a, b, Relation::Greater));
    case kOpLessEqual: return replaceTwo(compareValues(ctx_, a, b, Relation::LessOrEqual));
    case kOpGreaterEqual: return replaceTwo(compareValues(ctx_, a, b, Relation::GreaterOrEqual));
    case kOpEqual: return replaceTwo(ScriptValue::boolean(looseEquals(ctx_, a, b)));
    case kOpNotEqual: return replaceTwo(ScriptValue::boolean(!looseEquals(ctx_, a, b)));
    case kOpStrictEqual: return replaceTwo(ScriptValue::boolean(strictEquals(a, b)));
    // Only kOpStrictNotEqual comes here from step().
    default: return replaceTwo(ScriptValue::boolean(!strictEquals(a, b)));
  }
}

// Integers, doubles and NaN negate without conversion: NaN stays NaN, a double flips its sign and
// an integer negates with wrapping.
void Machine::negate() {
  need(1);
  ScriptValue v = at(1);
  if (v.tag != kTagInteger && v.tag != kTagDouble && v.tag != kTagNaN) {
    save();
    v = toNumberValue(ctx_, v);
  }
  if (v.tag == kTagInteger) v.integer = wrapNegate(v.integer);
  if (v.tag == kTagDouble) v.number = -v.number;
  at(1) = v;
}

// Executes one instruction: the low 8 bits of the first cell are the opcode, and an opcode with an
// operand takes the next cell as it, so jump offsets count from the cell after the operand.
bool Machine::step() {
  {
    const std::uint32_t op = *pc_++ & 0xFF;
    std::uint32_t operand = 0;
    if (operandClass(op) != OperandClass::None) operand = *pc_++;
    const auto sOperand = static_cast<std::int32_t>(operand);
    const auto atom = static_cast<Atom>(operand);
    switch (op) {
      case kOpCallName: callName(atom); break;
      case kOpLoadName: loadName(atom); break;
      case kOpAddTwo:
      case kOpIncrement: {
        need(1);
        ScriptValue& v = at(1);
        const std::int64_t amount = op == kOpAddTwo ? 2 : 1;
        // A payload that is data is added to in place and the tag stays as it was.
        if (payloadIsData(v.tag)) {
          v.integer = wrapAdd(v.integer, amount);
        } else {
          // A payload that is a pointer is never offset: the value is converted to a number.
          save();
          v = ScriptValue::fromInteger(wrapAdd(toInt64Value(ctx_, v), amount));
        }
        break;
      }
      case kOpJumpIfTrue:
      case kOpJumpIfFalse: {
        const ScriptValue v = pop();
        // Tests the raw payload word with no conversion, unlike kOpJumpIfTruthy below.
        if ((v.word != 0) == (op == kOpJumpIfTrue)) pc_ += sOperand;
        break;
      }
      case kOpThrow: throwTop(); break;
      // Only the low 8 bits count, and only try frames entered in this frame are dropped.
      case kOpLeaveTry: dropTryFrames(operand & 0xFF, false); break;
      case kOpEnterTry: enterTry(sOperand); break;
      case kOpLeaveWith: {
        WithScopeList* list = withScopes();
        const std::uint64_t n = static_cast<std::uint8_t>(operand);
        // A count larger than the list's is ignored, leaving every scope in place.
        if (list != nullptr && list->count >= n) list->count -= n;
        break;
      }
      case kOpEnterWith: {
        const ScriptValue v = pop();
        WithScopeList* old = withScopes();
        const std::uint64_t count = old != nullptr ? old->count : 0;
        // Each entry builds a new list one longer, earlier scopes first and the new one last,
        // leaving the old list untouched; the frame's with-scope marker then points at the new
        // one.
        auto* list = static_cast<WithScopeList*>(
            heapAlloc(ctx_, sizeof(WithScopeList) + (count + 1) * sizeof(ScriptValue)));
        list->count = count + 1;
        list->reserved = 0;
        for (std::uint64_t i = 0; i < count; ++i) list->values()[i] = old->values()[i];
        list->values()[count] = v;
        frame_[-2].pointer = list;
        break;
      }
      case kOpLoadArgumentAt: {
        need(1);
        const ScriptValue i = at(1);
        const ScriptValue count = frame_[2];
        ScriptValue result;
        // The index is an argument slot as argSlot numbers them (0 this, 1 the count, 2 on the
        // arguments), and i - 1 <= count allows up to slot count + 1. With 2 arguments slots 0 to
        // 3 read; slot 4 gives undefined.
        if (i.tag == kTagInteger && count.tag == kTagInteger && i.integer >= 0 &&
            i.integer - 1 <= count.integer && i.integer < INT32_MAX) {
          if (ScriptValue* slot = argSlot(static_cast<std::int32_t>(i.integer))) result = *slot;
        }
        at(1) = result;
        break;
      }
      case kOpPadArguments: padArguments(static_cast<std::int8_t>(operand)); break;
      case kOpReserveLocals: {
        // A negative count reserves nothing but still needs the headroom.
        const std::int32_t w = static_cast<std::int16_t>(operand);
        room((w > 0 ? w : 0) + kStackHeadroom);
        for (std::int32_t i = 0; i < w; ++i) *top_-- = ScriptValue();
        break;
      }
      case kOpDeleteElement: deleteElement(); break;
      case kOpDeleteProperty: {
        need(1);
        // Only script objects lose the property; the result is undefined either way.
        if (at(1).tag == kTagObject) deleteTableProperty(ctx_, at(1).table, atom);
        at(1) = ScriptValue();
        break;
      }
      case kOpConstruct: construct(); break;
      case kOpTypeof:
        need(1);
        save();
        // The check runs once the result is stored on the stack.
        at(1) = typeofValue(ctx_, at(1));
        check();
        break;
      case kOpReturn:
        if (doReturn()) return true;
        break;
      case kOpCall: {
        need(2);
        ArgumentList args = argumentsAt(top_ + 2);
        // The callee on top becomes a this of null (see invokeValue).
        invokeValue(top_ + 1, at(1), args);
        break;
      }
      case kOpJump: pc_ += sOperand; break;
      case kOpCallMethod: callMethod(atom); break;
      case kOpJumpIfTruthy:
      case kOpJumpIfFalsy: {
        const ScriptValue v = pop();
        // Converts by the language's truth rules, unlike kOpJumpIfTrue above.
        if (toBooleanValue(ctx_, v) == (op == kOpJumpIfTruthy)) pc_ += sOperand;
        break;
      }
      case kOpUshr: case kOpShr: case kOpShl: case kOpBitXor: case kOpBitOr: case kOpBitAnd:
        bitwise(op);
        break;
      case kOpNot:
        need(1);
        at(1) = ScriptValue::boolean(!toBooleanValue(ctx_, at(1)));
        break;
      case kOpNegate: negate(); break;
      case kOpMod: case kOpDiv: case kOpMul: case kOpSub: arithmetic(op); break;
      case kOpAdd: add(); break;
      case kOpStrictNotEqual: case kOpStrictEqual: case kOpGreaterEqual: case kOpLessEqual:
      case kOpGreater: case kOpLess: case kOpNotEqual: case kOpEqual:
        relational(op);
        break;
      case kOpEnumNext: enumNext(); break;
      case kOpSetElement: setElement(); break;
      case kOpGetElement: getElement(); break;
      case kOpSetProperty: setProperty(atom); break;
      case kOpGetProperty: getProperty(atom); break;
      case kOpStoreLocal: {
        const ScriptValue v = pop();
        // An out of range local drops the value; it is popped first, so available() counts without
        // it.
        if (ScriptValue* slot = localSlot(static_cast<std::int16_t>(operand))) *slot = v;
        break;
      }
      case kOpLoadLocal: {
        // An out of range local reads as undefined.
        ScriptValue* slot = localSlot(static_cast<std::int16_t>(operand));
        push(slot != nullptr ? *slot : ScriptValue());
        break;
      }
      case kOpStoreArg: {
        const ScriptValue v = pop();
        // argSlot rejects out of range and marker slots; stores to them are dropped.
        if (ScriptValue* slot = argSlot(static_cast<std::int8_t>(operand))) *slot = v;
        break;
      }
      case kOpLoadArg: {
        ScriptValue* slot = argSlot(static_cast<std::int8_t>(operand));
        push(slot != nullptr ? *slot : ScriptValue());
        break;
      }
      case kOpStoreGlobal:
        // cleaned clears an undefined value's payload before it becomes a global.
        ctx_.globals[static_cast<std::size_t>(atom)] = cleaned(pop());
        break;
      case kOpLoadGlobal: loadGlobal(atom); break;
      case kOpPushInt: push(ScriptValue::fromInteger(sOperand)); break;
      case kOpPush3: push(ScriptValue::fromInteger(3)); break;
      case kOpPush2: push(ScriptValue::fromInteger(2)); break;
      case kOpPush1: push(ScriptValue::fromInteger(1)); break;
      case kOpPush0: push(ScriptValue::fromInteger(0)); break;
      case kOpPushUndefined: push(ScriptValue()); break;
      case kOpPushFalse: push(ScriptValue::boolean(false)); break;
      case kOpPushTrue: push(ScriptValue::boolean(true)); break;
      case kOpPushNull: push(ScriptValue::null()); break;
      // The operand indexes the context's constant pool.
      case kOpPushConst: push(ctx_.constantPool[operand]); break;
      case kOpRotate: {
        const std::int32_t b = static_cast<std::int8_t>(operand);
        // Example with b 3 and x, y, z from the top: the top moves down to depth 3, giving y, z,
        // x. A negative b moves the value at depth -b to the top instead; -1 to 1 do nothing.
        if (b > 1) {
          need(b);
          const ScriptValue v = at(1);
          for (std::int32_t i = 1; i < b; ++i) at(i) = at(i + 1);
          at(b) = v;
        } else if (b < -1) {
          need(-b);
          const ScriptValue v = at(-b);
          for (std::int32_t i = -b; i > 1; --i) at(i) = at(i - 1);
          at(1) = v;
        }
        break;
      }
      case kOpSwap: {
        need(2);
        std::swap(at(1), at(2));
        break;
      }
      case kOpCollapse: {
        // Keeps the top value and drops the b under it: with b 2, x, y, z from the top become x.
        const std::int32_t b = static_cast<std::int8_t>(operand);
        need(b + 1);
        const ScriptValue v = at(1);
        top_ += b;
        at(1) = v;
        break;
      }
      case kOpPopN: {
        const std::int32_t b = static_cast<std::int8_t>(operand);
        need(b);
        top_ += b;
        break;
      }
      case kOpPop: pop(); break;
      case kOpDup: {
        need(1);
        push(at(1));
        break;
      }
      case kOpNop: break;
      case kOpEnd:
        // A run's end takes the top value as its result, or undefined when the frame holds none.
        finish(available() >= 1 ? at(1) : ScriptValue());
        return true;
      case kOpHalt:
        // Waits, checking every 5 milliseconds: under any step limit it fails at once, otherwise
        // it ends only when the host asks the run to stop.
        for (;;) {
          if (ctx_.stepLimit != 0) fail("step limit reached");
          if (stopRequested()) fail(kStoppedText);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      case kOpStoreName: storeName(atom); break;
      case kOpDeleteName: deleteName(atom); break;
      case kOpDeleteGlobal: deleteVariable(&ctx_.globals[static_cast<std::size_t>(atom)]); break;
      case kOpDeleteLocal: deleteVariable(localSlot(static_cast<std::int16_t>(operand))); break;
      case kOpDeleteArg: deleteVariable(argSlot(static_cast<std::int8_t>(operand))); break;
      // Opcodes with no case end the run with an error.
      default: fail("Unimplemented Tarpo Script bytecode");
    }
  }
  return false;
}

}  // namespace script::machine
