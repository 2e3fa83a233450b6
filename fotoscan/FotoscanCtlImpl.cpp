/*
 * Implements the image-header control. Each property setter stores its value and calls changed(),
 * which marks the state dirty and calls every listener. GetInfo reads the file named by FileName
 * through CImageInfo and stores the results through the same setters, so each change is announced.
 * Load and Save move the five properties to and from a property bag by name. Message boxes go
 * through a notifier that is created on first use unless the host supplied one. The registration
 * at the end makes the class creatable as "FotoscanCtl".
 */
#include "fotoscan/FotoscanCtlImpl.h"

#include <limits>
#include <vector>

#include "fotoscan/CImageInfo.h"
#include "platform/com/Componente.h"
#include "platform/com/Error.h"
#include "platform/text/Texto.h"

namespace fotoscan {
namespace {

constexpr const char* kFileName = "FileName";
constexpr const char* kImgType = "ImgType";
constexpr const char* kImgWidth = "ImgWidth";
constexpr const char* kImgHeight = "ImgHeight";
constexpr const char* kImgDepth = "ImgDepth";

constexpr const char16_t* kControlTitle = u"FotoscanCtl";
constexpr const char16_t* kUnknownImageType = u"Unknown image type";

// The variant is converted to 32 bits first, then range-checked: 40000 throws DISP_E_OVERFLOW.
std::int16_t toInt16(const com::Variant& value) {
  const std::int32_t n = value.toInt32();
  if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
    throw com::Error(com::DISP_E_OVERFLOW, "Overflow");
  return static_cast<std::int16_t>(n);
}

}  // namespace

std::u16string imageTypeName(std::int32_t imageType) {
  static const std::u16string names[] = {u"", u"GIF", u"JPG", u"PNG", u"BMP"};
  // Index 0 (not recognised) and any number outside 0 to 4 both give an empty name.
  if (imageType < 0 || imageType > 4) return u"";
  return names[imageType];
}

void FotoscanCtlImpl::setFileName(const std::u16string& value) {
  fileName_ = value;
  changed(kDispIdFileName, kFileName);
}

void FotoscanCtlImpl::setImgType(const std::u16string& value) {
  imgType_ = value;
  changed(kDispIdImgType, kImgType);
}

void FotoscanCtlImpl::setImgWidth(std::int32_t value) {
  imgWidth_ = value;
  changed(kDispIdImgWidth, kImgWidth);
}

void FotoscanCtlImpl::setImgHeight(std::int32_t value) {
  imgHeight_ = value;
  changed(kDispIdImgHeight, kImgHeight);
}

void FotoscanCtlImpl::setImgDepth(std::int16_t value) {
  imgDepth_ = value;
  changed(kDispIdImgDepth, kImgDepth);
}

com::Variant FotoscanCtlImpl::GetInfo() {
  CImageInfo info;
  // The UTF-16 name becomes a UTF-8 path. A read error propagates before any property is touched.
  info.ReadImageInfo(std::filesystem::path(texto::utf16ToUtf8(fileName_)));
  if (info.ImageType() == kNotRecognised) {
    notifier().showMessage(kUnknownImageType, kControlTitle, MessageIcon::Critical);
    return {};
  }
  // Four setters run, so listeners hear width, height, depth and type in that order, and the state
  // becomes dirty.
  setImgWidth(info.Width());
  setImgHeight(info.Height());
  // The reader's depth is at most 255, so it always fits in 16 bits.
  setImgDepth(static_cast<std::int16_t>(info.Depth()));
  setImgType(imageTypeName(info.ImageType()));
  return {};
}

void FotoscanCtlImpl::ShowAboutBox() {
  notifier().showMessage(u"FotoscanCtl 1.0", kControlTitle, MessageIcon::Information);
}

void FotoscanCtlImpl::setNotifier(std::shared_ptr<Notifier> notifier) { notifier_ = std::move(notifier); }

Notifier& FotoscanCtlImpl::notifier() {
  // A notifier set to null is replaced by the default on the next message.
  if (!notifier_) notifier_ = defaultNotifier();
  return *notifier_;
}

int FotoscanCtlImpl::Advise(PropertyChanged listener) {
  // Cookies start at 1 and increase, so a removed cookie is not handed out again by this instance.
  const int cookie = nextCookie_++;
  listeners_.emplace(cookie, std::move(listener));
  return cookie;
}

void FotoscanCtlImpl::Unadvise(int cookie) { listeners_.erase(cookie); }

void FotoscanCtlImpl::changed(DispId dispId, std::string_view name) {
  dirty_ = true;
  // A copy, so that a listener may unadvise itself while it is called.
  std::vector<PropertyChanged> listeners;
  // A listener that unadvises itself during this loop still receives the current notification.
  for (const auto& [cookie, listener] : listeners_) listeners.push_back(listener);
  for (const auto& listener : listeners) listener(dispId, name);
}

void FotoscanCtlImpl::Load(const PropertyBag& bag) {
  // Gives the stored value, or the fallback when the bag has none.
  const auto read = [&bag](const char* name, com::Variant fallback) { return bag.Read(name).value_or(fallback); };
  // Everything is converted before anything is stored, so a bad value changes nothing.
  auto fileName = read(kFileName, com::Variant(u"")).toString();
  auto imgType = read(kImgType, com::Variant(u"")).toString();
  const std::int32_t imgWidth = read(kImgWidth, com::Variant(std::int32_t{0})).toInt32();
  const std::int32_t imgHeight = read(kImgHeight, com::Variant(std::int32_t{0})).toInt32();
  const std::int16_t imgDepth = toInt16(read(kImgDepth, com::Variant(std::int16_t{0})));
  fileName_ = std::move(fileName);
  imgType_ = std::move(imgType);
  imgWidth_ = imgWidth;
  imgHeight_ = imgHeight;
  imgDepth_ = imgDepth;
  // Load stores the fields directly rather than through the setters, so no listener is called.
  dirty_ = false;
}

void FotoscanCtlImpl::Save(PropertyBag& bag, bool clearDirty) {
  // Defaults are left out, and Load reads a missing name back as the same default.
  if (!fileName_.empty()) bag.Write(kFileName, com::Variant(fileName_));
  if (!imgType_.empty()) bag.Write(kImgType, com::Variant(imgType_));
  if (imgWidth_ != 0) bag.Write(kImgWidth, com::Variant(imgWidth_));
  if (imgHeight_ != 0) bag.Write(kImgHeight, com::Variant(imgHeight_));
  if (imgDepth_ != 0) bag.Write(kImgDepth, com::Variant(imgDepth_));
  // With clearDirty false, the bag is written but the state stays marked as changed.
  if (clearDirty) dirty_ = false;
}

}  // namespace fotoscan

// Each creation gives a new, independent control.
TOLVANE_COMPONENT_CLASSES({"FotoscanCtl", [] {
  return std::unique_ptr<com::Object>(std::make_unique<fotoscan::FotoscanCtlImpl>());
}})
