// The generation tree's ticks, the refusals of a destination, and what a generation or an
// export leaves in the chosen folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "EntornoGeneracion.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Ejecucion.h"
#include "tools/dibujar_estilo/Estilo.h"
#include "viewer/formats/MovieHeader.h"

namespace {

using namespace prueba;
using editor::ArbolGeneracion;

// root 1 > A 2 > (A1 3, A2 4 > A2a 5), B 6
ArbolGeneracion arbolDePrueba() {
  return ArbolGeneracion(1, "raiz", {{2, 1, "A"}, {6, 1, "B"}, {3, 2, "A1"}, {4, 2, "A2"}, {5, 4, "A2a"}});
}

std::string marcas(const ArbolGeneracion& a) {
  std::string r;
  for (int i = 0; i < a.size(); ++i) r += a.nodo(i).marcado ? 'x' : '.';
  return r;
}

TEST(ArbolGeneracion, BuildsDepthFirstAndLeavesLoopsOut) {
  // 7 and 8 name each other as parents; 9 hangs under a family of no tree.
  const ArbolGeneracion a(1, "raiz", {{2, 1, "A"}, {6, 1, "B"}, {3, 2, "A1"}, {4, 2, "A2"}, {5, 4, "A2a"},
                                      {7, 8, "X"}, {8, 7, "Y"}, {9, 99, "Z"}});
  std::vector<QString> textos;
  for (int i = 0; i < a.size(); ++i) textos.push_back(a.nodo(i).texto);
  EXPECT_EQ(textos, (std::vector<QString>{"raiz", "A", "A1", "A2", "A2a", "B"}));
  EXPECT_EQ(a.primerHijo(1), 2);
  EXPECT_EQ(a.siguiente(2), 3);
  EXPECT_EQ(a.siguiente(3), -1);
  EXPECT_EQ(a.siguiente(1), 5);
  EXPECT_EQ(a.buscar("#4#"), 3);
  EXPECT_EQ(a.buscar("#99#"), -1);
}

// Ticking a node ticks its subtree; clearing one clears its subtree and every ancestor.
TEST(ArbolGeneracion, TickPropagation) {
  ArbolGeneracion a = arbolDePrueba();
  const struct {
    const char* clave;
    bool marcado;
    const char* despues;
  } casos[] = {
      {"#1#", true, "xxxxxx"},   // the root ticks everything
      {"#4#", false, "..x..x"},  // A2 clears A2a below and A, the root above
      {"#2#", true, ".xxxxx"},   // A ticks its subtree, the root stays clear
      {"#5#", false, "..x..x"},  // A2a clears A2, A and the root
      {"#5#", true, "..x.xx"},   // ticking a leaf touches nothing else
      {"#6#", false, "..x.x."},
      {"#1#", false, "......"},  // clearing the root clears everything
      {"#1#", true, "xxxxxx"},
  };
  for (const auto& c : casos) {
    a.marcar(a.buscar(c.clave), c.marcado);
    EXPECT_EQ(marcas(a), c.despues) << c.clave << (c.marcado ? " ticked" : " cleared");
  }
  const auto cambiados = a.marcar(a.buscar("#4#"), false);
  EXPECT_EQ(std::set<int>(cambiados.begin(), cambiados.end()), (std::set<int>{3, 4, 1, 0}));
  EXPECT_EQ(a.con_marcados(), (std::vector<bool>{true, true, true, false, false, true}));
}

class Destino : public Generando {};

TEST_F(Destino, Refusals) {
  const fs::path p = programa();
  fs::create_directories(p / "salida");
  const fs::path otra = p.string() + "_otra";
  const fs::path hermano = p.string() + "x";
  fs::create_directories(otra);
  fs::create_directories(hermano);
  fs::create_symlink(p / "salida", otra / "enlace");
  auto texto = [](const fs::path& r) { return QString::fromStdString(r.string()); };
  const struct {
    QString ruta;
    std::optional<int> palabra;
  } casos[] = {
      {"/", 5072},
      {"/ab", 5072},
      {"", 5072},
      {"/abc", std::nullopt},
      {texto(p), 5075},
      {texto(p) + "/", 5075},
      {texto(p / "salida"), 5075},
      {texto(p / "nueva" / "sub"), 5075},  // not made yet, still inside
      {texto(p / "elegidos" / ".." / "salida"), 5075},
      {texto(otra / "enlace"), 5075},
      {texto(otra / "enlace" / ".."), 5075},
      {texto(hermano), std::nullopt},  // merely beginning with the same characters
      {texto(otra), std::nullopt},
      {texto(p.parent_path()), std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(editor::rechazo_destino(c.ruta, p), c.palabra) << c.ruta.toStdString();
  fs::remove_all(hermano);
  fs::remove_all(otra);
}

class Copia : public Generando {
 protected:
  void SetUp() override {
    Generando::SetUp();
    llenarCatalogo();
    ponerRequeridos();
  }
  std::set<std::string> nombres(const fs::path& carpeta) {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta)) r.insert(e.path().filename().string());
    return r;
  }
};

TEST_F(Copia, GenerationCopiesTheWholeCatalogue) {
  const fs::path d = fuera();
  fs::create_directories(d);
  escribirTexto(d / "estilo.xml", "viejo");
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
  EXPECT_EQ(nombres(d), (std::set<std::string>{"catalogo", "catalogo.swf", "nofoto.jpg", "tree_nested.xml",
                                               "secciones.xml", "estilo.xml", "files", "estilo"}));
  for (const char* f : {"tree_nested.xml", "secciones.xml", "estilo.xml", "catalogo"})
    EXPECT_EQ(bytes(d / f), bytes(salida() / f)) << f;
  EXPECT_EQ(nombres(d / "estilo"), (std::set<std::string>{"adelante.swf", "fondo.jpg"}));
  EXPECT_EQ(nombres(d / "files").count("nofoto.jpg"), 0u);  // "salida/files" is not copied whole
  // Only the writers' own problems are logged.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(Copia, AMissingRequiredFileStopsTheCopyButNotTheStyle) {
  fs::remove(salida() / "catalogo.swf");
  const fs::path d = fuera();
  fs::create_directories(d);
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
  EXPECT_EQ(nombres(d), (std::set<std::string>{"files", "estilo"}));
  EXPECT_EQ(log.back(), w(5062).replace("[FOTO]", QString::fromStdString((salida() / "catalogo.swf").string())));
}

TEST_F(Copia, EveryRequiredFileInItsOrder) {
  fs::create_directories(fuera());
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, fuera());
  const auto requeridos = editor::archivos_requeridos(programa());
  ASSERT_EQ(requeridos.size(), 6u);
  for (const auto& r : requeridos) {
    // A link in place of the file does not count: the copy would not follow it.
    fs::rename(r, r.string() + ".aparte");
    fs::create_symlink(r.string() + ".aparte", r);
    log.clear();
    editor::copiar_catalogo(generacion(), fuera());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), w(5062).replace("[FOTO]", QString::fromStdString(r.string())));
    // Missing, a file of the program folder is named as missing there; a file the writers
    // write was not generated, which its writer has told: the catalogue is not copied.
    fs::remove(r);
    log.clear();
    editor::copiar_catalogo(generacion(), fuera());
    ASSERT_FALSE(log.empty());
    const bool escrito = r.extension() == ".xml";
    EXPECT_EQ(log.front(), escrito ? "No se han copiado los archivos del cat\u00E1logo a '" +
                                         QString::fromStdString(fuera().string()) +
                                         "' porque no se ha podido generar '" + QString::fromStdString(r.filename().string()) + "'"
                                   : w(5062).replace("[FOTO]", QString::fromStdString(r.string())));
    fs::rename(r.string() + ".aparte", r);
  }
}

// A file of "salida" that cannot be copied is logged in the editor's language, naming the file
// in the destination and the system's reason; the copy goes on with the rest.
TEST_F(Copia, AFailedCopyIsLoggedInTheEditorsLanguage) {
  const fs::path d = fuera() / "destino";
  fs::create_directories(fuera() / "primera");
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, fuera() / "primera");  // the XML files
  for (std::int16_t idioma : {editor::kBaseEspanol, editor::kBaseEuskera}) {
    fs::remove_all(d);
    fs::create_directories(d / "catalogo.swf");  // a folder in the way of the movie
    editor::estado().baseIdioma = idioma;
    log.clear();
    editor::copiar_catalogo(generacion(), d);
    const QString archivo = QString::fromStdString((d / "catalogo.swf").string());
    const QString razon = editor::razon_sistema(EISDIR);
    ASSERT_FALSE(razon.isEmpty());
    EXPECT_EQ(log, std::vector<QString>{editor::texto_propio(editor::TextoPropio::ArchivoFallo, archivo) + ": " +
                                        razon});
    EXPECT_EQ(bytes(d / "catalogo"), bytes(salida() / "catalogo"));
  }
  editor::estado().baseIdioma = editor::kBaseEspanol;
}

TEST_F(Copia, LinksInTheSourceAreNotFollowed) {
  fs::create_directories(fuera());
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, fuera());
  const fs::path secreto = programa() / "secreto";
  escribirTexto(secreto / "clave.txt", "no");
  fs::create_symlink(secreto / "clave.txt", salida() / "enlace.txt");
  fs::create_symlink(secreto / "clave.txt", salida() / "estilo" / "enlace.txt");
  fs::create_symlink(secreto, salida() / "estilo" / "carpeta");
  fs::create_directories(salida() / "estilo" / "sub");
  escribirTexto(salida() / "estilo" / "sub" / "a.txt", "a");
  const fs::path d = programa().parent_path() / (programa().filename().string() + "_d");
  fs::create_directories(d);
  log.clear();
  editor::copiar_catalogo(generacion(), d);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "enlace.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "estilo" / "enlace.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "estilo" / "carpeta")));
  EXPECT_EQ(bytes(d / "estilo" / "sub" / "a.txt"), "a");
  fs::remove_all(d);
}

// Hidden entries, such as a killed run's staging folder, are nobody's content: none reaches
// the catalogue, from "salida" or "salida/estilo" or from the style's own folder.
TEST_F(Copia, HiddenEntriesNeverReachTheCatalogue) {
  escribirTexto(salida() / ".oculto", "no");
  escribirTexto(salida() / "estilo" / ".oculto.txt", "no");
  escribirTexto(salida() / "estilo" / ".importando.1-1" / "leeme.txt", "no");
  escribirTexto(salida() / "estilo" / "sub" / ".carpeta" / "a.txt", "no");
  escribirTexto(programa() / "estilos" / "Prueba" / ".nota", "no");
  escribirTexto(programa() / "estilos" / "Prueba" / ".carpeta" / "b.txt", "no");
  const fs::path d = fuera();
  fs::create_directories(d);
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
  std::vector<std::string> ocultos;
  for (auto it = fs::recursive_directory_iterator(d); it != fs::recursive_directory_iterator(); ++it)
    if (it->path().filename().string().front() == '.') ocultos.push_back(it->path().lexically_relative(d).string());
  EXPECT_EQ(ocultos, std::vector<std::string>{});
  EXPECT_EQ(nombres(d / "estilo"), (std::set<std::string>{"adelante.swf", "fondo.jpg", "sub"}));
  EXPECT_EQ(bytes(d / "estilo" / "fondo.jpg"), "fondo");
}

TEST_F(Copia, ExportCopiesOnlyTheTreeAndItsMedia) {
  const fs::path d = fuera();
  fs::create_directories(d);
  editor::preparar_destino(generacion(), d);
  editor::generar_tree_nested(generacion(), arbolMarcado(), editor::Campos{}, d);
  fs::remove(salida() / "catalogo.swf");  // not tested by an export
  log.clear();
  editor::copiar_exportacion(generacion(), d);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(nombres(d), (std::set<std::string>{"files", "tree_nested.xml"}));
  EXPECT_EQ(nombres(d / "files"), (std::set<std::string>{"artimg_1000.jpg", "artimg_1003.png", "file_5000.pdf"}));
  // Not generated: its writer has told why, and nothing is copied.
  fs::remove(salida() / "tree_nested.xml");
  editor::copiar_exportacion(generacion(), d);
  EXPECT_EQ(log, std::vector<QString>{"No se han copiado los archivos del cat\u00E1logo a '" +
                                      QString::fromStdString(d.string()) +
                                      "' porque no se ha podido generar 'tree_nested.xml'"});
}

}  // namespace

namespace {

// The working folder ships a catalogue movie the viewer can play: one 800 by 600 frame.
TEST(SalidaDelPrograma, CatalogueMovieIsAValidMovie) {
  QTemporaryDir carpeta;
  const fs::path archivo = fs::path(carpeta.path().toStdString()) / "salida" / "catalogo.swf";
  ASSERT_TRUE(herramientas::escribir_pelicula_catalogo(archivo));
  catalogo::MovieHeader h;
  catalogo::GetMovieInfo(archivo, h);
  EXPECT_EQ(h.right, 800);
  EXPECT_EQ(h.bottom, 600);
  EXPECT_EQ(h.frameCount, 1);
  EXPECT_EQ(h.fileLength, fs::file_size(archivo));
}

}  // namespace
