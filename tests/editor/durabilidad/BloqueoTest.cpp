// Another connection (another editor, an import's one transaction) holds the database's write
// lock from a chosen step of a save or a delete on (Cruces.h): a save whose row committed is
// told as saved and its file placed once the lock goes, while the editor runs, and so is an import
// that committed; a delete's files go and its journal lines are written then; a save or delete
// that could not commit is told as failed and changes nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CatalogoDeGuardados.h"
#include "Cruces.h"
#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "editor/ArbolFamilias.h"
#include "editor/Arranque.h"
#include "editor/FormArticulo.h"
#include "editor/FormContenido.h"
#include "editor/FormDatos.h"
#include "editor/FormEmpresa.h"
#include "editor/Formularios.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/medios/MediosEnEspera.h"

namespace {

using namespace prueba;
using std::chrono::milliseconds;

constexpr const char* kViejo = "old";

class Bloqueo : public CatalogoDeGuardados {
 protected:
  void SetUp() override {
    CatalogoDeGuardados::SetUp();
    otro.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
    // Steps that meet the lock before their commit give up soon: the sweep stays short.
    base().esperaBloqueo(milliseconds(150));
    abrir("#1#");
  }
  void TearDown() override {
    cruces::desarmar();
    soltar();
    Edicion::TearDown();
  }

  // Every row and file as the fixture made them, the windows closed and the catalogue open.
  void restaurar() {
    editor::cerrar_formularios_hijos();
    procesar();
    editor::descartar_medios_en_espera();
    base().ejecutar("DELETE FROM estructuraCatalogo WHERE Nfamilia = 1");
    base().ejecutar("DELETE FROM seccionesCatalogo");
    filas();
    base().ejecutar("UPDATE datosCatalogo SET Timagen = 'jpg' WHERE Ncatalog = 1000");
    base().ejecutar("UPDATE datosEmpresa SET Tlogo = 'jpg' WHERE Nempresa = 7");
    base().ejecutar("DELETE FROM mediosConfirmados");
    base().ejecutar("DELETE FROM comandosFtp");
    fs::remove_all(medios());
    fs::create_directories(medios());
    // The old pictures are pictures, which the windows show.
    escribirTexto(medios() / "file_70.pdf", kViejo);
    for (const char* viejo : {"artimg_7.jpg", "conimg_5.jpg", "portada_1000.jpg", "logo_7.jpg", "imp_logo_7.jpg"})
      crearImagen(medios() / viejo, 40, 30);
    viejos_.clear();
    for (const std::string& n : nombresEn(medios())) viejos_[n] = contenido(medios() / n);
    datos = abrir("#1#");
    entorno.dialogos.mensajes.clear();
  }

  // From now on, the other connection takes the write lock at this editor's step `k` (counted
  // from 1: each statement outside a transaction, file removal and folder listing).
  void bloquearEnPaso(long k) {
    pasos_ = 0;
    cruces::armar(base().nativa(), [this, k] { return ++pasos_ == k; }, [this] { otro.ejecutarGuion("BEGIN IMMEDIATE;"); });
  }
  void soltar() {
    if (otro.abierta() && otro.enTransaccion()) otro.ejecutarGuion("COMMIT;");
  }
  // The editor runs (its timers fire) until no media work waits, within `plazo`.
  static void dejarCorrer(milliseconds plazo) {
    const auto limite = std::chrono::steady_clock::now() + plazo;
    while (editor::medios_en_espera() && std::chrono::steady_clock::now() < limite) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(10);
    }
  }
  bool contoFallo() const {
    for (const auto& m : entorno.dialogos.mensajes)
      if (m.icono == ui::Icono::Critico) return true;
    return false;
  }
  std::string fallos() const {
    std::string r;
    for (const auto& m : entorno.dialogos.mensajes) r += m.texto.toStdString() + " | ";
    return r;
  }


  // Whether the file holds what restaurar() wrote there.
  bool esViejo(const std::string& nombre) const {
    const auto it = viejos_.find(nombre);
    return it != viejos_.end() && contenido(medios() / nombre) == it->second;
  }

  ado::Conexion otro;

 private:
  long pasos_ = 0;
  std::map<std::string, std::string> viejos_;
};

// One window's save of a new file under another extension (so that the former file goes too).
struct Guardado {
  const char* nombre;
  std::function<void()> elegir;  // the new file chosen in the window
  std::function<void()> guardar;
  std::string extension;  // the query of the stored extension
  std::vector<std::string> nuevos;
  std::vector<std::string> viejos;
  std::vector<std::string> diario;  // the journal's lines once saved
};

TEST_F(Bloqueo, ASaveIsToldAsSavedOnlyWhenItCommittedAndItsFileIsPlacedOnceTheLockGoes) {
  const Guardado guardados[] = {
      {"article", [&] { elegir("nueva.JPG"); pulsar(abrirArticulo(), "botonCambiarImagen"); },
       [&] { pulsar(abrirArticulo(), "botonModificarNuevo"); }, "SELECT Tfoto FROM articulos WHERE Narticul = 7",
       {"artimg_7.JPG"}, {"artimg_7.jpg"}, {"PUT artimg_7.JPG"}},
      {"document", [&] { elegir("nuevo.PDF"); pulsar(abrirDocumento(), "botonCambiarDocumento"); },
       [&] { pulsar(abrirDocumento(), "botonModificarNuevo"); }, "SELECT Textensi FROM documentos WHERE Ndocumen = 70",
       {"file_70.PDF"}, {"file_70.pdf"}, {"PUT file_70.PDF"}},
      {"content", [&] { elegir("nueva.JPG"); abrirContenido()->botonCambiarImagen_Click(); abrirContenido()->eleccion().esperar(); },
       [&] { abrirContenido()->botonModificarNuevo_Click(); },
       "SELECT Timagen FROM contenidoSecciones WHERE Nconteni = 5", {"conimg_5.JPG"}, {"conimg_5.jpg"},
       {"PUT conimg_5.JPG"}},
      {"cover", [&] { elegir("nueva.JPG"); datos->botonCambiarImagen_Click(); datos->eleccion().esperar(); },
       [&] { datos->botonModificarNuevo_Click(); }, "SELECT Timagen FROM datosCatalogo WHERE Ncatalog = 1000",
       {"portada_1000.JPG"}, {"portada_1000.jpg"}, {}},
      {"company", [&] { elegir("nueva.JPG"); abrirEmpresa()->botonCambiarImagen_Click(); abrirEmpresa()->eleccion().esperar(); },
       [&] { abrirEmpresa()->botonModificarNuevo_Click(); }, "SELECT Tlogo FROM datosEmpresa WHERE Nempresa = 7",
       {"logo_7.JPG", "imp_logo_7.JPG"}, {"logo_7.jpg", "imp_logo_7.jpg"}, {}},
  };
  for (const Guardado& g : guardados) {
    long guardadosBloqueados = 0;
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::string(g.nombre) + ", the lock taken at step " + std::to_string(k));
      restaurar();
      g.elegir();
      bloquearEnPaso(k);
      g.guardar();
      if (!cruces::desarmar()) break;  // the save has fewer steps
      const bool guardado = valor(g.extension).textoO() == fs::path(g.nuevos.front()).extension().string().substr(1);
      EXPECT_NE(contoFallo(), guardado) << fallos();
      if (guardado) {
        ++guardadosBloqueados;
        // Committed: what waits is done once the lock goes, while the editor runs.
        soltar();
        dejarCorrer(milliseconds(20000));
        EXPECT_FALSE(editor::medios_en_espera());
        for (const std::string& n : g.nuevos) {
          EXPECT_TRUE(fs::exists(medios() / n)) << n;
          EXPECT_FALSE(esViejo(n)) << n;
        }
        for (const std::string& n : g.viejos) EXPECT_FALSE(fs::exists(medios() / n)) << n;
        EXPECT_EQ(diario(), g.diario);
      } else {
        soltar();
        dejarCorrer(milliseconds(20000));
        for (const std::string& n : g.viejos) EXPECT_TRUE(esViejo(n)) << n;
        for (const std::string& n : g.nuevos) EXPECT_FALSE(fs::exists(medios() / n)) << n;
        EXPECT_EQ(diario(), std::vector<std::string>{});
      }
      EXPECT_FALSE(contoFallo() && guardado) << fallos();
      EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
      EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
    }
    // The lock was taken after the commit at least once (the placement's step).
    EXPECT_GT(guardadosBloqueados, 0) << g.nombre;
  }
}

// One delete: the click, the rows it removes and the files and journal lines it leaves.
struct Borrado {
  const char* nombre;
  std::function<void()> borrar;
  std::string quedan;  // counts the rows the delete removes
  std::vector<std::string> archivos;
  std::vector<std::string> diario;
};

TEST_F(Bloqueo, ADeletesFilesGoAndAreJournalledOnceTheLockGoes) {
  const Borrado borrados[] = {
      {"article picture", [&] { pulsar(abrirArticulo(), "botonEliminarFoto"); },
       "SELECT count(*) FROM articulos WHERE Tfoto = 'jpg'", {"artimg_7.jpg"}, {"DEL artimg_7.jpg"}},
      {"document",
       [&] {
         auto* a = abrirArticulo();
         a->rsDocumentos.moveFirst();
         pulsar(a, "botonEliminarDocumento");
       },
       "SELECT count(*) FROM documentos", {"file_70.pdf"}, {"DEL file_70.pdf"}},
      {"content picture", [&] { abrirContenido()->botonEliminarFoto_Click(); },
       "SELECT count(*) FROM contenidoSecciones WHERE Timagen = 'jpg'", {"conimg_5.jpg"}, {"DEL conimg_5.jpg"}},
      {"article",
       [&] {
         datos->rsArticulos.moveFirst();
         pulsar(datos, "botonEliminarArticulo");
       },
       "SELECT count(*) FROM articulos", {"artimg_7.jpg", "file_70.pdf"}, {"DEL artimg_7.jpg", "DEL file_70.pdf"}},
      {"family", [&] { pulsar(datos, "botonEliminarEstructura"); }, "SELECT count(*) FROM estructuraCatalogo",
       {"artimg_7.jpg", "file_70.pdf"}, {"DEL artimg_7.jpg", "DEL file_70.pdf"}},
      {"content", [&] { pulsar(datos, "botonEliminarContenido"); }, "SELECT count(*) FROM contenidoSecciones",
       {"conimg_5.jpg"}, {"DEL conimg_5.jpg"}},
      {"section", [&] { pulsar(datos, "botonEliminarSeccion"); }, "SELECT count(*) FROM seccionesCatalogo",
       {"conimg_5.jpg"}, {"DEL conimg_5.jpg"}},
  };
  for (const Borrado& b : borrados) {
    long borradosBloqueados = 0;
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::string(b.nombre) + ", the lock taken at step " + std::to_string(k));
      restaurar();
      ASSERT_EQ(cuenta(b.quedan), 1);
      bloquearEnPaso(k);
      b.borrar();
      if (!cruces::desarmar()) break;
      const bool borrado = cuenta(b.quedan) == 0;
      EXPECT_NE(contoFallo(), borrado) << fallos();
      soltar();
      dejarCorrer(milliseconds(20000));
      EXPECT_FALSE(editor::medios_en_espera());
      if (borrado) {
        ++borradosBloqueados;
        for (const std::string& n : b.archivos) EXPECT_FALSE(fs::exists(medios() / n)) << n;
        EXPECT_EQ(diario(), b.diario);
      } else {
        for (const std::string& n : b.archivos) EXPECT_TRUE(esViejo(n)) << n;
        EXPECT_EQ(diario(), std::vector<std::string>{});
      }
    }
    EXPECT_GT(borradosBloqueados, 0) << b.nombre;
  }
}

// The lock held by another program for longer than a statement waits for it, from right after
// the save's commit: the window does not wait, the save is told as saved, and its picture is in
// place soon after the lock goes, while the editor runs.
TEST_F(Bloqueo, APictureIsPlacedWhileTheEditorRunsAfterALongLock) {
  base().esperaBloqueo(milliseconds(5000));
  restaurar();
  elegir("nueva.JPG");
  pulsar(abrirArticulo(), "botonCambiarImagen");
  // The other takes the lock once the row is committed, and keeps it 6 s.
  cruces::armar(
      base().nativa(), [&] { return cuenta("SELECT count(*) FROM mediosConfirmados") > 0; },
      [&] {
        otro.ejecutarGuion("BEGIN IMMEDIATE;");
        QTimer::singleShot(6000, [&] { soltar(); });
      });
  const auto clic = std::chrono::steady_clock::now();
  pulsar(abrirArticulo(), "botonModificarNuevo");
  const auto respuesta = std::chrono::steady_clock::now() - clic;
  ASSERT_TRUE(cruces::desarmar());
  EXPECT_FALSE(contoFallo()) << fallos();
  // Well under the wait of a statement for a lock (5 s), which the window no longer makes.
  EXPECT_LT(respuesta, milliseconds(4500));
  EXPECT_FALSE(fs::exists(medios() / "artimg_7.JPG"));
  const auto limite = clic + std::chrono::seconds(25);
  while (!fs::exists(medios() / "artimg_7.JPG") && std::chrono::steady_clock::now() < limite) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  EXPECT_EQ(contenido(medios() / "artimg_7.JPG").substr(0, 2), "\xFF\xD8");
  EXPECT_FALSE(fs::exists(medios() / "artimg_7.jpg"));
  EXPECT_EQ(valor("SELECT Tfoto FROM articulos WHERE Narticul = 7").textoO(), "JPG");
  EXPECT_EQ(diario(), (std::vector<std::string>{"PUT artimg_7.JPG"}));
  EXPECT_FALSE(contoFallo()) << fallos();
}

// An import commits its rows and the records of its staged files in one transaction, then places
// the files: another connection taking the write lock right after that commit does not make it
// told as failed, and its files are placed, with the journal lines it wrote, once the lock goes.
TEST_F(Bloqueo, AnImportThatCommittedIsToldAsImportedAndItsFilesArePlacedOnceTheLockGoes) {
  const fs::path carpeta = fuera() / "importar";
  fs::create_directories(carpeta / "files");
  crearImagen(carpeta / "files" / "foto.jpg", 40, 30);
  escribirTexto(carpeta / "tree_nested.xml",
                "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n<TREE ref=\"1\">Uno\r\n"
                "<TREE ref=\"1\" producto=\"1\">\r\n<producto>\r\n<ref>R-8</ref>\r\n<titulo>T</titulo>\r\n"
                "<descripcion></descripcion>\r\n<precio>0</precio>\r\n<foto fotox=\"0\" fotoy=\"0\">foto.jpg</foto>\r\n"
                "</producto>\r\n</TREE>\r\n</TREE>\r\n</TREE_MENU_NESTED>\r\n");
  escribirTexto(carpeta / "articulos.txt", "ref;nombre;foto\r\nR-9;T;foto.jpg\r\n");
  // Through the windows, as the user does it: the option of the import window and what follows.
  const auto importar = [&](int opcion, const char* archivo) {
    auto* ventana = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    ASSERT_NE(ventana, nullptr);
    ventana->Option1[opcion]->click();
    ventana->fileXml->setText(QString::fromStdString((carpeta / archivo).string()));
    ventana->botonAceptar_Click();
  };
  const struct {
    const char* nombre;
    const char* referencia;
    int aviso;
    std::function<void()> correr;
  } importaciones[] = {
      {"2.0", "R-8", 5082, [&] { importar(1, "tree_nested.xml"); }},
      {"delimited", "R-9", 5093,
       [&] {
         importar(2, "articulos.txt");
         auto* csv = qobject_cast<editor::FormImportarCsv*>(editor::buscar_formulario("formImportarCsv"));
         ASSERT_NE(csv, nullptr);
         csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(1)));
         for (auto [lista, columna] : {std::pair{csv->Treferen, 1}, {csv->Tarticul, 2}, {csv->Tfoto, 3}})
           lista->setCurrentIndex(lista->findData(columna));
         csv->carpeta->setText(QString::fromStdString((carpeta / "files").string()));
         csv->botonAceptar_Click();
         editor::cerrar_formulario(editor::buscar_formulario("formImportarCsv"));
         editor::cerrar_formulario(editor::buscar_formulario("formImportarCatalogo"));
       }},
  };
  for (const auto& i : importaciones) {
    SCOPED_TRACE(i.nombre);
    restaurar();
    // The first step after the commit that stored the records of the import's files.
    cruces::armar(
        base().nativa(), [&] { return cuenta("SELECT count(*) FROM mediosConfirmados") > 0; },
        [&] { otro.ejecutarGuion("BEGIN IMMEDIATE;"); });
    i.correr();
    procesar();
    ASSERT_TRUE(cruces::desarmar());
    // Told as imported, and nothing else.
    const std::string importado = w(i.aviso).toStdString() + " | ";
    EXPECT_EQ(fallos(), importado);
    const long articulo = cuenta("SELECT Narticul FROM articulos WHERE Treferen = ?", {i.referencia});
    const std::string foto = "artimg_" + std::to_string(articulo) + ".jpg";
    EXPECT_TRUE(editor::medios_en_espera());
    EXPECT_FALSE(fs::exists(medios() / foto));
    soltar();
    dejarCorrer(milliseconds(20000));
    EXPECT_FALSE(editor::medios_en_espera());
    EXPECT_EQ(tamanoImagen(medios() / foto), QSize(40, 30)) << foto;
    EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + foto});
    EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
    EXPECT_EQ(fallos(), importado);
  }
}

// The editor starts while another program holds the write lock: the start does not wait for it,
// and once the lock goes it places what a killed save left and tells what it could not place.
TEST_F(Bloqueo, AStartWhileAnotherHoldsTheLockPlacesOnceItGoes) {
  restaurar();
  editor::cerrar_formularios_hijos();
  procesar();
  const std::string muerto = propioMuerto("listo", 1);
  escribirTexto(medios() / muerto, "new");
  editor::anotar_confirmado(base(), {"file_70.pdf", muerto, std::nullopt, *editor::contenido_archivo(medios() / muerto)});
  editor::anotar_confirmado(base(), {"artimg_7.jpg", propioMuerto("listo", 2)});
  base().esperaBloqueo(milliseconds(5000));
  otro.ejecutarGuion("BEGIN IMMEDIATE;");
  entorno.dialogos.mensajes.clear();
  const auto inicio = std::chrono::steady_clock::now();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  // The start no longer waits twice 5 s for the lock.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(8));
  EXPECT_EQ(textos(), std::vector<QString>{});
  EXPECT_TRUE(esViejo("file_70.pdf"));
  dejarCorrer(milliseconds(1000));
  EXPECT_TRUE(editor::medios_en_espera());
  soltar();
  dejarCorrer(milliseconds(20000));
  EXPECT_FALSE(editor::medios_en_espera());
  EXPECT_EQ(contenido(medios() / "file_70.pdf"), "new");
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
  EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  // An earlier version's record without the digest: the file of its name cannot be told from the
  // one before.
  EXPECT_TRUE(entorno.dialogos.mensajes[0].texto.contains(
      QStringLiteral("'artimg_7.jpg': el registro, de una versi\u00F3n anterior del programa, no permite saber si el "
                     "archivo que hay con ese nombre es el que se guard\u00F3 o el anterior; se ha dejado como "
                     "est\u00E1.")))
      << entorno.dialogos.mensajes[0].texto.toStdString();
}

}  // namespace
