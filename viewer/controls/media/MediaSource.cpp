#include "viewer/controls/media/MediaSource.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <gst/gsttracer.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

namespace catalogo {
namespace {

constexpr const char* kScheme = "catalogo-media";

// The feeds that addresses name, by number; a feed that went is forgotten at the next naming.
struct Feeds {
  std::mutex mutex;
  std::uint64_t last = 0;
  std::map<std::uint64_t, std::weak_ptr<MediaFeed>> named;
};

Feeds& feeds() {
  static Feeds all;
  return all;
}

std::shared_ptr<MediaFeed> FeedOf(const char* address) {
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

// The tracer that hears the elements' errors as they are posted.
struct CatalogoErrorTracer {
  GstTracer parent;
};

struct CatalogoErrorTracerClass {
  GstTracerClass parent_class;
};

// The element. Its C++ members are made in its instance's init and ended in its finalize, as
// the type system allocates the instance.
struct CatalogoMediaSrc {
  GstBaseSrc parent;
  std::shared_ptr<catalogo::MediaFeed> feed;
  gchar* address;
};

struct CatalogoMediaSrcClass {
  GstBaseSrcClass parent_class;
};

static void catalogo_media_src_uri_init(gpointer iface, gpointer data);
G_DEFINE_TYPE(CatalogoErrorTracer, catalogo_error_tracer, GST_TYPE_TRACER)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
G_DEFINE_TYPE_WITH_CODE(CatalogoMediaSrc, catalogo_media_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, catalogo_media_src_uri_init))
#pragma GCC diagnostic pop

}  // extern "C"

namespace catalogo {
namespace {

CatalogoMediaSrc* Self(gpointer object) { return reinterpret_cast<CatalogoMediaSrc*>(object); }

void Finalize(GObject* object) {
  CatalogoMediaSrc* self = Self(object);
  self->feed.~shared_ptr();
  g_free(self->address);
  G_OBJECT_CLASS(catalogo_media_src_parent_class)->finalize(object);
}

gboolean Stop(GstBaseSrc*) { return TRUE; }

// The toolkit does not report every error of the back end: an element that reads the file may
// fail while a bin of the back end still filters its errors (as it tries elements one by one),
// and nothing else is ever told. So the elements' errors are heard as they are posted, before
// any bin sees them; those of an element that reads the file itself (pulling its bytes) and of
// this element are the back end's word that the file cannot be played, told to the feed of the
// pipeline. (An element tried and refused by a bin reads no file.) A pipeline is heard from the
// first start of its source until the pipeline goes: the back end stops and starts its source
// again while the file opens, and what read the first start may tell its verdict between.
struct Pipelines {
  std::mutex mutex;
  std::map<const GstObject*, std::weak_ptr<MediaFeed>> feeds;
};

Pipelines& pipelines() {
  static Pipelines all;
  return all;
}

GstObject* TopOf(GstObject* object) {
  GstObject* top = GST_OBJECT(gst_object_ref(object));
  while (GstObject* parent = gst_object_get_parent(top)) {
    gst_object_unref(top);
    top = parent;
  }
  return top;
}

bool ReadsTheFile(GstElement* element) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(element, catalogo_media_src_get_type())) return true;
  bool pulls = false;
  GST_OBJECT_LOCK(element);
  for (GList* pad = element->sinkpads; pad != nullptr && !pulls; pad = pad->next) {
    pulls = GST_PAD_MODE(GST_PAD(pad->data)) == GST_PAD_MODE_PULL;
  }
  GST_OBJECT_UNLOCK(element);
  return pulls;
}

void OnPost(GObject*, GstClockTime, GstElement* element, GstMessage* message) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR || element == nullptr || !ReadsTheFile(element)) return;
  GstObject* top = TopOf(GST_OBJECT(element));
  std::shared_ptr<MediaFeed> feed;
  {
    Pipelines& all = pipelines();
    const std::lock_guard lock(all.mutex);
    if (const auto found = all.feeds.find(top); found != all.feeds.end()) feed = found->second.lock();
  }
  gst_object_unref(top);
  if (!feed) return;
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  feed->TellBackEndError(error != nullptr && error->message != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
}

// Called as the pipeline is disposed, before its address can name another.
void ForgetPipeline(gpointer, GObject* gone) {
  Pipelines& all = pipelines();
  const std::lock_guard lock(all.mutex);
  all.feeds.erase(reinterpret_cast<const GstObject*>(gone));
}

// Errors are heard for `feed` in the pipeline of `self`. The pipeline is not held (it holds this
// element): it is forgotten as it goes.
void HearErrors(CatalogoMediaSrc* self, const std::shared_ptr<MediaFeed>& feed) {
  GstObject* top = TopOf(GST_OBJECT(self));
  bool added = false;
  {
    Pipelines& all = pipelines();
    const std::lock_guard lock(all.mutex);
    added = all.feeds.insert_or_assign(top, feed).second;
  }
  if (added) g_object_weak_ref(G_OBJECT(top), ForgetPipeline, nullptr);
  gst_object_unref(top);
}

// The source starts when it is first read: the bin that reads it may start it (activating its
// pad) before the source's own state changes.
gboolean Start(GstBaseSrc* src) {
  CatalogoMediaSrc* self = Self(src);
  GST_OBJECT_LOCK(src);
  const std::shared_ptr<MediaFeed> feed = self->feed;
  GST_OBJECT_UNLOCK(src);
  if (!feed) {
    GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("The file is no longer open."), (nullptr));
    return FALSE;
  }
  HearErrors(self, feed);
  return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

gboolean GetSize(GstBaseSrc* src, guint64* size) {
  const auto known = Self(src)->feed ? Self(src)->feed->Size() : std::nullopt;
  if (known) *size = *known;
  return known.has_value();
}

gboolean Unlock(GstBaseSrc* src) {
  if (Self(src)->feed) Self(src)->feed->Interrupt();
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* src) {
  if (Self(src)->feed) Self(src)->feed->Resume();
  return TRUE;
}

GstFlowReturn Fill(GstBaseSrc* src, guint64 offset, guint length, GstBuffer* buffer) {
  MediaFeed* feed = Self(src)->feed.get();
  if (feed == nullptr) return GST_FLOW_ERROR;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  std::size_t got = 0;
  const MediaFeed::Got result = feed->Read(offset, reinterpret_cast<std::byte*>(map.data), std::min<std::size_t>(length, map.size), got);
  gst_buffer_unmap(buffer, &map);
  switch (result) {
    case MediaFeed::Got::Bytes:
      gst_buffer_set_size(buffer, static_cast<gssize>(got));
      GST_BUFFER_OFFSET(buffer) = offset;
      GST_BUFFER_OFFSET_END(buffer) = offset + got;
      return GST_FLOW_OK;
    case MediaFeed::Got::End: return GST_FLOW_EOS;
    case MediaFeed::Got::Interrupted: return GST_FLOW_FLUSHING;
    case MediaFeed::Got::Failed: break;
  }
  const std::string why = feed->Problem().value_or("The file could not be read.");
  GST_ELEMENT_ERROR(src, RESOURCE, READ, ("%s", why.c_str()), (nullptr));
  return GST_FLOW_ERROR;
}

GstURIType UriType(GType) { return GST_URI_SRC; }

const gchar* const* UriProtocols(GType) {
  static const gchar* const protocols[] = {kScheme, nullptr};
  return protocols;
}

gchar* UriOf(GstURIHandler* handler) {
  GST_OBJECT_LOCK(handler);
  gchar* address = g_strdup(Self(handler)->address);
  GST_OBJECT_UNLOCK(handler);
  return address;
}

gboolean SetUri(GstURIHandler* handler, const gchar* address, GError** error) {
  std::shared_ptr<MediaFeed> feed = FeedOf(address);
  if (!feed) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "No open file is named %s", address);
    return FALSE;
  }
  CatalogoMediaSrc* self = Self(handler);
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

static void catalogo_error_tracer_init(CatalogoErrorTracer* self) {
  gst_tracing_register_hook(GST_TRACER(self), "element-post-message-pre", G_CALLBACK(catalogo::OnPost));
}

static void catalogo_error_tracer_class_init(CatalogoErrorTracerClass*) {}

static void catalogo_media_src_uri_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = catalogo::UriType;
  handler->get_protocols = catalogo::UriProtocols;
  handler->get_uri = catalogo::UriOf;
  handler->set_uri = catalogo::SetUri;
}

static void catalogo_media_src_init(CatalogoMediaSrc* self) {
  new (&self->feed) std::shared_ptr<catalogo::MediaFeed>();
  self->address = nullptr;
}

static void catalogo_media_src_class_init(CatalogoMediaSrcClass* type) {
  G_OBJECT_CLASS(type)->finalize = catalogo::Finalize;
  auto* element = GST_ELEMENT_CLASS(type);
  gst_element_class_set_static_metadata(element, "Catalogue media file", "Source/File",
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

std::string MediaSourceAddress(const std::shared_ptr<MediaFeed>& feed) {
  static const bool registered = [] {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    // The tracer lives as long as the process (the hook holds it).
    GstObject* tracer = GST_OBJECT(gst_object_ref_sink(g_object_new(catalogo_error_tracer_get_type(), nullptr)));
    gst_object_unref(tracer);
    return gst_element_register(nullptr, "catalogomediasrc", GST_RANK_PRIMARY + 1, catalogo_media_src_get_type()) != FALSE;
  }();
  if (!registered) return {};
  Feeds& all = feeds();
  const std::lock_guard lock(all.mutex);
  std::erase_if(all.named, [](const auto& entry) { return entry.second.expired(); });
  all.named.emplace(++all.last, feed);
  return std::string(kScheme) + ":///" + std::to_string(all.last);
}

}  // namespace catalogo
