/*
 * Defines a GStreamer source element, registered as catalogomediumsrc, that reads a medium through
 * a MediumFeed instead of a path. MediumSourceAddress registers the element once, stores a weak
 * reference to the feed under a new number and returns an address with that number. When a
 * pipeline hands the address to the element's URI handler, SetUri looks the number up and keeps a
 * strong reference. Fill serves reads at any offset from the feed, and unlock and unlock_stop
 * interrupt and resume a read that is waiting. The table holds the feed only weakly, so the caller
 * must keep it alive until SetUri has run.
 */
#include "viewer/controls/MediumSource.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

namespace catalogo {
namespace {

constexpr const char* kScheme = "catalogo-medium";

// The feeds that addresses name, by number; a feed that went is forgotten at the next naming.
struct Feeds {
  std::mutex mutex;
  std::uint64_t last = 0;
  std::map<std::uint64_t, std::weak_ptr<MediumFeed>> named;
};

Feeds& feeds() {
  static Feeds all;
  return all;
}

std::shared_ptr<MediumFeed> FeedOf(const char* address) {
  const std::string prefix = std::string(kScheme) + ":///";
  const std::string_view text(address != nullptr ? address : "");
  if (!text.starts_with(prefix)) return nullptr;
  std::uint64_t number = 0;
  const std::string_view digits = text.substr(prefix.size());
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return nullptr;
  Feeds& all = feeds();
  const std::lock_guard lock(all.mutex);
  const auto found = all.named.find(number);
  return found == all.named.end() ? nullptr : found->second.lock();
}

}  // namespace
}  // namespace catalogo

extern "C" {

// The element. Its C++ members are made in its instance's init and ended in its finalize, as
// the type system allocates the instance.
struct CatalogoMediumSrc {
  // parent must come first so the instance can be cast to and from GstBaseSrc and GObject.
  GstBaseSrc parent;
  // feed and address are written under the object lock in SetUri and read under it in Start and
  // UriOf.
  std::shared_ptr<catalogo::MediumFeed> feed;
  gchar* address;
};

struct CatalogoMediumSrcClass {
  GstBaseSrcClass parent_class;
};

static void catalogo_medium_src_uri_init(gpointer iface, gpointer data);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
G_DEFINE_TYPE_WITH_CODE(CatalogoMediumSrc, catalogo_medium_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, catalogo_medium_src_uri_init))
#pragma GCC diagnostic pop

}  // extern "C"

namespace catalogo {
namespace {

CatalogoMediumSrc* Self(gpointer object) { return reinterpret_cast<CatalogoMediumSrc*>(object); }

void Finalize(GObject* object) {
  CatalogoMediumSrc* self = Self(object);
  // This explicit destructor call pairs with the placement new in init; without it the feed's
  // reference would never be released.
  self->feed.~shared_ptr();
  g_free(self->address);
  G_OBJECT_CLASS(catalogo_medium_src_parent_class)->finalize(object);
}

gboolean Start(GstBaseSrc* src) {
  CatalogoMediumSrc* self = Self(src);
  GST_OBJECT_LOCK(src);
  const bool named = self->feed != nullptr;
  GST_OBJECT_UNLOCK(src);
  // Start fails with a not-found error when no feed was ever set, for example because SetUri
  // rejected the address.
  if (!named) GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("The file is no longer open."), (nullptr));
  return named;
}

gboolean Stop(GstBaseSrc*) { return TRUE; }

// Seeking is always allowed, so Fill may be asked for any offset.
gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

// FALSE, meaning the size is unknown, is returned when there is no feed or the feed does not know
// its size.
gboolean GetSize(GstBaseSrc* src, guint64* size) {
  const auto known = Self(src)->feed ? Self(src)->feed->Size() : std::nullopt;
  if (known) *size = *known;
  return known.has_value();
}

// The base class calls this from another thread to end a blocked Fill; Fill turns the resulting
// Interrupted into GST_FLOW_FLUSHING, and UnlockStop lets later reads go on.
gboolean Unlock(GstBaseSrc* src) {
  if (Self(src)->feed) Self(src)->feed->Interrupt();
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* src) {
  if (Self(src)->feed) Self(src)->feed->Resume();
  return TRUE;
}

GstFlowReturn Fill(GstBaseSrc* src, guint64 offset, guint length, GstBuffer* buffer) {
  MediumFeed* feed = Self(src)->feed.get();
  if (feed == nullptr) return GST_FLOW_ERROR;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  std::size_t got = 0;
  // The read is capped by the mapped size. The buffer is unmapped and then shrunk to the bytes
  // read: a 4096-byte request answered with 1000 bytes leaves a 1000-byte buffer spanning offset
  // to offset+1000.
  const MediumFeed::Got result = feed->Read(offset, reinterpret_cast<std::byte*>(map.data), std::min<std::size_t>(length, map.size), got);
  gst_buffer_unmap(buffer, &map);
  switch (result) {
    case MediumFeed::Got::Bytes:
      gst_buffer_set_size(buffer, static_cast<gssize>(got));
      GST_BUFFER_OFFSET(buffer) = offset;
      GST_BUFFER_OFFSET_END(buffer) = offset + got;
      return GST_FLOW_OK;
    case MediumFeed::Got::End: return GST_FLOW_EOS;
    case MediumFeed::Got::Interrupted: return GST_FLOW_FLUSHING;
    case MediumFeed::Got::Failed: break;
  }
  // Failed leaves the switch and is reported with the feed's own problem text if it has one.
  const std::string why = feed->Problem().value_or("The file could not be read.");
  GST_ELEMENT_ERROR(src, RESOURCE, READ, ("%s", why.c_str()), (nullptr));
  return GST_FLOW_ERROR;
}

GstURIType UriType(GType) { return GST_URI_SRC; }

const gchar* const* UriProtocols(GType) {
  // The null-terminated list is static because GStreamer keeps the pointer.
  static const gchar* const protocols[] = {kScheme, nullptr};
  return protocols;
}

gchar* UriOf(GstURIHandler* handler) {
  GST_OBJECT_LOCK(handler);
  // The caller owns the returned copy and frees it.
  gchar* address = g_strdup(Self(handler)->address);
  GST_OBJECT_UNLOCK(handler);
  return address;
}

gboolean SetUri(GstURIHandler* handler, const gchar* address, GError** error) {
  // The lookup runs before the object lock is taken; on failure the element keeps its previous
  // feed and address.
  std::shared_ptr<MediumFeed> feed = FeedOf(address);
  if (!feed) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "No open file is named %s", address);
    return FALSE;
  }
  CatalogoMediumSrc* self = Self(handler);
  GST_OBJECT_LOCK(handler);
  self->feed = std::move(feed);
  g_free(self->address);
  self->address = g_strdup(address);
  GST_OBJECT_UNLOCK(handler);
  return TRUE;
}

}  // namespace
}  // namespace catalogo

extern "C" {

static void catalogo_medium_src_uri_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = catalogo::UriType;
  handler->get_protocols = catalogo::UriProtocols;
  handler->get_uri = catalogo::UriOf;
  handler->set_uri = catalogo::SetUri;
}

static void catalogo_medium_src_init(CatalogoMediumSrc* self) {
  // The type system hands over raw memory, so the shared_ptr is built in place here.
  new (&self->feed) std::shared_ptr<catalogo::MediumFeed>();
  self->address = nullptr;
}

static void catalogo_medium_src_class_init(CatalogoMediumSrcClass* type) {
  G_OBJECT_CLASS(type)->finalize = catalogo::Finalize;
  auto* element = GST_ELEMENT_CLASS(type);
  gst_element_class_set_static_metadata(element, "Catalogue medium", "Source/File",
                                        "Reads a file opened by the catalogue viewer", "catalogo");
  static GstStaticPadTemplate pad = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(element, &pad);
  auto* source = GST_BASE_SRC_CLASS(type);
  source->start = catalogo::Start;
  source->stop = catalogo::Stop;
  source->is_seekable = catalogo::IsSeekable;
  source->get_size = catalogo::GetSize;
  source->unlock = catalogo::Unlock;
  source->unlock_stop = catalogo::UnlockStop;
  source->fill = catalogo::Fill;
}

}  // extern "C"

namespace catalogo {

std::string MediumSourceAddress(const std::shared_ptr<MediumFeed>& feed) {
  // The static runs once, thread-safely. If initialising or registering fails, every later call
  // returns an empty address.
  static const bool registered = [] {
    return gst_init_check(nullptr, nullptr, nullptr) &&
           gst_element_register(nullptr, "catalogomediumsrc", GST_RANK_PRIMARY + 1, catalogo_medium_src_get_type());
  }();
  if (!registered) return {};
  Feeds& all = feeds();
  const std::lock_guard lock(all.mutex);
  // Dead entries are pruned at each naming. last only grows, so a number is never reused for
  // another feed.
  std::erase_if(all.named, [](const auto& entry) { return entry.second.expired(); });
  all.named.emplace(++all.last, feed);
  return std::string(kScheme) + ":///" + std::to_string(all.last);
}

}  // namespace catalogo
