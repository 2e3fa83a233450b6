/*
 * Implements the stage player behind the viewer's control interface. Setters store each property,
 * turn property texts into numbers through the helpers near the top, and call changed() when the
 * stage's look changes, so the window repaints. put_Movie reads only a movie's header, and stage()
 * joins that header with the host's settings into the snapshot that StageWidget paints. Every
 * frame move passes through setFrame, and a newly loaded movie empties the variable and property
 * stores.
 */
#include "viewer/controls/player/StagePlayer.h"

#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/text/Texto.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/PathText.h"

namespace catalogo {

// The player's window: the stage in the background colour, scaled as the scale mode says, with
// the movie's name small in a corner so that the user sees what is loaded.
class StageWidget final : public QWidget {
 public:
  // Holds the player by reference, and the player's destructor deletes the widget first. Opaque
  // painting lets Qt skip erasing the background, since paintEvent fills the whole rectangle
  // itself.
  StageWidget(QWidget* parent, const StagePlayer& player) : QWidget(parent), player_(player) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // The colour keeps only the low 24 bits and is fully opaque. With a movie loaded, its file name
  // goes bottom-right in translucent white on a dark background (lightness under 128) and
  // translucent black otherwise. The text is 85 percent of the font size, but not under 7 points.
  void paintEvent(QPaintEvent*) override {
    const StagePlayer::Stage s = player_.stage();
    QPainter p(this);
    const QColor colour(QRgb(std::uint32_t(s.background) & 0xFFFFFF));
    p.fillRect(rect(), colour);
    if (s.movie.empty()) return;
    const QString name = QString::fromStdString(GetFileNameOfPath(MoviePathOf(s.movie)));
    const bool dark = colour.lightness() < 128;
    p.setPen(dark ? QColor(255, 255, 255, 110) : QColor(0, 0, 0, 110));
    QFont f = font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    p.setFont(f);
    p.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignBottom, name);
  }

 private:
  const StagePlayer& player_;
};

namespace {

constexpr HRESULT kFail = com::E_FAIL;
constexpr HRESULT kOk = com::S_OK;

// Lowers ASCII letters only, so the name matches below ignore case just for ASCII.
std::u16string lower(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return text;
}

constexpr std::array<const char16_t*, 6> kQualities = {u"Low", u"High", u"AutoLow", u"AutoHigh", u"Medium", u"Best"};
constexpr std::array<const char16_t*, 4> kScales = {u"ShowAll", u"NoBorder", u"ExactFit", u"NoScale"};

}  // namespace

// Matches without case, so "autohigh" gives 3; unknown text gives -1.
std::int32_t QualityFromText(const std::u16string& text) {
  for (std::size_t i = 0; i < kQualities.size(); ++i) {
    if (lower(kQualities[i]) == lower(text)) return std::int32_t(i);
  }
  return -1;
}

std::u16string QualityText(std::int32_t quality) {
  return quality >= 0 && std::size_t(quality) < kQualities.size() ? kQualities[std::size_t(quality)] : u"";
}

std::int32_t ScaleModeFromText(const std::u16string& text) {
  for (std::size_t i = 0; i < kScales.size(); ++i) {
    if (lower(kScales[i]) == lower(text)) return std::int32_t(i);
  }
  return -1;
}

std::u16string ScaleText(std::int32_t scaleMode) {
  return scaleMode >= 0 && std::size_t(scaleMode) < kScales.size() ? kScales[std::size_t(scaleMode)] : u"";
}

// Align mode bits: 1 left, 2 right, 4 top, 8 bottom; the text names them "L", "R", "T", "B"
// in that order.
std::int32_t AlignModeFromText(const std::u16string& text) {
  // Other letters are skipped and repeats change nothing, so "tl" and "LTL" both give 5; empty
  // text gives 0.
  std::int32_t mode = 0;
  for (char16_t c : lower(text)) {
    if (c == u'l') mode |= 1;
    if (c == u'r') mode |= 2;
    if (c == u't') mode |= 4;
    if (c == u'b') mode |= 8;
  }
  return mode;
}

// Writes the letters in L, R, T, B order whatever order they came in, so "BR" reads back as "RB";
// higher bits are ignored.
std::u16string AlignText(std::int32_t mode) {
  std::u16string text;
  if (mode & 1) text += u'L';
  if (mode & 2) text += u'R';
  if (mode & 4) text += u'T';
  if (mode & 8) text += u'B';
  return text;
}

// Negative gives empty text; otherwise the low 24 bits become six upper-case hex digits, e.g. 255
// gives "0000FF".
std::u16string ColourText(std::int32_t rgb) {
  if (rgb < 0) return u"";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%06X", unsigned(rgb) & 0xFFFFFFu);
  return std::u16string(buffer, buffer + 6);
}

// Takes an optional '#' and then one to six hex digits in either case: "#1a2B3c" gives 0x1A2B3C
// and "F" gives 15. Anything else, a lone '#' included, gives -1, and six digits cannot overflow.
std::int32_t ColourFromText(const std::u16string& text) {
  std::u16string t = text;
  if (!t.empty() && t[0] == u'#') t.erase(0, 1);
  if (t.empty() || t.size() > 6) return -1;
  std::int32_t value = 0;
  for (char16_t c : lower(t)) {
    int digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

std::string MoviePathOf(const std::u16string& location) { return PathOfLocation(location).native(); }

StagePlayer::StagePlayer() = default;

// If the parent has already destroyed the widget, the QPointer is null and this does nothing.
StagePlayer::~StagePlayer() { delete widget_.data(); }

FileVersion StagePlayer::version() const { return {0x00070000, 0x00200000}; }

// The widget is made once; later calls return the same widget and ignore their parent.
QWidget* StagePlayer::createWindow(QWidget* parent) {
  if (widget_ == nullptr) widget_ = new StageWidget(parent, *this);
  return widget_;
}

QWidget* StagePlayer::window() const { return widget_; }

// Every other id is ignored.
void StagePlayer::command(std::uint32_t id) {
  constexpr std::uint32_t kAbout = 20044;
  if (id != kAbout) return;
  QMessageBox::about(widget_, "About the stage player",
                     "Stage player 7.0.32\n\nShows each movie's stage at its size in its background colour and "
                     "keeps the movie's variables. It does not play the movie's frames or run its actions.");
}

// The background is chosen in order: the host's colour, then the loaded movie's, then white. For
// example, background_ -1 with no movie gives 0xFFFFFF.
StagePlayer::Stage StagePlayer::stage() const {
  Stage s;
  if (loaded_) {
    s.width = header_.right - header_.left;
    s.height = header_.bottom - header_.top;
    s.movie = movie_;
  }
  std::int32_t bg = background_ >= 0 ? background_ : (loaded_ ? header_.background : -1);
  s.background = bg >= 0 ? bg : 0xFFFFFF;
  s.scaleMode = scaleMode_;
  return s;
}

// update() only schedules a paint, so several changes in a row paint once.
void StagePlayer::changed() {
  if (widget_ != nullptr) widget_->update();
}

// With 10 frames, 12 becomes 9 and -1 becomes 0, so Back at frame 0 and Forward at the last frame
// stay put. Without a movie, or with no frames, only 0 is left.
void StagePlayer::setFrame(std::int32_t frame) {
  const std::int32_t last = loaded_ && header_.frameCount > 0 ? header_.frameCount - 1 : 0;
  frame_ = std::clamp(frame, 0, last);
}

HRESULT StagePlayer::get_TotalFrames(std::int32_t& out) {
  out = loaded_ ? header_.frameCount : 0;
  return kOk;
}
HRESULT StagePlayer::get_Playing(bool& out) {
  out = playing_;
  return kOk;
}
HRESULT StagePlayer::put_Playing(bool value) {
  playing_ = value;
  return kOk;
}
HRESULT StagePlayer::get_Quality(std::int32_t& out) {
  out = quality_;
  return kOk;
}
// Accepts only 0 to 3, and quality2_ follows; e.g. 2 sets "AutoLow".
HRESULT StagePlayer::put_Quality(std::int32_t value) {
  if (value < 0 || value > 3) return com::E_INVALIDARG;
  quality_ = value;
  quality2_ = QualityText(value);
  return kOk;
}
HRESULT StagePlayer::get_ScaleMode(std::int32_t& out) {
  out = scaleMode_;
  return kOk;
}
HRESULT StagePlayer::put_ScaleMode(std::int32_t value) {
  if (value < 0 || value > 3) return com::E_INVALIDARG;
  scaleMode_ = value;
  changed();
  return kOk;
}
HRESULT StagePlayer::get_AlignMode(std::int32_t& out) {
  out = alignMode_;
  return kOk;
}
HRESULT StagePlayer::put_AlignMode(std::int32_t value) {
  alignMode_ = value & 0xF;
  return kOk;
}
// Reports the colour that is shown, not background_: after put_BackgroundColor(-1) it gives the
// movie's colour or white.
HRESULT StagePlayer::get_BackgroundColor(std::int32_t& out) {
  out = stage().background;
  return kOk;
}
HRESULT StagePlayer::put_BackgroundColor(std::int32_t value) {
  // A negative value hands the colour back to the movie.
  background_ = value < 0 ? -1 : (value & 0xFFFFFF);
  changed();
  return kOk;
}
HRESULT StagePlayer::get_Loop(bool& out) {
  out = loop_;
  return kOk;
}
HRESULT StagePlayer::put_Loop(bool value) {
  loop_ = value;
  return kOk;
}
HRESULT StagePlayer::get_Movie(std::u16string& out) {
  out = movie_;
  return kOk;
}
// The reader is closed whether or not the header was read. If it was not, a projector executable
// still counts as read when GetMovieInfo reports a length above 0. On failure everything stays as
// it was. On success the frame returns to 0 and the old variables and properties go, while play
// state, layers and host settings stay.
HRESULT StagePlayer::put_Movie(const std::u16string& value) {
  const std::string path = MoviePathOf(value);
  MovieHeader header;
  CMovieHeaderReader reader;
  bool read = reader.Open(path) && reader.ReadHeader(header);
  reader.Close();
  if (!read && IsProjectorExe(path)) {
    GetMovieInfo(path, header);
    read = header.fileLength > 0;
  }
  if (!read) return kFail;
  movie_ = value;
  header_ = header;
  loaded_ = true;
  frame_ = 0;
  variables_.clear();
  properties_.clear();
  changed();
  return kOk;
}
HRESULT StagePlayer::get_FrameNum(std::int32_t& out) {
  out = frame_;
  return kOk;
}
HRESULT StagePlayer::put_FrameNum(std::int32_t value) {
  setFrame(value);
  return kOk;
}
HRESULT StagePlayer::SetZoomRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return kOk; }
HRESULT StagePlayer::Zoom(std::int32_t factor) {
  zoom_ = factor;
  return kOk;
}
HRESULT StagePlayer::Pan(std::int32_t, std::int32_t, std::int32_t) { return kOk; }
HRESULT StagePlayer::Play() {
  playing_ = true;
  return kOk;
}
HRESULT StagePlayer::Stop() {
  playing_ = false;
  return kOk;
}
HRESULT StagePlayer::Back() {
  setFrame(frame_ - 1);
  return kOk;
}
HRESULT StagePlayer::Forward() {
  setFrame(frame_ + 1);
  return kOk;
}
HRESULT StagePlayer::Rewind() {
  setFrame(0);
  playing_ = false;
  return kOk;
}
HRESULT StagePlayer::StopPlay() { return Stop(); }
HRESULT StagePlayer::GotoFrame(std::int32_t frame) {
  setFrame(frame);
  return kOk;
}
HRESULT StagePlayer::CurrentFrame(std::int32_t& out) {
  out = frame_;
  return kOk;
}
HRESULT StagePlayer::IsPlaying(bool& out) {
  out = playing_;
  return kOk;
}
// A movie counts as fully loaded once put_Movie succeeds.
HRESULT StagePlayer::PercentLoaded(std::int32_t& out) {
  out = loaded_ ? 100 : 0;
  return kOk;
}
HRESULT StagePlayer::FrameLoaded(std::int32_t frame, bool& out) {
  out = loaded_ && frame >= 0 && frame < header_.frameCount;
  return kOk;
}
HRESULT StagePlayer::FlashVersion(std::int32_t& out) {
  out = std::int32_t(version().most);
  return kOk;
}
HRESULT StagePlayer::get_WMode(std::u16string& out) {
  out = wmode_;
  return kOk;
}
HRESULT StagePlayer::put_WMode(const std::u16string& value) {
  wmode_ = value;
  return kOk;
}
HRESULT StagePlayer::get_SAlign(std::u16string& out) {
  out = AlignText(alignMode_);
  return kOk;
}
// "tl" reads back as "LT".
HRESULT StagePlayer::put_SAlign(const std::u16string& value) {
  alignMode_ = AlignModeFromText(value);
  return kOk;
}
HRESULT StagePlayer::get_Menu(bool& out) {
  out = menu_;
  return kOk;
}
HRESULT StagePlayer::put_Menu(bool value) {
  menu_ = value;
  return kOk;
}
HRESULT StagePlayer::get_Base(std::u16string& out) {
  out = base_;
  return kOk;
}
HRESULT StagePlayer::put_Base(const std::u16string& value) {
  base_ = value;
  return kOk;
}
HRESULT StagePlayer::get_Scale(std::u16string& out) {
  out = ScaleText(scaleMode_);
  return kOk;
}
// Goes through put_ScaleMode so the stage repaints; unknown names fail and change nothing.
HRESULT StagePlayer::put_Scale(const std::u16string& value) {
  const std::int32_t mode = ScaleModeFromText(value);
  return mode < 0 ? com::E_INVALIDARG : put_ScaleMode(mode);
}
HRESULT StagePlayer::get_DeviceFont(bool& out) {
  out = deviceFont_;
  return kOk;
}
HRESULT StagePlayer::put_DeviceFont(bool value) {
  deviceFont_ = value;
  return kOk;
}
HRESULT StagePlayer::get_EmbedMovie(bool& out) {
  out = embedMovie_;
  return kOk;
}
HRESULT StagePlayer::put_EmbedMovie(bool value) {
  embedMovie_ = value;
  return kOk;
}
HRESULT StagePlayer::get_BGColor(std::u16string& out) {
  out = ColourText(stage().background);
  return kOk;
}
// Goes through put_BackgroundColor so the stage repaints; text that is not a colour fails.
HRESULT StagePlayer::put_BGColor(const std::u16string& value) {
  const std::int32_t colour = ColourFromText(value);
  return colour < 0 ? com::E_INVALIDARG : put_BackgroundColor(colour);
}
HRESULT StagePlayer::get_Quality2(std::u16string& out) {
  out = quality2_;
  return kOk;
}
// Keeps the canonical spelling, e.g. "best" is stored as "Best". Medium and Best (4 and 5) change
// only this text, because quality_ holds 0 to 3.
HRESULT StagePlayer::put_Quality2(const std::u16string& value) {
  const std::int32_t quality = QualityFromText(value);
  if (quality < 0) return com::E_INVALIDARG;
  quality2_ = QualityText(quality);
  if (quality <= 3) quality_ = quality;
  return kOk;
}
// Layer 0 replaces the movie and returns put_Movie's result; other layers only remember their last
// location.
HRESULT StagePlayer::LoadMovie(std::int32_t layer, const std::u16string& url) {
  if (layer == 0) return put_Movie(url);
  layers_[layer] = url;
  return kOk;
}
// Only an empty target or "/" means the main timeline. Other targets are accepted and ignored, and
// TCurrentFrame reads them as 0.
HRESULT StagePlayer::TGotoFrame(const std::u16string& target, std::int32_t frame) {
  if (target.empty() || target == u"/") setFrame(frame);
  return kOk;
}
HRESULT StagePlayer::TGotoLabel(const std::u16string&, const std::u16string&) { return kOk; }
HRESULT StagePlayer::TCurrentFrame(const std::u16string& target, std::int32_t& out) {
  out = target.empty() || target == u"/" ? frame_ : 0;
  return kOk;
}
HRESULT StagePlayer::TCurrentLabel(const std::u16string&, std::u16string& out) {
  out.clear();
  return kOk;
}
HRESULT StagePlayer::TPlay(const std::u16string& target) {
  if (target.empty() || target == u"/") playing_ = true;
  return kOk;
}
HRESULT StagePlayer::TStopPlay(const std::u16string& target) {
  if (target.empty() || target == u"/") playing_ = false;
  return kOk;
}
// Empty names fail; an existing name is overwritten.
HRESULT StagePlayer::SetVariable(const std::u16string& name, const std::u16string& value) {
  if (name.empty()) return com::E_INVALIDARG;
  variables_[name] = value;
  return kOk;
}
// A missing name fails and leaves out unchanged.
HRESULT StagePlayer::GetVariable(const std::u16string& name, std::u16string& out) {
  auto it = variables_.find(name);
  if (it == variables_.end()) return kFail;
  out = it->second;
  return kOk;
}
// Values are stored as text per target and property number, so the Num variants share them with
// these.
HRESULT StagePlayer::TSetProperty(const std::u16string& target, std::int32_t property, const std::u16string& value) {
  properties_[{target, property}] = value;
  return kOk;
}
HRESULT StagePlayer::TGetProperty(const std::u16string& target, std::int32_t property, std::u16string& out) {
  auto it = properties_.find({target, property});
  out = it == properties_.end() ? u"" : it->second;
  return kOk;
}
HRESULT StagePlayer::TCallFrame(const std::u16string&, std::int32_t) { return kOk; }
HRESULT StagePlayer::TCallLabel(const std::u16string&, const std::u16string&) { return kOk; }
// Writes up to 15 significant digits, e.g. 0.5 as "0.5". The digits are ASCII, so copying the
// bytes into UTF-16 keeps them.
HRESULT StagePlayer::TSetPropertyNum(const std::u16string& target, std::int32_t property, double value) {
  const std::string text = QString::number(value, 'g', 15).toStdString();
  return TSetProperty(target, property, std::u16string(text.begin(), text.end()));
}
HRESULT StagePlayer::TGetPropertyNum(const std::u16string& target, std::int32_t property, double& out) {
  std::u16string text;
  TGetProperty(target, property, text);
  out = QString::fromStdU16String(text).toDouble();
  return kOk;
}
HRESULT StagePlayer::get_SWRemote(std::u16string& out) {
  out = swRemote_;
  return kOk;
}
HRESULT StagePlayer::put_SWRemote(const std::u16string& value) {
  swRemote_ = value;
  return kOk;
}
HRESULT StagePlayer::get_FlashVars(std::u16string& out) {
  out = flashVars_;
  return kOk;
}
HRESULT StagePlayer::put_FlashVars(const std::u16string& value) {
  flashVars_ = value;
  return kOk;
}

}  // namespace catalogo
