// Two editors on one program folder, their steps crossed at the moments that matter (Cruces.h):
// whichever order their commits take, the stored file is the one the row committed last names,
// and what a start removes or places is decided under the database's write lock.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "CatalogoDeGuardados.h"
#include "Cruces.h"
#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "editor/Formularios.h"
#include "editor/Barrido.h"
#include "editor/EliminarFilas.h"
#include "editor/medios/Escritura.h"
#include "editor/FormArticulo.h"
#include "editor/FormContenido.h"
#include "editor/FormEmpresa.h"
#include "editor/medios/MediosConfirmados.h"
#include "editor/medios/MediosNombrados.h"
#include "editor/medios/MediosPorQuitar.h"
#include "platform/ado/Error.h"

namespace {

using namespace prueba;

constexpr const char* kViejo = "old";

// A row that names media files: its table, key and extension column, and its files' prefixes.
struct Fila {
  const char* tabla;
  const char* clave;
  const char* columna;
  std::int64_t numero;
  std::vector<std::string> prefijos;
  std::string nombre(std::size_t i, const std::string& extension) const {
    return prefijos[i] + std::to_string(numero) + "." + extension;
  }
};
const Fila kArticulo7{"articulos", "Narticul", "Tfoto", 7, {"artimg_"}};
const Fila kDocumento70{"documentos", "Ndocumen", "Textensi", 70, {"file_"}};
const Fila kContenido5{"contenidoSecciones", "Nconteni", "Timagen", 5, {"conimg_"}};
const Fila kPortada1000{"datosCatalogo", "Ncatalog", "Timagen", 1000, {"portada_"}};
const Fila kEmpresa7{"datosEmpresa", "Nempresa", "Tlogo", 7, {"logo_", "imp_logo_"}};

class DosEditores : public CatalogoDeGuardados {
 protected:
  void SetUp() override {
    CatalogoDeGuardados::SetUp();
    otro.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
    abrir("#1#");
  }
  void TearDown() override {
    cruces::desarmar();
    Edicion::TearDown();
  }

  // The row with `extension` and its files holding "old", nothing pending.
  void restaurar(const Fila& f, const std::string& extension) {
    base().ejecutar(std::string("UPDATE ") + f.tabla + " SET " + f.columna + " = ? WHERE " + f.clave + " = ?",
                    {ado::Valor(extension), ado::Valor(f.numero)});
    base().ejecutar("DELETE FROM mediosConfirmados");
    base().ejecutar("DELETE FROM comandosFtp");
    fs::remove_all(medios());
    fs::create_directories(medios());
    for (std::size_t i = 0; i < f.prefijos.size(); ++i) escribirTexto(medios() / f.nombre(i, extension), kViejo);
  }
  // Read by the other editor's connection.
  std::string extensionDe(const Fila& f) {
    ado::Sentencia s(otro, std::string("SELECT ") + f.columna + " FROM " + f.tabla + " WHERE " + f.clave + " = ?",
                     {ado::Valor(f.numero)});
    return s.paso() ? std::string(s.texto(0)) : std::string();
  }
  // The other editor's save of the row with `extension`, as any editor saves: its files
  // prepared ("B"), the row and the records committed, the files placed; then the files of the
  // extension it showed before (`anterior`) removed, by the same rule.
  void guardaElOtro(const Fila& f, const std::string& extension, const std::string& anterior) {
    std::vector<editor::MedioConfirmado> suyos;
    for (std::size_t i = 0; i < f.prefijos.size(); ++i) {
      const fs::path preparado = editor::nombre_preparado(medios() / f.nombre(i, extension));
      escribirTexto(preparado, "B");
      suyos.push_back({f.nombre(i, extension), preparado.filename().string()});
    }
    {
      ado::Transaccion t(otro);
      otro.ejecutar(std::string("UPDATE ") + f.tabla + " SET " + f.columna + " = ? WHERE " + f.clave + " = ?",
                    {ado::Valor(extension), ado::Valor(f.numero)});
      for (const auto& m : suyos) editor::anotar_confirmado(otro, m);
      t.confirmar();
    }
    editor::colocar_confirmados(otro, medios(), suyos);
    if (anterior.empty() || anterior == extension) return;
    for (std::size_t i = 0; i < f.prefijos.size(); ++i) editor::borrar_medio(medios() / f.nombre(i, anterior));
  }
  // The row names `extension` and each of its files is the other editor's.
  void esDelOtro(const Fila& f, const std::string& extension) {
    EXPECT_EQ(extensionDe(f), extension);
    for (std::size_t i = 0; i < f.prefijos.size(); ++i)
      EXPECT_EQ(contenido(medios() / f.nombre(i, extension)), "B") << f.nombre(i, extension) << " is not the row's";
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
    EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
  }


  ado::Conexion otro;  // the second editor's connection to the same database
};

// One window's save of a new file under another extension: the choice and the click.
struct Ventana {
  const char* nombre;
  const Fila* fila;
  std::function<void(const std::string& archivo)> elegir;
  std::function<void()> guardar;
};

// Editor A changes the file's extension and has placed the new file; before it removes the
// former extension's file, editor B saves that extension (commit, place, remove A's file). The
// row names B's extension and B's file stays, in every window and both orders of extensions.
TEST_F(DosEditores, ASaveCommittedBetweenAnotherSavesPlacementAndItsRemovalKeepsItsFile) {
  const Ventana ventanas[] = {
      {"article", &kArticulo7,
       [&](const std::string& archivo) {
         elegir(archivo);
         pulsar(abrirArticulo(), "botonCambiarImagen");
       },
       [&] { pulsar(abrirArticulo(), "botonModificarNuevo"); }},
      {"document", &kDocumento70,
       [&](const std::string& archivo) {
         elegir(archivo);
         pulsar(abrirDocumento(), "botonCambiarDocumento");
       },
       [&] { pulsar(abrirDocumento(), "botonModificarNuevo"); }},
      {"content", &kContenido5,
       [&](const std::string& archivo) {
         elegir(archivo);
         abrirContenido()->botonCambiarImagen_Click();
         abrirContenido()->eleccion().esperar();
       },
       [&] { abrirContenido()->botonModificarNuevo_Click(); }},
      {"cover", &kPortada1000,
       [&](const std::string& archivo) {
         elegir(archivo);
         datos->botonCambiarImagen_Click();
         datos->eleccion().esperar();
       },
       [&] { datos->botonModificarNuevo_Click(); }},
      {"company", &kEmpresa7,
       [&](const std::string& archivo) {
         elegir(archivo);
         abrirEmpresa()->botonCambiarImagen_Click();
         abrirEmpresa()->eleccion().esperar();
       },
       [&] { abrirEmpresa()->botonModificarNuevo_Click(); }},
  };
  for (const Ventana& v : ventanas) {
    const bool documento = v.fila == &kDocumento70;
    for (const bool mayusculas : {true, false}) {
      const std::string deA = documento ? (mayusculas ? "PDF" : "pdf") : (mayusculas ? "JPG" : "jpg");
      const std::string deB = documento ? (mayusculas ? "pdf" : "PDF") : (mayusculas ? "jpg" : "JPG");
      SCOPED_TRACE(std::string(v.nombre) + ": A saves ." + deA + ", B saves ." + deB);
      const Fila& f = *v.fila;
      restaurar(f, deB);
      // Windows open on the stored row, as the user had them.
      editor::cerrar_formularios_hijos();
      procesar();
      datos = abrir("#1#");
      v.elegir((documento ? "nuevo." : "nueva.") + deA);
      // B's turn comes once A's new file has its name, at A's next step outside a transaction.
      cruces::armar(base().nativa(), [&] { return fs::exists(medios() / f.nombre(0, deA)); },
                    [&] { guardaElOtro(f, deB, deA); });
      v.guardar();
      EXPECT_TRUE(cruces::desarmar()) << "B never ran";
      esDelOtro(f, deB);
      // A's own file went with the extension it replaced.
      for (std::size_t i = 0; i < f.prefijos.size(); ++i) EXPECT_FALSE(fs::exists(medios() / f.nombre(i, deA)));
    }
  }
}

// Editor A deletes the picture of a row; between its commit and the removal of the file, editor
// B saves the row with a picture of that extension: B's file stays.
TEST_F(DosEditores, APictureSavedBetweenAnotherPicturesDeleteAndItsRemovalStays) {
  const struct {
    const char* nombre;
    const Fila* fila;
    std::function<void()> eliminar;
  } casos[] = {
      {"article", &kArticulo7, [&] { pulsar(abrirArticulo(), "botonEliminarFoto"); }},
      {"content", &kContenido5, [&] { abrirContenido()->botonEliminarFoto_Click(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const Fila& f = *c.fila;
    restaurar(f, "jpg");
    editor::cerrar_formularios_hijos();
    procesar();
    datos = abrir("#1#");
    cruces::armar(base().nativa(), [&] { return extensionDe(f).empty(); }, [&] { guardaElOtro(f, "jpg", ""); });
    c.eliminar();
    EXPECT_TRUE(cruces::desarmar()) << "B never ran";
    esDelOtro(f, "jpg");
  }
}

// A start is placing what killed runs left and listing the media folder; another editor saves
// article 7 and is killed right after its commit, before its file takes its name. The start
// keeps that editor's prepared file, and the next start places it.
TEST_F(DosEditores, AStartKeepsAFileCommittedWhileItListsTheFolder) {
  restaurar(kArticulo7, "jpg");
  // What a killed run left for the start to place, so that it has a placing transaction.
  const std::string muertoDoc = propioMuerto("listo", 1);
  escribirTexto(medios() / muertoDoc, "new");
  base().ejecutar("INSERT INTO mediosConfirmados (Tarchivo, Tpreparado) VALUES ('file_70.pdf', ?)",
                  {ado::Valor(muertoDoc)});
  const std::string muertoB = propioMuerto("listo", 2);
  cruces::armar(
      base().nativa(), [&] { return contenido(medios() / "file_70.pdf") == "new"; },
      [&] {
        // B: its prepared file written, its row and record committed, then killed.
        escribirTexto(medios() / muertoB, "B");
        ado::Transaccion t(otro);
        otro.ejecutar("UPDATE articulos SET Treferen = 'B' WHERE Narticul = 7");
        editor::anotar_confirmado(otro, {"artimg_7.jpg", muertoB});
        t.confirmar();
      });
  editor::barrer_programa(entorno.programa.carpeta(), &base());
  EXPECT_TRUE(cruces::desarmar()) << "B never ran";
  EXPECT_EQ(contenido(medios() / muertoB), "B");
  // The next start.
  editor::barrer_programa(entorno.programa.carpeta(), &base());
  esDelOtro(kArticulo7, "jpg");
  EXPECT_EQ(valor("SELECT Treferen FROM articulos WHERE Narticul = 7").textoO(), "B");
  EXPECT_EQ(contenido(medios() / "file_70.pdf"), "new");
}

// The one door every removal of a stored file passes: the change that makes a file nobody's
// records its removal in its own transaction, and the file goes after the commit only while no
// row of any kind names it, whatever the case of its letters, decided under the write lock. A
// committed save still waiting for its file protects nothing once its row names another: its
// placement is refused then.
TEST_F(DosEditores, OnlyAFileNoRowNamesIsRemoved) {
  base().ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Tlogo) VALUES (8, 'Otra', 'png')");
  const struct {
    std::string archivo;
    bool nombrado;
  } casos[] = {
      {"artimg_7.jpg", true},      {"artimg_7.JPG", false},   {"artimg_8.jpg", false},
      {"file_70.pdf", true},       {"file_70.PDF", false},    {"conimg_5.jpg", true},
      {"conimg_5.png", false},     {"portada_1000.jpg", true}, {"portada_1000.gif", false},
      {"logo_7.jpg", true},        {"imp_logo_7.jpg", true},  {"logo_8.png", true},
      {"imp_logo_8.jpg", false},   {"logo_7.png", false},     {"artimg_9.png", false},
  };
  fs::remove_all(medios());
  fs::create_directories(medios());
  editor::anotar_confirmado(base(), {"artimg_9.png", propioMuerto("listo")});
  std::vector<fs::path> archivos;
  for (const auto& c : casos) {
    escribirTexto(medios() / c.archivo, kViejo);
    archivos.push_back(medios() / c.archivo);
  }
  // A name no row could give is no media file of the folder: never recorded.
  escribirTexto(medios() / "pendiente_1.jpg", kViejo);
  archivos.push_back(medios() / "pendiente_1.jpg");
  std::vector<fs::path> recordados;
  {
    ado::Transaccion t(base(), ado::Transaccion::Modo::Inmediata);
    recordados = editor::deber_quitar(base(), archivos, 1000, editor::Anotar::Nada).archivos;
    t.confirmar();
  }
  for (const auto& c : casos)
    EXPECT_EQ(std::count(recordados.begin(), recordados.end(), medios() / c.archivo), c.nombrado ? 0 : 1) << c.archivo;
  EXPECT_EQ(std::count(recordados.begin(), recordados.end(), medios() / "pendiente_1.jpg"), 0);
  // Article 8 saved since with a JPG: its file stays, though recorded.
  articulo(8, 1, "REF-8", "jpg");
  const auto quitar = [&](ado::Transaccion::Modo modo) {
    std::exception_ptr fallo;
    ado::Transaccion t(base(), modo);
    const auto tratados = editor::quitar_debidos(base(), recordados, fallo).intentados;
    t.confirmar();
    EXPECT_FALSE(fallo);
    return tratados;
  };
  {
    // The write lock held by another editor: nothing is removed.
    ado::Transaccion bloqueo(otro, ado::Transaccion::Modo::Inmediata);
    EXPECT_THROW(quitar(ado::Transaccion::Modo::SinEsperar), ado::Error);
  }
  EXPECT_TRUE(fs::exists(medios() / "artimg_7.JPG"));
  const auto tratados = quitar(ado::Transaccion::Modo::Inmediata);
  for (const auto& c : casos) {
    const bool queda = c.nombrado || c.archivo == "artimg_8.jpg";
    EXPECT_EQ(fs::exists(medios() / c.archivo), queda) << c.archivo;
    EXPECT_EQ(std::count(tratados.begin(), tratados.end(), medios() / c.archivo), queda ? 0 : 1) << c.archivo;
  }
  EXPECT_TRUE(fs::exists(medios() / "pendiente_1.jpg"));
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosPorQuitar"), 0);
}

TEST(NombreMedio, OnlyTheNamesARowGivesAreRead) {
  using editor::NombreMedio;
  const struct {
    const char* nombre;
    std::optional<NombreMedio> leido;
  } casos[] = {
      {"artimg_7.jpg", NombreMedio{editor::kArticulo, 7, "jpg"}},
      {"imp_logo_12.JPG", NombreMedio{editor::kLogoImpresion, 12, "JPG"}},
      {"logo_12.png", NombreMedio{editor::kLogo, 12, "png"}},
      {"file_-3.pdf", NombreMedio{editor::kDocumento, -3, "pdf"}},
      {"portada_1000.jpeg", NombreMedio{editor::kPortada, 1000, "jpeg"}},
      {"conimg_5.jpg", NombreMedio{editor::kContenido, 5, "jpg"}},
      {"artimg_07.jpg", std::nullopt},
      {"artimg_7.j.pg", std::nullopt},
      {"artimg_7.", std::nullopt},
      {"artimg_.jpg", std::nullopt},
      {"artimg_7", std::nullopt},
      {"artimg_+7.jpg", std::nullopt},
      {"artimg_99999999999999999999.jpg", std::nullopt},
      {"foto_7.jpg", std::nullopt},
      {".artimg_7.jpg", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(editor::leer_nombre_medio(c.nombre), c.leido) << c.nombre;
}

}  // namespace
