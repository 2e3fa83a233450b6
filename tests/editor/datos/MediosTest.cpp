#include <gtest/gtest.h>

#include <QImage>

#include "EntornoDatos.h"
#include "editor/imagenes/Imagenes.h"
#include "editor/medios/Medios.h"

namespace {

using namespace prueba;
using editor::Caja;
using editor::Tamano;

TEST(TamanoAjustado, BoxesAndWidthLimits) {
  const struct {
    std::int64_t w, h;
    Caja caja;
    Tamano esperado;
  } casos[] = {
      {800, 600, {360, 270}, {360, 270}},
      {600, 800, {360, 270}, {202, 270}},  // 202.5 goes to the even 202
      {300, 400, {360, 270}, {202, 270}},  // only the height too large: the first ratio enlarges, the second fits
      {300, 200, {360, 270}, {300, 200}},
      {360, 270, {360, 270}, {360, 270}},
      {1000, 500, {250, -1}, {250, 125}},
      {200, 900, {250, -1}, {200, 900}},
      {200, 900, {250, 0}, {200, 900}},
      {1000, 5, {500, -1}, {500, 2}},  // 2.5 to 2
      {1000, 7, {500, -1}, {500, 4}},  // 3.5 to 4
      {1024, 768, {160, 47}, {63, 47}},
      {1024, 768, {480, 141}, {188, 141}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(editor::tamano_ajustado(c.w, c.h, c.caja), c.esperado)
        << c.w << "x" << c.h << " into " << c.caja.ancho << "x" << c.caja.alto;
}

TEST(MediaNames, ExtensionsAndNames) {
  EXPECT_EQ(editor::extension_de_ruta("/a/casa.jpg"), "jpg");
  EXPECT_EQ(editor::extension_de_ruta("/a/plano.jpeg"), "peg");
  EXPECT_EQ(editor::extension_de_ruta("/a/FOTO.JPG"), "JPG");
  for (const char* bueno : {"jpg", "JPG", "p3g", "a"}) EXPECT_TRUE(editor::extension_valida(bueno)) << bueno;
  for (const char* malo : {"", "/x", "a.b", "..", "x y", "j\\g", "é"}) EXPECT_FALSE(editor::extension_valida(QString::fromUtf8(malo))) << malo;
}

class Medios : public EditorAbierto {};

TEST_F(Medios, NamesLiveInTheWorkingFolder) {
  EXPECT_EQ(editor::ruta_medio(editor::kArticulo, 42, "jpg"), medios() / "artimg_42.jpg");
  EXPECT_EQ(editor::ruta_medio(editor::kLogoImpresion, 7, "png"), medios() / "imp_logo_7.png");
  EXPECT_FALSE(editor::ruta_medio(editor::kPortada, 7, ""));
  EXPECT_FALSE(editor::ruta_medio(editor::kPortada, 7, "/.."));
  EXPECT_THROW(editor::ruta_medio_nuevo(editor::kPortada, 7, "/.."), std::runtime_error);
}

TEST_F(Medios, FittingWritesAJpegAtItsNewSize) {
  const struct {
    int w, h;
    Caja caja;
    QSize esperado;
  } casos[] = {{800, 600, {360, 270}, {360, 270}}, {600, 800, {360, 270}, {202, 270}},
               {300, 200, {360, 270}, {300, 200}}, {1000, 500, {250, -1}, {250, 125}},
               // Decoded at a reduced scale (1/8, 1/2), then fitted to the exact size.
               {6000, 4500, {360, 270}, {360, 270}}, {1500, 7, {250, -1}, {250, 1}}};
  for (const auto& c : casos) {
    const auto origen = fuera() / "origen.jpg";
    const auto destino = fuera() / "destino.jpg";
    crearImagen(origen, c.w, c.h);
    fs::remove(destino);
    EXPECT_EQ(editor::redimensionar_imagen(QString::fromStdString(origen.string()),
                                           QString::fromStdString(destino.string()), c.caja.ancho, c.caja.alto),
              1);
    EXPECT_EQ(tamanoImagen(destino), c.esperado) << c.w << "x" << c.h;
    EXPECT_EQ(formatoImagen(destino), "jpeg");
  }
}

TEST(TamanoAdmisible, AtMost16384ASideAnd64Megapixels) {
  EXPECT_TRUE(editor::tamano_admisible({16384, 4096}));
  EXPECT_TRUE(editor::tamano_admisible({8192, 8192}));
  EXPECT_FALSE(editor::tamano_admisible({16385, 10}));
  EXPECT_FALSE(editor::tamano_admisible({10, 16385}));
  EXPECT_FALSE(editor::tamano_admisible({8193, 8192}));
  EXPECT_FALSE(editor::tamano_admisible({16000, 16000}));
}

// A picture that declares a size beyond the limit is refused before it is decoded: nothing is
// written, the file that was there stays, and it is not copied unchanged either.
TEST_F(Medios, APictureBeyondTheLimitIsRefused) {
  fs::create_directories(medios());
  const auto destino = medios() / "artimg_1.jpg";
  escribirTexto(destino, "old");
  for (const auto& [w, h] : {std::pair{16000, 16000}, {65535, 65535}, {16385, 8}}) {
    const auto bomba = fuera() / "bomba.jpg";
    crearBombaJpeg(bomba, w, h);
    try {
      editor::escribir_medio(bomba, destino, editor::kCajaArticulo);
      ADD_FAILURE() << w << "x" << h;
    } catch (const editor::ImagenDemasiadoGrande& e) {
      EXPECT_EQ(e.tamano, (Tamano{w, h}));
    }
    EXPECT_EQ(leerTexto(destino), "old");
  }
}

TEST_F(Medios, WhatIsNoJpegIsNotFitted) {
  const auto png = fuera() / "foto.jpg";
  crearImagen(png, 800, 600, "PNG");
  const auto destino = fuera() / "destino.jpg";
  auto r = [](const fs::path& o, const fs::path& d) {
    return editor::redimensionar_imagen(QString::fromStdString(o.string()), QString::fromStdString(d.string()), 360,
                                        270);
  };
  EXPECT_EQ(r(png, destino), 0);
  EXPECT_EQ(r(fuera() / "no-existe.jpg", destino), 0);
  EXPECT_FALSE(fs::exists(destino));
  // A folder that cannot take the file: the save fails.
  crearImagen(fuera() / "buena.jpg", 100, 100);
  EXPECT_EQ(r(fuera() / "buena.jpg", fuera() / "no-hay" / "d.jpg"), 0);
}

TEST_F(Medios, WritingFallsBackToACopyAndLeavesANormalFile) {
  fs::create_directories(medios());
  const auto png = fuera() / "logo.jpg";
  crearImagen(png, 800, 600, "PNG");
  fs::permissions(png, fs::perms::owner_read);
  const auto destino = medios() / "logo_1.jpg";
  escribirTexto(destino, "old");
  fs::permissions(destino, fs::perms::owner_read);
  editor::escribir_medio(png, destino, editor::kCajaLogo);
  EXPECT_EQ(leerTexto(destino), leerTexto(png));  // copied unchanged, replacing the old file
  EXPECT_TRUE((fs::status(destino).permissions() & fs::perms::owner_write) != fs::perms::none);

  // A source open to everyone (a copy from a FAT stick) gives a plain 0644 media file.
  const auto abierto = fuera() / "abierto.jpg";
  crearImagen(abierto, 100, 100, "PNG");
  fs::permissions(abierto, fs::perms::all);
  for (const std::optional<editor::Caja> caja : {std::optional<editor::Caja>(), std::optional(editor::kCajaLogo)}) {
    editor::escribir_medio(abierto, medios() / "file_1.jpg", caja);
    EXPECT_EQ(fs::status(medios() / "file_1.jpg").permissions(), fs::perms(0644));
  }

  const auto jpg = fuera() / "grande.jpg";
  crearImagen(jpg, 1024, 768);
  editor::escribir_medio(jpg, destino, editor::kCajaLogo);
  EXPECT_EQ(tamanoImagen(destino), QSize(63, 47));
  editor::escribir_medio(jpg, medios() / "portada_1.jpg", std::nullopt);
  EXPECT_EQ(leerTexto(medios() / "portada_1.jpg"), leerTexto(jpg));

  // A missing source fails and leaves the file in place untouched; no half-made file stays.
  EXPECT_THROW(editor::escribir_medio(fuera() / "no-existe.jpg", destino, editor::kCajaLogo), fs::filesystem_error);
  EXPECT_EQ(tamanoImagen(destino), QSize(63, 47));
  for (const auto& e : fs::directory_iterator(medios()))
    EXPECT_NE(e.path().filename().string().rfind(".nuevo_", 0), 0u) << e.path();
}

// A noise picture of 1200 x 900 (a few megabytes as a PNG), its pixels seeded by `semilla`.
void crearRuido(const fs::path& ruta, std::uint32_t semilla) {
  QImage ruido(1200, 900, QImage::Format_RGB32);
  for (int y = 0; y < ruido.height(); ++y)
    for (int x = 0; x < ruido.width(); ++x) {
      semilla ^= semilla << 13, semilla ^= semilla >> 17, semilla ^= semilla << 5;
      ruido.setPixel(x, y, semilla | 0xFF000000u);
    }
  ASSERT_TRUE(ruido.save(QString::fromStdString(ruta.string()), "PNG"));
}

// Before each write of the copy of a chosen picture: the first one replaces the chosen file,
// where it is, by another picture (`reemplazo`), so that the copy reads its first piece from one
// and the rest from the other.
fs::path elegidaEnCopia, reemplazoEnCopia;
std::size_t reemplazarAlEscribir(std::size_t bytes) {
  if (!reemplazoEnCopia.empty()) {
    escribirTexto(elegidaEnCopia, leerTexto(reemplazoEnCopia));
    reemplazoEnCopia.clear();
  }
  return bytes;
}

// A picture is stored as the bytes that were checked, whatever replaces its file after it was
// chosen and read: by a cut one (copied or fitted), it is refused naming the chosen file and
// nothing is written; by another whole picture, that picture is stored; in the middle of its
// copy, the copy mixes both and is refused. A document is copied as it is.
TEST_F(Medios, APictureIsStoredAsTheBytesThatWereChecked) {
  fs::create_directories(medios());
  fs::create_directories(fuera());
  const fs::path elegida = fuera() / "elegida.png", otra = fuera() / "otra.png", cortada = fuera() / "cortada.png";
  crearRuido(otra, 7);
  crearRuido(cortada, 11);
  truncar(cortada, fs::file_size(cortada) / 2);
  const auto elegir = [&](std::uint32_t semilla) {
    crearRuido(elegida, semilla);
    EXPECT_FALSE(editor::imagen_elegida(elegida, QSize(240, 180), {}).isNull());
  };
  const auto sinArchivos = [&] {
    EXPECT_TRUE(fs::is_empty(medios()));
    for (const auto& e : fs::directory_iterator(medios())) ADD_FAILURE() << e.path();
  };
  const fs::path portada = medios() / "portada_1.png";

  elegir(3);
  const std::string leida = leerTexto(elegida);
  editor::escribir_medio(elegida, portada, std::nullopt);
  EXPECT_EQ(leerTexto(portada), leida);
  fs::remove(portada);

  elegir(3);
  fs::copy_file(cortada, elegida, fs::copy_options::overwrite_existing);
  try {
    editor::escribir_medio(elegida, portada, std::nullopt);
    ADD_FAILURE() << "a cut picture was stored";
  } catch (const editor::ImagenDanada& e) {
    EXPECT_EQ(e.archivo(), elegida);
  }
  sinArchivos();

  elegir(3);
  fs::copy_file(otra, elegida, fs::copy_options::overwrite_existing);
  editor::escribir_medio(elegida, portada, std::nullopt);
  EXPECT_EQ(leerTexto(portada), leerTexto(otra));
  fs::remove(portada);

  elegir(3);
  elegidaEnCopia = elegida;
  reemplazoEnCopia = otra;
  editor::poner_gancho_escritura(reemplazarAlEscribir);
  EXPECT_THROW(editor::escribir_medio(elegida, portada, std::nullopt), editor::ImagenDanada);
  editor::poner_gancho_escritura(nullptr);
  EXPECT_TRUE(reemplazoEnCopia.empty());
  sinArchivos();

  // A photo fitted for a box: its fitting was made by the reading; a cut one in its place is
  // decoded at the save and refused.
  const fs::path foto = fuera() / "foto.jpg";
  crearFotoCamara(foto, 1600, 1200);
  EXPECT_FALSE(editor::imagen_elegida(foto, QSize(240, 180), {editor::kCajaArticulo}).isNull());
  fs::resize_file(foto, fs::file_size(foto) / 2);
  escribirTexto(foto, leerTexto(foto) + "\xFF\xD9");
  EXPECT_THROW(editor::escribir_medio(foto, medios() / "artimg_1.jpg", editor::kCajaArticulo), editor::ImagenDanada);
  sinArchivos();

  // A picture in the place of a chosen one that is no picture at all.
  elegir(3);
  escribirTexto(elegida, "no picture");
  EXPECT_THROW(editor::escribir_medio(elegida, portada, std::nullopt), editor::ImagenNoReconocida);
  sinArchivos();

  editor::escribir_medio(cortada, medios() / "file_1.png", std::nullopt);
  EXPECT_EQ(leerTexto(medios() / "file_1.png"), leerTexto(cortada));
}

TEST_F(Medios, DeletingAFile) {
  const auto archivo = medios() / "artimg_3.jpg";
  escribirTexto(archivo);
  fs::permissions(archivo, fs::perms::owner_read);
  EXPECT_TRUE(editor::borrar_medio(archivo));
  EXPECT_FALSE(fs::exists(archivo));
  EXPECT_FALSE(editor::borrar_medio(archivo));
  // A link goes itself; what it points to stays.
  escribirTexto(fuera() / "destino.txt", "keep");
  fs::create_symlink(fuera() / "destino.txt", archivo);
  EXPECT_TRUE(editor::borrar_medio(archivo));
  EXPECT_EQ(leerTexto(fuera() / "destino.txt"), "keep");
  // A folder in the way cannot be deleted as a file.
  fs::create_directories(archivo / "dentro");
  EXPECT_THROW(editor::borrar_medio(archivo), fs::filesystem_error);
}

}  // namespace
