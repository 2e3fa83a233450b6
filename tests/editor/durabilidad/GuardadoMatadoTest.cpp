// The five windows that save a picture or document with its row, each save run in a process of
// its own that is killed at every rename, flush and unlink it makes (Paradas.h), from the first
// to the last, then the editor's start: the row and every file it names are both old or both
// new, never the new file with the old row nor the old file with the new row, and the media
// journal has the new file's "PUT" (article pictures, documents, content pictures) exactly when
// the row is new; nothing of the killed run stays. With the new file under the stored name (same extension) and under another;
// the media folder copied and restored before the start, as a backup would.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CatalogoDeGuardados.h"
#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "Paradas.h"
#include "editor/Formularios.h"
#include "editor/Barrido.h"
#include "editor/FormArticulo.h"
#include "editor/FormContenido.h"
#include "editor/FormEmpresa.h"

namespace {

using namespace prueba;

constexpr const char* kViejo = "old";

class GuardadoMatado : public CatalogoDeGuardados {
 protected:
  void SetUp() override {
    CatalogoDeGuardados::SetUp();
    abrir("#1#");
  }

  // Every row and file as SetUp left them, for the next child to start from (with no flush:
  // the child's own writes are the ones that count).
  void restaurar() {
    base().ejecutarGuion("PRAGMA synchronous = OFF; BEGIN;");
    base().ejecutar("UPDATE articulos SET Treferen = 'REF-7', Tfoto = 'jpg' WHERE Narticul = 7");
    base().ejecutar("UPDATE documentos SET Tdocumen = 'doc', Textensi = 'pdf' WHERE Ndocumen = 70");
    base().ejecutar("UPDATE contenidoSecciones SET Tconteni = 'C', Timagen = 'jpg' WHERE Nconteni = 5");
    base().ejecutar("UPDATE datosCatalogo SET Tcatalog = 'Primavera', Timagen = 'jpg' WHERE Ncatalog = 1000");
    base().ejecutar("UPDATE datosEmpresa SET Tempresa = 'Acme', Tlogo = 'jpg' WHERE Nempresa = 7");
    base().ejecutar("DELETE FROM mediosConfirmados");
    base().ejecutar("DELETE FROM comandosFtp");
    base().ejecutarGuion("COMMIT; PRAGMA synchronous = FULL;");
    // The database's log emptied into its file, so that every child starts from the same state and
    // meets the same stops (no checkpoint in one run and not in another).
    base().ejecutarGuion("PRAGMA wal_checkpoint(TRUNCATE);");
    fs::remove_all(medios());
    fs::create_directories(medios());
    for (const char* viejo : {"artimg_7.jpg", "file_70.pdf", "conimg_5.jpg", "portada_1000.jpg", "logo_7.jpg",
                              "imp_logo_7.jpg"})
      escribirTexto(medios() / viejo, kViejo);
  }

  // The folder copied with its files' times and modes, and the copy put in its place.
  static void copiarYRestaurar(const fs::path& carpeta) {
    const fs::path copia = carpeta.string() + ".copia";
    const std::string orden = "cp -a '" + carpeta.string() + "' '" + copia.string() + "'";
    ASSERT_EQ(std::system(orden.c_str()), 0);
    fs::remove_all(carpeta);
    fs::rename(copia, carpeta);
  }

  template <class T>
  void escribirEn(QWidget* v, const char* control, const QString& texto) {
    v->findChild<T*>(QString::fromLatin1(control))->setText(texto);
  }
  editor::FormArticulo* abrirArticulo() {
    datos->rsArticulos.moveFirst();
    datos->rsArticulos.find("Narticul", ado::Valor(std::int64_t{7}));
    pulsar(datos, "botonModificarArticulo");
    return ventana<editor::FormArticulo>("formArticulo");
  }
};

// One window's save: the choice of a new file and the text "nuevo", made in this process, and
// the click that saves them, made in the child; where the row keeps its text and extension.
struct Ventana {
  const char* nombre;
  std::function<void(const std::string& archivo)> elegirNuevo;
  std::function<void()> guardar;
  std::string texto;      // the query of the text the save changes
  std::string extension;  // the query of the stored extension
  std::string viejaExtension;
  std::vector<std::string> prefijos;  // of the files the row names
  std::string numero;
  bool journal = false;  // whether the media journal records its file
};

TEST_F(GuardadoMatado, AtEveryStopTheRowAndItsFilesAreBothOldOrBothNew) {
  const auto documento = [&] {
    if (!ventana<QWidget>("formDocumento")) {
      auto* a = abrirArticulo();
      a->rsDocumentos.moveFirst();
      pulsar(a, "botonModificar");
    }
    return ventana<QWidget>("formDocumento");
  };
  const auto empresa = [&] {
    if (!ventana<editor::FormEmpresa>("formEmpresa")) {
      editor::FormEmpresa::empresaACargar = 7;
      editor::abrir_formulario(QStringLiteral("formEmpresa"));
    }
    return ventana<editor::FormEmpresa>("formEmpresa");
  };
  const auto contenido = [&] {
    if (!ventana<editor::FormContenido>("formContenido")) datos->botonModificarContenido_Click();
    return ventana<editor::FormContenido>("formContenido");
  };
  const Ventana ventanas[] = {
      {"article",
       [&](const std::string& archivo) {
         auto* d = ventana<editor::FormArticulo>("formArticulo") ? ventana<editor::FormArticulo>("formArticulo")
                                                                 : abrirArticulo();
         elegir(archivo);
         pulsar(d, "botonCambiarImagen");
         d->Treferen->setText(QStringLiteral("nuevo"));
       },
       [&] { pulsar(ventana<editor::FormArticulo>("formArticulo"), "botonModificarNuevo"); },
       "SELECT Treferen FROM articulos WHERE Narticul = 7", "SELECT Tfoto FROM articulos WHERE Narticul = 7", "jpg",
       {"artimg_"}, "7", true},
      {"document",
       [&](const std::string& archivo) {
         QWidget* d = documento();
         elegir(archivo);
         pulsar(d, "botonCambiarDocumento");
         escribirEn<QLineEdit>(d, "Tdocumen", QStringLiteral("nuevo"));
       },
       [&] { pulsar(documento(), "botonModificarNuevo"); },
       "SELECT Tdocumen FROM documentos WHERE Ndocumen = 70", "SELECT Textensi FROM documentos WHERE Ndocumen = 70",
       "pdf", {"file_"}, "70", true},
      {"content",
       [&](const std::string& archivo) {
         elegir(archivo);
         contenido()->botonCambiarImagen_Click();
         contenido()->eleccion().esperar();
         contenido()->Tconteni->setText(QStringLiteral("nuevo"));
       },
       [&] { contenido()->botonModificarNuevo_Click(); },
       "SELECT Tconteni FROM contenidoSecciones WHERE Nconteni = 5",
       "SELECT Timagen FROM contenidoSecciones WHERE Nconteni = 5", "jpg", {"conimg_"}, "5", true},
      {"cover",
       [&](const std::string& archivo) {
         elegir(archivo);
         datos->botonCambiarImagen_Click();
         datos->eleccion().esperar();
         datos->Tcatalog->setText(QStringLiteral("nuevo"));
       },
       [&] { datos->botonModificarNuevo_Click(); },
       "SELECT Tcatalog FROM datosCatalogo WHERE Ncatalog = 1000",
       "SELECT Timagen FROM datosCatalogo WHERE Ncatalog = 1000", "jpg", {"portada_"}, "1000"},
      {"company",
       [&](const std::string& archivo) {
         elegir(archivo);
         empresa()->botonCambiarImagen_Click();
         empresa()->eleccion().esperar();
         empresa()->Tempresa->setText(QStringLiteral("nuevo"));
       },
       [&] { empresa()->botonModificarNuevo_Click(); },
       "SELECT Tempresa FROM datosEmpresa WHERE Nempresa = 7", "SELECT Tlogo FROM datosEmpresa WHERE Nempresa = 7",
       "jpg", {"logo_", "imp_logo_"}, "7"},
  };
  for (const Ventana& v : ventanas) {
    // The same extension: the new file keeps the stored name; in capitals, a name of its own.
    for (const bool mismoNombre : {true, false}) {
      const std::string vieja = v.viejaExtension;
      const std::string nueva = mismoNombre ? vieja : (vieja == "pdf" ? "PDF" : "JPG");
      restaurar();
      v.elegirNuevo((vieja == "pdf" ? "nuevo." : "nueva.") + nueva);
      const paradas::Fin entero = paradas::en_hijo(0, v.guardar);
      ASSERT_FALSE(entero.fallo || entero.matado) << v.nombre;
      ASSERT_GT(entero.paradas, 4) << v.nombre;
      EXPECT_EQ(valor(v.texto).textoO(), "nuevo") << v.nombre << " was not saved by its child";
      for (long k = 1; k <= entero.paradas + 1; ++k) {
        SCOPED_TRACE(std::string(v.nombre) + " ." + nueva + " killed at stop " + std::to_string(k) + " of " +
                     std::to_string(entero.paradas));
        restaurar();
        const paradas::Fin fin = paradas::en_hijo(k, v.guardar);
        ASSERT_FALSE(fin.fallo);
        EXPECT_EQ(fin.matado, k <= entero.paradas);
        // The database's next start opens it with every committed row.
        arranqueTrasMatar(base());
        // The media folder copied as a backup keeps it and restored (every file gets another
        // number on the disk), then the editor's next start: whatever a kill left, nothing is
        // told as lost.
        copiarYRestaurar(entorno.programa.carpeta() / "salida");
        const auto sinColocar = editor::barrer_programa(entorno.programa.carpeta(), &base());
        EXPECT_TRUE(sinColocar.empty()) << editor::texto_medios_sin_colocar(sinColocar, medios()).toStdString();
        const bool filaNueva = valor(v.texto).textoO() == "nuevo";
        EXPECT_EQ(valor(v.extension).textoO(), filaNueva ? nueva : vieja);
        for (const std::string& prefijo : v.prefijos) {
          const fs::path nombrado = medios() / (prefijo + v.numero + "." + (filaNueva ? nueva : vieja));
          if (filaNueva) {
            EXPECT_NE(prueba::contenido(nombrado), kViejo) << nombrado << " is the old file under the new row";
          } else {
            EXPECT_EQ(prueba::contenido(nombrado), kViejo) << nombrado << " is not the old file under the old row";
          }
          // A file the row does not name was never placed.
          if (!filaNueva && !mismoNombre) {
            EXPECT_FALSE(fs::exists(medios() / (prefijo + v.numero + "." + nueva)));
          }
        }
        // A change of letter case only is journalled "PUT" alone.
        std::vector<std::string> lineas;
        if (filaNueva && v.journal) lineas.push_back("PUT " + v.prefijos.front() + v.numero + "." + nueva);
        EXPECT_EQ(diario(), lineas);
        EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
        EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
        EXPECT_EQ(cuenta("SELECT count(*) FROM mediosPorQuitar"), 0);
      }
    }
  }
}

}  // namespace
