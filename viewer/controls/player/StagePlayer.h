/*
 * Declares the stage player and the text rules its property members share. The host drives
 * StagePlayer only through the control interface it overrides, while StageWidget draws from the
 * Stage snapshot that stage() returns, so every visible setting passes through that snapshot.
 * ScaleMode/Scale, AlignMode/SAlign and BackgroundColor/BGColor read and write the same field.
 * Quality and Quality2 keep two fields, which each setter updates.
 */
#pragma once
// The player of this system: it reads each movie's header, shows the stage in the movie's
// background colour and keeps the movie's variables and the control's properties, so that
// every member answers consistently. It does not run the movie's frames or actions.
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "viewer/controls/ShockwaveFlash.h"
#include "viewer/formats/MovieHeader.h"

namespace catalogo {

// Declared only, so this header needs no widget definition; widget_ points at it.
class StageWidget;

// Pure rules shared by the members: property texts and their numbers.
std::int32_t QualityFromText(const std::u16string& text);  // -1 when unknown
// The inverse of QualityFromText for 0 to 5; other numbers give empty text.
std::u16string QualityText(std::int32_t quality);
std::int32_t ScaleModeFromText(const std::u16string& text);  // -1 when unknown
std::u16string ScaleText(std::int32_t scaleMode);
// Never fails: text with none of the letters gives 0.
std::int32_t AlignModeFromText(const std::u16string& text);
std::u16string AlignText(std::int32_t alignMode);
std::u16string ColourText(std::int32_t rgb);               // "RRGGBB", "" for none
// Accepts an optional '#' and at most six hex digits in either case.
std::int32_t ColourFromText(const std::u16string& text);  // -1 when not a colour
// A movie location as a file path: "file://" URLs and "\" separators are accepted.
std::string MoviePathOf(const std::u16string& location);

// Members return S_OK except where they reject input (E_INVALIDARG) or cannot read a movie or find
// a variable (E_FAIL).
class StagePlayer : public IShockwaveFlash {
 public:
  StagePlayer();
  ~StagePlayer() override;

  HRESULT get_TotalFrames(std::int32_t& out) override;
  HRESULT get_Playing(bool& out) override;
  HRESULT put_Playing(bool value) override;
  HRESULT get_Quality(std::int32_t& out) override;
  HRESULT put_Quality(std::int32_t value) override;
  HRESULT get_ScaleMode(std::int32_t& out) override;
  HRESULT put_ScaleMode(std::int32_t value) override;
  HRESULT get_AlignMode(std::int32_t& out) override;
  HRESULT put_AlignMode(std::int32_t value) override;
  HRESULT get_BackgroundColor(std::int32_t& out) override;
  HRESULT put_BackgroundColor(std::int32_t value) override;
  HRESULT get_Loop(bool& out) override;
  HRESULT put_Loop(bool value) override;
  HRESULT get_Movie(std::u16string& out) override;
  HRESULT put_Movie(const std::u16string& value) override;
  HRESULT get_FrameNum(std::int32_t& out) override;
  HRESULT put_FrameNum(std::int32_t value) override;
  HRESULT SetZoomRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
  HRESULT Zoom(std::int32_t factor) override;
  HRESULT Pan(std::int32_t x, std::int32_t y, std::int32_t mode) override;
  HRESULT Play() override;
  HRESULT Stop() override;
  HRESULT Back() override;
  HRESULT Forward() override;
  HRESULT Rewind() override;
  HRESULT StopPlay() override;
  HRESULT GotoFrame(std::int32_t frame) override;
  HRESULT CurrentFrame(std::int32_t& out) override;
  HRESULT IsPlaying(bool& out) override;
  HRESULT PercentLoaded(std::int32_t& out) override;
  HRESULT FrameLoaded(std::int32_t frame, bool& out) override;
  HRESULT FlashVersion(std::int32_t& out) override;
  HRESULT get_WMode(std::u16string& out) override;
  HRESULT put_WMode(const std::u16string& value) override;
  HRESULT get_SAlign(std::u16string& out) override;
  HRESULT put_SAlign(const std::u16string& value) override;
  HRESULT get_Menu(bool& out) override;
  HRESULT put_Menu(bool value) override;
  HRESULT get_Base(std::u16string& out) override;
  HRESULT put_Base(const std::u16string& value) override;
  HRESULT get_Scale(std::u16string& out) override;
  HRESULT put_Scale(const std::u16string& value) override;
  HRESULT get_DeviceFont(bool& out) override;
  HRESULT put_DeviceFont(bool value) override;
  HRESULT get_EmbedMovie(bool& out) override;
  HRESULT put_EmbedMovie(bool value) override;
  HRESULT get_BGColor(std::u16string& out) override;
  HRESULT put_BGColor(const std::u16string& value) override;
  HRESULT get_Quality2(std::u16string& out) override;
  HRESULT put_Quality2(const std::u16string& value) override;
  HRESULT LoadMovie(std::int32_t layer, const std::u16string& url) override;
  HRESULT TGotoFrame(const std::u16string& target, std::int32_t frame) override;
  HRESULT TGotoLabel(const std::u16string& target, const std::u16string& label) override;
  HRESULT TCurrentFrame(const std::u16string& target, std::int32_t& out) override;
  HRESULT TCurrentLabel(const std::u16string& target, std::u16string& out) override;
  HRESULT TPlay(const std::u16string& target) override;
  HRESULT TStopPlay(const std::u16string& target) override;
  HRESULT SetVariable(const std::u16string& name, const std::u16string& value) override;
  HRESULT GetVariable(const std::u16string& name, std::u16string& out) override;
  HRESULT TSetProperty(const std::u16string& target, std::int32_t property, const std::u16string& value) override;
  HRESULT TGetProperty(const std::u16string& target, std::int32_t property, std::u16string& out) override;
  HRESULT TCallFrame(const std::u16string& target, std::int32_t frame) override;
  HRESULT TCallLabel(const std::u16string& target, const std::u16string& label) override;
  HRESULT TSetPropertyNum(const std::u16string& target, std::int32_t property, double value) override;
  HRESULT TGetPropertyNum(const std::u16string& target, std::int32_t property, double& out) override;
  HRESULT get_SWRemote(std::u16string& out) override;
  HRESULT put_SWRemote(const std::u16string& value) override;
  HRESULT get_FlashVars(std::u16string& out) override;
  HRESULT put_FlashVars(const std::u16string& value) override;

  FileVersion version() const override;
  // Makes the widget on the first call only; window() is null until then.
  QWidget* createWindow(QWidget* parent) override;
  QWidget* window() const override;
  void setFSCommandHandler(FSCommandHandler handler) override { fsCommand_ = std::move(handler); }
  // The About item of the player's menu (20044) shows what this player is.
  void command(std::uint32_t id) override;

  // What the stage shows.
  struct Stage {
    int width = 0, height = 0;  // movie pixels; 0 without a movie
    // Never negative: stage() substitutes white when neither the host nor the movie gives a
    // colour.
    std::int32_t background = 0xFFFFFF;
    std::int32_t scaleMode = 0;
    // The location as given to put_Movie, empty until a movie loads.
    std::u16string movie;
  };
  // Builds a fresh snapshot on each call, so each paint sees the settings of that moment.
  Stage stage() const;

 private:
  // Clamps into the loaded movie's frames; every frame move goes through it.
  void setFrame(std::int32_t frame);
  // Asks the widget, if there is one, to repaint.
  void changed();

  // Changes only when put_Movie succeeds.
  std::u16string movie_;
  // Meaningful only while loaded_ is true.
  MovieHeader header_;
  bool loaded_ = false;
  // A plain flag that Play, Stop, Rewind, TPlay and TStopPlay set.
  bool playing_ = true;
  bool loop_ = true;
  bool menu_ = true;
  bool deviceFont_ = false;
  bool embedMovie_ = false;
  // Holds 0 to 3; set by put_Quality, and by put_Quality2 for names up to AutoHigh.
  std::int32_t quality_ = 1;
  // Can name any of the six qualities, so it may say more than quality_.
  std::u16string quality2_ = u"High";
  // Holds 0 to 3, an index into the scale names.
  std::int32_t scaleMode_ = 0;
  // Four bits, standing for L, R, T and B from the lowest bit up.
  std::int32_t alignMode_ = 0;
  std::int32_t background_ = -1;  // set by the host; -1: the movie's own
  // Always within the loaded movie's frames, or 0 without one.
  std::int32_t frame_ = 0;
  std::int32_t zoom_ = 0;
  std::u16string wmode_ = u"Window", base_, swRemote_, flashVars_;
  // Emptied by each successful put_Movie.
  std::map<std::u16string, std::u16string> variables_;
  // Keyed by target and property number; emptied by each successful put_Movie.
  std::map<std::pair<std::u16string, std::int32_t>, std::u16string> properties_;
  // Locations given to LoadMovie for layers other than 0; kept across movies.
  std::map<std::int32_t, std::u16string> layers_;
  FSCommandHandler fsCommand_;
  // A QPointer, so it reads null once Qt has deleted the widget.
  QPointer<StageWidget> widget_;  // owned by its parent window
};

}  // namespace catalogo
