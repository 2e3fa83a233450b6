// `_StatusBar_`: sets up and drives the status bar of the main window: panes, their texts,
// icons, widths, borders and states, the progress bar of the first pane and the colours.
#include <QPixmap>
#include <algorithm>
#include <cstdint>

#include "script/Conversions.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/PictureFile.h"
#include "viewer/formats/PathText.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"
#include "viewer/objects/StatusBarWidget.h"

namespace catalogo {
namespace {

using namespace config;

// The order matches the registered names: Init to Hide are methods and Progress onward are
// properties, with the colours in the same order as the colours array.
enum Member {
  Init, SetPaneText, SetPaneIcon, SetPaneWidth, DisablePane, SetPaneBorder, Show, Hide, Progress, BackgroundColor,
  FrameColor, TextColor, ProgressBarColor, ProgressTextColor
};

// CMyStatusBar::Of creates the bar the first time it is asked for.
CMyStatusBar* Bar() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? &CMyStatusBar::Of(*frame) : nullptr;
}

// The pane texts of init: "Ready", then each element of the array (present elements, in order).
std::vector<QString> PaneTexts(EngineContext& ctx, ArgumentList arguments) {
  std::vector<QString> texts;
  const ScriptValue list = script::argumentAt(arguments, 1);
  if (list.tag != script::kTagArray) return texts;
  for (const script::ArrayEntry& e : script::arrayEntries(ctx, list)) {
    // Lets a stopped script end the loop over a long array.
    script::endIfStopped(ctx);
    texts.push_back(TextOf(script::toStringValue(ctx, e.value)));
  }
  return texts;
}

bool PaneMethod(EngineContext& ctx, CMyStatusBar& bar, int member, ArgumentList arguments) {
  const ScriptValue first = script::argumentAt(arguments, 1), second = script::argumentAt(arguments, 2);
  if (!IsInteger(first)) return false;
  // Only the first argument's range is checked here; index is -1 when it is out of range.
  const bool inRange = first.integer >= 0 && first.integer < bar.PaneCount();
  const int index = inRange ? static_cast<int>(first.integer) : -1;
  switch (member) {
    case SetPaneText:
      return inRange && bar.SetPaneText(index, TextOf(script::toStringValue(ctx, second)));
    case SetPaneIcon: {
      if (!inRange) return false;
      QIcon icon;
      if (second.tag == script::kTagString) {
        const QPixmap pixmap = LoadPictureFile(PathOfLocation(script::stringView(second)));
        if (pixmap.isNull()) return false;
        // A string argument loads a picture scaled to fit 16x16 with its aspect kept, and a failed
        // load answers false. Any other value clears the icon.
        icon = QIcon(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      }
      return bar.SetPaneIcon(index, icon);
    }
    case SetPaneWidth:
      // Pane 0 stretches and cannot be given a width. The width is clamped to 0..65536, and the
      // pane's id is reset to kFirstPaneId plus its index.
      if (index < 1 || !IsInteger(second)) return false;
      bar.SetPaneInfo(index, kFirstPaneId + static_cast<std::uint32_t>(index), bar.Pane(index).style,
                      static_cast<int>(std::clamp<std::int64_t>(second.integer, 0, 1 << 16)));
      return true;
    case DisablePane:
    case SetPaneBorder: {
      // An out-of-range index answers true and changes nothing.
      if (!inRange) return true;
      const StatusPane& pane = bar.Pane(index);
      const bool on = script::toBooleanValue(ctx, second);
      std::uint32_t style = pane.style;
      if (member == DisablePane) {
        // A disabled pane draws no text. A true border argument removes SBPS_NOBORDERS so the pane
        // is drawn bordered.
        style = on ? style | SBPS_DISABLED : style & ~SBPS_DISABLED;
      } else {
        style = on ? style & ~SBPS_NOBORDERS : style | SBPS_NOBORDERS;
      }
      bar.SetPaneInfo(index, pane.id, style, pane.width);
      return true;
    }
    default: return false;
  }
}

int StatusBarMethod(EngineContext& ctx, HostClass& cls, void*, Atom atom, ScriptValue& out, ArgumentList arguments) {
  if (AnswerToString(ctx, atom, out, "[object StatusBar]")) return 1;
  const int member = MemberIndex(cls, atom);
  if (member < Init || member > Hide) return 0;
  out = ScriptValue::boolean(false);
  CMyStatusBar* bar = Bar();
  if (bar == nullptr) return 1;
  bool result = false;
  if (member == Init) {
    std::vector<QString> texts{"Ready"};
    for (const QString& t : PaneTexts(ctx, arguments)) texts.push_back(t);
    // "Ready" is always pane 0. PaneIdentifiers adds that pane's id itself, so ids and texts match
    // in count: ["CAPS","x"] gives texts ["Ready","CAPS","x"] and ids [kFirstPaneId, 0xE701,
    // kFirstPaneId+2].
    result = bar->SetPaneLayout(PaneIdentifiers({texts.begin() + 1, texts.end()}), texts);
  } else if (member == Show || member == Hide) {
    bar->ShowBar(member == Show);
    result = true;
  } else {
    result = PaneMethod(ctx, *bar, member, arguments);
  }
  out = ScriptValue::boolean(result);
  return 1;
}

int StatusBarProperty(EngineContext&, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  // Members below Progress are methods and are not handled as properties.
  if (member < Progress) return 0;
  if (isPut == 0) value = ScriptValue();
  CMyStatusBar* bar = Bar();
  if (bar == nullptr) return 1;
  if (member == Progress) {
    if (isPut != 0 && IsInteger(value)) {
      // Any value is stored after clamping to the int range, but the fill is drawn only for
      // 0..100.
      bar->SetProgress(static_cast<int>(std::clamp<std::int64_t>(value.integer, INT32_MIN, INT32_MAX)));
    }
    return 1;
  }
  std::uint32_t* colours[] = {&bar->backgroundColor, &bar->frameColor, &bar->textColor, &bar->progressBarColor,
                              &bar->progressTextColor};
  // Colour members are counted from BackgroundColor to index the array.
  std::uint32_t& colour = *colours[member - BackgroundColor];
  if (isPut == 0) {
    value = ScriptValue::fromInteger(colour);
  } else if (IsInteger(value)) {
    // Colours use the 0x00BBGGRR form that ColorOfRef reads.
    colour = static_cast<std::uint32_t>(value.integer);  // shown at the next repaint
  }
  return 1;
}

}  // namespace

void registerStatusBarClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(ctx,
                                     {"init", "setPaneText", "setPaneIcon", "setPaneWidth", "disablePane",
                                      "setPaneBorder", "show", "hide", "progress", "backgroundColor", "frameColor",
                                      "textColor", "progressBarColor", "progressTextColor"},
                                     StatusBarMethod, StatusBarProperty);
  BindGlobal(ctx, "_StatusBar_", cls);
}

}  // namespace catalogo
