/*
 * Declares the concrete control: getters return the stored fields directly, and every setter goes
 * through changed().
 */
#pragma once
#include <map>

#include "fotoscan/FotoscanCtl.h"

namespace fotoscan {

// The type name of a reader's image type: 1 "GIF", 2 "JPG", 3 "PNG", 4 "BMP"; "" otherwise.
std::u16string imageTypeName(std::int32_t imageType);

class FotoscanCtlImpl final : public FotoscanCtl {
 public:
  std::u16string FileName() const override { return fileName_; }
  void setFileName(const std::u16string& value) override;
  std::u16string ImgType() const override { return imgType_; }
  void setImgType(const std::u16string& value) override;
  std::int32_t ImgWidth() const override { return imgWidth_; }
  void setImgWidth(std::int32_t value) override;
  std::int32_t ImgHeight() const override { return imgHeight_; }
  void setImgHeight(std::int32_t value) override;
  std::int16_t ImgDepth() const override { return imgDepth_; }
  void setImgDepth(std::int16_t value) override;

  com::Variant GetInfo() override;
  void ShowAboutBox() override;

  void setNotifier(std::shared_ptr<Notifier> notifier) override;
  int Advise(PropertyChanged listener) override;
  void Unadvise(int cookie) override;

  void Load(const PropertyBag& bag) override;
  void Save(PropertyBag& bag, bool clearDirty) override;
  bool IsDirty() const override { return dirty_; }

 private:
  void changed(DispId dispId, std::string_view name);
  Notifier& notifier();

  std::u16string fileName_;
  std::u16string imgType_;
  std::int32_t imgWidth_ = 0;
  std::int32_t imgHeight_ = 0;
  std::int16_t imgDepth_ = 0;
  // Set by every setter; cleared by Load, and by Save when asked.
  bool dirty_ = false;
  // Null until the first message or until the host sets one.
  std::shared_ptr<Notifier> notifier_;
  // Keyed by the cookie that Advise returned.
  std::map<int, PropertyChanged> listeners_;
  int nextCookie_ = 1;
};

}  // namespace fotoscan
