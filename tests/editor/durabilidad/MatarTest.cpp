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

// Runs killed after or before their commits: the editor's next start places exactly the files
// that committed records name, of runs that are over, and removes every other prepared file and
// staging folder of such runs; whatever the files' names and times. Names of a running process,
// and everything that is not the system's, stay.
TEST_F(ImportacionAbierta, TheStartPlacesWhatCommittedRecordsNameAndRemovesTheRest) {
  const fs::path programa = entorno.programa.carpeta();
  base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (9, ?, 'F', 9, ?)",
                  {ado::Valor(kCatalogo), ado::Valor(kCatalogo)});
  base().ejecutar("INSERT INTO articulos (Narticul, Nfamilia, Norden, Treferen, Tarticul, Tfoto) VALUES "
                  "(9001, 9, 1, 'R', 'T', 'jpg'), (9004, 9, 2, 'R', 'T', 'png'), (9005, 9, 3, 'R', 'T', 'jpg')");
  base().ejecutar("INSERT INTO documentos (Ndocumen, Narticul, Norden, Tdocumen, Textensi) VALUES "
                  "(9101, 9001, 1, 'D', 'pdf')");
  const auto registrar = [&](const std::string& archivo, const std::string& preparado) {
    base().ejecutar("INSERT INTO mediosConfirmados (Tarchivo, Tpreparado) VALUES (?, ?)",
                    {ado::Valor(archivo), ado::Valor(preparado)});
  };
  // An import killed after its commit: its staging folder, two of its files recorded.
  const std::string preparada = propioMuerto("importando");
  for (const char* f : {"artimg_9001.jpg", "file_9101.pdf", "artimg_9002.jpg", "file_9101.doc"})
    escribirTexto(medios() / preparada / f, std::string("nuevo ") + f);
  escribirTexto(medios() / preparada / propioMuerto("nuevo", 2), "half");
  registrar("artimg_9001.jpg", preparada + "/artimg_9001.jpg");
  registrar("file_9101.pdf", preparada + "/file_9101.pdf");
  const std::string viva = propioVivo("importando");
  escribirTexto(medios() / viva / "artimg_9001.jpg", "a running import's");
  // Single saves. Committed: placed over the stored file.
  escribirTexto(medios() / "artimg_9004.png", "old");
  escribirTexto(medios() / propioMuerto("listo", 3), "committed");
  registrar("artimg_9004.png", propioMuerto("listo", 3));
  escribirTexto(medios() / propioMuerto("listo", 4), "an earlier save of that name, never committed");
  // Killed before its commit, with the stored name and a newer time: the stored file stays.
  escribirTexto(medios() / "artimg_9005.jpg", "stays");
  escribirTexto(medios() / propioMuerto("listo", 5), "killed before its commit");
  fs::last_write_time(medios() / "artimg_9005.jpg", fs::file_time_type::clock::now() - std::chrono::hours(1));
  escribirTexto(medios() / propioMuerto("listo", 6), "no record names it");
  escribirTexto(medios() / propioMuerto("nuevo", 7), "half");
  // A record whose file was placed before the run ended, one of a running save, and ones that
  // name nothing the editor writes.
  registrar("artimg_9007.jpg", propioMuerto("listo", 9));
  escribirTexto(medios() / propioVivo("listo", 8), "a running save's");
  registrar("artimg_9008.jpg", propioVivo("listo", 8));
  escribirTexto(programa / "fuera.txt", "outside");
  registrar("../fuera.txt", propioMuerto("listo", 10));
  registrar("artimg_9010.jpg", "../fuera.txt");
  escribirTexto(medios() / ".pendiente_artimg_6.jpg", "the user's");
  escribirTexto(medios() / ".keep", "the user's");
  escribirTexto(medios() / "artimg_1.jpg", "unnamed but not ours");
  escribirTexto(programa / "salida" / propioMuerto("nuevo", 11), "left");
  escribirTexto(programa / "estilos" / "S" / propioMuerto("nuevo", 12), "left");
  escribirTexto(programa / "estilos" / propioMuerto("paquete") / "fondo.jpg", "a killed install's staging");

  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(nombresEn(medios()),
            (std::set<std::string>{".keep", "artimg_1.jpg", "artimg_9001.jpg", "file_9101.pdf", "artimg_9004.png",
                                   "artimg_9005.jpg", viva, ".pendiente_artimg_6.jpg", propioVivo("listo", 8)}));
  EXPECT_EQ(contenido(medios() / "artimg_9001.jpg"), "nuevo artimg_9001.jpg");
  EXPECT_EQ(contenido(medios() / "file_9101.pdf"), "nuevo file_9101.pdf");
  EXPECT_EQ(contenido(medios() / viva / "artimg_9001.jpg"), "a running import's");
  EXPECT_EQ(contenido(medios() / "artimg_9004.png"), "committed");
  EXPECT_EQ(contenido(medios() / "artimg_9005.jpg"), "stays");
  EXPECT_EQ(contenido(programa / "fuera.txt"), "outside");
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 1);
  EXPECT_EQ(valor("SELECT Tarchivo FROM mediosConfirmados").textoO(), "artimg_9008.jpg");
  EXPECT_EQ(ocultosBajo(programa / "estilos"), std::set<std::string>{});
  EXPECT_EQ(nombresEn(programa / "salida"), std::set<std::string>{"files"});
}

}  // namespace
