/*
 * Reads a whole file through InputFile and decodes its bytes as a picture, giving a null pixmap on
 * any failure.
 */
#include "viewer/app/PictureFile.h"

#include "viewer/formats/InputFile.h"

namespace catalogo {
namespace {

// Files over 16 MiB are never read and give a null picture.
constexpr std::uint64_t kMaxPictureFileSize = 16u << 20;

}  // namespace

QPixmap LoadPictureFile(const std::filesystem::path& file) {
  QPixmap picture;
  InputFile in(file);
  if (!in.isOpen() || in.size() > kMaxPictureFileSize) return picture;
  if (const auto bytes = in.readAt(0, static_cast<std::size_t>(in.size()))) {
    picture.loadFromData(bytes->data(), static_cast<uint>(bytes->size()));
  }
  return picture;
}

}  // namespace catalogo
