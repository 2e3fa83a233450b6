#pragma once
// The image-header control, created by ProgID "Fotoscan.FotoscanCtl": a host sets FileName,
// calls GetInfo and reads the picture's type, width, height and colour depth.
#include <cstdint>
#include <memory>
#include <string>

#include "fotoscan/Notificador.h"
#include "fotoscan/Propiedades.h"
#include "platform/com/Objeto.h"
#include "platform/com/Variant.h"

namespace fotoscan {

inline constexpr const char* kProgId = "Fotoscan.FotoscanCtl";
inline constexpr const char* kTypeLibraryGuid = "{E8F8F831-B1AF-11D3-8E15-B853691AF62B}";
inline constexpr const char* kInterfaceIid = "{E8F8F832-B1AF-11D3-8E15-B853691AF62B}";
inline constexpr const char* kClassId = "{E8F8F833-B1AF-11D3-8E15-B853691AF62B}";
inline constexpr const char* kEventsIid = "{E8F8F834-B1AF-11D3-8E15-B853691AF62B}";

inline constexpr DispId kDispIdImgDepth = 0x68030000;
inline constexpr DispId kDispIdImgHeight = 0x68030001;
inline constexpr DispId kDispIdImgWidth = 0x68030002;
inline constexpr DispId kDispIdImgType = 0x68030003;
inline constexpr DispId kDispIdFileName = 0x68030004;
inline constexpr DispId kDispIdGetInfo = 0x60030005;
inline constexpr DispId kDispIdAboutBox = -552;

class FotoscanCtl : public com::Object {
 public:
  // Properties. Each write stores the value, notifies the listeners and marks the saved
  // state as changed.
  virtual std::u16string FileName() const = 0;
  virtual void setFileName(const std::u16string& value) = 0;
  virtual std::u16string ImgType() const = 0;
  virtual void setImgType(const std::u16string& value) = 0;
  virtual std::int32_t ImgWidth() const = 0;
  virtual void setImgWidth(std::int32_t value) = 0;
  virtual std::int32_t ImgHeight() const = 0;
  virtual void setImgHeight(std::int32_t value) = 0;
  virtual std::int16_t ImgDepth() const = 0;
  virtual void setImgDepth(std::int16_t value) = 0;

  // Reads the header of FileName. A recognised picture sets ImgWidth, ImgHeight, ImgDepth
  // and ImgType, in that order; an unrecognised one shows "Unknown image type" and keeps
  // the previous values. A file that cannot be opened, or an overflowing field, throws
  // com::Error and keeps the previous values. Returns an empty VARIANT.
  virtual com::Variant GetInfo() = 0;
  virtual void ShowAboutBox() = 0;

  // The notifier for message boxes; null restores the default.
  virtual void setNotifier(std::shared_ptr<Notifier> notifier) = 0;

  // Property-change listeners (the container's notify sink). Returns a cookie for Unadvise.
  virtual int Advise(PropertyChanged listener) = 0;
  virtual void Unadvise(int cookie) = 0;

  // Saved state: the five properties by name. Load takes each with its default ("" or 0)
  // and sends no notifications; Save leaves out values equal to their defaults. Both leave
  // the state unchanged (IsDirty false) afterwards; Save only when clearDirty is set.
  virtual void Load(const PropertyBag& bag) = 0;
  virtual void Save(PropertyBag& bag, bool clearDirty = true) = 0;
  virtual bool IsDirty() const = 0;
};

}  // namespace fotoscan
