// The five windows that save a picture or document with its row, cut at the renames of the
// new file as a kill there cuts them: before the row is stored the old state stays whole;
// after it, the editor's next start gives the row the file it names.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <stdexcept>

#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "editor/Barrido.h"
#include "editor/Escritura.h"
#include "editor/FormArticulo.h"
#include "editor/FormContenido.h"
#include "editor/FormEmpresa.h"

namespace {

using namespace prueba;
using Clase = editor::NombrePropio::Clase;

enum class Corte { AlPreparar, AlColocar };
Corte corte = Corte::AlPreparar;

// Fails the rename that a kill would cut: the one to the prepared name, or the one to the final name.
void cortar(const fs::path&, const fs::path& a) {
  const bool preparado = editor::clasificar_nombre(a.filename().string()).clase == Clase::Preparado;
  if (preparado == (corte == Corte::AlPreparar)) throw std::runtime_error("killed here");
}

class GuardadoCortado : public Edicion {
 protected:
  void SetUp() override {
    Edicion::SetUp();
    familia(1, 1000, "Muebles");
    articulo(7, 1, "REF-7", "jpg");
    documento(70, 7, "pdf");
    base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (10, 'S', 10, 1000)");
    base().ejecutar("INSERT INTO contenidoSecciones (Nconteni, Tconteni, Timagen, Norden, Nseccion) "
                    "VALUES (5, 'C', 'jpg', 5, 10)");
    for (const char* viejo : {"artimg_7.jpg", "file_70.pdf", "conimg_5.jpg", "portada_1000.jpg", "logo_7.jpg",
                              "imp_logo_7.jpg"})
      escribirTexto(medios() / viejo, "old");
    // The catalogue's style is installed, so that its window saves.
    fs::create_directories(entorno.programa.carpeta() / "estilos" / "Basico");
    escribirTexto(entorno.programa.carpeta() / "estilos" / "Basico.xml");
    crearImagen(fuera() / "nueva.JPG", 400, 300);
    escribirTexto(fuera() / "nuevo.PDF", "new");
    abrir("#1#");
    editor::poner_gancho_colocacion(cortar);
  }
  void TearDown() override { editor::poner_gancho_colocacion(nullptr); }

  void elegir(const char* archivo) { entorno.dialogos.archivos.push_back(QString::fromStdString((fuera() / archivo).string())); }
  editor::FormArticulo* articuloAbierto() {
    if (!ventana<editor::FormArticulo>("formArticulo")) {
      datos->rsArticulos.moveFirst();
      datos->rsArticulos.find("Narticul", ado::Valor(std::int64_t{7}));
      pulsar(datos, "botonModificarArticulo");
    }
    return ventana<editor::FormArticulo>("formArticulo");
  }
};

TEST_F(GuardadoCortado, KilledAtEitherRenameNothingIsLost) {
  struct Caso {
    const char* ventana;
    std::function<void()> elegirYGuardar;  // the second call saves the choice again
    std::string extension;                 // the query of the stored extension
    std::vector<std::string> nuevos;       // the files the new row names
  };
  const Caso casos[] = {
      {"article",
       [&] {
         auto* d = articuloAbierto();
         if (d->Tfoto->text().size() <= 3) {
           elegir("nueva.JPG");
           pulsar(d, "botonCambiarImagen");
         }
         pulsar(d, "botonModificarNuevo");
       },
       "SELECT Tfoto FROM articulos WHERE Narticul = 7", {"artimg_7.JPG"}},
      {"document",
       [&] {
         if (!ventana<QWidget>("formDocumento")) {
           auto* a = articuloAbierto();
           a->rsDocumentos.moveFirst();
           pulsar(a, "botonModificar");
           elegir("nuevo.PDF");
           pulsar(ventana<QWidget>("formDocumento"), "botonCambiarDocumento");
         }
         pulsar(ventana<QWidget>("formDocumento"), "botonModificarNuevo");
       },
       "SELECT Textensi FROM documentos WHERE Ndocumen = 70", {"file_70.PDF"}},
      {"content",
       [&] {
         auto* d = ventana<editor::FormContenido>("formContenido");
         if (!d) {
           datos->botonModificarContenido_Click();
           d = ventana<editor::FormContenido>("formContenido");
           elegir("nueva.JPG");
           d->botonCambiarImagen_Click();
         }
         d->botonModificarNuevo_Click();
       },
       "SELECT Timagen FROM contenidoSecciones WHERE Nconteni = 5", {"conimg_5.JPG"}},
      {"cover",
       [&] {
         if (datos->Timagen->text().size() <= 3) {
           elegir("nueva.JPG");
           datos->botonCambiarImagen_Click();
         }
         datos->botonModificarNuevo_Click();
       },
       "SELECT Timagen FROM datosCatalogo WHERE Ncatalog = 1000", {"portada_1000.JPG"}},
      {"company",
       [&] {
         auto* d = ventana<editor::FormEmpresa>("formEmpresa");
         if (!d) {
           editor::FormEmpresa::empresaACargar = 7;
           editor::abrir_formulario(QStringLiteral("formEmpresa"));
           d = ventana<editor::FormEmpresa>("formEmpresa");
           elegir("nueva.JPG");
           d->botonCambiarImagen_Click();
         }
         d->botonModificarNuevo_Click();
       },
       "SELECT Tlogo FROM datosEmpresa WHERE Nempresa = 7", {"logo_7.JPG", "imp_logo_7.JPG"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ventana);
    const auto viejos = nombresEn(medios());
    // Cut before the row is stored: the save fails, the old row and files stay, nothing is left.
    corte = Corte::AlPreparar;
    c.elegirYGuardar();
    EXPECT_EQ(valor(c.extension).textoO(), c.ventana == std::string("document") ? "pdf" : "jpg");
    EXPECT_EQ(nombresEn(medios()), viejos);

    // Cut at the rename after the row is stored: the new file waits, complete, under its
    // prepared name; the run ends there, and the next start places it.
    corte = Corte::AlColocar;
    c.elegirYGuardar();
    EXPECT_EQ(valor(c.extension).textoO(), c.ventana == std::string("document") ? "PDF" : "JPG");
    for (const std::string& n : c.nuevos) EXPECT_FALSE(fs::exists(medios() / n)) << n;
    comoMuerto(medios());
    editor::barrer_programa(entorno.programa.carpeta(), &base());
    for (const std::string& n : c.nuevos) {
      if (c.ventana == std::string("document")) EXPECT_EQ(contenido(medios() / n), "new");
      else EXPECT_TRUE(tamanoImagen(medios() / n).isValid()) << n;
    }
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
  }
}

}  // namespace
