/*
 * Tests the default style the tool writes. Its small SWF movies must parse with the viewer's
 * header reader, and its template must hold every placeholder in plain ASCII. Once written into
 * the program's styles folder, the style must be listed and selectable in the catalogue window,
 * with a preview picture.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "EntornoDatos.h"
#include "editor/Estado.h"
#include "editor/Estilos.h"
#include "editor/FormDatos.h"
#include "editor/Ventanas.h"
#include "tools/dibujar_estilo/Estilo.h"
#include "viewer/formats/MovieHeader.h"

namespace {

using namespace prueba;

TEST(EstiloPorDefecto, MoviesAreValid) {
  // Three colours times three sizes, including a 1 x 1 movie, give nine movies, each checked field
  // by field.
  for (const std::uint32_t color : {0x2F5FA8u, 0x000000u, 0xFFFFFFu}) {
    for (const auto& [ancho, alto] : {std::pair{40, 40}, std::pair{800, 600}, std::pair{1, 1}}) {
      const auto bytes = herramientas::pelicula_swf(ancho, alto, color);
      catalogo::MovieHeader h;
      ASSERT_TRUE(catalogo::ParseMovieHeader(bytes, h));
      EXPECT_EQ(h.right, ancho);
      EXPECT_EQ(h.bottom, alto);
      EXPECT_EQ(h.left, 0);
      EXPECT_EQ(h.frameCount, 1);
      EXPECT_EQ(h.frameRate, 12);
      // The colours fit in 24 bits, so the cast to a signed 32-bit value keeps them unchanged.
      EXPECT_EQ(h.background, static_cast<std::int32_t>(color));
      // The length written into the header must match the bytes actually produced.
      EXPECT_EQ(h.fileLength, bytes.size());
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()),
                (std::vector<std::uint8_t>{0x40, 0x00, 0x00, 0x00}));  // ShowFrame, End
    }
  }
}

TEST(EstiloPorDefecto, TemplateHoldsEveryPlaceholder) {
  const std::string t = herramientas::plantilla_estilo("Basico");
  for (const char* p : {"TAG_TEXTO_CATALOGO", "TAG_TEXTO_DIRECCION", "TAG_TEXTO_WEB", "TAG_TEXTO_EMAIL",
                        "TAG_TEXTO_IDIOMA", "TAG_TEXTO_ENTRAR", "TAG_TEXTO_LOGO", "TAG_FOTOX_LOGO", "TAG_FOTOY_LOGO",
                        "TAG_TEXTO_PORTADA", "TAG_FOTOX_PORTADA", "TAG_FOTOY_PORTADA"})
    EXPECT_NE(t.find(p), std::string::npos) << p;
  // Iterating as unsigned char keeps bytes of 0x80 and above from turning negative, so any
  // non-ASCII byte fails here.
  for (unsigned char c : t) EXPECT_LT(c, 0x80);
}

class EstiloInstalado : public EditorAbierto {};

TEST_F(EstiloInstalado, ANewUserCanChooseIt) {
  const auto estilos = entorno.programa.carpeta() / "estilos";
  // The style must be written before its files, sizes and movies can be checked.
  ASSERT_TRUE(herramientas::escribir_estilo(estilos, herramientas::kEstiloPorDefecto));
  for (const char* f : {"demo.jpg", "barra.jpg", "fondo.jpg", "adelante.swf", "atras.swf"})
    EXPECT_TRUE(fs::is_regular_file(estilos / "Basico" / f)) << f;
  EXPECT_EQ(tamanoImagen(estilos / "Basico" / "fondo.jpg"), QSize(800, 600));
  for (const char* pelicula : {"adelante.swf", "atras.swf"}) {
    catalogo::MovieHeader h;
    catalogo::GetMovieInfo(estilos / "Basico" / pelicula, h);
    EXPECT_EQ(h.right, 40) << pelicula;
  }
  EXPECT_EQ(editor::estilos_instalados(estilos), std::vector<QString>{"Basico"});
  editor::abrir_formulario("formDatos");
  auto* f = qobject_cast<editor::FormDatos*>(editor::buscar_formulario("formDatos"));
  // Choosing index 1 must select Basico, the only installed style, and load a preview into
  // imagenEstilo.
  f->Testilo->setCurrentIndex(1);
  EXPECT_EQ(f->Testilo->currentText(), "Basico");
  EXPECT_FALSE(f->imagenEstilo->pixmap().isNull());
}

}  // namespace
