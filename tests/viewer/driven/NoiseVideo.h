#pragma once
// A video made by the test: random noise, which does not compress, so that its bytes spread
// evenly over its time (a point of the file is a point of the video). H.264 in MP4, its index
// first, 320 by 240 pixels, 10 pictures a second, a key picture every second, about 250 KB a
// second.
#include <gst/gst.h>

#include <filesystem>
#include <string>

namespace catalogo::test {

// Writes the video of `seconds` to `path`; false when GStreamer could not make it.
inline bool WriteNoiseVideo(const std::filesystem::path& path, int seconds) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  const std::string description = "videotestsrc pattern=snow num-buffers=" + std::to_string(seconds * 10) +
                                  " ! video/x-raw,width=320,height=240,framerate=10/1"
                                  " ! x264enc speed-preset=ultrafast bitrate=2000 key-int-max=10"
                                  " ! mp4mux faststart=true ! filesink location=\"" + path.string() + "\"";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* end = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool made = end != nullptr && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (end != nullptr) gst_message_unref(end);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return made;
}

}  // namespace catalogo::test
