/*
 * Tests of FotoscanCtl, created through com::createObjectAs by its prog id, which reads a picture
 * file's header into its ImgType, ImgWidth, ImgHeight and ImgDepth properties. Each fixture test
 * installs a RecordingNotifier that captures messages and an Advise listener that records every
 * (DispId, name) change. The usual path is setFileName then GetInfo, on files that TemporaryFolder
 * writes from the Cabeceras.h byte builders. The tests check the values read, the order of change
 * notices, user messages against thrown com::Error codes, dirtiness, and the Save/Load round trip
 * through MemoryPropertyBag.
 */
#include "fotoscan/FotoscanCtl.h"

#include <gtest/gtest.h>

#include <vector>

#include "Cabeceras.h"
#include "fotoscan/CImageInfo.h"
#include "platform/com/Creacion.h"
#include "platform/com/Error.h"

namespace {

using namespace prueba;
using fotoscan::FotoscanCtl;

struct Mensaje {
  std::u16string text;
  std::u16string title;
  fotoscan::MessageIcon icon;
};

// Stands in for the default notifier so that messages are kept for checking. The last test shows
// that without it they go to stderr.
class RecordingNotifier final : public fotoscan::Notifier {
 public:
  void showMessage(const std::u16string& text, const std::u16string& title, fotoscan::MessageIcon icon) override {
    messages.push_back({text, title, icon});
  }
  std::vector<Mensaje> messages;
};

class Control : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both hooks are set before any test step, so even the first FileName change is recorded.
    control->setNotifier(notifier);
    control->Advise([this](fotoscan::DispId id, std::string_view name) { changes.emplace_back(id, name); });
  }

  // FileName := file, then GetInfo.
  void inspect(const std::filesystem::path& file) {
    // setFileName alone already fires a FileName change, which is why every expected change list
    // starts with it.
    control->setFileName(texto(file));
    control->GetInfo();
  }

  static std::u16string texto(const std::filesystem::path& file) { return file.u16string(); }

  void expectPicture(const std::u16string& type, std::int32_t width, std::int32_t height, std::int16_t depth) {
    EXPECT_EQ(control->ImgType(), type);
    EXPECT_EQ(control->ImgWidth(), width);
    EXPECT_EQ(control->ImgHeight(), height);
    EXPECT_EQ(control->ImgDepth(), depth);
  }

  TemporaryFolder folder;
  std::unique_ptr<FotoscanCtl> control = com::createObjectAs<FotoscanCtl>(fotoscan::kProgId);
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::vector<std::pair<fotoscan::DispId, std::string>> changes;
};

TEST_F(Control, ReadsAPictureAndNotifiesInOrder) {
  inspect(folder.write("fotó 1.jpg", jpeg(0xC0, 640, 480, 3)));
  expectPicture(u"JPG", 640, 480, 24);
  // A successful read notifies FileName from the setter, then width, height, depth and type, in
  // that order.
  const std::vector<std::pair<fotoscan::DispId, std::string>> expected = {
      {fotoscan::kDispIdFileName, "FileName"}, {fotoscan::kDispIdImgWidth, "ImgWidth"},
      {fotoscan::kDispIdImgHeight, "ImgHeight"}, {fotoscan::kDispIdImgDepth, "ImgDepth"},
      {fotoscan::kDispIdImgType, "ImgType"}};
  EXPECT_EQ(changes, expected);
  EXPECT_TRUE(notifier->messages.empty());
  EXPECT_TRUE(control->IsDirty());
  // GetInfo hands back an empty variant and reports its results only through the properties.
  EXPECT_EQ(control->GetInfo().vt(), com::VT_EMPTY);

  const std::pair<Bytes, std::u16string> types[] = {
      {gif(1, 2, 0), u"GIF"}, {png(3, 8, 1, 2), u"PNG"}, {bmp(1, 2, 8), u"BMP"}};
  // Every type is written under the same extensionless name "picture", so the type must come from
  // the bytes and not from the name.
  for (const auto& [bytes, name] : types) {
    inspect(folder.write("picture", bytes));
    EXPECT_EQ(control->ImgType(), name);
  }
}

// An unreadable type is reported to the user and not thrown. Only FileName changes, and the PNG
// values stay as they were.
TEST_F(Control, UnknownPictureKeepsThePreviousValues) {
  inspect(folder.write("a.png", png(2, 8, 100, 50)));
  changes.clear();
  inspect(folder.write("a.txt", text("no picture here")));
  ASSERT_EQ(notifier->messages.size(), 1u);
  EXPECT_EQ(notifier->messages[0].text, u"Unknown image type");
  EXPECT_EQ(notifier->messages[0].title, u"FotoscanCtl");
  EXPECT_EQ(notifier->messages[0].icon, fotoscan::MessageIcon::Critical);
  expectPicture(u"PNG", 100, 50, 24);
  ASSERT_EQ(changes.size(), 1u);  // only FileName
  EXPECT_EQ(changes[0].second, "FileName");

  // An empty file name takes the same path: a second message and no exception.
  control->setFileName(u"");
  control->GetInfo();
  EXPECT_EQ(notifier->messages.size(), 2u);
}

// Reader failures are thrown to the caller as com::Error with their own code, post no message, and
// leave the earlier GIF values (320x200, depth 8) in place.
TEST_F(Control, ReaderErrorsReachTheHostAndKeepTheValues) {
  inspect(folder.write("a.gif", gif(320, 200, 0xF7)));
  const std::pair<std::filesystem::path, com::HRESULT> fallos[] = {
      {folder.path() / "no-folder" / "a.png", fotoscan::CTL_E_PATHNOTFOUND},
      {folder.write("deep.png", png(6, 100, 1, 1)), fotoscan::CTL_E_OVERFLOW},
      {folder.write("wide.jpg", jpeg(0xC0, 9, 9, 40)), fotoscan::CTL_E_OVERFLOW},
  };
  for (const auto& [file, code] : fallos) {
    SCOPED_TRACE(file.string());
    control->setFileName(texto(file));
    try {
      control->GetInfo();
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.code(), code);
    }
    expectPicture(u"GIF", 320, 200, 8);
  }
  EXPECT_TRUE(notifier->messages.empty());
}

// Save writes only properties that differ from their defaults, so a fresh control saves an empty
// bag. Saving also clears the dirty flag.
TEST_F(Control, SavedStateLeavesOutDefaults) {
  EXPECT_FALSE(control->IsDirty());
  fotoscan::MemoryPropertyBag fresh;
  control->Save(fresh);
  EXPECT_TRUE(fresh.values().empty());

  inspect(folder.write("a.bmp", bmp(0, 7, 8)));
  fotoscan::MemoryPropertyBag bag;
  control->Save(bag);
  EXPECT_FALSE(control->IsDirty());
  const auto& v = bag.values();
  // bmp(0, 7, 8) reads as width 0, which equals the default, so it is left out: four entries
  // instead of five.
  EXPECT_EQ(v.size(), 4u);  // ImgWidth is 0
  EXPECT_EQ(v.count("ImgWidth"), 0u);
  EXPECT_EQ(v.at("FileName").vt(), com::VT_BSTR);
  EXPECT_EQ(v.at("ImgType"), com::Variant(u"BMP"));
  EXPECT_EQ(v.at("ImgHeight"), com::Variant(std::int32_t{7}));
  EXPECT_EQ(v.at("ImgDepth"), com::Variant(std::int16_t{8}));

  auto other = com::createObjectAs<FotoscanCtl>(fotoscan::kProgId);
  int notified = 0;
  other->Advise([&notified](fotoscan::DispId, std::string_view) { ++notified; });
  // Load restores values without firing change notices and leaves the control clean.
  other->Load(bag);
  EXPECT_EQ(other->FileName(), control->FileName());
  EXPECT_EQ(other->ImgType(), u"BMP");
  EXPECT_EQ(other->ImgHeight(), 7);
  EXPECT_EQ(other->ImgDepth(), 8);
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(other->IsDirty());

  // Loading an empty bag resets each property to its default rather than keeping the loaded
  // values.
  other->Load(fotoscan::MemoryPropertyBag{});
  EXPECT_EQ(other->FileName(), u"");
  EXPECT_EQ(other->ImgType(), u"");
  EXPECT_EQ(other->ImgHeight(), 0);
  EXPECT_EQ(other->ImgDepth(), 0);
}

// Load checks every value before applying any. 70000 does not fit ImgDepth's int16 (largest
// 32767), so Load throws and ImgWidth keeps 5 instead of taking the bag's 9.
TEST_F(Control, BadSavedValueChangesNothing) {
  control->setImgWidth(5);
  fotoscan::MemoryPropertyBag bag;
  bag.Write("ImgWidth", com::Variant(std::int32_t{9}));
  bag.Write("ImgDepth", com::Variant(std::int32_t{70000}));
  EXPECT_THROW(control->Load(bag), com::Error);
  EXPECT_EQ(control->ImgWidth(), 5);
}

TEST_F(Control, UnadvisedListenerHearsNothing) {
  int heard = 0;
  // Advise returns a cookie that Unadvise takes. Only the change made before Unadvise is heard.
  const int cookie = control->Advise([&heard](fotoscan::DispId, std::string_view) { ++heard; });
  control->setImgWidth(1);
  control->Unadvise(cookie);
  control->setImgWidth(2);
  EXPECT_EQ(heard, 1);
}

// Without setNotifier, the default notifier writes "FotoscanCtl: Unknown image type" to stderr
// instead of waiting on a dialog. The initial empty file name triggers it.
TEST(ControlDefaultNotifier, WithoutWidgetApplicationNothingBlocks) {
  auto control = com::createObjectAs<FotoscanCtl>(fotoscan::kProgId);
  testing::internal::CaptureStderr();
  control->GetInfo();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "FotoscanCtl: Unknown image type\n");
}

}  // namespace
