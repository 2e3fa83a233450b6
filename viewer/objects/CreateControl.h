#pragma once
// createControl and ActiveXControl: a control placed in the player window, driven through its
// automation object and moved, shown and hidden through its window.
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "platform/com/Automation.h"
#include "script/EngineContext.h"

namespace catalogo {

// Start-up parameters "name=value&name=value": names without regard to case (kept upper-cased),
// a later name replaces an earlier one; pieces without "=", without a name or without a value
// are skipped; nothing is unescaped.
class CParamPropertyBag final : public com::PropertyBag {
 public:
  explicit CParamPropertyBag(std::u16string_view text);
  com::HRESULT Read(std::u16string_view name, com::Variant& value) override;
  const std::map<std::u16string, std::u16string>& Values() const { return values_; }

 private:
  std::map<std::u16string, std::u16string> values_;
};

// The value text converted to the requested type (see CParamPropertyBag::Read); nothing when
// it does not convert.
std::optional<com::Variant> textToVariant(std::u16string_view text, std::uint16_t vt);

// The window controls are placed in (the player window by default).
using ControlParentProvider = std::function<QWidget*()>;
void SetControlParentProvider(ControlParentProvider provider);
// Makes the Window object of a control's window (set by the Window class; without it the
// control's window property reads undefined).
using WindowWrapper = std::function<void(script::EngineContext& ctx, script::ScriptValue& out, QWidget& window)>;
void SetWindowWrapper(WindowWrapper wrapper);

void registerCreateControl(script::EngineContext& ctx);
void installCreateControl();

}  // namespace catalogo
