// Runs killed part-way: a generation and an import are started in a process of their own,
// which kills itself at chosen writes; no final name may then hold a short file, and the next
// generation or the editor's next start leaves nothing of the killed run.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "Durabilidad.h"
#include "EntornoGeneracion.h"
#include "EntornoImportacion.h"
#include "editor/Arranque.h"
#include "editor/Barrido.h"
#include "editor/Estado.h"
#include "editor/generation/Ejecucion.h"
#include "editor/generation/MediosPreparados.h"

namespace {

using namespace prueba;

class GeneracionMatada : public GeneracionConFotos {
 protected:
  // Every file under a final name is whole: the bytes of its source, the same path under
  // "salida", or those it had before.
  void sinCortos(const fs::path& d, const std::map<fs::path, std::string>& antes = {}) {
    for (auto it = fs::recursive_directory_iterator(d); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path rel = it->path().lexically_relative(d);
      if (!it->is_regular_file() || rel.filename().string().front() == '.') continue;
      const std::string bytes = contenido(it->path());
      const auto viejo = antes.find(rel);
      if (viejo != antes.end() && bytes == viejo->second) continue;
      EXPECT_EQ(bytes, contenido(salida() / rel)) << rel;
    }
  }
  std::map<fs::path, std::string> foto(const fs::path& d) {
    std::map<fs::path, std::string> r;
    for (auto it = fs::recursive_directory_iterator(d); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) r[it->path().lexically_relative(d)] = contenido(it->path());
    return r;
  }
};

TEST_F(GeneracionMatada, NoShortFileAndTheNextRunSweeps) {
  const fs::path entera = fuera() / "entera";
  fs::create_directories(entera);
  const Fin completa = correrHijo(programa(), "generar", entera, 0);
  ASSERT_FALSE(completa.matado);
  ASSERT_GT(completa.escrituras, 20);
  sinCortos(entera);

  for (const long k : momentos(completa.escrituras)) {
    for (const bool sobreAnterior : {false, true}) {
      SCOPED_TRACE("killed at write " + std::to_string(k) + (sobreAnterior ? " over an older catalogue" : ""));
      const fs::path d = fuera() / ("d" + std::to_string(k) + (sobreAnterior ? "v" : "n"));
      fs::create_directories(d);
      std::map<fs::path, std::string> antes;
      if (sobreAnterior) {
        // An older catalogue, every file of it different from what the run writes.
        fs::copy(entera, d, fs::copy_options::recursive);
        for (auto& [rel, bytes] : foto(d)) std::ofstream(d / rel, std::ios::binary | std::ios::app) << "old";
        antes = foto(d);
      }
      ASSERT_TRUE(correrHijo(programa(), "generar", d, k).matado);
      sinCortos(d, antes);
      // The next generation into the same folder removes what the killed one left, and nothing
      // of the user's that looks like it.
      escribirTexto(d / "files" / ".artimg_1000.jpg.nuevo", "the user's");
      log.clear();
      editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
      EXPECT_EQ(ocultosBajo(d), std::set<std::string>{"files/.artimg_1000.jpg.nuevo"});
      EXPECT_EQ(ocultosBajo(salida()), std::set<std::string>{});
      sinCortos(d);
    }
  }
}

class ImportacionMatada : public ImportacionAbierta {
 protected:
  static constexpr int kArticulos = 10;
  void SetUp() override {
    ImportacionAbierta::SetUp();
    escribirArbolConFotos(origen(), kArticulos);
    fs::create_directories(medios());
    escribirTexto(medios() / "artimg_1.jpg", "stays");
  }
};

TEST_F(ImportacionMatada, RolledBackAndTheNextStartLeavesNoStrayFile) {
  const Foto antes = foto();
  // Each picture and document is one write.
  for (const long k : momentos(2 * kArticulos)) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    ASSERT_TRUE(correrHijo(entorno.programa.carpeta(), "importar", origen() / "tree_nested.xml", k).matado);
    EXPECT_EQ(valor("PRAGMA integrity_check").texto(), "ok");
    EXPECT_EQ(cuenta("SELECT count(*) FROM articulos"), 0);
    // Nothing under a final name: what the run wrote is hidden.
    std::vector<std::string> visibles;
    for (const std::string& n : archivosMedios())
      if (n.front() != '.') visibles.push_back(n);
    EXPECT_EQ(visibles, antes.medios);
    editor::barrer_programa(entorno.programa.carpeta(), &base());
    EXPECT_EQ(foto(), antes);
    EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
  }
  const Fin completa = correrHijo(entorno.programa.carpeta(), "importar", origen() / "tree_nested.xml", 0);
  ASSERT_FALSE(completa.matado);
  EXPECT_EQ(completa.escrituras, 2 * kArticulos);
  EXPECT_EQ(cuenta("SELECT count(*) FROM articulos"), kArticulos);
  EXPECT_EQ(archivosMedios().size(), antes.medios.size() + 2 * kArticulos);
  EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
}

// A run killed after its rows were stored: the editor's next start completes what they name
// and removes everything else its mark shows left over by a run that is over; names of a
// running process, and everything else, stay.
TEST_F(ImportacionAbierta, TheStartPlacesWhatRowsNameAndRemovesTheRest) {
  const fs::path programa = entorno.programa.carpeta();
  const std::string muerta = marcaMuerta();
  base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (9, ?, 'F', 9, ?)",
                  {ado::Valor(kCatalogo), ado::Valor(kCatalogo)});
  base().ejecutar("INSERT INTO articulos (Narticul, Nfamilia, Norden, Treferen, Tarticul, Tfoto) VALUES "
                  "(9001, 9, 1, 'R', 'T', 'jpg'), (9004, 9, 2, 'R', 'T', 'png'), (9005, 9, 3, 'R', 'T', 'jpg')");
  base().ejecutar("INSERT INTO documentos (Ndocumen, Narticul, Norden, Tdocumen, Textensi) VALUES "
                  "(9101, 9001, 1, 'D', 'pdf')");
  // An import's staging folder.
  const fs::path preparada = medios() / (".importando." + muerta);
  for (const char* f : {"artimg_9001.jpg", "file_9101.pdf", "artimg_9002.jpg", "file_9101.doc"})
    escribirTexto(preparada / f, std::string("nuevo ") + f);
  escribirTexto(preparada / (".artimg_9003.jpg." + marcaMuerta(2) + ".nuevo"), "half");
  const fs::path viva = medios() / (".importando." + marcaPropia());
  escribirTexto(viva / "artimg_9001.jpg", "a running import's");
  // Single saves: complete files a row names take their names, unless a newer file holds it.
  escribirTexto(medios() / "artimg_9004.png", "old");
  escribirTexto(medios() / (".artimg_9004.png." + marcaMuerta(3) + ".listo"), "saved");
  escribirTexto(medios() / (".artimg_9004.png." + marcaMuerta(4) + ".listo"), "saved later");
  escribirTexto(medios() / (".artimg_9005.jpg." + marcaMuerta(5) + ".listo"), "older than what is there");
  escribirTexto(medios() / "artimg_9005.jpg", "saved again later");
  escribirTexto(medios() / (".artimg_9006.jpg." + marcaMuerta(6) + ".listo"), "no row names it");
  escribirTexto(medios() / (".artimg_9004.png." + marcaMuerta(7) + ".nuevo"), "half");
  escribirTexto(medios() / (".artimg_9004.png." + marcaPropia(8) + ".listo"), "a running save's");
  for (const std::string& suelto : {".artimg_5.jpg." + marcaMuerta(9) + ".nuevo", std::string(".pendiente_artimg_6.jpg")})
    escribirTexto(medios() / suelto, "left");
  escribirTexto(programa / "salida" / (".tree_nested.xml." + muerta + ".nuevo"), "left");
  escribirTexto(programa / "estilos" / "S" / (".fondo.jpg." + muerta + ".nuevo"), "left");
  escribirTexto(programa / "estilos" / (".S." + muerta) / "fondo.jpg", "a killed install's staging");
  escribirTexto(programa / "salida" / "estilo" / (".importando." + muerta) / "leeme.txt", "left");
  escribirTexto(medios() / ".keep", "user's");
  escribirTexto(medios() / "artimg_1.jpg", "unnamed but not ours");
  // Written in this order, each newer than the one before.
  const auto fecha = fs::file_time_type::clock::now();
  int orden = 0;
  for (const std::string& n : {".artimg_9004.png." + marcaMuerta(3) + ".listo", std::string("artimg_9004.png"),
                               ".artimg_9004.png." + marcaMuerta(4) + ".listo",
                               ".artimg_9005.jpg." + marcaMuerta(5) + ".listo", std::string("artimg_9005.jpg")})
    fs::last_write_time(medios() / n, fecha + std::chrono::seconds(++orden));

  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(nombresEn(medios()),
            (std::set<std::string>{".keep", "artimg_1.jpg", "artimg_9001.jpg", "file_9101.pdf", "artimg_9004.png",
                                   "artimg_9005.jpg", viva.filename().string(), ".pendiente_artimg_6.jpg",
                                   ".artimg_9004.png." + marcaPropia(8) + ".listo"}));
  EXPECT_EQ(contenido(medios() / "artimg_9001.jpg"), "nuevo artimg_9001.jpg");
  EXPECT_EQ(contenido(viva / "artimg_9001.jpg"), "a running import's");
  EXPECT_EQ(contenido(medios() / "artimg_9004.png"), "saved later");
  EXPECT_EQ(contenido(medios() / "artimg_9005.jpg"), "saved again later");
  EXPECT_EQ(ocultosBajo(programa / "estilos"), std::set<std::string>{});
  EXPECT_EQ(ocultosBajo(programa / "salida" / "estilo"), std::set<std::string>{});
  EXPECT_EQ(nombresEn(programa / "salida"), (std::set<std::string>{"files", "estilo"}));
}

}  // namespace
