/*
 * Presents a QObject as a Dispatch through Qt's meta-object system. Properties become automation
 * properties, public methods and slots become methods, and the object's own signals become events.
 * DISPIDs come straight from meta indexes (a method is its index plus 1, a property is its index
 * plus kPropertyBase), so Bind, Invoke, GetName and the events agree without a table. A
 * process-wide map of weak pointers gives each QObject a single wrapper. Event and notification
 * connections are SignalRelay objects kept under cookies. Values cross between the two systems
 * through toQVariant, fromQVariant and the by-reference cells.
 */
#include "platform/com/qt/QObjectDispatch.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <map>

#include "platform/com/Creacion.h"

namespace com {
namespace {

// Property 3 gets DISPID kPropertyBase + 3. Method DISPIDs stay below this value while a class has
// fewer methods than that.
constexpr DISPID kPropertyBase = 0x10000;
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);

// Only A to Z are folded, and one byte is compared with one UTF-16 unit, so "COUNT" matches
// "Count" and lengths must be equal.
bool sameName(const QByteArray& a, std::u16string_view b) {
  if (static_cast<size_t>(a.size()) != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    const char16_t x = static_cast<unsigned char>(a[static_cast<qsizetype>(i)]);
    const char16_t y = b[i];
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

std::u16string toU16(const QByteArray& s) { return std::u16string(s.begin(), s.end()); }

// Signals and constructors are excluded, as are non-public methods.
bool isCallable(const QMetaMethod& m) {
  return m.access() == QMetaMethod::Public &&
         (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot);
}

// Signals that belong to the object's own classes, not to QObject itself.
bool isEvent(const QMetaMethod& m, int index) {
  // Skips the cloned copies that Qt makes for default arguments, so each signal is listed once
  // with its full parameter list.
  return m.methodType() == QMetaMethod::Signal && index >= QObject::staticMetaObject.methodCount() &&
         !(m.attributes() & QMetaMethod::Cloned);
}

// Items are fetched when the enumerator is made, so later changes to the collection are not seen.
// Reset walks the same snapshot again.
class SnapshotEnum final : public EnumVariant {
 public:
  explicit SnapshotEnum(std::vector<Variant> items) : items_(std::move(items)) {}
  std::optional<Variant> Next() override {
    if (position_ >= items_.size()) return std::nullopt;
    return items_[position_++];
  }
  void Reset() override { position_ = 0; }

 private:
  std::vector<Variant> items_;
  size_t position_ = 0;
};

// Calls back for the signals it is connected to; it has no methods of its own, so every
// method index past QObject's is one of its connections.
class SignalRelay final : public QObject {
 public:
  using Handler = std::function<void(int signalIndex, void** arguments)>;
  SignalRelay(QObject* source, Handler handler) : source_(source), handler_(std::move(handler)) {}

  void connectSignal(int signalIndex) {
    // The slot number is QObject's method count plus the position in signals_, which qt_metacall
    // turns back into the signal index.
    const int slot = QObject::staticMetaObject.methodCount() + static_cast<int>(signals_.size());
    signals_.push_back(signalIndex);
    QMetaObject::connect(source_, signalIndex, this, slot, Qt::DirectConnection);
  }

  int qt_metacall(QMetaObject::Call call, int id, void** arguments) override {
    // QObject's handler consumes its own ids and returns the remaining id, which is relative to
    // this class. Returning -1 tells Qt the call was handled.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
    if (id < static_cast<int>(signals_.size())) handler_(signals_[static_cast<size_t>(id)], arguments);
    return -1;
  }

 private:
  QObject* source_;
  Handler handler_;
  std::vector<int> signals_;
};

class QObjectDispatch;

// Weak pointers, so the map never keeps a wrapper alive. An entry is erased by the wrapper's
// destructor and by the object's destroyed signal.
std::map<QObject*, std::weak_ptr<QObjectDispatch>>& registry() {
  static std::map<QObject*, std::weak_ptr<QObjectDispatch>> r;
  return r;
}

// A cell for a by-reference argument of the given automation type, holding the value.
struct RefCell {
  std::uint16_t vt;
  std::int64_t integer = 0;
  std::int32_t i4 = 0;
  std::int16_t i2 = 0;
  std::int8_t i1 = 0;
  std::uint8_t u1 = 0;
  float r4 = 0;
  double r8 = 0;
  std::u16string text;
  Variant variant;
  void* address() {
    switch (vt) {
      case VT_I1: return &i1;
      case VT_UI1: return &u1;
      case VT_I2:
      case VT_BOOL: return &i2;
      case VT_I4:
      case VT_ERROR: return &i4;
      case VT_R4: return &r4;
      case VT_R8:
      case VT_DATE: return &r8;
      case VT_CY: return &integer;
      case VT_BSTR: return &text;
      default: return &variant;
    }
  }
};

class QObjectDispatch final : public Dispatch {
 public:
  QObjectDispatch(QObject* object, bool owned) : object_(object), owned_(owned) {}
  ~QObjectDispatch() override {
    // Relays go first so that no sink is called while the object is being deleted. The map entry
    // is erased only while the object still exists.
    relays_.clear();
    if (object_) registry().erase(object_.data());
    if (owned_ && object_) delete object_.data();
  }

  QObject* object() const { return object_.data(); }

  int GetTypeInfoCount() override { return 1; }

  // The order is _NewEnum (offered only on a collection), then a property, then a method.
  std::optional<MemberDesc> Bind(std::u16string_view name, std::uint16_t kind) override {
    QObject* o = live();
    const QMetaObject* mo = o->metaObject();
    if (sameName("_NewEnum", name) && (kind == 0 || kind & (INVOKE_FUNC | INVOKE_PROPERTYGET)) && isCollection(o)) {
      MemberDesc d;
      d.memid = DISPID_NEWENUM;
      d.invokeKind = INVOKE_FUNC;
      d.returnType = VT_UNKNOWN;
      return d;
    }
    const int property = findProperty(name);
    // A get binds any property. A put or putref binds only a writable one. Kind 0 binds as a get.
    if (property >= 0 && (kind == 0 || kind == INVOKE_PROPERTYGET ||
                          (kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF) && mo->property(property).isWritable()))) {
      MemberDesc d;
      d.isProperty = true;
      d.memid = kPropertyBase + property;
      d.invokeKind = kind == 0 ? static_cast<std::uint16_t>(INVOKE_PROPERTYGET) : kind;
      d.returnType = normalizeVarType(varTypeOfTypeName(mo->property(property).typeName()));
      return d;
    }
    if (kind == 0 || kind == INVOKE_FUNC) {
      const int method = findMethod(name);
      if (method >= 0) {
        const QMetaMethod m = mo->method(method);
        MemberDesc d;
        // Meta index 0 becomes DISPID 1, so no method takes DISPID_VALUE.
        d.memid = method + 1;
        d.invokeKind = INVOKE_FUNC;
        d.returnType = varTypeOfTypeName(m.typeName());
        const auto types = m.parameterTypes();
        for (const auto& t : types) {
          const std::uint16_t vt = varTypeOfTypeName(t);
          // A parameter is out exactly when its type maps to a VT_BYREF type.
          d.params.push_back({vt, (vt & VT_BYREF) != 0});
        }
        return d;
      }
    }
    return std::nullopt;
  }

  Variant Invoke(DISPID dispid, std::uint16_t flags, std::vector<Variant>& arguments) override {
    QObject* o = live();
    // The enumerator ignores the flags and arguments.
    if (dispid == DISPID_NEWENUM) return Variant::unknown(enumerate(o));
    if (dispid >= kPropertyBase) return accessProperty(o, dispid - kPropertyBase, flags, arguments);
    // Any DISPID below kPropertyBase is a method, which needs INVOKE_FUNC.
    if (!(flags & INVOKE_FUNC)) throw Error(DISP_E_MEMBERNOTFOUND, "Member not found");
    return callMethod(o, dispid - 1, arguments);
  }

  std::optional<std::u16string> GetName(DISPID dispid) override {
    const QMetaObject* mo = live()->metaObject();
    if (dispid == DISPID_NEWENUM) return u"_NewEnum";
    if (dispid >= kPropertyBase && dispid - kPropertyBase < mo->propertyCount())
      return toU16(mo->property(dispid - kPropertyBase).name());
    // Also names signals and methods that are not callable.
    if (dispid >= 1 && dispid - 1 < mo->methodCount()) return toU16(mo->method(dispid - 1).name());
    return std::nullopt;
  }

  std::vector<EventInterface> EventInterfaces() override {
    const QMetaObject* mo = live()->metaObject();
    EventInterface events;
    // One event interface, whose id is the class name; Advise compares against this text.
    events.id = mo->className();
    for (int i = 0; i < mo->methodCount(); ++i) {
      const QMetaMethod m = mo->method(i);
      if (!isEvent(m, i)) continue;
      // An event's DISPID is its signal index plus 1, the numbering that fire passes to sinks.
      EventMember member{toU16(m.name()), i + 1, {}};
      const auto types = m.parameterTypes();
      for (int p = 0; p < types.size(); ++p) {
        // Positions count from the end: with three parameters where the first is a reference, p=0
        // is recorded as 2.
        if (types[p].endsWith('&')) member.outPositions.push_back(static_cast<int>(types.size()) - 1 - p);
      }
      events.members.push_back(std::move(member));
    }
    return {events};
  }

  std::uint32_t Advise(const std::string& interfaceId, EventSink& sink) override {
    QObject* o = live();
    const QMetaObject* mo = o->metaObject();
    if (interfaceId != mo->className()) return 0;
    // The sink is captured by reference and must outlive the cookie, that is, until Unadvise or
    // the wrapper's destruction.
    auto relay = std::make_unique<SignalRelay>(o, [this, &sink](int signal, void** args) { fire(sink, signal, args); });
    for (int i = 0; i < mo->methodCount(); ++i) {
      if (isEvent(mo->method(i), i)) relay->connectSignal(i);
    }
    // One relay per Advise, connected to every signal of the object's own classes.
    return keep(std::move(relay));
  }

  void Unadvise(std::uint32_t cookie) override { relays_.erase(cookie); }

  std::uint32_t AdvisePropertyNotify(PropertyNotifySink& sink) override {
    QObject* o = live();
    const QMetaObject* mo = o->metaObject();
    // One signal can notify several properties, and each of them gets its own OnChanged.
    auto relay = std::make_unique<SignalRelay>(o, [&sink, mo](int signal, void**) {
      for (int p = 0; p < mo->propertyCount(); ++p) {
        if (mo->property(p).notifySignalIndex() == signal) sink.OnChanged(kPropertyBase + p);
      }
    });
    std::vector<int> connected;
    for (int p = 0; p < mo->propertyCount(); ++p) {
      const int signal = mo->property(p).notifySignalIndex();
      // A notify signal shared by several properties is connected once, because the handler
      // already reports all of them.
      if (signal < 0 || std::find(connected.begin(), connected.end(), signal) != connected.end()) continue;
      connected.push_back(signal);
      relay->connectSignal(signal);
    }
    const std::uint32_t cookie = keep(std::move(relay));
    // Only property-notify sinks are recorded here, so RequestEdit never asks event sinks.
    notifySinks_[cookie] = &sink;
    return cookie;
  }

  void UnadvisePropertyNotify(std::uint32_t cookie) override {
    relays_.erase(cookie);
    notifySinks_.erase(cookie);
  }

  bool RequestEdit(int property) {
    // Iterates a copy so that a sink that unadvises during its call cannot break the loop. The
    // first answer other than S_OK, such as S_FALSE, refuses the edit, and later sinks are not
    // asked.
    const auto sinks = notifySinks_;
    for (const auto& [cookie, sink] : sinks) {
      if (sink->OnRequestEdit(kPropertyBase + property) != S_OK) return false;
    }
    return true;
  }

 private:
  QObject* live() const {
    // The QPointer becomes null when the QObject is destroyed, so every call after that raises
    // this error.
    if (!object_) throw Error(RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients.");
    return object_.data();
  }

  std::uint32_t keep(std::unique_ptr<SignalRelay> relay) {
    // Cookies start at 1, which leaves 0 free as Advise's "no such interface".
    const std::uint32_t cookie = ++lastCookie_;
    relays_.emplace(cookie, std::move(relay));
    return cookie;
  }

  int findProperty(std::u16string_view name) const {
    const QMetaObject* mo = object_->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
      if (sameName(mo->property(i).name(), name)) return i;
    }
    return -1;
  }

  // The method of that name with the most parameters (the one its default arguments shorten).
  int findMethod(std::u16string_view name) const {
    const QMetaObject* mo = object_->metaObject();
    int best = -1;
    for (int i = 0; i < mo->methodCount(); ++i) {
      const QMetaMethod m = mo->method(i);
      if (!isCallable(m) || !sameName(m.name(), name)) continue;
      // The comparison is strict, so among equal parameter counts the lowest index wins.
      if (best < 0 || m.parameterCount() > mo->method(best).parameterCount()) best = i;
    }
    return best;
  }

  bool isCollection(QObject* o) const {
    (void)o;
    return (findProperty(u"Count") >= 0 || findMethod(u"Count") >= 0) && findMethod(u"Item") >= 0;
  }

  std::shared_ptr<EnumVariant> enumerate(QObject*) {
    std::vector<Variant> none;
    // Count is bound with kind 0 so that it can be a property or a method. Invoke is given both
    // flags, which suits either route.
    const std::optional<MemberDesc> count = Bind(u"Count", 0);
    const std::optional<MemberDesc> item = Bind(u"Item", INVOKE_FUNC);
    if (!count || !item) throw Error(DISP_E_MEMBERNOTFOUND, "Member not found");
    const std::int32_t n = Invoke(count->memid, INVOKE_FUNC | INVOKE_PROPERTYGET, none).toInt32();
    std::vector<Variant> items;
    // Items are fetched with indexes 0 to n-1. A count of zero or less gives an empty enumerator.
    for (std::int32_t i = 0; i < n; ++i) {
      std::vector<Variant> index{Variant(i)};
      items.push_back(Invoke(item->memid, INVOKE_FUNC, index));
    }
    return std::make_shared<SnapshotEnum>(std::move(items));
  }

  Variant accessProperty(QObject* o, int index, std::uint16_t flags, std::vector<Variant>& arguments) {
    const QMetaProperty p = o->metaObject()->property(index);
    if (flags & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) {
      if (arguments.size() != 1) throw Error(DISP_E_BADPARAMCOUNT, "Invalid number of parameters");
      if (!p.isWritable()) throw Error(DISP_E_MEMBERNOTFOUND, "Member not found");
      // The value is converted before the sinks are asked, so a bad value fails before any sink is
      // consulted.
      const QVariant value = toQVariant(arguments[0], p.metaType());
      // A refused edit returns empty without raising an error.
      if (!RequestEdit(index)) return Variant();
      if (!p.write(o, value)) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
      return Variant();
    }
    // A get takes no argument, or one VT_ERROR argument such as the marker for a left-out
    // parameter.
    if (!arguments.empty() && !(arguments.size() == 1 && arguments[0].vt() == VT_ERROR))
      throw Error(DISP_E_BADPARAMCOUNT, "Invalid number of parameters");
    return fromQVariant(p.read(o));
  }

  Variant callMethod(QObject* o, int index, std::vector<Variant>& arguments) {
    const QMetaObject* mo = o->metaObject();
    if (index < 0 || index >= mo->methodCount() || !isCallable(mo->method(index)))
      throw Error(DISP_E_MEMBERNOTFOUND, "Member not found");
    // Trailing parameters left out choose the overload that their default arguments make.
    size_t given = arguments.size();
    auto missing = [](const Variant& v) { return v.vt() == VT_ERROR && v.integerValue() == DISP_E_PARAMNOTFOUND; };
    while (given > 0 && missing(arguments[given - 1])) --given;
    const QByteArray name = mo->method(index).name();
    int chosen = -1;
    for (int i = 0; i < mo->methodCount(); ++i) {
      const QMetaMethod m = mo->method(i);
      if (!isCallable(m) || m.name() != name) continue;
      if (static_cast<size_t>(m.parameterCount()) < given) continue;
      // Picks the overload with the fewest parameters that still takes every given argument. f(int
      // a, int b = 2) has the overloads f(int,int) and f(int), so one given argument chooses
      // f(int).
      if (chosen < 0 || m.parameterCount() < mo->method(chosen).parameterCount()) chosen = i;
    }
    if (chosen < 0) throw Error(DISP_E_BADPARAMCOUNT, "Invalid number of parameters");
    const QMetaMethod m = mo->method(chosen);
    // Reached when every overload needs more arguments than were given.
    if (static_cast<size_t>(m.parameterCount()) > given)
      throw Error(DISP_E_PARAMNOTOPTIONAL, "Parameter not optional");

    const auto typeNames = m.parameterTypes();
    // Slot 0 is the return value, as in Qt's argument array, and parameter p sits at p+1.
    std::vector<QVariant> storage(static_cast<size_t>(m.parameterCount()) + 1);
    std::vector<void*> pointers(storage.size(), nullptr);
    for (int p = 0; p < m.parameterCount(); ++p) {
      const Variant& argument = arguments[static_cast<size_t>(p)];
      // A left-out argument before a given one, as in (missing, 5), cannot be dropped.
      if (missing(argument)) throw Error(DISP_E_PARAMNOTOPTIONAL, "Parameter not optional");
      QByteArray typeName = typeNames[p];
      if (typeName.endsWith('&')) typeName.chop(1);
      const QMetaType type = QMetaType::fromName(typeName);
      QVariant& slot = storage[static_cast<size_t>(p) + 1];
      // A QVariant parameter receives the QVariant itself. Any other parameter receives the
      // address of its converted payload.
      if (type.id() == QMetaType::QVariant) {
        slot = toQVariant(argument, QMetaType());
        pointers[static_cast<size_t>(p) + 1] = &slot;
      } else {
        slot = toQVariant(argument, type);
        if (slot.metaType() != type && !slot.convert(type)) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
        pointers[static_cast<size_t>(p) + 1] = slot.data();
      }
    }
    const QMetaType returnType = m.returnMetaType();
    // pointers[0] stays null for a void method, and the return below uses that to give empty.
    if (returnType.isValid() && returnType.id() != QMetaType::Void) {
      storage[0] = QVariant(returnType);
      pointers[0] = storage[0].data();
    }
    QPointer<QObject> guard(o);
    o->qt_metacall(QMetaObject::InvokeMetaMethod, chosen, pointers.data());
    // What the callee wrote into by-reference parameters goes back to the caller's cells.
    for (int p = 0; p < m.parameterCount(); ++p) {
      Variant& argument = arguments[static_cast<size_t>(p)];
      // Copies back only when the parameter is a reference and the caller passed a VT_BYREF
      // argument. Anything the callee wrote into a plain value is discarded.
      if (typeNames[p].endsWith('&') && argument.isByRef())
        writeByRef(argument, fromQVariant(storage[static_cast<size_t>(p) + 1]));
    }
    return pointers[0] != nullptr ? fromQVariant(storage[0]) : Variant();
  }

  void fire(EventSink& sink, int signal, void** args) {
    const QMetaMethod m = object_->metaObject()->method(signal);
    const auto typeNames = m.parameterTypes();
    std::vector<Variant> arguments;
    // The cells are never resized after this, so the addresses that the references hold stay valid
    // until fire returns.
    std::vector<RefCell> cells(static_cast<size_t>(typeNames.size()));
    for (int p = 0; p < typeNames.size(); ++p) {
      QByteArray typeName = typeNames[p];
      const bool byRef = typeName.endsWith('&');
      if (byRef) typeName.chop(1);
      const QMetaType type = QMetaType::fromName(typeName);
      // args[0] is the return slot, so parameter p is at args[p + 1].
      const QVariant value = type.id() == QMetaType::QVariant ? *static_cast<QVariant*>(args[p + 1])
                                                              : QVariant(type, args[p + 1]);
      Variant converted;
      try {
        // A value that does not convert is passed as empty, and the event is still delivered.
        converted = fromQVariant(value);
      } catch (const Error&) {
      }
      if (!byRef) {
        arguments.push_back(converted);
        continue;
      }
      RefCell& cell = cells[static_cast<size_t>(p)];
      cell.vt = static_cast<std::uint16_t>(varTypeOfTypeName(typeName) & VT_TYPEMASK);
      // Dispatch and array types use the Variant cell.
      if (cell.vt == VT_DISPATCH || cell.vt == VT_ARRAY || (varTypeOfTypeName(typeName) & VT_ARRAY)) cell.vt = VT_VARIANT;
      const Variant reference = Variant::byRef(cell.vt, cell.address());
      try {
        writeByRef(reference, converted);
      } catch (const Error&) {
      }
      arguments.push_back(reference);
    }
    // The sink sees the signal index plus 1, the same DISPID that EventInterfaces reports.
    sink.Invoke(signal + 1, arguments);
    // After the sink returns, each reference's value is written back into the signal's argument in
    // place. A value that does not convert leaves the original.
    for (int p = 0; p < typeNames.size(); ++p) {
      if (!arguments[static_cast<size_t>(p)].isByRef()) continue;
      QByteArray typeName = typeNames[p];
      typeName.chop(1);
      const QMetaType type = QMetaType::fromName(typeName);
      try {
        if (type.id() == QMetaType::QVariant) {
          *static_cast<QVariant*>(args[p + 1]) = toQVariant(readByRef(arguments[static_cast<size_t>(p)]), QMetaType());
        } else {
          QVariant back = toQVariant(readByRef(arguments[static_cast<size_t>(p)]), type);
          if (back.metaType() == type || back.convert(type)) {
            type.destruct(args[p + 1]);
            type.construct(args[p + 1], back.constData());
          }
        }
      } catch (const Error&) {
      }
    }
  }

  QPointer<QObject> object_;
  bool owned_;
  std::map<std::uint32_t, std::unique_ptr<SignalRelay>> relays_;
  std::map<std::uint32_t, PropertyNotifySink*> notifySinks_;
  std::uint32_t lastCookie_ = 0;
};

}  // namespace

// Returns the live wrapper when one exists, so takeOwnership counts only on the call that creates
// it. An expired entry is replaced.
std::shared_ptr<Dispatch> dispatchFor(QObject* object, bool takeOwnership) {
  if (object == nullptr) return nullptr;
  auto& r = registry();
  if (auto it = r.find(object); it != r.end()) {
    if (auto live = it->second.lock()) return live;
  }
  auto dispatch = std::make_shared<QObjectDispatch>(object, takeOwnership);
  r[object] = dispatch;
  QObject::connect(object, &QObject::destroyed, [object] { registry().erase(object); });
  return dispatch;
}

std::shared_ptr<Dispatch> createDispatch(std::string_view progId) {
  std::unique_ptr<Object> created = createObject(progId);
  auto* object = dynamic_cast<QObject*>(created.get());
  if (object == nullptr) throw Error(E_NOINTERFACE, "No such interface supported");
  // Released only after the cast succeeds. Clearing the parent leaves the wrapper as the only
  // owner.
  created.release();
  object->setParent(nullptr);
  return dispatchFor(object, true);
}

QObject* objectOf(const Dispatch& dispatch) {
  const auto* d = dynamic_cast<const QObjectDispatch*>(&dispatch);
  return d != nullptr ? d->object() : nullptr;
}

// Answers true, which lets the change go ahead, when the object has no live wrapper or has no
// property of that name. Otherwise the answer comes from the notify sinks through RequestEdit.
bool requestPropertyEdit(QObject* object, const char* property) {
  auto& r = registry();
  auto it = r.find(object);
  if (it == r.end()) return true;
  auto dispatch = it->second.lock();
  if (!dispatch) return true;
  const int index = object->metaObject()->indexOfProperty(property);
  return index < 0 || dispatch->RequestEdit(index);
}

}  // namespace com
