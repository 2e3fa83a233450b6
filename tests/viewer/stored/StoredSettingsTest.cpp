/*
 * Checks how ChooseSettings picks between the settings packed into the "REELBOX" resources and the
 * copy kept in a settings store. The resources carry the settings stream under "ST" and a 16-byte
 * stamp under "CS", and the store keeps "crc" and "Options" under "Settings". The stored copy wins
 * only when its stamp equals the resource stamp and its options exist; otherwise the resource is
 * read and both values are rewritten. A missing stamp resource raises, and a store opened from an
 * identity string lands as an ini file under the configuration folder.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "../formats/Support.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/SettingsStream.h"
#include "viewer/stored/StoredSettings.h"

namespace catalogo {
namespace {

class StoredCopy : public test::WithTempFolder {
 protected:
  void SetUp() override {
    test::WithTempFolder::SetUp();
    ProjectorSettings shipped;
    shipped.product[0] = "Shipped";
    // A nonzero flag value; because the stored options written by ChangedOptions keep the default,
    // a value of 0 later shows the resource was not read.
    shipped.behaviour.flags = 2;
    resourceStream_ = WriteSettings(shipped);
    // The stream is kept unpacked in resourceStream_ so the tests can compare it byte for byte
    // with what ChooseSettings copies into the store.
    resources_.add("REELBOX", "ST", PackContainer(resourceStream_));
    resources_.add("REELBOX", "CS", stamp_);
  }

  // Settings the scripts changed during an earlier run, stored as "Options".
  Bytes ChangedOptions() {
    ProjectorSettings changed;
    changed.product[0] = "Changed";
    return WriteSettings(changed);
  }

  const Bytes stamp_ = Bytes(16, 0xC5);
  Bytes resourceStream_;
  MemoryResourceStore resources_;
  settings::MemoryStore store_;
};

TEST_F(StoredCopy, FirstRunStoresStampAndOptionsFromTheResource) {
  ProjectorSettings s;
  ChooseSettings(resources_, store_, s);
  EXPECT_EQ(s.product[0], "Shipped");
  EXPECT_EQ(store_.readBytes("Settings", "crc"), stamp_);
  EXPECT_EQ(store_.readBytes("Settings", "Options"), resourceStream_);
}

TEST_F(StoredCopy, MatchingStampUsesTheStoredCopy) {
  store_.writeBytes("Settings", "crc", stamp_);
  store_.writeBytes("Settings", "Options", ChangedOptions());
  ProjectorSettings s;
  ChooseSettings(resources_, store_, s);
  EXPECT_EQ(s.product[0], "Changed");
  EXPECT_EQ(s.behaviour.flags, 0u);  // the resource was not read
  EXPECT_EQ(store_.readBytes("Settings", "Options"), ChangedOptions());
}

TEST_F(StoredCopy, ResourceWinsWhenStampDiffersOrIsGoneOrOptionsAreMissing) {
  // Each case gets its own store, so whatever one case writes cannot affect the next; the 15-byte
  // stamp shares its bytes with the real one, so the comparison must also take the length into
  // account.
  struct Case {
    const char* what;
    std::optional<Bytes> crc;
    bool options;
  } cases[] = {{"new build", Bytes(16, 0x01), true},
               {"shorter stamp", Bytes(15, 0xC5), true},
               {"crc deleted", std::nullopt, true},
               {"options deleted", stamp_, false}};
  for (const auto& c : cases) {
    settings::MemoryStore store;
    if (c.crc) store.writeBytes("Settings", "crc", *c.crc);
    if (c.options) store.writeBytes("Settings", "Options", ChangedOptions());
    ProjectorSettings s;
    ChooseSettings(resources_, store, s);
    EXPECT_EQ(s.product[0], "Shipped") << c.what;
    EXPECT_EQ(store.readBytes("Settings", "crc"), stamp_) << c.what;
    EXPECT_EQ(store.readBytes("Settings", "Options"), resourceStream_) << c.what;
  }
}

TEST_F(StoredCopy, MissingStampRaises) {
  MemoryResourceStore noStamp;
  noStamp.add("REELBOX", "ST", PackContainer(resourceStream_));
  // The resource set has "ST" but no "CS", so there is no stamp to compare with the store.
  EXPECT_THROW(CheckStoredOptions(noStamp, store_), CMavrelBaseException);
}

TEST_F(StoredCopy, IdentityStoreLivesUnderKeyAndProfile) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  // Points the configuration home at the temporary folder, so the identity store's ini file is
  // created there and can be checked.
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  {
    // The store lives only inside this block, so it has been destroyed before the file is checked;
    // as the expected path shows, both the slash and the backslash in the identity become folder
    // levels.
    auto store = OpenIdentityStore(SplitIdentity("ZARPEL/catalogo\\V2.0"));
    ProjectorSettings s;
    ChooseSettings(resources_, *store, s);
  }
  const auto ini = std::filesystem::path(config.path().toStdString()) / "ZARPEL" / "catalogo" / "V2.0.ini";
  EXPECT_TRUE(std::filesystem::exists(ini));
  // Opening the same identity again reads the values back from the ini file that the first store
  // wrote.
  auto again = OpenIdentityStore(SplitIdentity("ZARPEL/catalogo\\V2.0"));
  EXPECT_EQ(again->readBytes("Settings", "crc"), stamp_);
  EXPECT_EQ(again->readBytes("Settings", "Options"), resourceStream_);
}

}  // namespace
}  // namespace catalogo
