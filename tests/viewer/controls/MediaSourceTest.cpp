// The back end's errors about a file reach the file's feed: those of the element that reads it,
// whenever they come while its pipeline lives (the back end stops and starts its source again
// while the file opens), and never those of an element that does not read it.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "viewer/controls/media/MediaFeed.h"
#include "viewer/controls/media/MediaSource.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;

// A pipeline reading `feed` through the viewer's source into a sink, left in the null state.
struct Pipeline {
  GstElement* pipeline = nullptr;
  GstElement* source = nullptr;
  GstElement* sink = nullptr;

  explicit Pipeline(const std::shared_ptr<MediaFeed>& feed) {
    const std::string address = MediaSourceAddress(feed);
    EXPECT_FALSE(address.empty());
    pipeline = gst_pipeline_new("test");
    source = gst_element_make_from_uri(GST_URI_SRC, address.c_str(), "source", nullptr);
    sink = gst_element_factory_make("fakesink", "sink");
    EXPECT_TRUE(source != nullptr && sink != nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    EXPECT_TRUE(gst_element_link(source, sink));
  }
  ~Pipeline() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
};

void PostError(GstElement* element) {
  GST_ELEMENT_ERROR(element, STREAM, DEMUX, ("This file contains no playable streams."), (nullptr));
}

TEST(MediaSource, TheErrorsOfWhatReadsTheFileReachItsFeedWhileItsPipelineLives) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.mp4");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a film");
  f.close();
  const struct {
    const char* name;
    bool byItsReader;  // started by the element that reads it, before its own state changed
    bool stopped;      // stopped before the error, as the back end does before it starts it again
    bool fromSink;     // told by an element that does not read the file
    bool heard;
  } rows[] = {
      {"while the source runs", false, false, false, true},
      {"while the source its reader started runs", true, false, false, true},
      {"after the source stopped, before it starts again", false, true, false, true},
      {"from an element that reads nothing", false, false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto told = std::make_shared<std::promise<void>>();
    const auto feed = MediaFeed::Start(path.toStdString(), [told] { told->set_value(); });
    ASSERT_EQ(told->get_future().wait_for(5s), std::future_status::ready);
    Pipeline p(feed);
    GstPad* pad = gst_element_get_static_pad(p.source, "src");
    if (row.byItsReader) {
      EXPECT_TRUE(gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE));
    } else {
      EXPECT_NE(gst_element_set_state(p.source, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    }
    if (row.stopped) {
      EXPECT_NE(gst_element_set_state(p.source, GST_STATE_NULL), GST_STATE_CHANGE_FAILURE);
    }
    PostError(row.fromSink ? p.sink : p.source);
    EXPECT_EQ(feed->BackEndError().has_value(), row.heard);
    if (row.byItsReader) gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, FALSE);
    gst_object_unref(pad);
  }
}

}  // namespace
}  // namespace catalogo
