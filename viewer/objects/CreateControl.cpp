#include "viewer/objects/CreateControl.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "platform/com/qt/QObjectDispatch.h"
#include "platform/text/Texto.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Heap.h"
#include "script/ScriptStrings.h"
#include "script/objects/ObjectSupport.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/objects/ActiveXObject.h"

namespace catalogo {
namespace {

using script::ScriptValue;

std::u16string upper(std::u16string_view text) {
  std::u16string u(text);
  for (auto& c : u) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return u;
}

ControlParentProvider& parentProvider() {
  static ControlParentProvider provider;
  return provider;
}

WindowWrapper& windowWrapper() {
  static WindowWrapper wrapper;
  return wrapper;
}

// Native data of an ActiveXControl.
struct ActiveXControlData {
  ScriptValue activex = ScriptValue::null();
  ScriptValue window = ScriptValue::undefined();
  QPointer<QWidget> controlWindow;
};

// The control's window goes with the next turn of the event loop, or with its control when
// that is released first: deleting it may make its control report events, which must not reach
// scripts while the heap is swept. It stays in its parent meanwhile: taken out, it would become
// a top-level window of its own, which breaks the native child window that shows video.
void destroyControlWindow(ActiveXControlData& data) {
  if (QWidget* w = data.controlWindow.data()) {
    w->hide();
    w->deleteLater();
  }
  data.controlWindow.clear();
}

// A control hidden while it holds the keys (its size set to nothing, as the catalogue's scripts
// hide controls, or hidden outright) gives them back to the player window it was placed in: the
// keys, Esc among them, must not go on to a control that nobody sees.
class FocusGiver final : public QObject {
 public:
  FocusGiver(QWidget& control, QWidget& stage) : QObject(&control), stage_(&stage) { control.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto& control = static_cast<QWidget&>(*watched);
    const bool hidden = (event->type() == QEvent::Hide && !event->spontaneous()) ||
                        (event->type() == QEvent::Resize && control.size().isEmpty());
    const QWidget* focus = QApplication::focusWidget();
    if (hidden && stage_ && focus != nullptr && (focus == &control || control.isAncestorOf(focus)) &&
        stage_->isAncestorOf(&control)) {
      stage_->setFocus(Qt::OtherFocusReason);
    }
    return false;
  }

 private:
  QPointer<QWidget> stage_;
};

void dropControl(ActiveXControlData& data) {
  if (data.activex.tag == script::kTagHostObject) data.activex = ScriptValue::null();
  if (data.window.tag == script::kTagHostObject) data.window = ScriptValue::null();
  destroyControlWindow(data);
}

std::optional<std::int64_t> wideInteger(std::u16string_view text) {
  std::wstring w(text.begin(), text.end());
  if (w.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  errno = 0;
  const long long v = std::wcstoll(w.c_str(), &end, 0);
  if (end == w.c_str()) return std::nullopt;
  return v;
}

int controlMethod(script::EngineContext& ctx, script::HostClass& cls, void* native, script::Atom atom, ScriptValue& out,
                  script::ArgumentList) {
  if (atom == script::kAtomToString) {
    out = script::newAsciiString(ctx, "[object ActiveXControl]");
    return 1;
  }
  auto* data = static_cast<ActiveXControlData*>(native);
  if (data == nullptr || script::namesOf(cls).indexOf(atom) != 2) return 0;
  dropControl(*data);
  out = ScriptValue();
  return 1;
}

int controlProperty(script::EngineContext&, script::HostClass& cls, void* native, script::Atom atom, int isPut,
                    ScriptValue& value) {
  auto* data = static_cast<ActiveXControlData*>(native);
  const int member = script::namesOf(cls).indexOf(atom);
  if (data == nullptr || (member != 0 && member != 1)) return 0;
  if (isPut) return 1;  // accepted, ignored
  const ScriptValue& held = member == 0 ? data->activex : data->window;
  value = held.tag == script::kTagHostObject ? held : ScriptValue::undefined();
  return 1;
}

void finalizeControl(script::HostClass&, void* native) noexcept {
  auto* data = static_cast<ActiveXControlData*>(native);
  if (data == nullptr) return;
  destroyControlWindow(*data);
  delete data;
}

void markControl(script::EngineContext& ctx, script::HostClass&, void* native) {
  auto* data = static_cast<ActiveXControlData*>(native);
  if (data == nullptr) return;
  script::markValue(ctx, data->activex);
  script::markValue(ctx, data->window);
}

// The class data of createControl is the ActiveXControl class record.
void createControl(script::EngineContext& ctx, script::HostClass& cls, void*, ScriptValue& out,
                   script::ArgumentList arguments) {
  out = ScriptValue::null();
  if (script::argumentAt(arguments, 1).tag != script::kTagString) return;
  int edges[4] = {0, 0, 50, 50};
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (auto v = script::integerArgument(arguments, i + 2)) edges[i] = static_cast<int>(*v);
  }
  std::optional<CParamPropertyBag> bag;
  if (script::argumentAt(arguments, 6).tag == script::kTagString) bag.emplace(script::stringView(arguments[6]));
  // A run-time licence key (argument 7) has no use here: no control of this system is licensed.
  QWidget* parent = parentProvider() ? parentProvider()() : nullptr;
  if (parent == nullptr) return;

  std::shared_ptr<com::Dispatch> dispatch;
  try {
    dispatch = com::createDispatch(script::stringValueToAnsi(arguments[1]));
  } catch (const com::Error&) {
    return;
  }
  auto* control = dynamic_cast<HostedControl*>(com::objectOf(*dispatch));
  QWidget* window = control != nullptr ? control->Widget() : nullptr;
  if (window == nullptr) return;
  if (bag) control->Load(*bag);
  window->setParent(parent);
  // The control's window is a window of its own: clicks it leaves unhandled are not the
  // player's (keys are told apart by the player window).
  window->setAttribute(Qt::WA_NoMousePropagation);
  window->setGeometry(edges[0], edges[1], std::max(0, edges[2] - edges[0]), std::max(0, edges[3] - edges[1]));
  window->show();
  new FocusGiver(*window, *parent);  // goes with the window

  auto data = std::make_unique<ActiveXControlData>();
  data->controlWindow = window;
  if (windowWrapper()) windowWrapper()(ctx, data->window, *window);
  wrapDispatch(ctx, data->activex, std::move(dispatch));
  script::newHostObject(ctx, out, static_cast<script::HostClass*>(cls.classData), data.release());
}

script::HostClass* registerActiveXControlClass(script::EngineContext& ctx) {
  script::HostClass* cls = script::defineNamedClass(ctx, {"activex", "window", "destroy"});
  cls->method = controlMethod;
  cls->property = controlProperty;
  cls->finalize = finalizeControl;
  cls->mark = markControl;
  script::bindClassObject(ctx, "ActiveXControl", cls);
  return cls;
}

}  // namespace

CParamPropertyBag::CParamPropertyBag(std::u16string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u'&', start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view piece = text.substr(start, end - start);
    const std::size_t eq = piece.find(u'=');
    if (eq != std::u16string_view::npos && eq > 0 && eq + 1 < piece.size())
      values_[upper(piece.substr(0, eq))] = std::u16string(piece.substr(eq + 1));
    start = end + 1;
  }
}

com::HRESULT CParamPropertyBag::Read(std::u16string_view name, com::Variant& value) {
  auto it = values_.find(upper(name));
  if (it == values_.end()) return com::E_INVALIDARG;
  auto converted = textToVariant(it->second, value.vt());
  if (!converted) return com::E_INVALIDARG;
  value = *converted;
  return com::S_OK;
}

std::optional<com::Variant> textToVariant(std::u16string_view text, std::uint16_t vt) {
  switch (vt) {
    case com::VT_I2:
    case com::VT_UI2:
    case com::VT_I4:
    case com::VT_UI4:
    case com::VT_INT:
    case com::VT_UINT:
    case com::VT_I1:
    case com::VT_UI1: {
      const auto v = wideInteger(text);
      if (!v) return std::nullopt;
      if (vt == com::VT_I2 || vt == com::VT_UI2) return com::Variant::integer(vt, static_cast<std::int16_t>(*v));
      if (vt == com::VT_I1) return com::Variant::integer(vt, static_cast<std::int8_t>(*v));
      if (vt == com::VT_UI1) return com::Variant::integer(vt, static_cast<std::uint8_t>(*v));
      return com::Variant::integer(vt, static_cast<std::int32_t>(*v));
    }
    case com::VT_R4:
    case com::VT_R8: {
      const std::wstring w(text.begin(), text.end());
      wchar_t* end = nullptr;
      const double d = std::wcstod(w.c_str(), &end);
      if (end == w.c_str()) return std::nullopt;
      return vt == com::VT_R4 ? com::Variant(static_cast<float>(d)) : com::Variant(d);
    }
    case com::VT_BSTR: return com::Variant(std::u16string(text));
    case com::VT_BOOL: {
      const std::u16string u = upper(text);
      if (u == u"TRUE") return com::Variant(true);
      if (u == u"FALSE") return com::Variant(false);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

void SetControlParentProvider(ControlParentProvider provider) { parentProvider() = std::move(provider); }
void SetWindowWrapper(WindowWrapper wrapper) { windowWrapper() = std::move(wrapper); }

void registerCreateControl(script::EngineContext& ctx) {
  script::HostClass* cls = script::defineHostClass(ctx);
  cls->call = createControl;
  script::bindClassObject(ctx, "createControl", cls);
  cls->classData = registerActiveXControlClass(ctx);
}

void installCreateControl() { script::installClassRegistration(script::ClassRow::CreateControl, registerCreateControl); }

}  // namespace catalogo
