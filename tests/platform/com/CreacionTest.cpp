/*
 * These tests check object creation by ProgID: a registered factory builds the object, the shared
 * library name comes from the part before the dot, and an unknown ProgID fails with
 * REGDB_E_CLASSNOTREG and names the ProgID.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/Creacion.h"

namespace {

struct Prueba : com::Object {
  int valor = 7;
};

TEST(Creacion, RegisteredClassIsCreated) {
  com::registerClass("Prueba.Clase", [] { return std::make_unique<Prueba>(); });
  auto p = com::createObjectAs<Prueba>("Prueba.Clase");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->valor, 7);
}

TEST(Creacion, LibraryNameComesFromTheProgId) {
  EXPECT_EQ(com::libraryFileName("TolvaneIdioma.Class1"), "libTolvaneIdioma.so");
  EXPECT_EQ(com::libraryFileName("Fotoscan.FotoscanCtl"), "libFotoscan.so");
  // A ProgID without a dot yields no library name and throws.
  EXPECT_THROW(com::libraryFileName("SinPunto"), com::Error);
}

TEST(Creacion, MissingComponentIsAClearFailure) {
  try {
    com::createObject("NoExiste.Clase", std::filesystem::temp_directory_path());
    FAIL() << "created";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.code(), com::REGDB_E_CLASSNOTREG);
    EXPECT_NE(std::string(e.what()).find("NoExiste.Clase"), std::string::npos);
  }
}

}  // namespace
