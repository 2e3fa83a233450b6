/*
 * Exposes the Shockwave Flash control from Host().Player() to scripts as the FlashPlayer class,
 * plus MovieClip objects standing for paths inside the movie. Atoms are resolved by their index in
 * the class's name table, which registerFlashPlayerClass fills with kMethods, nine movie-info
 * names and kProperties in that order, so those lists, the enums and the index arithmetic must
 * stay aligned. bindData records variable paths in the context's HostRuntime and updateData copies
 * values between the control and those records. Unknown property names on either class read or
 * write the records, yielding a MovieClip for a path that is only a prefix.
 */
#include "viewer/objects/FlashPlayerObject.h"

#include <QWidget>
#include <filesystem>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>

#include "platform/win/MessageLoop.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "viewer/controls/ShockwaveFlash.h"
#include "viewer/formats/MovieHeader.h"
#include "viewer/formats/PathText.h"
#include "viewer/objects/HostObjects.h"
#include "viewer/objects/HostRuntime.h"
#include "viewer/objects/HostSupport.h"
#include "viewer/objects/ViewerHost.h"
#include "viewer/objects/WindowObject.h"

namespace catalogo {
namespace {

using script::ScriptValue;
using namespace host;

// Order matches Method: entry i gets name-table index i, which FlashMethod compares with the enum.
const char* const kMethods[] = {
    "bindData", "unbindData", "unbindAll", "updateData", "getArray", "putArray", "getObject", "putObject",
    "movieToWindow", "setZoomRect", "zoom", "pan", "play", "stop", "back", "forward", "rewind", "stopPlay",
    "gotoFrame", "currentFrame", "isPlaying", "percentLoaded", "frameLoaded", "flashVersion", "loadMovie",
    "setVariable", "getVariable", "targetGotoFrame", "targetGotoLabel", "targetCurrentFrame",
    "targetCurrentLabel", "targetPlay", "targetStopPlay", "targetGetProperty", "targetSetProperty",
    "targetCallFrame", "targetCallLabel", "targetGetPropertyNum", "targetSetPropertyNum", "getMovieInfo"};
// Order matches Property; these names sit after the methods and the nine movie-info names, at
// table index kMethodCount + 9 + i.
const char* const kProperties[] = {"totalFrames", "playing",   "quality",  "scaleMode",  "alignMode", "backgroundColor",
                                   "loop",        "movie",     "frameNum", "wmode",      "salign",    "menu",
                                   "base",        "scale",     "deviceFont", "embedMovie", "bgColor", "quality2",
                                   "SWRemote",    "flashVars", "window",   "onContextMenu"};
// 40 methods, so "totalFrames" lands at table index 49.
constexpr int kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

enum Method {
  kBindData, kUnbindData, kUnbindAll, kUpdateData, kGetArray, kPutArray, kGetObject, kPutObject, kMovieToWindow,
  kSetZoomRect, kZoom, kPan, kPlay, kStop, kBack, kForward, kRewind, kStopPlay, kGotoFrame, kCurrentFrame,
  kIsPlaying, kPercentLoaded, kFrameLoaded, kFlashVersion, kLoadMovie, kSetVariable, kGetVariable,
  kTargetGotoFrame, kTargetGotoLabel, kTargetCurrentFrame, kTargetCurrentLabel, kTargetPlay, kTargetStopPlay,
  kTargetGetProperty, kTargetSetProperty, kTargetCallFrame, kTargetCallLabel, kTargetGetPropertyNum,
  kTargetSetPropertyNum, kGetMovieInfo
};
enum Property {
  kTotalFrames, kPlaying, kQuality, kScaleMode, kAlignMode, kBackgroundColor, kLoop, kMovie, kFrameNum, kWMode,
  kSAlign, kMenu, kBase, kScale, kDeviceFont, kEmbedMovie, kBGColor, kQuality2, kSWRemote, kFlashVars, kWindow,
  kOnContextMenu
};

using U16 = std::u16string;
U16 Wide(const ScriptValue& v) { return script::stringValueToWide(v); }
// Lower-casing through QString lets bound paths match without regard to case.
U16 Lower(const U16& s) { return QString::fromStdU16String(s).toLower().toStdU16String(); }
ScriptValue Text16(EngineContext& ctx, const U16& s) { return script::newString(ctx, s); }
// Any non-negative HRESULT counts as success.
ScriptValue Ok(HRESULT hr) { return ScriptValue::boolean(hr >= 0); }

// Control text becomes a typed value when FlashTextToValue recognises it: "12" gives 12, "1.5"
// gives 1.5, "true" gives true; anything else stays text.
ScriptValue ToValue(EngineContext& ctx, const U16& text) {
  const MovieValue v = FlashTextToValue(text);
  switch (v.kind) {
    case MovieValue::Boolean: return ScriptValue::boolean(v.boolean);
    case MovieValue::Integer: return ScriptValue::fromInteger(v.integer);
    case MovieValue::Real: return ScriptValue::fromDouble(v.real);
    default: return Text16(ctx, text);
  }
}

// Bound variables and their prefixes.
void Bind(HostRuntime& rt, const U16& path) {
  // A second bind of the same path, in any case, is ignored and keeps the first spelling.
  const U16 key = Lower(path);
  if (rt.bound.count(key) != 0) return;
  rt.bound.emplace(key, BoundVariable{path, ScriptValue()});
  // Each prefix ending before a dot gains a count: "_root.a.b" adds one to "_root" and one to
  // "_root.a". The loop starts at 1, so a leading dot yields no empty prefix.
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i] == u'.') ++rt.prefixes[key.substr(0, i)];
  }
}

void Unbind(HostRuntime& rt, const U16& path) {
  const U16 key = Lower(path);
  // Only a path that was bound releases its prefixes, so each count stays equal to the number of
  // bound paths under it, and a prefix leaves the map at zero.
  if (rt.bound.erase(key) == 0) return;
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i] != u'.') continue;
    auto it = rt.prefixes.find(key.substr(0, i));
    if (it != rt.prefixes.end() && --it->second == 0) rt.prefixes.erase(it);
  }
}

script::HostClass* ClassOf(EngineContext& ctx, const char* global) {
  const ScriptValue& g = ctx.globals[static_cast<std::size_t>(script::internName(ctx, global))];
  // Null when the global is not a host object, for example when MovieClip is not registered.
  return g.tag == script::kTagHostObject ? g.host->cls : nullptr;
}

void NewMovieClip(EngineContext& ctx, ScriptValue& out, const U16& path) {
  script::HostClass* cls = ClassOf(ctx, "MovieClip");
  if (cls == nullptr) return;
  // The clip owns its heap copy of the path, released by FreeClip; without a MovieClip class, out
  // is left untouched.
  script::newHostObject(ctx, out, cls, new U16(path));
}

// A bound path's value, a new clip for a known prefix; false when neither.
bool ReadPath(EngineContext& ctx, const U16& path, ScriptValue& out) {
  HostRuntime& rt = HostRuntime::Of(ctx);
  const U16 key = Lower(path);
  // An exact bound path wins over a prefix, so a path that is both reads its stored value.
  if (auto it = rt.bound.find(key); it != rt.bound.end()) {
    out = it->second.value;
    return true;
  }
  if (rt.prefixes.count(key) != 0) {
    NewMovieClip(ctx, out, path);
    return true;
  }
  return false;
}

bool WritePath(EngineContext& ctx, const U16& path, const ScriptValue& value) {
  HostRuntime& rt = HostRuntime::Of(ctx);
  auto it = rt.bound.find(Lower(path));
  // Only bound paths take writes, and only the stored value changes; the control sees it at the
  // next updateData with a false argument.
  if (it == rt.bound.end()) return false;
  it->second.value = value;
  return true;
}

ScriptValue PlayerWindowObject(EngineContext& ctx) {
  const win::Handle player = Host().PlayerWindow();
  if (player == 0) return ScriptValue::null();
  const std::size_t slot = static_cast<std::size_t>(script::internName(ctx, "$_REELBOX_FLASHPLAYER_WINDOW_"));
  // The wrapper is cached in a global and rebuilt when isWrappedWindow rejects it for the current
  // player handle.
  if (!isWrappedWindow(ctx, ctx.globals[slot], player)) {
    ScriptValue made;
    wrapWindow(ctx, made, player);
    ctx.globals[slot] = made;
  }
  return ctx.globals[slot];
}

ScriptValue MovieInfo(EngineContext& ctx, const std::filesystem::path& file) {
  std::error_code error;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_regular_file(file, error)) return ScriptValue::null();
  if (!IsMovieFile(file)) return ScriptValue::null();
  CMovieHeaderReader reader;
  MovieHeader h;
  if (!reader.Open(file) || !reader.ReadHeader(h)) return ScriptValue::null();
  // Result shape: { frameSize: { xMin, xMax, yMin, yMax }, rate, frameCount, version, size }, the
  // nine info names in the class table.
  const ScriptValue frame = NewObject(ctx);
  SetMember(ctx, frame, "xMin", ScriptValue::fromInteger(h.left));
  SetMember(ctx, frame, "xMax", ScriptValue::fromInteger(h.right));
  SetMember(ctx, frame, "yMin", ScriptValue::fromInteger(h.top));
  SetMember(ctx, frame, "yMax", ScriptValue::fromInteger(h.bottom));
  const ScriptValue object = NewObject(ctx);
  SetMember(ctx, object, "frameSize", frame);
  SetMember(ctx, object, "rate", ScriptValue::fromInteger(h.frameRate));
  SetMember(ctx, object, "frameCount", ScriptValue::fromInteger(h.frameCount));
  SetMember(ctx, object, "version", ScriptValue::fromInteger(h.version));
  SetMember(ctx, object, "size", ScriptValue::fromInteger(h.fileLength));
  return object;
}

bool IsText(ArgumentList a, std::uint32_t i) { return script::argumentAt(a, i).tag == script::kTagString; }
// An integer argument that fits the control's 32-bit parameters.
bool IsInt(ArgumentList a, std::uint32_t i) {
  const ScriptValue v = script::argumentAt(a, i);
  return v.tag == script::kTagInteger && v.integer >= INT32_MIN && v.integer <= INT32_MAX;
}
// Reads a[i] without a range check; each use follows IsInt for the same index.
std::int32_t Int(ArgumentList a, std::uint32_t i) { return static_cast<std::int32_t>(a[i].integer); }

int FlashMethod(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, ScriptValue& out,
                ArgumentList a) {
  out = ScriptValue();
  IShockwaveFlash* p = Host().Player();
  // toString answers even with no player, leaving out empty then.
  if (atom == script::kAtomToString) {
    if (p != nullptr) out = NewText(ctx, "[object FlashPlayer]");
    return 1;
  }
  const int m = script::namesOf(cls).indexOf(atom);
  // Names past the methods, properties included, are declined here.
  if (m < 0 || m >= kMethodCount) return 0;
  // With no player, every method answers with an empty result.
  if (p == nullptr) return 1;
  // Arguments are numbered from 1: a[1] is the first and n the count.
  const std::uint32_t n = script::argumentCount(a);
  HostRuntime& rt = HostRuntime::Of(ctx);
  U16 text;
  std::int32_t number = 0;
  bool flag = false;
  double real = 0;
  switch (m) {
    case kBindData:
      // Non-text arguments are skipped.
      for (std::uint32_t i = 1; i <= n; ++i) if (IsText(a, i)) Bind(rt, Wide(a[i]));
      break;
    case kUnbindData:
      for (std::uint32_t i = 1; i <= n; ++i) if (IsText(a, i)) Unbind(rt, Wide(a[i]));
      break;
    case kUnbindAll:
      rt.bound.clear();
      rt.prefixes.clear();
      break;
    case kUpdateData:
      // No argument, or a true first one, pulls each bound variable from the movie, keeping the
      // old value when GetVariable fails; a false one pushes each stored value to the movie as
      // text.
      if (n == 0 || script::toBooleanValue(ctx, a[1])) {
        for (auto& [key, variable] : rt.bound) {
          U16 value;
          if (p->GetVariable(variable.path, value) >= 0) variable.value = ToValue(ctx, value);
        }
      } else {
        for (auto& [key, variable] : rt.bound) p->SetVariable(variable.path, Wide(script::toStringValue(ctx, variable.value)));
      }
      break;
    case kGetArray:
      if (IsText(a, 1) && p->GetVariable(Wide(a[1]), text) >= 0) {
        // Comma-separated text becomes an array of texts, with empty pieces dropped, so "a,,b"
        // gives ["a", "b"].
        QStringList pieces = QString::fromStdU16String(text).split(',', Qt::SkipEmptyParts);
        out = NewTextArray(ctx, pieces);
      }
      break;
    case kPutArray:
      if (IsText(a, 1) && n >= 2 && a[2].tag == script::kTagArray) {
        const U16 name = Wide(a[1]);
        const std::int64_t length = a[2].array->length;
        std::vector<script::ArrayEntry> entries = script::arrayEntries(ctx, a[2]);
        for (const auto& e : entries) {  // holes below the length are skipped
          // Each element goes to its own variable: name "list" with ["x", "y"] sets list.0 to x
          // and list.1 to y; indexes outside 0..length-1 are skipped.
          if (e.index < 0 || e.index >= length) continue;
          script::endIfStopped(ctx);
          p->SetVariable(name + u"." + QString::number(e.index).toStdU16String(),
                         Wide(script::toStringValue(ctx, e.value)));
        }
      }
      break;
    case kGetObject: {
      if (n < 2) break;
      // Every argument must be text; otherwise the result stays empty.
      for (std::uint32_t i = 1; i <= n; ++i) if (!IsText(a, i)) return 1;
      out = NewObject(ctx);
      const U16 name = Wide(a[1]);
      for (std::uint32_t i = 2; i <= n; ++i) {
        // Members the movie cannot supply are left out, and values stay text without ToValue
        // conversion.
        if (p->GetVariable(name + u"." + Wide(a[i]), text) >= 0) {
          script::setTableProperty(ctx, out.table, script::internAtom(ctx, script::stringValueToAnsi(a[i])),
                                   Text16(ctx, text));
        }
      }
      break;
    }
    case kPutObject: {
      if (!IsText(a, 1) || n < 2 || a[2].tag != script::kTagObject) break;
      const U16 name = Wide(a[1]);
      script::PropertyTable* table = a[2].table;
      // Walks the table's raw slots, skipping empty ones and the prototype; only booleans,
      // integers, strings, doubles and arrays are sent, each as its text, under name.member.
      for (std::uint32_t i = 0; i < table->slotCount; ++i) {
        const script::PropertySlot& slot = table->slots[i];
        if (slot.key == script::kEmptySlot || slot.key == script::kAtomProto) continue;
        const std::uint32_t tag = slot.value.tag;
        if (tag != script::kTagBoolean && tag != script::kTagInteger && tag != script::kTagString &&
            tag != script::kTagDouble && tag != script::kTagArray) continue;
        const std::string member = script::atomName(ctx, slot.key);
        p->SetVariable(name + u"." + QString::fromLatin1(member.c_str()).toStdU16String(),
                       Wide(script::toStringValue(ctx, slot.value)));
      }
      break;
    }
    case kMovieToWindow: {
      // Arguments are x1, x2, y1, y2 in movie coordinates; any that do not convert to a number
      // count as 0.
      if (n < 4) break;
      double v[4];
      for (std::uint32_t i = 0; i < 4; ++i) {
        const ScriptValue x = script::toNumberValue(ctx, a[i + 1]);
        v[i] = x.tag == script::kTagInteger ? double(x.integer) : x.tag == script::kTagDouble ? x.number : 0.0;
      }
      const QSize movie = Host().MovieSize();
      QWidget* main = win::MessageLoop::instance().widget(Host().MainWindow());
      const QSize client = main != nullptr ? main->size() : QSize();
      std::int32_t mode = 0;
      // The control's scale mode picks the mapping; mode starts at 0, which MovieToWindow handles
      // in its default branch.
      p->get_ScaleMode(mode);
      if (auto r = MovieToWindow(v[0], v[1], v[2], v[3], movie.width(), movie.height(), client.width(),
                                 client.height(), mode)) {
        out = NewObject(ctx);
        SetMember(ctx, out, "left", ScriptValue::fromInteger(r->left()));
        // right and bottom are x + width and y + height, one past QRect's right() and bottom().
        SetMember(ctx, out, "right", ScriptValue::fromInteger(r->x() + r->width()));
        SetMember(ctx, out, "top", ScriptValue::fromInteger(r->top()));
        SetMember(ctx, out, "bottom", ScriptValue::fromInteger(r->y() + r->height()));
      }
      break;
    }
    case kSetZoomRect:
      // Each coordinate must be an integer in int32 range; otherwise out stays empty.
      if (IsInt(a, 1) && IsInt(a, 2) && IsInt(a, 3) && IsInt(a, 4)) out = Ok(p->SetZoomRect(Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4)));
      break;
    case kZoom: if (IsInt(a, 1)) out = Ok(p->Zoom(Int(a, 1))); break;
    case kPan: if (IsInt(a, 1) && IsInt(a, 2) && IsInt(a, 3)) out = Ok(p->Pan(Int(a, 1), Int(a, 2), Int(a, 3))); break;
    case kPlay: out = Ok(p->Play()); break;
    case kStop: out = Ok(p->Stop()); break;
    case kBack: out = Ok(p->Back()); break;
    case kForward: out = Ok(p->Forward()); break;
    case kRewind: out = Ok(p->Rewind()); break;
    case kStopPlay: out = Ok(p->StopPlay()); break;
    case kGotoFrame: if (IsInt(a, 1)) out = Ok(p->GotoFrame(Int(a, 1))); break;
    // A failed read answers -1 here and for percentLoaded and targetCurrentFrame; flashVersion
    // answers 0.
    case kCurrentFrame: out = ScriptValue::fromInteger(p->CurrentFrame(number) >= 0 ? number : -1); break;
    case kIsPlaying: out = ScriptValue::boolean(p->IsPlaying(flag) >= 0 && flag); break;
    case kPercentLoaded: out = ScriptValue::fromInteger(p->PercentLoaded(number) >= 0 ? number : -1); break;
    case kFrameLoaded: if (IsInt(a, 1)) out = ScriptValue::boolean(p->FrameLoaded(Int(a, 1), flag) >= 0 && flag); break;
    case kFlashVersion: out = ScriptValue::fromInteger(p->FlashVersion(number) >= 0 ? number : 0); break;
    case kLoadMovie: if (IsInt(a, 1) && IsText(a, 2)) out = Ok(p->LoadMovie(Int(a, 1), Wide(a[2]))); break;
    case kSetVariable: if (IsText(a, 1) && IsText(a, 2)) out = Ok(p->SetVariable(Wide(a[1]), Wide(a[2]))); break;
    case kGetVariable: if (IsText(a, 1) && p->GetVariable(Wide(a[1]), text) >= 0) out = Text16(ctx, text); break;
    case kTargetGotoFrame: if (IsText(a, 1) && IsInt(a, 2)) out = Ok(p->TGotoFrame(Wide(a[1]), Int(a, 2))); break;
    case kTargetGotoLabel: if (IsText(a, 1) && IsText(a, 2)) out = Ok(p->TGotoLabel(Wide(a[1]), Wide(a[2]))); break;
    case kTargetCurrentFrame:
      if (IsText(a, 1)) out = ScriptValue::fromInteger(p->TCurrentFrame(Wide(a[1]), number) >= 0 ? number : -1);
      break;
    case kTargetCurrentLabel: if (IsText(a, 1) && p->TCurrentLabel(Wide(a[1]), text) >= 0) out = Text16(ctx, text); break;
    case kTargetPlay: if (IsText(a, 1)) out = Ok(p->TPlay(Wide(a[1]))); break;
    case kTargetStopPlay: if (IsText(a, 1)) out = Ok(p->TStopPlay(Wide(a[1]))); break;
    case kTargetGetProperty:
      if (IsText(a, 1) && IsInt(a, 2) && p->TGetProperty(Wide(a[1]), Int(a, 2), text) >= 0) out = Text16(ctx, text);
      break;
    case kTargetSetProperty:
      if (IsText(a, 1) && IsInt(a, 2) && IsText(a, 3)) out = Ok(p->TSetProperty(Wide(a[1]), Int(a, 2), Wide(a[3])));
      break;
    case kTargetCallFrame: if (IsText(a, 1) && IsInt(a, 2)) out = Ok(p->TCallFrame(Wide(a[1]), Int(a, 2))); break;
    case kTargetCallLabel: if (IsText(a, 1) && IsText(a, 2)) out = Ok(p->TCallLabel(Wide(a[1]), Wide(a[2]))); break;
    case kTargetGetPropertyNum:
      if (IsText(a, 1) && IsInt(a, 2) && p->TGetPropertyNum(Wide(a[1]), Int(a, 2), real) >= 0) out = ScriptValue::fromDouble(real);
      break;
    case kTargetSetPropertyNum:
      // Only a double third argument is taken; an integer such as 5 leaves out empty.
      if (IsText(a, 1) && IsInt(a, 2) && script::argumentAt(a, 3).tag == script::kTagDouble) {
        out = Ok(p->TSetPropertyNum(Wide(a[1]), Int(a, 2), a[3].number));
      }
      break;
    // A non-text argument gives null, as do files MovieInfo cannot read as a movie.
    case kGetMovieInfo: out = IsText(a, 1) ? MovieInfo(ctx, PathOfLocation(script::stringView(a[1]))) : ScriptValue::null(); break;
    default: break;
  }
  return 1;
}

// Integer, boolean and text properties of the control.
int FlashProperty(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, int isPut, ScriptValue& value) {
  IShockwaveFlash* p = Host().Player();
  // Without a player, no property is handled, bound paths included.
  if (p == nullptr) return 0;
  // Subtracting the methods and the nine info names maps "totalFrames", at table index 49, to 0;
  // any earlier name gives a negative index and is taken as a bound path.
  const int index = script::namesOf(cls).indexOf(atom) - kMethodCount - 9;
  if (isPut == 0) value = ScriptValue();
  if (index < 0) {
    // Bound variables and their prefixes.
    const char* name = script::atomName(ctx, atom);
    const U16 path = QString::fromLatin1(name).toStdU16String();
    if (std::string_view(name) == "???") return 0;
    // A read succeeds only for a bound path or a known prefix; a write is always accepted, even
    // when WritePath drops it.
    if (isPut == 0) return ReadPath(ctx, path, value) ? 1 : 0;
    WritePath(ctx, path, value);
    return 1;
  }
  using IntGet = HRESULT (IShockwaveFlash::*)(std::int32_t&);
  using IntPut = HRESULT (IShockwaveFlash::*)(std::int32_t);
  using BoolGet = HRESULT (IShockwaveFlash::*)(bool&);
  using BoolPut = HRESULT (IShockwaveFlash::*)(bool);
  using TextGet = HRESULT (IShockwaveFlash::*)(U16&);
  using TextPut = HRESULT (IShockwaveFlash::*)(const U16&);
  // Reads answer 0 on failure, or -1 for totalFrames. Writes need an integer within int32 range
  // and a setter; totalFrames passes none, so it is read-only.
  auto ints = [&](IntGet get, IntPut put) {
    if (isPut == 0) {
      std::int32_t v = 0;
      value = ScriptValue::fromInteger((p->*get)(v) >= 0 ? v : (get == &IShockwaveFlash::get_TotalFrames ? -1 : 0));
    } else if (put != nullptr && value.tag == script::kTagInteger && value.integer >= INT32_MIN &&
               value.integer <= INT32_MAX) {
      (p->*put)(static_cast<std::int32_t>(value.integer));
    }
  };
  // Reads are true only when the getter succeeds and reports true; writes take a boolean or an
  // integer, non-zero meaning true, and ignore other types.
  auto bools = [&](BoolGet get, BoolPut put) {
    if (isPut == 0) {
      bool v = false;
      value = ScriptValue::boolean((p->*get)(v) >= 0 && v);
    } else if (value.tag == script::kTagBoolean) {
      (p->*put)(value.word != 0);
    } else if (value.tag == script::kTagInteger) {
      (p->*put)(value.integer != 0);
    }
  };
  // A failed read leaves the value empty; writes take only strings.
  auto texts = [&](TextGet get, TextPut put) {
    if (isPut == 0) {
      U16 v;
      if ((p->*get)(v) >= 0) value = Text16(ctx, v);
    } else if (value.tag == script::kTagString) {
      (p->*put)(Wide(value));
    }
  };
  switch (index) {
    case kTotalFrames: ints(&IShockwaveFlash::get_TotalFrames, nullptr); break;
    case kPlaying: bools(&IShockwaveFlash::get_Playing, &IShockwaveFlash::put_Playing); break;
    case kQuality: ints(&IShockwaveFlash::get_Quality, &IShockwaveFlash::put_Quality); break;
    case kScaleMode: ints(&IShockwaveFlash::get_ScaleMode, &IShockwaveFlash::put_ScaleMode); break;
    case kAlignMode: ints(&IShockwaveFlash::get_AlignMode, &IShockwaveFlash::put_AlignMode); break;
    case kBackgroundColor: ints(&IShockwaveFlash::get_BackgroundColor, &IShockwaveFlash::put_BackgroundColor); break;
    case kLoop: bools(&IShockwaveFlash::get_Loop, &IShockwaveFlash::put_Loop); break;
    case kMovie: texts(&IShockwaveFlash::get_Movie, &IShockwaveFlash::put_Movie); break;
    case kFrameNum: ints(&IShockwaveFlash::get_FrameNum, &IShockwaveFlash::put_FrameNum); break;
    case kWMode: texts(&IShockwaveFlash::get_WMode, &IShockwaveFlash::put_WMode); break;
    case kSAlign: texts(&IShockwaveFlash::get_SAlign, &IShockwaveFlash::put_SAlign); break;
    case kMenu: bools(&IShockwaveFlash::get_Menu, &IShockwaveFlash::put_Menu); break;
    case kBase: texts(&IShockwaveFlash::get_Base, &IShockwaveFlash::put_Base); break;
    case kScale: texts(&IShockwaveFlash::get_Scale, &IShockwaveFlash::put_Scale); break;
    case kDeviceFont: bools(&IShockwaveFlash::get_DeviceFont, &IShockwaveFlash::put_DeviceFont); break;
    case kEmbedMovie: bools(&IShockwaveFlash::get_EmbedMovie, &IShockwaveFlash::put_EmbedMovie); break;
    case kBGColor: texts(&IShockwaveFlash::get_BGColor, &IShockwaveFlash::put_BGColor); break;
    case kQuality2: texts(&IShockwaveFlash::get_Quality2, &IShockwaveFlash::put_Quality2); break;
    case kSWRemote: texts(&IShockwaveFlash::get_SWRemote, &IShockwaveFlash::put_SWRemote); break;
    case kFlashVars: texts(&IShockwaveFlash::get_FlashVars, &IShockwaveFlash::put_FlashVars); break;
    // window is read-only and onContextMenu write-only; the handler goes to the player window's
    // script object.
    case kWindow: if (isPut == 0) value = PlayerWindowObject(ctx); break;
    case kOnContextMenu:
      if (isPut != 0) {
        const ScriptValue window = PlayerWindowObject(ctx);
        setContextMenuHandler(ctx, window, value);
      }
      break;
    default: return 0;
  }
  return 1;
}

// Instances hold no script values to mark.
void MarkFlashPlayer(EngineContext&, script::HostClass&, void*) {}

void CallFlashPlayer(EngineContext& ctx, script::HostClass& cls, void*, ScriptValue& out, ArgumentList) {
  // Calling the class makes a new instance with no data; every instance works on the one player
  // from Host().
  script::newHostObject(ctx, out, &cls, nullptr);
}

int ClipMethod(EngineContext& ctx, script::HostClass&, void* data, script::Atom atom, ScriptValue& out, ArgumentList) {
  if (atom != script::kAtomToString) return 0;
  out = data != nullptr ? NewText(ctx, "[object MovieClip]") : NewText(ctx, "[object MovieClip]");
  return 1;
}

int ClipProperty(EngineContext& ctx, script::HostClass&, void* data, script::Atom atom, int isPut, ScriptValue& value) {
  if (isPut == 0) value = ScriptValue();
  if (data == nullptr) return 0;
  // The member name extends the clip's path: clip "_root.a" reading "b" looks up "_root.a.b",
  // getting a bound value or a deeper clip.
  const U16 path = *static_cast<U16*>(data) + u"." + QString::fromLatin1(script::atomName(ctx, atom)).toStdU16String();
  // Writes succeed only on bound paths.
  if (isPut != 0) return WritePath(ctx, path, value) ? 1 : 0;
  return ReadPath(ctx, path, value) ? 1 : 0;
}

void FreeClip(script::HostClass&, void* data) noexcept { delete static_cast<U16*>(data); }

}  // namespace

MovieValue FlashTextToValue(const std::u16string& text) {
  MovieValue v;
  // Only the exact lower-case words are booleans; "True" stays text.
  if (text == u"true" || text == u"false") {
    v.kind = MovieValue::Boolean;
    v.boolean = text == u"true";
    return v;
  }
  const std::string narrow = QString::fromStdU16String(text).toStdString();
  // UTF-8 and UTF-16 lengths match only when every character is ASCII, so any other character, or
  // an embedded NUL that would end the C string early, leaves the default kind.
  if (narrow.size() != text.size() || narrow.find('\0') != std::string::npos) return v;  // not plain digits
  const char* begin = narrow.c_str();
  char* end = nullptr;
  errno = 0;
  // The whole string must parse: "42" gives 42, while "1.5" stops at the dot and falls through to
  // strtod.
  const long long whole = std::strtoll(begin, &end, 10);
  if (*end == '\0') {
    v.kind = MovieValue::Integer;
    // Out-of-range integers are clamped: "9999999999" gives 2147483647.
    v.integer = static_cast<std::int32_t>(std::clamp<long long>(whole, INT32_MIN, INT32_MAX));
    return v;
  }
  // Text that strtoll stops on early, such as "1e3", becomes the real 1000.
  const double real = std::strtod(begin, &end);
  if (*end == '\0') {
    v.kind = MovieValue::Real;
    v.real = real;
  }
  return v;
}

std::optional<QRect> MovieToWindow(double x1, double x2, double y1, double y2, int W, int H, int CW, int CH,
                                   int mode) {
  // A non-positive movie size returns nothing, keeping the divisions below defined.
  if (W <= 0 || H <= 0) return std::nullopt;
  double vw = 0, vh = 0, ox = 0, oy = 0;
  switch (mode) {
    // Mode 2 stretches the movie over the whole client area; mode 3 keeps its size, centred, with
    // negative offsets when the client is smaller.
    case 2: vw = CW; vh = CH; break;
    case 3:
      vw = W;
      vh = H;
      ox = std::trunc((CW - W) * 0.5);
      oy = std::trunc((CH - H) * 0.5);
      break;
    default: {  // show all (also for modes the control should not report), or no border
      const double rx = double(CW) / W, ry = double(CH) / H;
      // Mode 1 takes the larger ratio and fills the client, cropping; other modes take the smaller
      // and fit the movie whole. For example, a 550x400 movie in a 1100x1000 client with mode 0
      // gives s = 2, a 1100x800 view and offset (0, 100).
      const double s = mode == 1 ? std::max(rx, ry) : std::min(rx, ry);
      vw = std::trunc(W * s);
      vh = std::trunc(H * s);
      ox = std::trunc((CW - vw) * 0.5);
      oy = std::trunc((CH - vh) * 0.5);
      break;
    }
  }
  // Coordinates scale by view size over movie size and shift by the offset, truncated toward zero;
  // in that example x 0..550 and y 0..400 give left 0, right 1100, top 100, bottom 900.
  const int left = int(ox + std::trunc(vw / W * x1)), right = int(ox + std::trunc(vw / W * x2));
  const int top = int(oy + std::trunc(vh / H * y1)), bottom = int(oy + std::trunc(vh / H * y2));
  return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

void registerFlashPlayerClass(EngineContext& ctx) {
  script::HostClass* cls = script::defineNamedClass(ctx, {});
  // The name table is filled in place, so its order fixes the indexes: methods 0..39, info names
  // 40..48, properties 49..70.
  auto& names = const_cast<script::NameTable&>(script::namesOf(*cls));
  for (const char* n : kMethods) names.atoms.push_back(script::internName(ctx, n));
  // These nine take up indexes 40 to 48: FlashMethod declines them and FlashProperty treats them
  // as bound paths.
  for (const char* n : {"frameSize", "xMin", "xMax", "yMin", "yMax", "rate", "frameCount", "version", "size"}) {
    names.atoms.push_back(script::internName(ctx, n));
  }
  for (const char* n : kProperties) names.atoms.push_back(script::internName(ctx, n));
  cls->call = CallFlashPlayer;
  cls->method = FlashMethod;
  cls->property = FlashProperty;
  cls->construct = script::constructEmptyInstance;
  cls->mark = MarkFlashPlayer;
  HostRuntime::Of(ctx);  // the bound values live in the runtime's roots
  script::bindClassObject(ctx, "FlashPlayer", cls);
}

void registerMovieClipClass(EngineContext& ctx) {
  // No call or construct handlers are set here; clips come from NewMovieClip.
  script::HostClass* cls = script::defineHostClass(ctx);
  cls->method = ClipMethod;
  cls->property = ClipProperty;
  cls->finalize = FreeClip;
  script::bindClassObject(ctx, "MovieClip", cls);
}

}  // namespace catalogo
