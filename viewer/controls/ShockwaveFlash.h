#pragma once
// The player control as the viewer sees it: the members of its call layer in interface order
// (each answers an HRESULT; texts are UTF-16 as the control's own strings are), its file
// version, its window and its FSCommand event. Player libraries serve it under kPlayerProgId
// through the component entry point; the viewer never sees their classes.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/Error.h"
#include "platform/com/Objeto.h"

class QWidget;

namespace catalogo {

using com::HRESULT;

inline constexpr const char* kPlayerProgId = "ShockwaveFlash.ShockwaveFlash";
inline constexpr const char* kPlayerClassName = "ShockwaveFlash";

// A file version: most and least significant words, as 0xMMMMmmmm and 0xBBBBrrrr.
struct FileVersion {
  std::uint32_t most = 0;
  std::uint32_t least = 0;
  bool operator==(const FileVersion&) const = default;
};

using FSCommandHandler = std::function<void(const std::u16string& command, const std::u16string& args)>;

class IShockwaveFlash : public com::Object {
 public:
  virtual HRESULT get_TotalFrames(std::int32_t& out) = 0;
  virtual HRESULT get_Playing(bool& out) = 0;
  virtual HRESULT put_Playing(bool value) = 0;
  virtual HRESULT get_Quality(std::int32_t& out) = 0;
  virtual HRESULT put_Quality(std::int32_t value) = 0;
  virtual HRESULT get_ScaleMode(std::int32_t& out) = 0;
  virtual HRESULT put_ScaleMode(std::int32_t value) = 0;
  virtual HRESULT get_AlignMode(std::int32_t& out) = 0;
  virtual HRESULT put_AlignMode(std::int32_t value) = 0;
  virtual HRESULT get_BackgroundColor(std::int32_t& out) = 0;
  virtual HRESULT put_BackgroundColor(std::int32_t value) = 0;
  virtual HRESULT get_Loop(bool& out) = 0;
  virtual HRESULT put_Loop(bool value) = 0;
  virtual HRESULT get_Movie(std::u16string& out) = 0;
  virtual HRESULT put_Movie(const std::u16string& value) = 0;
  virtual HRESULT get_FrameNum(std::int32_t& out) = 0;
  virtual HRESULT put_FrameNum(std::int32_t value) = 0;
  virtual HRESULT SetZoomRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
  virtual HRESULT Zoom(std::int32_t factor) = 0;
  virtual HRESULT Pan(std::int32_t x, std::int32_t y, std::int32_t mode) = 0;
  virtual HRESULT Play() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Back() = 0;
  virtual HRESULT Forward() = 0;
  virtual HRESULT Rewind() = 0;
  virtual HRESULT StopPlay() = 0;
  virtual HRESULT GotoFrame(std::int32_t frame) = 0;
  virtual HRESULT CurrentFrame(std::int32_t& out) = 0;
  virtual HRESULT IsPlaying(bool& out) = 0;
  virtual HRESULT PercentLoaded(std::int32_t& out) = 0;
  virtual HRESULT FrameLoaded(std::int32_t frame, bool& out) = 0;
  virtual HRESULT FlashVersion(std::int32_t& out) = 0;
  virtual HRESULT get_WMode(std::u16string& out) = 0;
  virtual HRESULT put_WMode(const std::u16string& value) = 0;
  virtual HRESULT get_SAlign(std::u16string& out) = 0;
  virtual HRESULT put_SAlign(const std::u16string& value) = 0;
  virtual HRESULT get_Menu(bool& out) = 0;
  virtual HRESULT put_Menu(bool value) = 0;
  virtual HRESULT get_Base(std::u16string& out) = 0;
  virtual HRESULT put_Base(const std::u16string& value) = 0;
  virtual HRESULT get_Scale(std::u16string& out) = 0;
  virtual HRESULT put_Scale(const std::u16string& value) = 0;
  virtual HRESULT get_DeviceFont(bool& out) = 0;
  virtual HRESULT put_DeviceFont(bool value) = 0;
  virtual HRESULT get_EmbedMovie(bool& out) = 0;
  virtual HRESULT put_EmbedMovie(bool value) = 0;
  virtual HRESULT get_BGColor(std::u16string& out) = 0;
  virtual HRESULT put_BGColor(const std::u16string& value) = 0;
  virtual HRESULT get_Quality2(std::u16string& out) = 0;
  virtual HRESULT put_Quality2(const std::u16string& value) = 0;
  virtual HRESULT LoadMovie(std::int32_t layer, const std::u16string& url) = 0;
  virtual HRESULT TGotoFrame(const std::u16string& target, std::int32_t frame) = 0;
  virtual HRESULT TGotoLabel(const std::u16string& target, const std::u16string& label) = 0;
  virtual HRESULT TCurrentFrame(const std::u16string& target, std::int32_t& out) = 0;
  virtual HRESULT TCurrentLabel(const std::u16string& target, std::u16string& out) = 0;
  virtual HRESULT TPlay(const std::u16string& target) = 0;
  virtual HRESULT TStopPlay(const std::u16string& target) = 0;
  virtual HRESULT SetVariable(const std::u16string& name, const std::u16string& value) = 0;
  virtual HRESULT GetVariable(const std::u16string& name, std::u16string& out) = 0;
  virtual HRESULT TSetProperty(const std::u16string& target, std::int32_t property, const std::u16string& value) = 0;
  virtual HRESULT TGetProperty(const std::u16string& target, std::int32_t property, std::u16string& out) = 0;
  virtual HRESULT TCallFrame(const std::u16string& target, std::int32_t frame) = 0;
  virtual HRESULT TCallLabel(const std::u16string& target, const std::u16string& label) = 0;
  virtual HRESULT TSetPropertyNum(const std::u16string& target, std::int32_t property, double value) = 0;
  virtual HRESULT TGetPropertyNum(const std::u16string& target, std::int32_t property, double& out) = 0;
  virtual HRESULT get_SWRemote(std::u16string& out) = 0;
  virtual HRESULT put_SWRemote(const std::u16string& value) = 0;
  virtual HRESULT get_FlashVars(std::u16string& out) = 0;
  virtual HRESULT put_FlashVars(const std::u16string& value) = 0;

  // The file version of the library that serves the control.
  virtual FileVersion version() const = 0;
  // Makes the control's window as a child of parent (once) and returns it; the host owns the
  // window through its parent.
  virtual QWidget* createWindow(QWidget* parent) = 0;
  virtual QWidget* window() const = 0;
  // The movie's commands; one handler at a time.
  virtual void setFSCommandHandler(FSCommandHandler handler) = 0;
  // A context-menu command that the host passes on (the About item among them).
  virtual void command(std::uint32_t id) = 0;
};

}  // namespace catalogo
