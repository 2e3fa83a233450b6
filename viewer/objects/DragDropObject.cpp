// `_DragDrop_`: lets the player window accept dragged text and files and reports them to the
// script handlers of the runtime that registered the object.
#include "script/Conversions.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "viewer/app/MainFrame.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"
#include "viewer/objects/DropTarget.h"

namespace catalogo {
namespace {

using namespace config;

// Member indexes follow the names given in registerDragDropClass: 0 is "enable" and every later
// name is a handler, whose slot in the drop array is its index minus FirstHandler, in DropSlot
// order.
enum Member { Enable, FirstHandler };

int DragDropMethod(EngineContext& ctx, HostClass&, void*, Atom atom, ScriptValue& out, ArgumentList) {
  return AnswerToString(ctx, atom, out, "[object DragDrop]");
}

// Turning on registers only when unregistered, on the player's window; with no frame or player,
// Register gets null and fails, so "enable" still reads false.
void SetEnabled(bool on) {
  CAppDropTarget& target = CAppDropTarget::Instance();
  if (!on) {
    target.Revoke();
  } else if (!target.IsRegistered()) {
    CMainFrame* frame = Frame();
    target.Register(frame != nullptr && frame->Player() != nullptr ? frame->Player()->Window() : nullptr);
  }
}

int DragDropProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  if (member < 0) return 0;
  if (isPut == 0) value = ScriptValue();
  if (member == Enable) {
    if (isPut == 0) {
      value = ScriptValue::boolean(CAppDropTarget::Instance().IsRegistered());
    } else {
      SetEnabled(script::toBooleanValue(ctx, value));
    }
    return 1;
  }
  // For example "onDropFiles", at index 7, maps to slot 6, DropFiles.
  AccessHandler(HandlersOf(ctx).drop[static_cast<std::size_t>(member - FirstHandler)], isPut, value);
  return 1;
}

// Calls the slot's handler of the active runtime: drops with their text or an array of paths.
bool RaiseDropEvent(DropSlot slot, const DropOffer& offer) {
  RuntimeHandlers* h = ActiveHandlers();
  // A false return tells the drop target that no handler ran.
  if (h == nullptr || !IsFunction(h->drop[slot])) return false;
  EngineContext& ctx = *h->ctx;
  if (slot == DropText) {
    CallHandler(ctx, h->drop[slot], "_DragDrop_", {NewText(ctx, offer.textValue)});
  } else if (slot == DropFiles) {
    std::vector<std::u16string> paths;
    for (const QString& p : offer.paths) paths.push_back(p.toStdU16String());
    CallHandler(ctx, h->drop[slot], "_DragDrop_", {script::newArrayOfTexts(ctx, paths)});
  } else {
    // Enter, over and leave handlers are called without arguments.
    CallHandler(ctx, h->drop[slot], "_DragDrop_");
  }
  return true;
}

}  // namespace

void registerDragDropClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(ctx,
                                     {"enable", "onDragEnter_Text", "onDragEnter_Files", "onDragLeave",
                                      "onDragOver_Text", "onDragOver_Files", "onDropText", "onDropFiles"},
                                     DragDropMethod, DragDropProperty);
  BindGlobal(ctx, "_DragDrop_", cls);
  // This context's handlers become the active ones RaiseDropEvent reports to, so a later
  // registration takes over.
  SetActiveHandlers(&HandlersOf(ctx));
  CAppDropTarget::Instance().SetSink(RaiseDropEvent);
}

}  // namespace catalogo
