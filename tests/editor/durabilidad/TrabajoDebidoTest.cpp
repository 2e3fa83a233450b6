// What a commit owes the media folder and its journal (files to place and remove, "PUT" and "DEL"
// lines) is recorded with it: every save, every kind of delete and both imports, run by an editor
// of its own (a process) that is killed at every stop it makes, or killed or closed while its
// files wait for another program's lock, end after the next start with the files and the journal
// lines their committed rows call for. Two and three editors queueing their work behind another
// program never place or journal a file for a row that is gone; a program that only reads never
// keeps a save back nor makes it told as failed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CatalogoDeGuardados.h"
#include "Cruces.h"
#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "Paradas.h"
#include "editor/Arranque.h"
#include "editor/Barrido.h"
#include "editor/EliminarCatalogo.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/FormArticulo.h"
#include "editor/FormContenido.h"
#include "editor/FormDatos.h"
#include "editor/FormEmpresa.h"
#include "editor/FormInicio.h"
#include "editor/Formularios.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/ArbolFamilias.h"
#include "editor/medios/MediosConfirmados.h"
#include "editor/medios/MediosEnEspera.h"
#include "editor/medios/MediosNombrados.h"
#include "editor/medios/MediosPorQuitar.h"
#include "platform/ado/Conexion.h"

namespace {

using namespace prueba;
using std::chrono::milliseconds;

constexpr const char* kViejo = "old";

// What a change leaves once it committed: the files it made, those it removed, and the journal.
struct Esperado {
  std::vector<std::string> nuevos;
  std::vector<std::string> idos;
  std::vector<std::string> diario;
};

// One change an editor makes through its windows.
struct Accion {
  const char* nombre;
  std::function<void()> preparar;  // in this process: the windows opened, a file chosen
  std::function<void()> hacer;     // the click, in the editor's own process
  std::string hecho;               // a query that counts 1 once the change committed
  std::function<Esperado()> esperado;
};

class Debido : public CatalogoDeGuardados {
 protected:
  void SetUp() override {
    CatalogoDeGuardados::SetUp();
    crearImagen(fuera() / "nueva.png", 400, 300, "PNG");
    escribirTexto(fuera() / "nuevo.doc", "new");
    // The files an import reads: a 2.0 catalogue and a delimited text, each with one picture.
    importar_ = fuera() / "importar";
    fs::create_directories(importar_ / "files");
    crearImagen(importar_ / "files" / "foto.jpg", 40, 30);
    escribirTexto(importar_ / "tree_nested.xml",
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n<TREE ref=\"1\">Uno\r\n"
                  "<TREE ref=\"1\" producto=\"1\">\r\n<producto>\r\n<ref>R-8</ref>\r\n<titulo>T</titulo>\r\n"
                  "<descripcion></descripcion>\r\n<precio>0</precio>\r\n<foto fotox=\"0\" fotoy=\"0\">foto.jpg</foto>\r\n"
                  "</producto>\r\n</TREE>\r\n</TREE>\r\n</TREE_MENU_NESTED>\r\n");
    escribirTexto(importar_ / "articulos.txt", "ref;nombre;foto\r\nR-9;T;foto.jpg\r\n");
    otro.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
    restaurar();
  }
  void TearDown() override {
    cruces::desarmar();
    soltar();
    Edicion::TearDown();
  }

  // The rows, files, journal and records as the fixture makes them, the windows closed, the
  // catalogue window open on family 1, the database's log emptied into its file (so that every
  // run meets the same stops).
  void restaurar() {
    editor::cerrar_formularios_hijos();
    procesar();
    editor::descartar_medios_en_espera();
    base().ejecutarGuion(
        "DELETE FROM datosCatalogo; DELETE FROM datosEmpresa; DELETE FROM mediosConfirmados; "
        "DELETE FROM mediosPorQuitar; DELETE FROM comandosFtp;");
    insertarEmpresa(7, "Acme");
    insertarEmpresa(8, "Otra");
    insertarCatalogo(1000, "Primavera", 7);
    filas();
    fs::remove_all(medios());
    fs::create_directories(medios());
    escribirTexto(medios() / "file_70.pdf", kViejo);
    for (const char* viejo : {"artimg_7.jpg", "conimg_5.jpg", "portada_1000.jpg", "logo_7.jpg", "imp_logo_7.jpg",
                              "logo_8.jpg", "imp_logo_8.jpg"})
      crearImagen(medios() / viejo, 40, 30);
    viejos_.clear();
    for (const std::string& n : nombresEn(medios())) viejos_[n] = contenido(medios() / n);
    base().ejecutarGuion("PRAGMA wal_checkpoint(TRUNCATE);");
    datos = abrir("#1#");
    entorno.dialogos.mensajes.clear();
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
  bool esViejo(const std::string& nombre) const {
    const auto it = viejos_.find(nombre);
    return it != viejos_.end() && contenido(medios() / nombre) == it->second;
  }
  std::string conRegistros() const {
    return "SELECT (SELECT count(*) FROM mediosConfirmados) + (SELECT count(*) FROM mediosPorQuitar)";
  }
  // Runs `commit`, a change of this editor, with `bloqueo` taking the write lock right after its
  // commit (which adds records to those of other editors), so that its media work waits until
  // it is retried; the lock is let go after. Whether it was taken.
  bool conTrabajoRetenido(ado::Conexion& bloqueo, const std::function<void()>& commit) {
    const long antes = cuenta(conRegistros());
    cruces::armar(base().nativa(), [&] { return cuenta(conRegistros()) > antes; },
                  [&] { bloqueo.ejecutarGuion("BEGIN IMMEDIATE;"); });
    commit();
    const bool retenido = cruces::desarmar();
    if (bloqueo.enTransaccion()) bloqueo.ejecutarGuion("COMMIT;");
    return retenido;
  }

  // Through the import window, as the user does it: its option and what follows.
  void importarXml() {
    auto* ventana = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    ASSERT_NE(ventana, nullptr);
    ventana->Option1[1]->click();
    ventana->fileXml->setText(QString::fromStdString((importar_ / "tree_nested.xml").string()));
    ventana->botonAceptar_Click();
  }
  void importarCsv() {
    auto* ventana = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    ASSERT_NE(ventana, nullptr);
    ventana->Option1[2]->click();
    ventana->fileXml->setText(QString::fromStdString((importar_ / "articulos.txt").string()));
    ventana->botonAceptar_Click();
    auto* csv = qobject_cast<editor::FormImportarCsv*>(editor::buscar_formulario("formImportarCsv"));
    ASSERT_NE(csv, nullptr);
    csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(1)));
    for (auto [lista, columna] : {std::pair{csv->Treferen, 1}, {csv->Tarticul, 2}, {csv->Tfoto, 3}})
      lista->setCurrentIndex(lista->findData(columna));
    csv->carpeta->setText(QString::fromStdString((importar_ / "files").string()));
    csv->botonAceptar_Click();
  }
  // The picture an import made, once its article is there: its file and its line.
  Esperado importado(const char* referencia) {
    const long n = cuenta("SELECT coalesce(max(Narticul), 0) FROM articulos WHERE Treferen = ?", {referencia});
    if (n == 0) return {};
    const std::string foto = "artimg_" + std::to_string(n) + ".jpg";
    return {{foto}, {}, {"PUT " + foto}};
  }

  // Every save, delete and import of the windows.
  std::vector<Accion> acciones() {
    const auto elegirEn = [this](const char* archivo, const std::function<void()>& boton) {
      return [this, archivo, boton] {
        elegir(archivo);
        boton();
      };
    };
    return {
        {"article save",
         elegirEn("nueva.png", [this] { pulsar(abrirArticulo(), "botonCambiarImagen"); }),
         [this] { pulsar(abrirArticulo(), "botonModificarNuevo"); },
         "SELECT count(*) FROM articulos WHERE Narticul = 7 AND Tfoto = 'png'",
         [] { return Esperado{{"artimg_7.png"}, {"artimg_7.jpg"}, {"DEL artimg_7.jpg", "PUT artimg_7.png"}}; }},
        {"document save",
         elegirEn("nuevo.doc", [this] { pulsar(abrirDocumento(), "botonCambiarDocumento"); }),
         [this] { pulsar(abrirDocumento(), "botonModificarNuevo"); },
         "SELECT count(*) FROM documentos WHERE Ndocumen = 70 AND Textensi = 'doc'",
         [] { return Esperado{{"file_70.doc"}, {"file_70.pdf"}, {"DEL file_70.pdf", "PUT file_70.doc"}}; }},
        {"content save",
         elegirEn("nueva.png",
                  [this] {
                    abrirContenido()->botonCambiarImagen_Click();
                    abrirContenido()->eleccion().esperar();
                  }),
         [this] { abrirContenido()->botonModificarNuevo_Click(); },
         "SELECT count(*) FROM contenidoSecciones WHERE Nconteni = 5 AND Timagen = 'png'",
         [] { return Esperado{{"conimg_5.png"}, {"conimg_5.jpg"}, {"DEL conimg_5.jpg", "PUT conimg_5.png"}}; }},
        {"cover save",
         elegirEn("nueva.png",
                  [this] {
                    datos->botonCambiarImagen_Click();
                    datos->eleccion().esperar();
                  }),
         [this] { datos->botonModificarNuevo_Click(); },
         "SELECT count(*) FROM datosCatalogo WHERE Ncatalog = 1000 AND Timagen = 'png'",
         [] { return Esperado{{"portada_1000.png"}, {"portada_1000.jpg"}, {}}; }},
        {"company save",
         elegirEn("nueva.png",
                  [this] {
                    abrirEmpresa()->botonCambiarImagen_Click();
                    abrirEmpresa()->eleccion().esperar();
                  }),
         [this] { abrirEmpresa()->botonModificarNuevo_Click(); },
         "SELECT count(*) FROM datosEmpresa WHERE Nempresa = 7 AND Tlogo = 'png'",
         [] { return Esperado{{"logo_7.png", "imp_logo_7.png"}, {"logo_7.jpg", "imp_logo_7.jpg"}, {}}; }},
        {"article picture delete", [this] { abrirArticulo(); },
         [this] { pulsar(abrirArticulo(), "botonEliminarFoto"); },
         "SELECT count(*) FROM articulos WHERE Narticul = 7 AND Tfoto = ''",
         [] { return Esperado{{}, {"artimg_7.jpg"}, {"DEL artimg_7.jpg"}}; }},
        {"document delete", [this] { abrirArticulo()->rsDocumentos.moveFirst(); },
         [this] { pulsar(abrirArticulo(), "botonEliminarDocumento"); },
         "SELECT count(*) = 0 FROM documentos WHERE Ndocumen = 70",
         [] { return Esperado{{}, {"file_70.pdf"}, {"DEL file_70.pdf"}}; }},
        {"content picture delete", [this] { abrirContenido(); }, [this] { abrirContenido()->botonEliminarFoto_Click(); },
         "SELECT count(*) FROM contenidoSecciones WHERE Nconteni = 5 AND Timagen = ''",
         [] { return Esperado{{}, {"conimg_5.jpg"}, {"DEL conimg_5.jpg"}}; }},
        {"article delete", [this] { datos->rsArticulos.moveFirst(); },
         [this] { pulsar(datos, "botonEliminarArticulo"); }, "SELECT count(*) = 0 FROM articulos",
         [] { return Esperado{{}, {"artimg_7.jpg", "file_70.pdf"}, {"DEL artimg_7.jpg", "DEL file_70.pdf"}}; }},
        {"family delete", [] {}, [this] { pulsar(datos, "botonEliminarEstructura"); },
         "SELECT count(*) = 0 FROM estructuraCatalogo",
         [] { return Esperado{{}, {"artimg_7.jpg", "file_70.pdf"}, {"DEL artimg_7.jpg", "DEL file_70.pdf"}}; }},
        {"content delete", [] {}, [this] { pulsar(datos, "botonEliminarContenido"); },
         "SELECT count(*) = 0 FROM contenidoSecciones",
         [] { return Esperado{{}, {"conimg_5.jpg"}, {"DEL conimg_5.jpg"}}; }},
        {"section delete", [] {}, [this] { pulsar(datos, "botonEliminarSeccion"); },
         "SELECT count(*) = 0 FROM seccionesCatalogo",
         [] { return Esperado{{}, {"conimg_5.jpg"}, {"DEL conimg_5.jpg"}}; }},
        {"catalogue delete", [] {}, [this] { editor::eliminar_catalogo(datos); },
         "SELECT count(*) = 0 FROM datosCatalogo",
         [] { return Esperado{{}, {"artimg_7.jpg", "file_70.pdf", "conimg_5.jpg", "portada_1000.jpg"}, {}}; }},
        {"company delete",
         [] {
           editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
           auto* lista = qobject_cast<editor::FormAbrirEmpresa*>(editor::buscar_formulario("formAbrirEmpresa"));
           lista->rsEmpresas.moveFirst();
           lista->rsEmpresas.find("Nempresa", ado::Valor(std::int64_t{8}));
         },
         [] { qobject_cast<editor::FormAbrirEmpresa*>(editor::buscar_formulario("formAbrirEmpresa"))->botonEliminar_Click(); },
         "SELECT count(*) = 0 FROM datosEmpresa WHERE Nempresa = 8",
         [] { return Esperado{{}, {"logo_8.jpg", "imp_logo_8.jpg"}, {}}; }},
        {"2.0 import", [] {}, [this] { importarXml(); }, "SELECT count(*) FROM articulos WHERE Treferen = 'R-8'",
         [this] { return importado("R-8"); }},
        {"delimited import", [] {}, [this] { importarCsv(); }, "SELECT count(*) FROM articulos WHERE Treferen = 'R-9'",
         [this] { return importado("R-9"); }},
    };
  }

  // After the next start: the change's rows and files and journal belong together, whether it
  // committed or not, and nothing of it is left waiting or hidden.
  void comprobar(const Accion& a, bool debeHaberse = false) {
    const bool hecho = cuenta(a.hecho) > 0;
    if (debeHaberse) {
      EXPECT_TRUE(hecho) << "the change did not commit";
    }
    const Esperado e = a.esperado();
    if (hecho) {
      for (const std::string& n : e.nuevos) {
        EXPECT_TRUE(fs::exists(medios() / n)) << n << " is not in place";
        EXPECT_FALSE(esViejo(n)) << n;
      }
      for (const std::string& n : e.idos) EXPECT_FALSE(fs::exists(medios() / n)) << n << " stays";
      EXPECT_EQ(diario(), e.diario);
    } else {
      for (const std::string& n : e.idos) EXPECT_TRUE(esViejo(n)) << n << " is not the old file";
      for (const std::string& n : e.nuevos) EXPECT_FALSE(fs::exists(medios() / n)) << n;
      EXPECT_EQ(diario(), std::vector<std::string>{});
    }
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
    EXPECT_EQ(cuenta(conRegistros()), 0);
  }

  ado::Conexion otro;  // another program on the same database

 private:
  fs::path importar_;
  std::map<std::string, std::string> viejos_;
};

// The folder copied with its files' times and modes, and the copy put in its place.
void copiarYRestaurar(const fs::path& carpeta) {
  const fs::path copia = carpeta.string() + ".copia";
  const std::string orden = "cp -a '" + carpeta.string() + "' '" + copia.string() + "'";
  ASSERT_EQ(std::system(orden.c_str()), 0);
  fs::remove_all(carpeta);
  fs::rename(copia, carpeta);
}

// Each delete and import run in an editor of its own, killed at every rename, flush and unlink it
// makes from the first to the last (no other program on the database); the folder copied and
// restored as a backup would, then the next start: the database opens with every committed row
// (its log applied after a copy aside), and the files and the journal match the committed rows.
// (The saves: GuardadoMatadoTest.cpp.)
TEST_F(Debido, KilledAtEveryStopTheJournalMatchesTheCommittedRows) {
  for (const Accion& a : acciones()) {
    if (std::string(a.nombre).ends_with(" save")) continue;
    restaurar();
    a.preparar();
    const paradas::Fin entero = paradas::en_hijo(0, a.hacer);
    ASSERT_FALSE(entero.fallo || entero.matado) << a.nombre;
    ASSERT_GT(entero.paradas, 2) << a.nombre;
    ASSERT_EQ(cuenta(a.hecho), 1) << a.nombre << " was not done by its child";
    for (long k = 1; k <= entero.paradas + 1; ++k) {
      SCOPED_TRACE(std::string(a.nombre) + " killed at stop " + std::to_string(k) + " of " +
                   std::to_string(entero.paradas));
      restaurar();
      a.preparar();
      const paradas::Fin fin = paradas::en_hijo(k, a.hacer);
      ASSERT_FALSE(fin.fallo);
      EXPECT_EQ(fin.matado, k <= entero.paradas);
      arranqueTrasMatar(base());
      copiarYRestaurar(entorno.programa.carpeta() / "salida");
      const auto sinColocar = editor::barrer_programa(entorno.programa.carpeta(), &base());
      EXPECT_TRUE(sinColocar.empty()) << editor::texto_medios_sin_colocar(sinColocar, medios()).toStdString();
      comprobar(a);
    }
  }
}

// How an editor run in a process of its own ended, and what it told its user.
struct FinEditor {
  bool matado = false;
  bool fallo = false;
  bool bloqueado = false;  // the other program took the lock after its commit
  std::vector<std::pair<int, std::string>> mensajes;  // icon and text
};

// Runs `accion` in a child process (a fork of this one). The first time the child's connection,
// outside a transaction, is about to run a statement once `listo` holds there, this process
// takes a lock with `otro` (`bloquear`: the write lock, or the exclusive one) and keeps it until
// the child has ended. The child writes what it told its user to `mensajes` before it ends (by
// SIGKILL when `matar`, else as the editor closes).
FinEditor enHijoTrasBloqueo(ado::Conexion& conexion, ado::Conexion& otro, const std::function<bool()>& listo,
                            const std::function<void()>& accion, bool matar, const fs::path& mensajes,
                            const ui::DialogosGrabados& dialogos, const char* bloquear = "BEGIN IMMEDIATE;") {
  int aPadre[2];
  int aHijo[2];
  EXPECT_EQ(::pipe(aPadre), 0);
  EXPECT_EQ(::pipe(aHijo), 0);
  const pid_t hijo = paradas::bifurcar();
  if (hijo == 0) {
    ::close(aPadre[0]);
    ::close(aHijo[1]);
    cruces::armar(conexion.nativa(), listo, [&] {
      char c = 'L';
      if (::write(aPadre[1], &c, 1) != 1 || ::read(aHijo[0], &c, 1) != 1) ::_exit(254);
    });
    int salida = 0;
    try {
      accion();
      cruces::desarmar();
      if (!matar) {
        // The user closes the editor: its window asks, then tells what waits.
        editor::estado().formInicio->close();
        editor::terminar_medios_en_espera(milliseconds(0));
        editor::estado().conexion.cerrar();
      }
      std::ofstream salidaMensajes(mensajes);
      for (const auto& m : dialogos.mensajes)
        salidaMensajes << static_cast<int>(m.icono) << '\n' << m.texto.toStdString() << "\n\x1e\n";
      salidaMensajes.close();
      if (matar) ::raise(SIGKILL);
    } catch (...) {
      salida = 255;
    }
    ::_exit(salida);
  }
  ::close(aPadre[1]);
  ::close(aHijo[0]);
  FinEditor fin;
  int estado = 0;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    pollfd p{aPadre[0], POLLIN, 0};
    if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      char c = 0;
      if (::read(aPadre[0], &c, 1) == 1 && c == 'L') {
        otro.ejecutarGuion(bloquear);
        fin.bloqueado = true;
        c = 'k';
        EXPECT_EQ(::write(aHijo[1], &c, 1), 1);
      }
    }
    if (::waitpid(hijo, &estado, WNOHANG) == hijo) break;
    if (std::chrono::steady_clock::now() > limite) {
      ::kill(hijo, SIGKILL);
      ::waitpid(hijo, &estado, 0);
      fin.fallo = true;
      break;
    }
  }
  ::close(aPadre[0]);
  ::close(aHijo[1]);
  if (WIFSIGNALED(estado)) fin.matado = WTERMSIG(estado) == SIGKILL;
  else fin.fallo = fin.fallo || WEXITSTATUS(estado) != 0;
  std::ifstream entrada(mensajes);
  std::string icono;
  while (std::getline(entrada, icono)) {
    std::string texto, linea;
    while (std::getline(entrada, linea) && linea != "\x1e") texto += (texto.empty() ? "" : "\n") + linea;
    fin.mensajes.emplace_back(std::stoi(icono), texto);
  }
  return fin;
}

// Every change, its files waiting for another program's lock (the write lock, or the exclusive
// one, in turn) from right after its commit, and the editor killed (kill -9) or closed by its user
// then: the next start (at once, or, after a kill, once the lock it meets is gone)
// places every committed file with its "PUT", removes every deleted row's files with their
// "DEL", and tells nothing; the editor told the change as done, never as failed, and at its
// close that files still wait.
TEST_F(Debido, KilledOrClosedWhileItsFilesWaitTheNextStartFinishesThem) {
  const fs::path mensajes = fuera() / "mensajes.txt";
  const QString alCerrar = QStringLiteral("Los cambios est\u00E1n guardados, pero otro programa est\u00E1 usando la base "
                                          "de datos '%1' y todav\u00EDa quedan archivos por colocar o quitar en la "
                                          "carpeta '%2'. Se har\u00E1 la pr\u00F3xima vez que se inicie el editor.")
                               .arg(QString::fromStdString(editor::estado().archivoBaseDatos().string()),
                                    QString::fromStdString(medios().string()));
  int vez = 0;
  for (const Accion& a : acciones()) {
    for (const bool matar : {true, false}) {
      const char* bloquear = ++vez % 2 == 0 ? "BEGIN EXCLUSIVE;" : "BEGIN IMMEDIATE;";
      SCOPED_TRACE(std::string(a.nombre) + (matar ? ", killed, " : ", closed, ") + bloquear);
      restaurar();
      a.preparar();
      fs::remove(mensajes);
      const FinEditor fin = enHijoTrasBloqueo(base(), otro, [&] { return cuenta(a.hecho) > 0; }, a.hacer, matar,
                                              mensajes, entorno.dialogos, bloquear);
      EXPECT_TRUE(fin.bloqueado) << "no work waited";
      EXPECT_FALSE(fin.fallo);
      EXPECT_EQ(fin.matado, matar);
      if (matar) arranqueTrasMatar(base());
      // The child's messages: never a failure; at the close, that files wait.
      bool dijoCierre = false;
      for (const auto& [icono, texto] : fin.mensajes) {
        EXPECT_NE(icono, static_cast<int>(ui::Icono::Critico)) << texto;
        dijoCierre = dijoCierre || QString::fromStdString(texto) == alCerrar;
      }
      EXPECT_EQ(dijoCierre, !matar);
      // After a kill the next start meets the other program's lock still held: it does not wait,
      // and does its work once the lock goes, while it runs.
      if (!matar) soltar();
      entorno.dialogos.mensajes.clear();
      ASSERT_TRUE(editor::Main(entorno.servicios()));
      if (matar) {
        EXPECT_TRUE(editor::medios_en_espera());
        soltar();
        dejarCorrer(milliseconds(20000));
        EXPECT_FALSE(editor::medios_en_espera());
      }
      EXPECT_EQ(textos(), std::vector<QString>{});
      comprobar(a, true);
    }
  }
}

// A save, a delete and an import whose editor was killed while their files waited; then the start
// that finishes their work killed in turn at every stop of it, and the start after: that one
// finishes what was left, and tells nothing.
TEST_F(Debido, AStartKilledAtEveryStopOfTheWorkLeftLeavesItForTheNext) {
  const fs::path mensajes = fuera() / "mensajes.txt";
  for (const Accion& a : acciones()) {
    const std::string nombre = a.nombre;
    if (nombre != "article save" && nombre != "family delete" && nombre != "2.0 import") continue;
    const auto matadoConTrabajo = [&] {
      restaurar();
      a.preparar();
      const FinEditor fin = enHijoTrasBloqueo(base(), otro, [&] { return cuenta(a.hecho) > 0; }, a.hacer, true,
                                              mensajes, entorno.dialogos);
      ASSERT_TRUE(fin.bloqueado && fin.matado);
      soltar();
    };
    const auto arrancar = [&] { editor::barrer_programa(entorno.programa.carpeta(), &base()); };
    matadoConTrabajo();
    const paradas::Fin entero = paradas::en_hijo(0, arrancar);
    ASSERT_FALSE(entero.fallo || entero.matado) << nombre;
    ASSERT_GT(entero.paradas, 0) << nombre;
    for (long k = 1; k <= entero.paradas; ++k) {
      SCOPED_TRACE(nombre + ", the start killed at stop " + std::to_string(k) + " of " +
                   std::to_string(entero.paradas));
      matadoConTrabajo();
      const paradas::Fin fin = paradas::en_hijo(k, arrancar);
      ASSERT_FALSE(fin.fallo);
      EXPECT_TRUE(fin.matado);
      arranqueTrasMatar(base());
      const auto sinColocar = editor::barrer_programa(entorno.programa.carpeta(), &base());
      EXPECT_TRUE(sinColocar.empty()) << editor::texto_medios_sin_colocar(sinColocar, medios()).toStdString();
      comprobar(a, true);
    }
  }
}

// Editor A saves article 7 with a picture of another case (JPG) while editor B (a process of its
// own, which read the article before) deletes it; another program takes the lock right after A's
// commit and keeps it a while, so that both queue behind it and their work runs in either order
// once it goes (20 runs, the lock held from 50 ms to 1 s). Never a file or a "PUT" for the row
// that is gone.
TEST_F(Debido, ASaveAndADeleteOfOneArticleQueuedBehindAnotherProgramLeaveNothingOfIt) {
  int colocadoAntes = 0;  // runs in which A's picture was placed before B's delete removed it
  for (int vuelta = 0; vuelta < 20; ++vuelta) {
    const int espera = 50 * (vuelta + 1);
    SCOPED_TRACE("the lock held " + std::to_string(espera) + " ms");
    restaurar();
    datos->rsArticulos.moveFirst();
    elegir("nueva.JPG");
    pulsar(abrirArticulo(), "botonCambiarImagen");
    // Editor B waits for its turn, then deletes the article as it saw it.
    int orden[2];
    ASSERT_EQ(::pipe(orden), 0);
    const pid_t b = paradas::bifurcar();
    if (b == 0) {
      ::close(orden[1]);
      char c = 0;
      if (::read(orden[0], &c, 1) != 1) ::_exit(2);
      pulsar(datos, "botonEliminarArticulo");
      dejarCorrer(milliseconds(20000));
      ::_exit(cuenta("SELECT count(*) FROM articulos WHERE Narticul = 7") == 0 && !editor::medios_en_espera() ? 0 : 1);
    }
    ::close(orden[0]);
    // Right after A's commit the other program takes the lock, and B starts its delete.
    cruces::armar(
        base().nativa(), [&] { return cuenta("SELECT count(*) FROM mediosConfirmados") > 0; },
        [&] {
          otro.ejecutarGuion("BEGIN IMMEDIATE;");
          const char c = 'b';
          EXPECT_EQ(::write(orden[1], &c, 1), 1);
          QTimer::singleShot(espera, [&] { soltar(); });
        });
    pulsar(abrirArticulo(), "botonModificarNuevo");
    EXPECT_TRUE(cruces::desarmar());
    ::close(orden[1]);
    EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
    int estado = 0;
    bool visto = false;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(b, &estado, WNOHANG) == 0 && std::chrono::steady_clock::now() < limite) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
      visto = visto || fs::exists(medios() / "artimg_7.JPG");
    }
    colocadoAntes += visto ? 1 : 0;
    soltar();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "editor B did not delete the article";
    dejarCorrer(milliseconds(20000));
    EXPECT_EQ(cuenta("SELECT count(*) FROM articulos WHERE Narticul = 7"), 0);
    std::vector<std::string> fotos;
    for (const std::string& n : nombresEn(medios()))
      if (n.starts_with("artimg_7")) fotos.push_back(n);
    EXPECT_EQ(fotos, std::vector<std::string>{});
    EXPECT_EQ(diario(), (std::vector<std::string>{"DEL artimg_7.JPG", "DEL file_70.pdf"}));
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
    EXPECT_EQ(cuenta(conRegistros()), 0);
  }
  std::fprintf(stderr, "A's picture placed before B's delete in %d of 20 runs\n", colocadoAntes);
}

// Another editor on its own connection, doing what the windows do through the same steps: a save
// of an article's picture (its file prepared, the row and the records committed together; then
// placed), a delete of a family (its files listed, the rows and the records committed together;
// then removed).
class EditorDeFondo {
 public:
  EditorDeFondo(ado::Conexion& conexion, fs::path medios) : c_(conexion), medios_(std::move(medios)) {}
  // Commits the save of article `articulo` with a picture of `extension` (nothing when its row is gone).
  void guardar(std::int64_t articulo, const std::string& extension) {
    const std::string nombre = "artimg_" + std::to_string(articulo) + "." + extension;
    const fs::path preparado = editor::nombre_preparado(medios_ / nombre);
    escribirTexto(preparado, "B");
    ado::Transaccion t(c_, ado::Transaccion::Modo::Inmediata);
    const auto anterior = editor::extension_nombrada(c_, editor::kArticulo, articulo);
    if (c_.ejecutar("UPDATE articulos SET Tfoto = ? WHERE Narticul = ?", {ado::Valor(extension), ado::Valor(articulo)}) ==
        0) {
      fs::remove(preparado);
      return;
    }
    colocar_.push_back({nombre, preparado.filename().string(), std::nullopt,
                        *editor::contenido_archivo(preparado), 1000});
    editor::anotar_confirmado(c_, colocar_.back());
    if (anterior && *anterior != extension) {
      // As the windows do: a change of letter case only journals no "DEL" for the former name.
      const bool otroArchivo = QString::fromStdString(*anterior).compare(QString::fromStdString(extension),
                                                                         Qt::CaseInsensitive) != 0;
      const auto r = editor::deber_quitar(c_, {medios_ / ("artimg_" + std::to_string(articulo) + "." + *anterior)},
                                          1000, otroArchivo ? editor::Anotar::Intentados : editor::Anotar::Nada);
      quitar_.insert(quitar_.end(), r.archivos.begin(), r.archivos.end());
    }
    t.confirmar();
  }
  // Commits the delete of family `familia` with its articles and documents.
  void borrarFamilia(std::int64_t familia) {
    ado::Transaccion t(c_, ado::Transaccion::Modo::Inmediata);
    std::vector<fs::path> archivos;
    {
      ado::Sentencia s(c_, "SELECT Narticul, Tfoto FROM articulos WHERE Nfamilia = ? AND Tfoto <> ''",
                       {ado::Valor(familia)});
      while (s.paso())
        archivos.push_back(medios_ / ("artimg_" + std::to_string(s.entero(0)) + "." + std::string(s.texto(1))));
    }
    c_.ejecutar("DELETE FROM estructuraCatalogo WHERE Nfamilia = ?", {ado::Valor(familia)});
    const auto r = editor::deber_quitar(c_, archivos, 1000, editor::Anotar::Intentados);
    quitar_.insert(quitar_.end(), r.archivos.begin(), r.archivos.end());
    t.confirmar();
  }
  // Carries out what its commits owe, under the write lock.
  void cumplir() {
    ado::Transaccion t(c_, ado::Transaccion::Modo::Inmediata);
    editor::colocar_bajo_bloqueo(c_, medios_, colocar_);
    std::exception_ptr fallo;
    editor::quitar_debidos(c_, quitar_, fallo);
    t.confirmar();
    colocar_.clear();
    quitar_.clear();
  }

 private:
  ado::Conexion& c_;
  fs::path medios_;
  std::vector<editor::MedioConfirmado> colocar_;
  std::vector<fs::path> quitar_;
};

// Three editors on one folder: this one through its windows (saving article 7, or deleting family
// 1), two others through the same steps (saving article 8; deleting family 1, or saving article
// 7). Their commits in every order, then their queued work in every order: no file or "PUT" line
// is left for a row that is gone, and the journal ends with "DEL" for every picture of the family.
TEST_F(Debido, ThreeEditorsInEveryOrderLeaveNothingOfADeletedFamily) {
  ado::Conexion tercero;
  tercero.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
  ado::Conexion bloqueo;
  bloqueo.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
  for (const bool ventanaBorra : {false, true}) {
    std::vector<int> commits{0, 1, 2};
    do {
      std::vector<int> trabajos{0, 1, 2};
      do {
        std::string orden = ventanaBorra ? "the window deletes;" : "the window saves;";
        for (int i : commits) orden += " commit " + std::to_string(i);
        for (int i : trabajos) orden += ", work " + std::to_string(i);
        SCOPED_TRACE(orden);
        restaurar();
        articulo(8, 1, "REF-8", "jpg");
        crearImagen(medios() / "artimg_8.jpg", 40, 30);
        datos->simular_Estructura_Click();
        EditorDeFondo segundo(otro, medios());
        EditorDeFondo tercer(tercero, medios());
        // Editor 0 is this one: its work waits behind a lock taken right after its commit, and
        // runs when it is its turn.
        if (!ventanaBorra) {
          elegir("nueva.png");
          pulsar(abrirArticulo(), "botonCambiarImagen");
        }
        const std::function<void()> commit[] = {
            [&] {
              const bool retenido = conTrabajoRetenido(bloqueo, [&] {
                if (ventanaBorra) pulsar(datos, "botonEliminarEstructura");
                else pulsar(abrirArticulo(), "botonModificarNuevo");
              });
              // Committed (a save of a row already gone is not), its work waits for its turn.
              const bool hecho = ventanaBorra ? cuenta("SELECT count(*) FROM estructuraCatalogo WHERE Nfamilia = 1") == 0
                                              : cuenta("SELECT count(*) FROM articulos WHERE Narticul = 7 AND Tfoto = 'png'") == 1;
              EXPECT_EQ(retenido, hecho);
              EXPECT_EQ(editor::medios_en_espera(), hecho);
            },
            [&] { segundo.guardar(8, "png"); },
            [&] {
              if (ventanaBorra) tercer.guardar(7, "gif");
              else tercer.borrarFamilia(1);
            },
        };
        const std::function<void()> trabajo[] = {
            [&] { editor::reintentar_medios_en_espera(); },
            [&] { segundo.cumplir(); },
            [&] { tercer.cumplir(); },
        };
        for (int i : commits) commit[i]();
        for (int i : trabajos) trabajo[i]();
        EXPECT_FALSE(editor::medios_en_espera());
        EXPECT_EQ(cuenta("SELECT count(*) FROM estructuraCatalogo WHERE Nfamilia = 1"), 0);
        for (const std::string& n : nombresEn(medios())) EXPECT_FALSE(n.starts_with("artimg_")) << n << " stays";
        const std::vector<std::string> lineas = diario();
        for (const std::string& l : lineas) EXPECT_FALSE(l.starts_with("PUT ")) << l;
        for (const char* original : {"DEL artimg_7.jpg", "DEL artimg_8.jpg"})
          EXPECT_EQ(std::count(lineas.begin(), lineas.end(), original), 1) << original;
        EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
        EXPECT_EQ(cuenta(conRegistros()), 0);
      } while (std::next_permutation(trabajos.begin(), trabajos.end()));
    } while (std::next_permutation(commits.begin(), commits.end()));
  }
}

// The names in the media folder that begin with `prefijo`.
std::vector<std::string> empiezanPor(const fs::path& carpeta, const std::string& prefijo) {
  std::vector<std::string> r;
  for (const std::string& n : nombresEn(carpeta))
    if (n.starts_with(prefijo)) r.push_back(n);
  return r;
}

// A record's file saved .jpg, then .JPG (the same published file where names ignore case), then
// deleted, through every window that journals its files: the journal holds one line for the
// record after each step, never the "PUT" of the former case; and an import's picture saved so by
// another editor, which then deletes its family.
TEST_F(Debido, ACaseOnlyChangeThenADeleteLeaveNoLineForTheFormerName) {
  const auto guardarArticulo = [this](const char* archivo) {
    elegir(archivo);
    pulsar(abrirArticulo(), "botonCambiarImagen");
    pulsar(abrirArticulo(), "botonModificarNuevo");
  };
  const auto guardarContenido = [this](const char* archivo) {
    elegir(archivo);
    abrirContenido()->botonCambiarImagen_Click();
    abrirContenido()->eleccion().esperar();
    abrirContenido()->botonModificarNuevo_Click();
  };
  const auto guardarDocumento = [this](const char* archivo) {
    elegir(archivo);
    pulsar(abrirDocumento(), "botonCambiarDocumento");
    pulsar(abrirDocumento(), "botonModificarNuevo");
  };
  const auto conLaListaSola = [this] {
    editor::cerrar_formularios_hijos();
    procesar();
    datos = abrir("#1#");
  };
  const struct {
    const char* nombre;
    std::function<void(const char*)> guardar;
    const char* minusculas;
    const char* mayusculas;
    std::function<void()> eliminar;
    std::string prefijo;
    std::vector<std::string> trasEliminar;
  } casos[] = {
      {"article deleted", guardarArticulo, "nueva.jpg", "nueva.JPG",
       [&] {
         conLaListaSola();
         datos->rsArticulos.moveFirst();
         pulsar(datos, "botonEliminarArticulo");
       },
       "artimg_7.", {"DEL artimg_7.JPG", "DEL file_70.pdf"}},
      {"article picture deleted", guardarArticulo, "nueva.jpg", "nueva.JPG",
       [&] { pulsar(abrirArticulo(), "botonEliminarFoto"); }, "artimg_7.", {"DEL artimg_7.JPG"}},
      {"content deleted", guardarContenido, "nueva.jpg", "nueva.JPG",
       [&] {
         conLaListaSola();
         pulsar(datos, "botonEliminarContenido");
       },
       "conimg_5.", {"DEL conimg_5.JPG"}},
      {"document deleted", guardarDocumento, "nuevo.pdf", "nuevo.PDF",
       [&] {
         abrirArticulo()->rsDocumentos.moveFirst();
         pulsar(abrirArticulo(), "botonEliminarDocumento");
       },
       "file_70.", {"DEL file_70.PDF"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    restaurar();
    const std::string nombre = c.prefijo + std::string(c.minusculas).substr(std::string(c.minusculas).find('.') + 1);
    c.guardar(c.minusculas);
    dejarCorrer(milliseconds(5000));
    EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + nombre});
    c.guardar(c.mayusculas);
    dejarCorrer(milliseconds(5000));
    const std::string mayusculas = c.prefijo + std::string(c.mayusculas).substr(std::string(c.mayusculas).find('.') + 1);
    EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + mayusculas});
    EXPECT_EQ(empiezanPor(medios(), c.prefijo), std::vector<std::string>{mayusculas});
    c.eliminar();
    dejarCorrer(milliseconds(5000));
    EXPECT_EQ(diario(), c.trasEliminar);
    EXPECT_EQ(empiezanPor(medios(), c.prefijo), std::vector<std::string>{});
    EXPECT_EQ(cuenta(conRegistros()), 0);
  }
  // An imported picture.
  restaurar();
  importarXml();
  const long n = cuenta("SELECT max(Narticul) FROM articulos WHERE Treferen = 'R-8'");
  const long familia = cuenta("SELECT Nfamilia FROM articulos WHERE Narticul = ?", {ado::Valor(std::int64_t{n})});
  const std::string foto = "artimg_" + std::to_string(n) + ".";
  EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + foto + "jpg"});
  EditorDeFondo otroEditor(otro, medios());
  otroEditor.guardar(n, "JPG");
  otroEditor.cumplir();
  EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + foto + "JPG"});
  otroEditor.borrarFamilia(familia);
  otroEditor.cumplir();
  EXPECT_EQ(diario(), std::vector<std::string>{"DEL " + foto + "JPG"});
  EXPECT_EQ(empiezanPor(medios(), foto), std::vector<std::string>{});
}

// Editor A saves article 7 with a picture of another letter case (its former "PUT" still
// pending) and is killed at every stop of its save; editor B then deletes the article, and the
// editor starts: whether A's save committed, and wherever its file was, the start tells nothing
// and nothing of the article stays (no file, record or "PUT").
TEST_F(Debido, ASaveKilledAtEveryStopAndItsArticleDeletedLeaveNothingToTell) {
  const auto preparar = [this] {
    restaurar();
    base().ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (1000, 'artimg_7.jpg', 'PUT')");
    elegir("nueva.JPG");
    pulsar(abrirArticulo(), "botonCambiarImagen");
  };
  const auto guardar = [this] { pulsar(abrirArticulo(), "botonModificarNuevo"); };
  preparar();
  const paradas::Fin entero = paradas::en_hijo(0, guardar);
  ASSERT_FALSE(entero.fallo || entero.matado);
  ASSERT_GT(entero.paradas, 2);
  int guardados = 0;
  for (long k = 1; k <= entero.paradas; ++k) {
    SCOPED_TRACE("killed at stop " + std::to_string(k) + " of " + std::to_string(entero.paradas));
    preparar();
    const paradas::Fin fin = paradas::en_hijo(k, guardar);
    ASSERT_FALSE(fin.fallo);
    EXPECT_TRUE(fin.matado);
    arranqueTrasMatar(base());
    const bool guardado = cuenta("SELECT count(*) FROM articulos WHERE Narticul = 7 AND Tfoto = 'JPG'") == 1;
    guardados += guardado ? 1 : 0;
    // Editor B, the window of A's article closed.
    editor::cerrar_formularios_hijos();
    procesar();
    datos = abrir("#1#");
    datos->rsArticulos.moveFirst();
    pulsar(datos, "botonEliminarArticulo");
    ASSERT_EQ(cuenta("SELECT count(*) FROM articulos"), 0);
    const auto sinColocar = editor::barrer_programa(entorno.programa.carpeta(), &base());
    EXPECT_TRUE(sinColocar.empty()) << editor::texto_medios_sin_colocar(sinColocar, medios()).toStdString();
    EXPECT_EQ(empiezanPor(medios(), "artimg_7."), std::vector<std::string>{});
    EXPECT_EQ(diario(), (std::vector<std::string>{guardado ? "DEL artimg_7.JPG" : "DEL artimg_7.jpg", "DEL file_70.pdf"}));
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
    EXPECT_EQ(cuenta(conRegistros()), 0);
  }
  std::fprintf(stderr, "the save had committed in %d of %ld kills\n", guardados, entero.paradas);
}

// Three editors on article 7: this one through its window saves its picture as .jpg, another
// saves it as .JPG, a third deletes its family; each commit and each one's queued work (after its
// own commit) in every order. Nothing of the article stays: no file and no "PUT", whichever case
// was placed last.
TEST_F(Debido, ThreeEditorsChangingAPicturesCaseAndDeletingItInEveryOrderLeaveNoPut) {
  ado::Conexion tercero;
  tercero.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
  ado::Conexion bloqueo;
  bloqueo.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
  // Steps 0-2 are the commits of editors 0-2, steps 3-5 their work; each work after its commit.
  std::vector<int> pasos{0, 1, 2, 3, 4, 5};
  int ordenes = 0;
  do {
    if (std::find(pasos.begin(), pasos.end(), 0) > std::find(pasos.begin(), pasos.end(), 3) ||
        std::find(pasos.begin(), pasos.end(), 1) > std::find(pasos.begin(), pasos.end(), 4) ||
        std::find(pasos.begin(), pasos.end(), 2) > std::find(pasos.begin(), pasos.end(), 5))
      continue;
    std::string orden;
    for (int p : pasos) orden += (p < 3 ? " commit " : " work ") + std::to_string(p % 3);
    SCOPED_TRACE(orden);
    ++ordenes;
    restaurar();
    EditorDeFondo segundo(otro, medios());
    EditorDeFondo tercer(tercero, medios());
    elegir("nueva.jpg");
    pulsar(abrirArticulo(), "botonCambiarImagen");
    // Editor 0 is this one: its work waits behind a lock taken right after its commit until its turn.
    const std::function<void()> paso[] = {
        [&] { conTrabajoRetenido(bloqueo, [&] { pulsar(abrirArticulo(), "botonModificarNuevo"); }); },
        [&] { segundo.guardar(7, "JPG"); },
        [&] { tercer.borrarFamilia(1); },
        [&] { editor::reintentar_medios_en_espera(); },
        [&] { segundo.cumplir(); },
        [&] { tercer.cumplir(); },
    };
    for (int p : pasos) paso[p]();
    EXPECT_FALSE(editor::medios_en_espera());
    EXPECT_EQ(cuenta("SELECT count(*) FROM articulos WHERE Narticul = 7"), 0);
    EXPECT_EQ(empiezanPor(medios(), "artimg_7."), std::vector<std::string>{});
    for (const std::string& l : diario()) EXPECT_FALSE(l.starts_with("PUT ")) << l;
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
    EXPECT_EQ(cuenta(conRegistros()), 0);
  } while (std::next_permutation(pasos.begin(), pasos.end()));
  EXPECT_EQ(ordenes, 90);
}

// A program that only reads holds its transaction from right after a save's commit: the save is
// told as saved at once, the window answers throughout, and the picture is in place by the time
// the reader ends; with the database's log (the editor's way) even while it reads, and with a
// rollback journal (a database that cannot have the log) once it ends, never told as failed.
TEST_F(Debido, AReaderAtThePlacingKeepsNothingBack) {
  const char* tiempo = std::getenv("TOLVANE_PRUEBA_LECTOR_MS");
  const int lector = tiempo ? std::atoi(tiempo) : 3000;
  for (const bool registro : {true, false}) {
    SCOPED_TRACE(registro ? "write-ahead log" : "rollback journal");
    if (!registro) {
      // The journal mode changes only with no other connection on the file.
      otro.cerrar();
      base().ejecutarGuion("PRAGMA journal_mode = DELETE;");
      otro.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
    }
    ASSERT_EQ(valor("PRAGMA journal_mode").texto(), registro ? "wal" : "delete");
    restaurar();
    elegir("nueva.JPG");
    pulsar(abrirArticulo(), "botonCambiarImagen");
    QElapsedTimer reloj;
    qint64 finLector = -1;
    cruces::armar(
        base().nativa(), [&] { return cuenta("SELECT count(*) FROM mediosConfirmados") > 0; },
        [&] {
          otro.ejecutarGuion("BEGIN; SELECT count(*) FROM articulos;");
          QTimer::singleShot(lector, [&] {
            soltar();
            finLector = reloj.elapsed();
          });
        });
    reloj.start();
    pulsar(abrirArticulo(), "botonModificarNuevo");
    const qint64 respuesta = reloj.elapsed();
    EXPECT_TRUE(cruces::desarmar());
    EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
    EXPECT_LT(respuesta, 1000);
    // The window's longest pause while the reader reads and until the picture is in place.
    // Placed: the file has its name and the transaction that says so (its record gone, its line
    // written) is stored.
    qint64 colocado = -1;
    qint64 pausa = 0;
    qint64 antes = reloj.elapsed();
    while (reloj.elapsed() < lector + 3000 && (colocado < 0 || finLector < 0)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
      const qint64 ahora = reloj.elapsed();
      pausa = std::max(pausa, ahora - antes);
      antes = ahora;
      if (colocado < 0 && fs::exists(medios() / "artimg_7.JPG") && !editor::medios_en_espera() &&
          cuenta("SELECT count(*) FROM mediosConfirmados") == 0)
        colocado = ahora;
    }
    EXPECT_LT(pausa, 1000);
    ASSERT_GE(colocado, 0) << "never placed";
    ASSERT_GE(finLector, 0);
    if (registro) {
      EXPECT_LT(colocado, finLector) << "the reader kept the placing back";
    } else {
      EXPECT_LT(colocado, finLector + 1000) << "not placed soon after the reader ended";
    }
    std::fprintf(stderr, "%s: answered in %lld ms, longest pause %lld ms, placed at %lld ms, the reader ended at %lld ms\n",
                 registro ? "log" : "journal", static_cast<long long>(respuesta), static_cast<long long>(pausa),
                 static_cast<long long>(colocado), static_cast<long long>(finLector));
    dejarCorrer(milliseconds(5000));
    EXPECT_EQ(contenido(medios() / "artimg_7.JPG").substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(fs::exists(medios() / "artimg_7.jpg"));
    EXPECT_EQ(diario(), std::vector<std::string>{"PUT artimg_7.JPG"});
    EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
    EXPECT_EQ(cuenta(conRegistros()), 0);
  }
}

// While a saved picture waits for another program's lock, the article, the content, the company
// and the catalogue windows opened again show the picture saved, and say nothing of a missing file.
TEST_F(Debido, AWindowOpenedWhileItsPictureWaitsShowsIt) {
  const struct {
    const char* nombre;
    std::function<void()> elegirYGuardar;
    std::function<void()> cerrar;
    std::function<const QLabel*()> abrirDeNuevo;
  } ventanas[] = {
      {"article",
       [&] {
         elegir("nueva.png");
         pulsar(abrirArticulo(), "botonCambiarImagen");
         pulsar(abrirArticulo(), "botonModificarNuevo");
       },
       [&] { editor::cerrar_formulario(abrirArticulo()); },
       [&] { return abrirArticulo()->fotoArticulo; }},
      {"content",
       [&] {
         elegir("nueva.png");
         abrirContenido()->botonCambiarImagen_Click();
         abrirContenido()->eleccion().esperar();
         abrirContenido()->botonModificarNuevo_Click();  // the content window closes once saved
       },
       [] {}, [&] { return abrirContenido()->fotoContenido; }},
      {"company",
       [&] {
         elegir("nueva.png");
         abrirEmpresa()->botonCambiarImagen_Click();
         abrirEmpresa()->eleccion().esperar();
         abrirEmpresa()->botonModificarNuevo_Click();
       },
       [&] { editor::cerrar_formulario(abrirEmpresa()); }, [&] { return abrirEmpresa()->logoEmpresa; }},
      {"cover",
       [&] {
         elegir("nueva.png");
         datos->botonCambiarImagen_Click();
         datos->eleccion().esperar();
         datos->botonModificarNuevo_Click();
       },
       [&] { editor::cerrar_formulario(datos); },
       [&] {
         datos = abrir("#1#");
         return datos->imagenPortada;
       }},
  };
  for (const auto& v : ventanas) {
    SCOPED_TRACE(v.nombre);
    restaurar();
    cruces::armar(base().nativa(), [&] { return cuenta("SELECT count(*) FROM mediosConfirmados") > 0; },
                  [&] { otro.ejecutarGuion("BEGIN IMMEDIATE;"); });
    v.elegirYGuardar();
    ASSERT_TRUE(cruces::desarmar());
    ASSERT_TRUE(editor::medios_en_espera());
    v.cerrar();
    procesar();
    entorno.dialogos.mensajes.clear();
    const QLabel* caja = v.abrirDeNuevo();
    EXPECT_EQ(textos(), std::vector<QString>{});
    ASSERT_NE(caja, nullptr);
    EXPECT_FALSE(caja->pixmap().isNull()) << "the saved picture is not shown";
    soltar();
    dejarCorrer(milliseconds(20000));
    EXPECT_FALSE(editor::medios_en_espera());
  }
}

}  // namespace
