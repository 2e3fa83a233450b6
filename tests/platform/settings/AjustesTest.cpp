#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/settings/Ajustes.h"

namespace {

// The ini store keeps texts and bytes apart from other sections and survives reopening;
// it writes under a temporary configuration folder, never the user's.
TEST(Ajustes, IniStoreKeepsTextsAndBytes) {
  QTemporaryDir carpeta;
  ASSERT_TRUE(carpeta.isValid());
  qputenv("XDG_CONFIG_HOME", carpeta.path().toUtf8());
  {
    auto store = settings::openUserStore("ZARPEL Software", "Prueba");
    EXPECT_FALSE(store->readText("Tolvane2.0", "idioma"));
    store->writeText("Tolvane2.0", "idioma", "11000");
    store->writeBytes("Settings", "crc", {0, 1, 0xFF, 0x80});
  }
  auto store = settings::openUserStore("ZARPEL Software", "Prueba");
  EXPECT_EQ(store->readText("Tolvane2.0", "idioma"), "11000");
  EXPECT_EQ(store->readBytes("Settings", "crc"), (settings::Bytes{0, 1, 0xFF, 0x80}));
  EXPECT_FALSE(store->readText("Otra", "idioma"));
  store->remove("Tolvane2.0", "idioma");
  EXPECT_FALSE(store->readText("Tolvane2.0", "idioma"));
}

TEST(Ajustes, MemoryStore) {
  settings::MemoryStore store;
  store.writeText("s", "n", "v");
  EXPECT_EQ(store.readText("s", "n"), "v");
  EXPECT_FALSE(store.readBytes("s", "n"));
  store.remove("s", "n");
  EXPECT_FALSE(store.readText("s", "n"));
}

}  // namespace
