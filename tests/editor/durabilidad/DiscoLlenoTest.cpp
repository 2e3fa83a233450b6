// A nearly full disk of its own (a small tmpfs; skipped where mounting is not permitted): a
// picture saved by the article window, a generation into a small folder and an import into a
// full working folder report their failure, name what failed, keep what was there and leave
// no short or stray file.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "EntornoImportacion.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormArticulo.h"
#include "editor/generation/Ejecucion.h"
#include "editor/generation/ImportarXmlV2.h"

namespace {

using namespace prueba;

class ArticuloDiscoLleno : public Edicion {
 protected:
  void SetUp() override {
    Edicion::SetUp();
    familia(1, 1000, "Muebles");
    articulo(7, 1, "REF-7", "jpg");
    disco.emplace(medios());
    if (!disco->montado()) GTEST_SKIP() << kSinMontaje;
    crearImagen(medios() / "artimg_7.jpg", 100, 80);
    disco->llenar(76 * 1024);
    abrir("#1#");
  }
  std::optional<DiscoPequeno> disco;
};

TEST_F(ArticuloDiscoLleno, APictureThatDoesNotFitIsNotSavedAndTheOldOneStays) {
  const std::string viejo = contenido(medios() / "artimg_7.jpg");
  crearRuido(fuera() / "grande.jpg", 2000, 1500);
  datos->rsArticulos.moveFirst();
  pulsar(datos, "botonModificarArticulo");
  auto* dialogo = ventana<editor::FormArticulo>("formArticulo");
  ASSERT_NE(dialogo, nullptr);
  for (const char* tipo : {"jpg", "JPG"}) {
    SCOPED_TRACE(tipo);  // replacing the picture of the same name, then one of a new name
    crearRuido(fuera() / (std::string("grande.") + tipo), 2000, 1500);
    entorno.dialogos.archivos.push_back(QString::fromStdString((fuera() / (std::string("grande.") + tipo)).string()));
    pulsar(dialogo, "botonCambiarImagen");
    nuevosTextos();
    pulsar(dialogo, "botonModificarNuevo");
    const auto textos = nuevosTextos();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0], w(5011));
    EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Critico);
    EXPECT_EQ(valor("SELECT Tfoto FROM articulos WHERE Narticul = 7").texto(), "jpg");
    EXPECT_EQ(contenido(medios() / "artimg_7.jpg"), viejo);
    EXPECT_EQ(nombresEn(medios()), std::set<std::string>{"artimg_7.jpg"});
    EXPECT_TRUE(diario().empty());
  }
}

class GeneracionDiscoLleno : public GeneracionConFotos {
 protected:
  QString todo() const {
    QString t;
    for (const QString& l : log) t += l + QLatin1Char('\n');
    return t;
  }
  // What a full disk leaves in the log after the catalogue's own problems: the cause once (in
  // the editor's language, the file it happened on named, the reason not said twice), then
  // what was not done because of it; the program folder is never said to lack a file, and the
  // catalogue's files are not copied, naming the one that could not be generated.
  void unaCausaYLoQueNoSeHizo(const fs::path& d) {
    SCOPED_TRACE(todo().toStdString());
    const QString sinSitio = editor::texto_propio(editor::TextoPropio::ArchivoSinEspacio).section('\'', 0, 0);
    long causas = 0;
    for (const QString& l : log) {
      if (l.startsWith(sinSitio)) ++causas;
      EXPECT_FALSE(l.contains(editor::razon_sistema(ENOSPC))) << l.toStdString();
      EXPECT_FALSE(l.contains(QString::fromStdString(salida().string()))) << l.toStdString();
    }
    EXPECT_EQ(causas, 1);
    const QString sinCopiar = editor::texto_propio(editor::TextoPropio::CatalogoSinCopiar)
                                  .replace("[CARPETA]", QString::fromStdString(d.string()))
                                  .section('\'', 0, 2);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(sinCopiar); }), 1);
  }
};

TEST_F(GeneracionDiscoLleno, EveryFailedCopyIsNamedAndNoFileIsShort) {
  const fs::path d = fuera() / "pequena";
  DiscoPequeno disco(d, 256 * 1024);
  if (!disco.montado()) GTEST_SKIP() << kSinMontaje;
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
  ASSERT_FALSE(log.empty());
  unaCausaYLoQueNoSeHizo(d);
  const QString todo = this->todo();
  SCOPED_TRACE(todo.toStdString());
  int faltan = 0;
  for (const auto& e : fs::directory_iterator(salida() / "files")) {
    const std::string nombre = e.path().filename().string();
    const fs::path copia = d / "files" / nombre;
    if (fs::exists(copia)) {
      EXPECT_EQ(contenido(copia), contenido(e.path())) << nombre;
    } else if (nombre.rfind("artimg_", 0) == 0) {
      // Every copy of the tree writer that failed is named by its article's reference, which
      // the user knows (the file's generated name means nothing to the user).
      ++faltan;
      const std::string referencia = "R" + nombre.substr(7, nombre.find('.') - 7);
      EXPECT_TRUE(todo.contains(QString::fromStdString("'" + referencia + "'"))) << nombre;
    } else if (nombre.rfind("conimg_", 0) == 0 || nombre.rfind("logo_", 0) == 0) {
      // The first failed copy of the sections and style writers (which stop there) is named by
      // its own path.
      ++faltan;
      EXPECT_TRUE(todo.contains(QString::fromStdString("'" + copia.string() + "'"))) << nombre;
    }
  }
  EXPECT_GT(faltan, 0);
  for (const auto& e : fs::directory_iterator(d)) {
    if (!e.is_regular_file() || e.path().filename() == kRelleno) continue;
    EXPECT_EQ(contenido(e.path()), contenido(salida() / e.path().filename())) << e.path();
  }
  EXPECT_EQ(ocultosBajo(d), std::set<std::string>{});
  EXPECT_EQ(ocultosBajo(salida()), std::set<std::string>{});
}

// Every write failing as on a full disk (the program folder's and the destination's, one file
// system), in both languages: the same log.
TEST_F(GeneracionDiscoLleno, AfterTheFirstFailureTheLogTellsWhatWasNotDone) {
  for (const std::int16_t idioma : {editor::kBaseEspanol, editor::kBaseEuskera}) {
    SCOPED_TRACE(idioma);
    editor::estado().baseIdioma = idioma;
    const fs::path d = fuera() / ("destino" + std::to_string(idioma));
    fs::create_directories(d);
    log.clear();
    {
      FalloDeEscritura lleno(0);
      editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
    }
    unaCausaYLoQueNoSeHizo(d);
    // The copies not made are named by their articles' references, each once.
    for (int i = 0; i < 16; ++i) {
      const QString referencia = QStringLiteral("'R%1'").arg(2000 + i);
      EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.contains(referencia); }), 1)
          << referencia.toStdString();
    }
  }
  editor::estado().baseIdioma = editor::kBaseEspanol;
}

// A catalogue generated before into a small disk, 20 pictures of 58 KB: generated again with
// 200 KB free, each picture's replacement fits once the one before has taken its place.
class GeneracionSobreAnterior : public Generando {
 protected:
  void SetUp() override {
    Generando::SetUp();
    llenarCatalogo();
    ponerRequeridos();
    for (int i = 0; i < 20; ++i) {
      const int n = 3000 + i;
      base().ejecutar("INSERT INTO articulos (Narticul, Nfamilia, Norden, Treferen, Tarticul, Marticul, Tprecio, Tfoto) "
                      "VALUES (?, 100, ?, 'R', 'Foto', '', '', 'jpg')",
                      {ado::Valor(n), ado::Valor(10 + i)});
      const fs::path foto = salida() / "files" / ("artimg_" + std::to_string(n) + ".jpg");
      for (int lado = 120; !fs::exists(foto) || fs::file_size(foto) < 58 * 1024; lado += 4) crearRuido(foto, lado, lado);
    }
  }
};

TEST_F(GeneracionSobreAnterior, WhatFitsFileByFileIsGenerated) {
  const fs::path d = fuera() / "pequena";
  DiscoPequeno disco(d, 2 * 1024 * 1024);
  if (!disco.montado()) GTEST_SKIP() << kSinMontaje;
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
  auto lineas = [this] {
    std::string r;
    for (const QString& l : log) r += l.toStdString() + "\n";
    return r;
  };
  const std::string propios = lineas();  // the catalogue's own problems: missing media
  disco.llenar(200 * 1024);
  log.clear();
  editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, d);
  EXPECT_EQ(lineas(), propios);
  for (int i = 0; i < 20; ++i) {
    const std::string n = "artimg_" + std::to_string(3000 + i) + ".jpg";
    EXPECT_EQ(contenido(d / "files" / n), contenido(salida() / "files" / n)) << n;
  }
  EXPECT_EQ(ocultosBajo(d), std::set<std::string>{});
}

class ImportacionDiscoLleno : public ImportacionAbierta {};

TEST_F(ImportacionDiscoLleno, FailsWholeAndLeavesNothing) {
  escribirArbolConFotos(origen(), 10);
  DiscoPequeno disco(medios(), 256 * 1024);
  if (!disco.montado()) GTEST_SKIP() << kSinMontaje;
  escribirTexto(medios() / "artimg_1.jpg", "stays");
  disco.llenar(120 * 1024);
  const Foto antes = foto();
  const QString files = QString::fromStdString((origen() / "files").string());
  EXPECT_FALSE(editor::importar_xml_v2(QString::fromStdString((origen() / "tree_nested.xml").string()), files, files));
  // The family is named, and the cause on the next line.
  EXPECT_TRUE(textos().back().startsWith(w(5076).replace("[FAMILIA]", "Familia") + "\n")) << textos().back().toStdString();
  EXPECT_EQ(foto(), antes);
  EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
}

}  // namespace
