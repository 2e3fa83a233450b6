/*
 * Switches one CRTC's mode and the screen's size through RandR over XCB, and puts the user's
 * configuration back. SetMode picks a CRTC (FindCrtc), takes the mode of the asked size nearest
 * the current refresh (NearestMode), computes a screen that holds every active CRTC (ScreenFor)
 * and sets both with Apply, which holds the server and rolls back on failure. The first successful
 * switch keeps the user's configuration in saved_, with switched_ and when_ recording the last
 * set. Restore, the destructor and PutBackUnchanged all go through PutBackOver, which applies
 * saved_ only while StillTheSwitchs holds; RecordOf and SwitchOfRecord carry a switch to a later
 * process.
 */
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/display/DisplayModes.h"

namespace display {
namespace {

// A reply of the X server, freed with it.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
// Wraps a reply that XCB allocated so it is released with std::free; a null reply, which the reply
// functions give on an error, yields an empty pointer that callers test before use.
template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// A connection of its own to the session's X server, with its root window. Errors come back as
// answers to the requests that caused them: nothing ends the process.
class Connection {
 public:
  // xcb_connect with nullptr takes the display from the environment and reports its preferred
  // screen in number; the loop walks the setup's roots to that screen. On a connection error, or a
  // number past the last root, root_ stays 0 and HasRandR12 answers false.
  Connection() {
    int number = 0;
    c_ = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(c_) != 0) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem > 0) root_ = it.data->root;
  }
  ~Connection() { xcb_disconnect(c_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Whether the server answered and has RandR 1.2 or later.
  bool HasRandR12() const {
    // Asks for version 1.2; any higher major version, or major 1 with minor 2 or more, passes, and
    // a missing reply counts as no RandR.
    if (root_ == 0) return false;
    auto version = Own(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 2), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 2);
  }
  xcb_connection_t* get() const { return c_; }
  xcb_window_t root() const { return root_; }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

// Refresh in Hz is the pixel clock over the pixels per frame: 148500000 / (2200 × 1125) gives 60.
// A zero total gives 0 rather than a division by zero.
double RefreshOf(const xcb_randr_mode_info_t& m) {
  return m.htotal != 0 && m.vtotal != 0 ? static_cast<double>(m.dot_clock) / (static_cast<double>(m.htotal) * m.vtotal) : 0;
}

// True for 90 and 270 degrees, where a mode's width and height swap on the screen.
bool Rotated(std::uint16_t r) { return (r & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0; }

using Resources = Reply<xcb_randr_get_screen_resources_current_reply_t>;
using CrtcInfo = Reply<xcb_randr_get_crtc_info_reply_t>;

Resources ResourcesOf(const Connection& x) {
  return Own(xcb_randr_get_screen_resources_current_reply(
      x.get(), xcb_randr_get_screen_resources_current(x.get(), x.root()), nullptr));
}

CrtcInfo CrtcInfoOf(const Connection& x, const Resources& res, xcb_randr_crtc_t crtc) {
  return Own(xcb_randr_get_crtc_info_reply(x.get(), xcb_randr_get_crtc_info(x.get(), crtc, res->config_timestamp), nullptr));
}

std::vector<std::uint32_t> OutputsOf(const xcb_randr_get_crtc_info_reply_t& info) {
  const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(&info);
  return std::vector<std::uint32_t>(outputs, outputs + info.num_outputs);
}

// The screen's size as the server has it now (a connection's own figures are those of its
// start).
struct ScreenState {
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
};
// Pixel size comes from the root window's geometry, millimetres from the RandR screen info's
// current size entry; a failed reply or a size index out of range leaves those fields 0.
ScreenState ScreenNow(const Connection& x) {
  ScreenState s;
  if (auto geometry = Own(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), x.root()), nullptr))) {
    s.width = geometry->width;
    s.height = geometry->height;
  }
  if (auto info = Own(xcb_randr_get_screen_info_reply(x.get(), xcb_randr_get_screen_info(x.get(), x.root()), nullptr))) {
    const xcb_randr_screen_size_t* sizes = xcb_randr_get_screen_info_sizes(info.get());
    if (info->sizeID < info->nSizes) {
      s.mmWidth = sizes[info->sizeID].mwidth;
      s.mmHeight = sizes[info->sizeID].mheight;
    }
  }
  return s;
}

// Whether the server can show the configuration: its CRTC, its mode, and outputs that have the
// mode and may be shown by that CRTC (a mode or an output since gone is not offered).
bool Offers(const Connection& x, const Resources& res, const ScreenConfiguration& c) {
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
  if (std::find(crtcs, crtcs + res->num_crtcs, c.crtc) == crtcs + res->num_crtcs) return false;
  const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.get());
  if (std::none_of(modes, modes + res->num_modes, [&c](const xcb_randr_mode_info_t& m) { return m.id == c.mode; })) return false;
  // An empty output list is refused, so at least one output must confirm both the mode and the
  // CRTC.
  if (c.outputs.empty()) return false;
  for (std::uint32_t output : c.outputs) {
    auto info = Own(xcb_randr_get_output_info_reply(x.get(), xcb_randr_get_output_info(x.get(), output, res->config_timestamp), nullptr));
    // An output that no longer answers, or reports itself disconnected, refuses the whole
    // configuration.
    if (!info || info->connection == XCB_RANDR_CONNECTION_DISCONNECTED) return false;
    const xcb_randr_mode_t* its = xcb_randr_get_output_info_modes(info.get());
    const xcb_randr_crtc_t* shownBy = xcb_randr_get_output_info_crtcs(info.get());
    if (std::find(its, its + info->num_modes, c.mode) == its + info->num_modes ||
        std::find(shownBy, shownBy + info->num_crtcs, c.crtc) == shownBy + info->num_crtcs) {
      return false;
    }
  }
  return true;
}

// Switches as the X tools do: a CRTC that would not fit the new screen is switched off first,
// then the screen takes its new size, then the CRTC its new mode; the server is held meanwhile
// so that no client sees the steps. A configuration that the server does not offer is not tried;
// a step that fails sets back what was (the screen's size, then the CRTC), so that the screen is
// never left without its mode. `when` takes the server's time of the last set.
bool Apply(const Connection& x, const ScreenConfiguration& change, std::uint32_t* when = nullptr) {
  // Resources are read fresh; their config_timestamp goes into every CRTC set below, so a
  // configuration changed since this read makes the server refuse that set.
  Resources res = ResourcesOf(x);
  if (!res || !Offers(x, res, change)) return false;
  // When the size range cannot be read, this check is skipped and the server decides.
  if (auto range = Own(xcb_randr_get_screen_size_range_reply(x.get(), xcb_randr_get_screen_size_range(x.get(), x.root()), nullptr));
      range && (change.screenWidth < range->min_width || change.screenHeight < range->min_height ||
                change.screenWidth > range->max_width || change.screenHeight > range->max_height)) {
    return false;
  }
  const CrtcInfo before = CrtcInfoOf(x, res, change.crtc);
  if (!before) return false;
  const ScreenState now = ScreenNow(x);
  // The screen is resized only when the wanted size differs from what the server reports now.
  const bool resize = change.screenWidth != now.width || change.screenHeight != now.height;
  // Every path from here reaches xcb_ungrab_server below; a return placed in between would leave
  // the server held.
  xcb_grab_server(x.get());
  std::uint32_t setAt = 0;
  const auto setCrtc = [&](std::uint32_t mode, int cx, int cy, std::uint16_t rotation, const std::vector<std::uint32_t>& outputs) {
    auto set = Own(xcb_randr_set_crtc_config_reply(
        x.get(),
        xcb_randr_set_crtc_config(x.get(), change.crtc, XCB_CURRENT_TIME, res->config_timestamp, static_cast<std::int16_t>(cx),
                                  static_cast<std::int16_t>(cy), mode, rotation, static_cast<std::uint32_t>(outputs.size()),
                                  outputs.data()),
        nullptr));
    if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) return false;
    setAt = set->timestamp;
    return true;
  };
  const auto setScreen = [&x](int width, int height, int mmWidth, int mmHeight) {
    xcb_generic_error_t* error = xcb_request_check(
        x.get(), xcb_randr_set_screen_size_checked(x.get(), x.root(), static_cast<std::uint16_t>(width),
                                                   static_cast<std::uint16_t>(height), static_cast<std::uint32_t>(std::max(1, mmWidth)),
                                                   static_cast<std::uint32_t>(std::max(1, mmHeight))));
    std::free(error);
    return error == nullptr;
  };
  bool ok = true, off = false, resized = false;
  if (resize) {
    // The CRTC as it stands must lie inside the new screen: a 1920x1080 CRTC at 0,0 going into a
    // 1280x1024 screen fails 0 + 1920 <= 1280 and is switched off before the resize.
    const bool fits = before->x + before->width <= change.screenWidth && before->y + before->height <= change.screenHeight;
    if (!fits) ok = off = setCrtc(XCB_NONE, 0, 0, XCB_RANDR_ROTATION_ROTATE_0, {});
    if (ok) ok = resized = setScreen(change.screenWidth, change.screenHeight, change.screenMmWidth, change.screenMmHeight);
  }
  // Runs even without a resize, and after a resize only if every earlier step succeeded.
  if (ok) ok = setCrtc(change.mode, change.x, change.y, change.rotation, change.outputs);
  // Rolls back in reverse: the old screen size first, so the CRTC's old place fits again, then the
  // CRTC's old mode, place, rotation and outputs; without a switch-off the CRTC was never changed
  // and needs nothing.
  if (!ok) {
    if (resized) setScreen(now.width, now.height, now.mmWidth, now.mmHeight);
    if (off) setCrtc(before->mode, before->x, before->y, before->rotation, OutputsOf(*before));
  }
  xcb_ungrab_server(x.get());
  // Sends the queued ungrab, a request without reply that would otherwise wait in XCB's buffer.
  xcb_flush(x.get());
  // when is written only on success and holds the time of the last CRTC set, which StillTheSwitchs
  // later compares with the resources' timestamp.
  if (ok && when != nullptr) *when = setAt;
  return ok;
}

// What a put back found: the user's configuration set, the screen no longer as the switch left
// it (someone set it since: nothing is the switch's to undo), or a set that failed.
enum class PutBackResult { Done, NotTheSwitchs, Failed };

// A failed resource read is Failed, so the caller keeps its record and may try again; a CRTC that
// no longer answers is NotTheSwitchs.
PutBackResult PutBackOver(const Connection& x, const Switch& made) {
  Resources res = ResourcesOf(x);
  if (!res) return PutBackResult::Failed;
  const CrtcInfo info = CrtcInfoOf(x, res, made.switched.crtc);
  if (!info) return PutBackResult::NotTheSwitchs;
  const ScreenState screen = ScreenNow(x);
  // The millimetre fields stay 0 because StillAsSwitched compares neither them nor width and
  // height.
  const ScreenConfiguration now{made.switched.crtc, info->mode, info->x, info->y, info->width, info->height, info->rotation,
                                OutputsOf(*info), screen.width, screen.height};
  // Compares against this process's session display, so a record made on another display is never
  // applied.
  if (!StillTheSwitchs(made, SessionDisplay(), res->timestamp, now)) return PutBackResult::NotTheSwitchs;
  return Apply(x, made.saved) ? PutBackResult::Done : PutBackResult::Failed;
}

class XRandRDisplay final : public DisplayModes {
 public:
  explicit XRandRDisplay(std::unique_ptr<Connection> x) : x_(std::move(x)) {}
  // Going away puts the user's mode back when the screen still shows the switch; a put back that
  // fails here is not retried.
  ~XRandRDisplay() override { Restore(); }

  bool SetMode(int width, int height, std::optional<std::pair<int, int>> near) override {
    Resources res = ResourcesOf(*x_);
    if (!res) return false;
    const auto chosenCrtc = FindCrtc(res, near);
    if (!chosenCrtc) return false;
    const CrtcInfo info = CrtcInfoOf(*x_, res, *chosenCrtc);
    if (!info) return false;
    std::vector<Mode> modes;
    std::vector<std::uint32_t> ids;
    double current = 0;
    const xcb_randr_mode_info_t* all = xcb_randr_get_screen_resources_current_modes(res.get());
    for (int i = 0; i < res->num_modes; ++i) {
      const xcb_randr_mode_info_t& m = all[i];
      // Only modes listed by the CRTC's first output are candidates; ids keeps each candidate's
      // mode id at the same index as modes.
      if (!OutputSupports(res, *info, m.id)) continue;
      modes.push_back({m.width, m.height, RefreshOf(m)});
      ids.push_back(m.id);
      // The current mode's refresh is NearestMode's target; if the current mode is not among the
      // candidates it stays 0, and the lowest refresh of the asked size wins.
      if (m.id == info->mode) current = RefreshOf(m);
    }
    const auto chosen = NearestMode(modes, width, height, current);
    if (!chosen) return false;
    // A screen already in that size is no switch of this layer's (another viewer's, the user's).
    if (ids[*chosen] == info->mode) return true;
    // The user's configuration is taken once, before the first switch, and kept across later
    // switches: after 1920x1080 to 1280x1024 to 800x600, saved_ still holds 1920x1080. It is
    // stored only after Apply succeeds.
    const ScreenConfiguration user = saved_ ? *saved_ : Save(*chosenCrtc, *info);
    // Keeps the CRTC's place, rotation and outputs and changes only the mode; ScreenFor then fills
    // in the screen size.
    ScreenConfiguration change{*chosenCrtc, ids[*chosen], info->x, info->y, modes[*chosen].width, modes[*chosen].height,
                               info->rotation, OutputsOf(*info)};
    ScreenFor(res, change);
    std::uint32_t when = 0;
    if (!Apply(*x_, change, &when)) return false;
    saved_ = user;
    switched_ = change;
    when_ = when;
    return true;
  }

  bool Restore() override {
    const auto made = SwitchMade();
    if (!made) return true;
    // NotTheSwitchs also clears the record, since someone has set the screen since and nothing of
    // this layer's is left to undo; only Failed keeps saved_ and switched_ for a later attempt.
    if (PutBackOver(*x_, *made) == PutBackResult::Failed) return false;
    saved_.reset();
    switched_.reset();
    return true;
  }

  std::optional<std::pair<int, int>> SavedSize() const override {
    if (!saved_) return std::nullopt;
    return std::make_pair(saved_->width, saved_->height);
  }

  std::function<void()> PutBackAction() const override {
    const auto made = SwitchMade();
    if (!made) return {};
    // Captures a copy of the switch, not this object, so the action still works after the layer is
    // gone and opens its own connection on whatever thread runs it.
    return [made = *made] { PutBackUnchanged(made); };
  }

  std::optional<Switch> SwitchMade() const override {
    if (!saved_ || !switched_) return std::nullopt;
    return Switch{display_, when_, *saved_, *switched_};
  }

 private:
  // Records the CRTC together with the screen's current pixel and millimetre size, which Apply
  // sets again when this configuration is put back.
  ScreenConfiguration Save(std::uint32_t crtc, const xcb_randr_get_crtc_info_reply_t& info) const {
    const ScreenState now = ScreenNow(*x_);
    return {crtc, info.mode, info.x, info.y, info.width, info.height, info.rotation, OutputsOf(info),
            now.width, now.height, now.mmWidth, now.mmHeight};
  }

  // The screen that holds every active CRTC with the change made, at the screen's present
  // resolution (millimetres per pixel kept).
  void ScreenFor(const Resources& res, ScreenConfiguration& change) const {
    // For a 1024x768 mode rotated 90 degrees the CRTC covers 768 wide and 1024 high; with another
    // active CRTC of 1920x1080 at 1920,0, right becomes max(768, 3840) = 3840 and bottom max(1024,
    // 1080) = 1080.
    const int w = Rotated(change.rotation) ? change.height : change.width;
    const int h = Rotated(change.rotation) ? change.width : change.height;
    int right = change.x + w, bottom = change.y + h;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0; i < res->num_crtcs; ++i) {
      if (crtcs[i] == change.crtc) continue;
      const CrtcInfo other = CrtcInfoOf(*x_, res, crtcs[i]);
      if (other && other->mode != XCB_NONE && other->num_outputs > 0) {
        right = std::max(right, other->x + static_cast<int>(other->width));
        bottom = std::max(bottom, other->y + static_cast<int>(other->height));
      }
    }
    const ScreenState now = ScreenNow(*x_);
    change.screenWidth = right;
    change.screenHeight = bottom;
    // Millimetres scale with pixels at the present ratio: 1016 mm over 3840 px, for a 3200 px
    // screen, gives 1016 × 3200 / 3840 = 846 after integer division; with no width it is 0, which
    // setScreen raises to 1.
    change.screenMmWidth = now.width > 0 ? now.mmWidth * right / now.width : 0;
    change.screenMmHeight = now.height > 0 ? now.mmHeight * bottom / now.height : 0;
  }

  // The CRTC switched before, else the active one that holds the point, else the first active one.
  std::optional<std::uint32_t> FindCrtc(const Resources& res, std::optional<std::pair<int, int>> near) const {
    std::optional<std::uint32_t> first;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0; i < res->num_crtcs; ++i) {
      const CrtcInfo info = CrtcInfoOf(*x_, res, crtcs[i]);
      if (!info || info->mode == XCB_NONE || info->num_outputs == 0) continue;
      // A remembered CRTC wins as soon as the loop reaches it, if it is still active; while
      // something is saved the point is ignored, so an inactive remembered CRTC falls back to the
      // first active one.
      if (saved_ && crtcs[i] == saved_->crtc) return crtcs[i];
      // The point must lie inside the CRTC's rectangle, right and bottom edges excluded: a
      // 1920x1080 CRTC at 1920,0 holds 1920,0 but not 3840,0.
      const bool holds = near && near->first >= info->x && near->second >= info->y &&
                         near->first < info->x + static_cast<int>(info->width) &&
                         near->second < info->y + static_cast<int>(info->height);
      if (holds && !saved_) return crtcs[i];
      if (!first) first = crtcs[i];
    }
    return first;
  }

  bool OutputSupports(const Resources& res, const xcb_randr_get_crtc_info_reply_t& crtc, std::uint32_t mode) const {
    // Only the CRTC's first output is asked; a CRTC with no outputs supports nothing.
    if (crtc.num_outputs == 0) return false;
    auto out = Own(xcb_randr_get_output_info_reply(
        x_->get(), xcb_randr_get_output_info(x_->get(), xcb_randr_get_crtc_info_outputs(&crtc)[0], res->config_timestamp),
        nullptr));
    if (!out) return false;
    const xcb_randr_mode_t* modes = xcb_randr_get_output_info_modes(out.get());
    return std::find(modes, modes + out->num_modes, mode) != modes + out->num_modes;
  }

  std::unique_ptr<Connection> x_;
  const std::string display_ = SessionDisplay();
  std::optional<ScreenConfiguration> saved_;     // the user's
  std::optional<ScreenConfiguration> switched_;  // the last one switched to
  std::uint32_t when_ = 0;                       // the server's time of that switch
};

// Empty until SetDisplayFactory gives one; being a function-local static, it exists before any
// caller needs it.
DisplayFactory& factory() {
  static DisplayFactory f;
  return f;
}

}  // namespace

// Strict < keeps the earliest of equally near modes: with current 60 and candidates at 59 and 61
// of the same size, the one listed first wins.
std::optional<std::size_t> NearestMode(const std::vector<Mode>& modes, int width, int height, double currentRefresh) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].width != width || modes[i].height != height) continue;
    if (!best || std::fabs(modes[i].refresh - currentRefresh) < std::fabs(modes[*best].refresh - currentRefresh)) best = i;
  }
  return best;
}

// xcb_parse_display with nullptr reads DISPLAY; ":0" gives an empty host and screen 0, so the name
// is ":0.0". A name that does not parse gives an empty string, which StillTheSwitchs treats as no
// match.
std::string SessionDisplay() {
  char* host = nullptr;
  int number = 0, screen = 0;
  if (xcb_parse_display(nullptr, &host, &number, &screen) == 0) return {};
  std::string name = std::string(host != nullptr ? host : "") + ":" + std::to_string(number) + "." + std::to_string(screen);
  std::free(host);
  return name;
}

// Writes display and timestamp, then for saved and switched eleven numbers, the output count and
// the outputs, all separated by single spaces; the trailing space is dropped. SwitchOfRecord reads
// the fields in exactly this order.
std::string RecordOf(const Switch& made) {
  std::ostringstream out;
  out << made.display << ' ' << made.timestamp << ' ';
  for (const ScreenConfiguration* c : {&made.saved, &made.switched}) {
    out << c->crtc << ' ' << c->mode << ' ' << c->x << ' ' << c->y << ' ' << c->width << ' ' << c->height << ' '
        << c->rotation << ' ' << c->screenWidth << ' ' << c->screenHeight << ' ' << c->screenMmWidth << ' '
        << c->screenMmHeight << ' ' << c->outputs.size();
    for (std::uint32_t output : c->outputs) out << ' ' << output;
    out << ' ';
  }
  std::string text = out.str();
  text.pop_back();
  return text;
}

std::optional<Switch> SwitchOfRecord(std::string_view record) {
  std::istringstream in{std::string(record)};
  Switch made;
  if (!(in >> made.display >> made.timestamp) || made.display.find(':') == std::string::npos) return std::nullopt;
  for (ScreenConfiguration* c : {&made.saved, &made.switched}) {
    std::size_t outputs = 0;
    // An output count above 64 rejects the record before the vector is sized from it.
    if (!(in >> c->crtc >> c->mode >> c->x >> c->y >> c->width >> c->height >> c->rotation >> c->screenWidth >>
          c->screenHeight >> c->screenMmWidth >> c->screenMmHeight >> outputs) ||
        outputs > 64) {
      return std::nullopt;
    }
    c->outputs.resize(outputs);
    for (std::uint32_t& output : c->outputs) {
      if (!(in >> output)) return std::nullopt;
    }
  }
  std::string rest;
  // Any token left after the last output rejects the record; a short record has already failed a
  // read above.
  if (in >> rest) return std::nullopt;
  return made;
}

// Mode width, height and the millimetre sizes are not compared; the mode id already fixes the
// mode's size.
bool StillAsSwitched(const ScreenConfiguration& now, const ScreenConfiguration& switched) {
  return now.crtc == switched.crtc && now.mode == switched.mode && now.x == switched.x && now.y == switched.y &&
         now.rotation == switched.rotation && now.outputs == switched.outputs && now.screenWidth == switched.screenWidth &&
         now.screenHeight == switched.screenHeight;
}

bool StillTheSwitchs(const Switch& made, std::string_view display, std::uint32_t timestamp, const ScreenConfiguration& now) {
  // An empty display, as SessionDisplay gives without one, never matches.
  return !display.empty() && made.display == display && made.timestamp == timestamp && StillAsSwitched(now, made.switched);
}

bool PutBackUnchanged(const Switch& made) {
  // Opens and closes its own connection for this one call, so it shares nothing with a layer's
  // connection.
  const Connection own;
  return own.HasRandR12() && PutBackOver(own, made) == PutBackResult::Done;
}

std::unique_ptr<DisplayModes> OpenXRandR() {
  auto x = std::make_unique<Connection>();
  // A server without RandR 1.2, or no connection at all, gives null.
  if (!x->HasRandR12()) return nullptr;
  return std::make_unique<XRandRDisplay>(std::move(x));
}

void SetDisplayFactory(DisplayFactory f) { factory() = std::move(f); }

// A factory set by SetDisplayFactory takes precedence; otherwise the RandR layer is opened.
std::unique_ptr<DisplayModes> OpenDisplay() { return factory() ? factory()() : OpenXRandR(); }

}  // namespace display
