/*
 * Exposes a BmpPicture to scripts as a host object whose three read-only properties read the
 * width, height and bit count straight out of the picture's information block. WrapImage moves the
 * picture onto the heap and hands it to a new host object, and the class's finalizer deletes it.
 * ImageOf recognizes such objects by that finalizer. The class is built on first use and cached in
 * the context's handlers, so every image shares it.
 */
#include "viewer/objects/ImageObject.h"

#include <cstring>

#include "script/ClassRecords.h"
#include "viewer/objects/ConfigSupport.h"

namespace catalogo {
namespace {

using namespace config;

// The order matches the names given to DefineConfigClass and indexes the offsets table in
// ImageProperty.
enum Member { Width, Height, BitCount };

// A 2-byte field is read as signed and sign-extended, and a 4-byte field keeps its sign, so a
// negative height stays negative.
std::int32_t InfoField(const BmpPicture& p, std::size_t offset, std::size_t size) {
  std::int32_t v = 0;
  if (size == 2) {
    std::int16_t s = 0;
    std::memcpy(&s, p.info.data() + offset, 2);
    v = s;
  } else {
    std::memcpy(&v, p.info.data() + offset, 4);
  }
  return v;
}

int ImageMethod(EngineContext& ctx, HostClass&, void*, Atom atom, ScriptValue& out, ArgumentList) {
  return AnswerToString(ctx, atom, out, "[object Image]");
}

int ImageProperty(EngineContext&, HostClass& cls, void* data, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  if (member < 0 || data == nullptr) return 0;
  // Writes are accepted and dropped, and the stored picture never changes.
  if (isPut != 0) return 1;  // read-only
  const auto& p = *static_cast<const BmpPicture*>(data);
  // Byte offsets into the information block: width at 4, height at 8, and bit count at 14, which
  // is read as 2 bytes.
  static const std::size_t offsets[] = {4, 8, 14};
  value = ScriptValue::fromInteger(InfoField(p, offsets[member], member == BitCount ? 2 : 4));
  return 1;
}

void FreeImage(HostClass&, void* data) noexcept { delete static_cast<BmpPicture*>(data); }

HostClass* ImageClass(EngineContext& ctx) {
  RuntimeHandlers& h = HandlersOf(ctx);
  // Builds the class only once per context; later calls reuse the cached object's class.
  if (h.imageClass.tag != script::kTagHostObject) {
    HostClass* cls = DefineConfigClass(ctx, {"width", "height", "bitCount"}, ImageMethod, ImageProperty);
    // With no call or construct handler, scripts cannot call or construct images and get them only
    // from WrapImage.
    cls->call = nullptr;
    cls->construct = nullptr;
    cls->finalize = FreeImage;
    script::newHostObject(ctx, h.imageClass, cls, nullptr);
  }
  return h.imageClass.host->cls;
}

}  // namespace

script::ScriptValue WrapImage(script::EngineContext& ctx, BmpPicture picture) {
  HostClass* cls = ImageClass(ctx);
  // The picture stays in the unique_ptr until newHostObject has returned, so it is freed if that
  // call throws.
  auto data = std::make_unique<BmpPicture>(std::move(picture));
  ScriptValue out;
  script::newHostObject(ctx, out, cls, data.get());
  data.release();  // the object owns it now
  return out;
}

const BmpPicture* ImageOf(const script::ScriptValue& value) {
  // Only objects whose finalizer is FreeImage hold a BmpPicture, so checking that pointer tells
  // images apart from every other host object.
  if (value.tag != script::kTagHostObject || value.host->cls == nullptr || value.host->cls->finalize != FreeImage) {
    return nullptr;
  }
  return static_cast<const BmpPicture*>(value.host->nativeData);
}

}  // namespace catalogo
