// `_Clipboard_`: copies text, a screen area or a picture of the movie to the clipboard and
// reads text or a bitmap from it. A pasted bitmap is read through the viewer's BMP reader.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "viewer/app/MainFrame.h"
#include "viewer/objects/ClipboardRules.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"
#include "viewer/objects/ImageObject.h"

namespace catalogo {
namespace {

using namespace config;

// The order must match the names given in registerClipboardClass, because MemberIndex answers a
// position in that list.
enum Member { CopyBitmapScreen, CopyBitmapMovie, CopyText, Paste, PasteBitmap };

// Arguments 1 to 4 are the left, top, right and bottom edges. A missing or non-integer argument
// counts as 0, so a call with no arguments gives an empty area. Clamping to half the int range
// keeps the later edge arithmetic within int.
QRect RectArgument(ArgumentList arguments) {
  int v[4] = {0, 0, 0, 0};
  for (std::uint32_t i = 0; i < 4; ++i) {
    const ScriptValue a = script::argumentAt(arguments, i + 1);
    if (IsInteger(a)) v[i] = static_cast<int>(std::clamp<std::int64_t>(a.integer, INT32_MIN / 2, INT32_MAX / 2));
  }
  return RectFromEdges(v[0], v[1], v[2], v[3]);
}

// Converting to RGB888 drops any alpha. Nothing is copied when there is no frame.
bool CopyImage(const QImage& image) {
  if (image.isNull() || Frame() == nullptr) return false;
  QGuiApplication::clipboard()->setImage(image.convertToFormat(QImage::Format_RGB888));
  return true;
}

// An empty area, which includes edges given in reverse order, becomes the whole primary screen.
// Edges (10, 5, 100, 50) grab x 10, y 5, with width 90 and height 45.
bool CopyScreen(QRect area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  if (IsEmptyRect(area)) area = QRect(QPoint(0, 0), screen->geometry().size());
  const QRect r = NormalizedRect(area);
  return CopyImage(screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage());
}

// An empty area becomes the player's whole rectangle. The copy fails when there is no player
// window or that rectangle is itself empty.
bool CopyMovie(QRect area) {
  CMainFrame* frame = Frame();
  QWidget* player = frame != nullptr && frame->Player() != nullptr ? frame->Player()->Window() : nullptr;
  if (player == nullptr) return false;
  if (IsEmptyRect(area)) area = player->rect();
  if (IsEmptyRect(area)) return false;
  return CopyImage(player->grab(NormalizedRect(area)).toImage());
}

// The clipboard image is written as BMP into memory and read back through ReadBmpBytes, so the
// result is wrapped as the same picture type the image object uses. Any failure gives null.
ScriptValue PasteBitmapValue(EngineContext& ctx) {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return ScriptValue::null();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) return ScriptValue::null();
  const QByteArray& bytes = buffer.data();
  std::optional<BmpPicture> picture =
      ReadBmpBytes(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
  if (!picture || !picture->pixels) return ScriptValue::null();
  return WrapImage(ctx, std::move(*picture));
}

int ClipboardMethod(EngineContext& ctx, HostClass& cls, void*, Atom atom, ScriptValue& out, ArgumentList arguments) {
  // toString is answered first; unknown names answer 0.
  if (AnswerToString(ctx, atom, out, "[object Clipboard]")) return 1;
  const int member = MemberIndex(cls, atom);
  if (member < 0) return 0;
  out = ScriptValue();
  switch (member) {
    case CopyBitmapScreen: out = ScriptValue::boolean(CopyScreen(RectArgument(arguments))); break;
    case CopyBitmapMovie: out = ScriptValue::boolean(CopyMovie(RectArgument(arguments))); break;
    case CopyText: {
      out = ScriptValue::boolean(false);
      const ScriptValue text = script::argumentAt(arguments, 1);
      if (text.tag != script::kTagString || Frame() == nullptr) break;
      QGuiApplication::clipboard()->setText(TextOf(text));
      out = ScriptValue::boolean(true);
      break;
    }
    case Paste: {
      out = ScriptValue::null();
      if (Frame() == nullptr) break;
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      // Answers an empty string when the clipboard holds no text; null comes only when there is no
      // frame.
      out = NewText(ctx, data != nullptr && data->hasText() ? data->text() : QString());
      break;
    }
    case PasteBitmap: out = Frame() != nullptr ? PasteBitmapValue(ctx) : ScriptValue::null(); break;
    default: break;
  }
  return 1;
}

}  // namespace

// noProperties: every member is a method.
void registerClipboardClass(script::EngineContext& ctx) {
  HostClass* cls =
      DefineConfigClass(ctx, {"copyBitmap_Screen", "copyBitmap_Movie", "copyText", "paste", "pasteBitmap"},
                        ClipboardMethod, script::noProperties);
  BindGlobal(ctx, "_Clipboard_", cls);
}

}  // namespace catalogo
