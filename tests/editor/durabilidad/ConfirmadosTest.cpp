// Two saves of one media file, by this editor or by two editors on one database: whatever the
// order of their commits and placements, the file is the one of the save committed last, and
// the other's prepared file goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Durabilidad.h"
#include "EntornoDatos.h"
#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/MedioPendiente.h"
#include "editor/MediosConfirmados.h"
#include "platform/ado/Conexion.h"

namespace {

using namespace prueba;

class Confirmados : public EditorAbierto {
 protected:
  // A save of the file "artimg_7.jpg" with `texto`, prepared, on the connection `conexion`.
  struct Guardado {
    editor::MedioConfirmado medio;
    ado::Conexion* conexion;
  };
  Guardado preparar(const std::string& texto, ado::Conexion& conexion) {
    const fs::path preparado = editor::nombre_preparado(medios() / "artimg_7.jpg");
    escribirTexto(preparado, texto);
    return {{"artimg_7.jpg", preparado.filename().string()}, &conexion};
  }
  static void confirmar(const Guardado& g) {
    ado::Transaccion t(*g.conexion);
    editor::anotar_confirmado(*g.conexion, g.medio);
    t.confirmar();
  }
  void colocar(const Guardado& g) { editor::colocar_confirmados(*g.conexion, medios(), {g.medio}); }
  // What a kill of this run would leave: its prepared files in the media folder, and the
  // records that name them, under the names of a run that is over.
  void comoTerminado() {
    for (const std::string& n : nombresEn(medios())) {
      const auto propio = editor::clasificar_nombre(n);
      if (propio.clase != editor::NombrePropio::Clase::Preparado) continue;
      const std::string muerto = propioMuerto("listo", static_cast<int>(propio.contador));
      fs::rename(medios() / n, medios() / muerto);
      base().ejecutar("UPDATE mediosConfirmados SET Tpreparado = ? WHERE Tpreparado = ?",
                      {ado::Valor(muerto), ado::Valor(n)});
    }
  }
  // A save of `origen` as the file `destino` whose row was committed, killed before the file
  // took its name.
  void guardadoSinColocar(const fs::path& origen, const std::string& destino) {
    editor::MedioPendiente medio(origen, medios() / destino, std::nullopt);
    ado::Transaccion t(base());
    medio.anotar();
    t.confirmar();
  }
};

TEST_F(Confirmados, TheSaveCommittedLastWins) {
  ado::Conexion otro;  // a second editor on the same database
  otro.abrir(editor::estado().archivoBaseDatos(), "clave-de-prueba");
  for (ado::Conexion* segunda : {&base(), &otro}) {
    // The steps of the first save (A) and the second (B), in the order they happen.
    const std::vector<std::string> ordenes[] = {
        {"commit A", "place A", "commit B", "place B"},
        {"commit A", "commit B", "place A", "place B"},
        {"commit A", "commit B", "place B", "place A"},
    };
    for (const auto& orden : ordenes) {
      SCOPED_TRACE(orden[1] + ", " + orden[2] + (segunda == &otro ? " by two editors" : ""));
      escribirTexto(medios() / "artimg_7.jpg", "old");
      const Guardado a = preparar("A", base());
      const Guardado b = preparar("B", *segunda);
      for (const std::string& paso : orden) {
        const Guardado& g = paso.back() == 'A' ? a : b;
        if (paso.front() == 'c') confirmar(g);
        else colocar(g);
      }
      EXPECT_EQ(contenido(medios() / "artimg_7.jpg"), "B");
      EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
      EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
    }
  }
}

// A save whose row was never committed leaves nothing the next start places; one whose commit
// went through but whose file could not be placed is placed by the next start.
TEST_F(Confirmados, APendingSaveIsPlacedOnlyWhenCommitted) {
  escribirTexto(medios() / "artimg_7.jpg", "old");
  fs::create_directories(fuera());
  escribirTexto(fuera() / "nuevo.pdf", "new");
  {
    editor::MedioPendiente sinCommit(fuera() / "nuevo.pdf", medios() / "artimg_7.jpg", std::nullopt);
    ado::Transaccion t(base());
    sinCommit.anotar();
    // Rolled back.
  }
  guardadoSinColocar(fuera() / "nuevo.pdf", "file_8.pdf");
  EXPECT_EQ(contenido(medios() / "artimg_7.jpg"), "old");
  EXPECT_EQ(contenido(medios() / "file_8.pdf"), "<none>");
  comoTerminado();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(contenido(medios() / "artimg_7.jpg"), "old");
  EXPECT_EQ(contenido(medios() / "file_8.pdf"), "new");
  EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
}

// A media folder kept elsewhere through a link of the program's own "salida/files" (a bigger
// disk): the saves write through the link and the start recovers behind it alike; the link
// stays a link.
TEST_F(Confirmados, ALinkedMediaFolderIsWrittenAndRecoveredAlike) {
  const fs::path disco = fuera() / "disco" / "files";
  fs::create_directories(disco);
  escribirTexto(disco / "file_8.pdf", "old");
  fs::remove_all(medios());
  fs::create_directories(medios().parent_path());
  fs::create_directory_symlink(disco, medios());
  escribirTexto(fuera() / "nuevo.pdf", "new");
  guardadoSinColocar(fuera() / "nuevo.pdf", "file_8.pdf");
  comoTerminado();
  escribirTexto(disco / propioMuerto("nuevo"), "half");
  escribirTexto(disco / propioMuerto("listo", 90), "never committed");
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_TRUE(fs::is_symlink(medios()));
  EXPECT_EQ(nombresEn(disco), std::set<std::string>{"file_8.pdf"});
  EXPECT_EQ(contenido(disco / "file_8.pdf"), "new");
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
}

// The table is in the schema a new database is made from; a database of an earlier version,
// without it, gets the same table at the editor's start.
TEST_F(Confirmados, AnEarlierDatabaseGetsTheTableAtTheStart) {
  const auto columnas = [&] {
    std::vector<std::string> r;
    ado::Sentencia s(base(), "PRAGMA table_info(mediosConfirmados)");
    while (s.paso())
      for (int i = 1; i <= 5; ++i) r.push_back(std::string(s.texto(i)));
    return r;
  };
  const auto delEsquema = columnas();
  EXPECT_EQ(delEsquema.size(), 10u);
  base().ejecutarGuion("DROP TABLE mediosConfirmados;");
  EXPECT_TRUE(columnas().empty());
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(columnas(), delEsquema);
}

}  // namespace
