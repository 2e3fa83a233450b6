/*
 * Implements the DirectX script object. Its three methods switch the main window's screen to a
 * size, put the user's mode back, or report whether a display can be opened. All state sits in
 * DirectXClassData, held as class data: the name table, a display handle opened by the first
 * switch, and a flag. A switch records a put-back action with the machine-change store, so that a
 * later start can undo a mode a killed viewer left behind; a successful restore forgets it.
 * Freeing the class data restores the mode once more. Two process-wide callbacks, the window
 * centre and the change handler, are set from outside, and each may be left empty.
 */
#include "viewer/objects/DirectX.h"

#include <memory>

#include "platform/display/DisplayModes.h"
#include "script/ClassRecords.h"
#include "script/objects/ObjectSupport.h"
#include "viewer/app/MachineChanges.h"

namespace catalogo {
namespace {

using script::ScriptValue;

// Stays an empty function until SetMainWindowCentre runs; mainWindowPoint then gives nothing.
MainWindowCentre& centreProvider() {
  static MainWindowCentre provider;
  return provider;
}

DisplayChanged& changedHandler() {
  static DisplayChanged handler;
  return handler;
}

struct DirectXClassData {
  script::NameTable names;
  std::unique_ptr<display::DisplayModes> display;
  bool levelPending = true;  // the user's mode is to be remembered before the next switch
};

// Valid only for the class made by registerDirectXClass, whose classData is a DirectXClassData.
DirectXClassData& stateOf(script::HostClass& cls) { return *static_cast<DirectXClassData*>(cls.classData); }

std::optional<std::pair<int, int>> mainWindowPoint() {
  if (!centreProvider()) return std::nullopt;
  const auto centre = centreProvider()();
  if (!centre) return std::nullopt;
  return std::make_pair(centre->x(), centre->y());
}

// Width, height and depth come from argument positions 1 to 3. A non-integer fails the call, as
// does a width or height outside 1..65535, for example 0 or 70000.
bool setDisplayMode(DirectXClassData& state, script::ArgumentList arguments) {
  if (script::argumentCount(arguments) < 3) return false;
  std::int64_t size[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto v = script::integerArgument(arguments, i + 1);
    if (!v) return false;
    size[i] = *v;
  }
  // The depth is accepted as it is: modes are switched by size only.
  if (size[0] <= 0 || size[1] <= 0 || size[0] > 65535 || size[1] > 65535) return false;
  // The display is opened on the first switch and kept, so restore and the class release can undo
  // the switch.
  if (!state.display) state.display = display::OpenDisplay();
  if (!state.display) return false;
  state.levelPending = false;
  const int width = static_cast<int>(size[0]), height = static_cast<int>(size[1]);
  // The put-back below is recorded even when SetMode fails, whenever PutBackAction offers one.
  const bool switched = state.display->SetMode(width, height, mainWindowPoint());
  // Every end of the viewer puts the user's mode back, however it ends; a killed one's next start.
  if (auto putBack = state.display->PutBackAction()) {
    const auto made = state.display->SwitchMade();
    // An empty record string is stored when SwitchMade reports no switch.
    KeepPutBack(MachineChange::DisplayMode, std::move(putBack), made ? display::RecordOf(*made) : std::string());
  }
  if (!switched) return false;
  // The handler hears only of a successful switch, and gets the requested size.
  if (changedHandler()) changedHandler()(width, height, true);
  return true;
}

bool restore(DirectXClassData& state) {
  // With no display ever opened, nothing was switched, so restoring succeeds.
  if (!state.display) return true;
  // The saved size is read before Restore, then handed to the handler afterwards.
  const auto saved = state.display->SavedSize();
  if (!state.display->Restore()) return false;
  // The record is forgotten only after a successful restore; a failed one keeps it for the next
  // start.
  ForgetPutBack(MachineChange::DisplayMode);
  state.levelPending = true;
  if (saved && changedHandler()) changedHandler()(saved->first, saved->second, false);
  return true;
}

int directXMethod(script::EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, ScriptValue& out,
                  script::ArgumentList arguments) {
  if (atom == script::kAtomToString) {
    out = script::newAsciiString(ctx, "[object DirectX]");
    return 1;
  }
  DirectXClassData& state = stateOf(cls);
  switch (state.names.indexOf(atom)) {
    case 0: out = ScriptValue::boolean(setDisplayMode(state, arguments)); return 1;
    case 1: out = ScriptValue::boolean(restore(state)); return 1;
    case 2:
      // A display opened only for this test is not stored in the state.
      out = ScriptValue::boolean(state.display != nullptr || display::OpenDisplay() != nullptr);
      return 1;
    default: return 0;
  }
}

void callDirectX(script::EngineContext& ctx, script::HostClass& cls, void*, ScriptValue& out, script::ArgumentList) {
  // Instances carry no native data; every method works on the class's state.
  script::newHostObject(ctx, out, &cls, nullptr);
}

void freeDirectXClassData(void* classData) noexcept {
  auto* state = static_cast<DirectXClassData*>(classData);
  if (state->display) {
    // This function is noexcept, so any exception from Restore is swallowed, and the state is
    // deleted either way.
    try {
      if (state->display->Restore()) ForgetPutBack(MachineChange::DisplayMode);
    } catch (...) {
    }
  }
  delete state;
}

}  // namespace

void SetMainWindowCentre(MainWindowCentre centre) { centreProvider() = std::move(centre); }
void SetDisplayChangedHandler(DisplayChanged handler) { changedHandler() = std::move(handler); }

void registerDirectXClass(script::EngineContext& ctx) {
  script::HostClass* cls = script::defineHostClass(ctx);
  auto* state = new DirectXClassData;
  state->names = script::internNameTable(ctx, {"setDisplayMode", "restore", "canSetDisplayMode"});
  cls->classData = state;
  // Runs when the class is released, which restores the mode.
  cls->freeClassData = freeDirectXClassData;
  cls->call = callDirectX;
  cls->method = directXMethod;
  cls->construct = script::constructEmptyInstance;
  script::bindClassObject(ctx, "DirectX", cls);
}

void installDirectXClass() {
  script::installClassRegistration(script::ClassRow::DirectX, registerDirectXClass);
  // The mode that a killed viewer left, put back by the next start when the screen still shows it.
  // A record of another display is left for a start there; one not understood is dropped.
  SetRecordedPutBack(MachineChange::DisplayMode, [](std::string_view record) {
    const auto made = display::SwitchOfRecord(record);
    if (!made) return true;
    if (made->display != display::SessionDisplay()) return false;
    display::PutBackUnchanged(*made);
    return true;
  });
}

}  // namespace catalogo
