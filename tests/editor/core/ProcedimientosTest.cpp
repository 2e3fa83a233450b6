/*
 * Tests the editor's free-standing procedures: numbers from the clock and the lowest free key in a
 * key space, SQL quoting, twip-to-pixel conversion, window lookup and placement, help paths and
 * display, and handing files and programs to the shell. Tests that need editor state call
 * editor::Main over a fresh prueba::Entorno, then query its SQL connection or window registry
 * directly. The pure conversions are called without start-up.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "EntornoEditor.h"
#include "editor/Arranque.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace {

using prueba::Entorno;

// A local wall-clock moment as the system clock's time.
std::chrono::system_clock::time_point local(int anio, int mes, int dia, int h, int m, int s) {
  // Zero-initialised so that the fields not set below hold no garbage for mktime.
  std::tm t{};
  // std::tm counts years from 1900 and months from 0.
  t.tm_year = anio - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  // -1 lets mktime decide whether daylight saving applies, so the result is local wall-clock time
  // in either season.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(GenerarId, SecondsSinceNovember2004LocalTime) {
  struct Caso {
    std::chrono::system_clock::time_point ahora;
    std::int32_t id;
  };
  // generar_id counts whole local seconds from its epoch: ten seconds later gives 10, one day
  // later gives 86400 (24 × 3600), and one second before gives -1, so the result is signed.
  const Caso casos[] = {
      {local(2004, 11, 1, 0, 0, 0), 0},
      {local(2004, 11, 1, 0, 0, 10), 10},
      {local(2004, 11, 2, 0, 0, 0), 86400},
      {local(2004, 10, 31, 23, 59, 59), -1},
      {local(2026, 12, 14, 5, 0, 0), 697957200},
  };
  for (const auto& c : casos) EXPECT_EQ(editor::generar_id(c.ahora), c.id);
  // Within one second the number repeats.
  const auto t = local(2010, 5, 5, 12, 0, 0);
  EXPECT_EQ(editor::generar_id(t), editor::generar_id(t + std::chrono::milliseconds(900)));
}

// A new number is the clock's unless taken in its key space; catalogues and families share one.
TEST(GenerarId, NextFreeNumberInItsKeySpace) {
  Entorno entorno;
  auto servicios = entorno.servicios();
  // The clock sits 1 minute 40 seconds after generar_id's epoch, so the first number offered is
  // 100.
  servicios.reloj = [] { return local(2004, 11, 1, 0, 1, 40); };  // 100
  ASSERT_TRUE(editor::Main(servicios));
  auto& c = editor::estado().conexion;
  using editor::EspacioClaves;
  EXPECT_EQ(editor::nuevo_numero(EspacioClaves::CatalogosYFamilias), 100);
  c.ejecutar("INSERT INTO datosCatalogo (Ncatalog) VALUES (100)");
  c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Ncatalog) VALUES (101, 100, 100)");
  c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Ncatalog) VALUES (103, 100, 100)");
  // Catalogue 100 and families 101 and 103 share one space, so 100 and 101 are taken and 102 is
  // the lowest free number from the clock's 100.
  EXPECT_EQ(editor::nuevo_numero(EspacioClaves::CatalogosYFamilias), 102);
  // numero_libre starts at the number it is given: 103 is held, so it returns 104.
  EXPECT_EQ(editor::numero_libre(c, EspacioClaves::CatalogosYFamilias, 103), 104);
  // Articles and companies are separate spaces, untouched by those inserts, so each still gets
  // 100.
  EXPECT_EQ(editor::nuevo_numero(EspacioClaves::Articulos), 100);
  EXPECT_EQ(editor::nuevo_numero(EspacioClaves::Empresas), 100);
}

// The free number among held runs of every length, gaps at either end and the two tables of
// catalogues and families interleaved: the lowest number from the start that no table holds.
TEST(GenerarId, FreeNumberPastRunsAndGaps) {
  Entorno entorno;
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  auto& c = editor::estado().conexion;
  using editor::EspacioClaves;
  struct Rango {
    int desde, hasta;  // held, both ends included
  };
  // desde is where numero_libre starts looking and libre is the number it must return; in "a gap
  // in both", catalogues hold 100–149 and 151–160 and families fill 150 and 161, so 162 is the
  // first number neither holds.
  const struct {
    const char* nombre;
    std::vector<Rango> articulos, catalogos, familias;
    int desde, libre;
  } casos[] = {
      {"nothing held", {}, {}, {}, 100, 100},
      {"held below only", {{90, 99}}, {}, {}, 100, 100},
      {"held above only", {{101, 200}}, {}, {}, 100, 100},
      {"one", {{100, 100}}, {}, {}, 100, 101},
      {"a run of a power of two", {{100, 163}}, {}, {}, 100, 164},
      {"a run one past it", {{100, 164}}, {}, {}, 100, 165},
      {"a gap inside a long run", {{100, 776}, {778, 5099}}, {}, {}, 100, 777},
      {"a gap right after the start", {{100, 100}, {102, 5000}}, {}, {}, 100, 101},
      {"a long run", {{100, 20099}}, {}, {}, 100, 20100},
      {"from inside a run", {{100, 300}}, {}, {}, 250, 301},
      {"tables interleaved", {}, {{100, 100}, {102, 102}, {104, 104}}, {{101, 101}, {103, 103}}, 100, 105},
      {"a gap in one table held by the other", {}, {{100, 199}, {201, 299}}, {{200, 200}, {300, 310}}, 100, 311},
      {"a gap in both", {}, {{100, 149}, {151, 160}}, {{150, 150}, {161, 161}, {163, 170}}, 100, 162},
  };
  for (const auto& caso : casos) {
    // Every case starts from empty tables plus catalogue 1 and family 2, which the inserted
    // articles and families refer to; both sit below every start, so they never decide the answer.
    c.ejecutar("DELETE FROM articulos");
    c.ejecutar("DELETE FROM estructuraCatalogo");
    c.ejecutar("DELETE FROM datosCatalogo");
    c.ejecutar("INSERT INTO datosCatalogo (Ncatalog) VALUES (1)");
    c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Ncatalog) VALUES (2, 1, 1)");
    // The recursive CTE yields each n from desde up to hasta, both included, and the INSERT passed
    // in stores every n of the range.
    const auto llenar = [&](const std::vector<Rango>& rangos, const std::string& insertar) {
      for (const Rango r : rangos)
        c.ejecutar("WITH RECURSIVE s(n) AS (SELECT ? UNION ALL SELECT n + 1 FROM s WHERE n < ?) " + insertar,
                   {ado::Valor(std::int64_t{r.desde}), ado::Valor(std::int64_t{r.hasta})});
    };
    llenar(caso.articulos, "INSERT INTO articulos (Narticul, Tarticul, Norden, Nfamilia) SELECT n, 'x', n, 2 FROM s");
    llenar(caso.catalogos, "INSERT INTO datosCatalogo (Ncatalog) SELECT n FROM s");
    llenar(caso.familias, "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Ncatalog) SELECT n, 1, 1 FROM s");
    // Cases with only catalogues and families use their shared space; all others hold articles or
    // nothing and use the article space.
    const auto espacio = caso.articulos.empty() && !caso.catalogos.empty() ? EspacioClaves::CatalogosYFamilias
                                                                          : EspacioClaves::Articulos;
    EXPECT_EQ(editor::numero_libre(c, espacio, caso.desde), caso.libre) << caso.nombre;
  }
}

TEST(CodificarSql, DoubleQuotesBecomeTwoSingleQuotes) {
  const std::pair<std::string, std::string> casos[] = {
      {"", ""}, {"sin comillas", "sin comillas"}, {"a \"b\" c", "a ''b'' c"}, {"O'Neil", "O'Neil"}, {"\"\"", "''''"}};
  // Only double quotes change, each into two single quotes, while a single quote passes through;
  // the std::string and QString overloads must agree.
  for (const auto& [entrada, salida] : casos) {
    EXPECT_EQ(editor::codificar_sql(entrada), salida);
    EXPECT_EQ(editor::codificar_sql(QString::fromStdString(entrada)).toStdString(), salida);
  }
}

TEST(ColocarFormulario, TwipsToPixels) {
  // 15 twips make one pixel (1440 → 96), rounded to the nearest: 7 gives 0 and 8 gives 1.
  const std::pair<int, int> casos[] = {{0, 0}, {15, 1}, {1440, 96}, {10710, 714}, {7875, 525}, {7, 0}, {8, 1}};
  for (const auto& [twips, pixeles] : casos) EXPECT_EQ(editor::twipsAPixeles(twips), pixeles) << twips;
}

TEST(Procedimientos, WindowsHelpAndFiles) {
  Entorno entorno;
  editor::registrarVentana(QStringLiteral("formDatos"), prueba::ventanaDePrueba);
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  // The main window counts as an open form from start-up.
  EXPECT_TRUE(editor::formulario_abierto(QStringLiteral("formInicio")));
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formDatos")));
  QWidget* datos = editor::abrir_formulario(QStringLiteral("formDatos"));
  ASSERT_NE(datos, nullptr);
  EXPECT_TRUE(editor::formulario_abierto(QStringLiteral("formDatos")));
  // Names are compared case-sensitively.
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formdatos")));

  // Placement sets the geometry of the window's frame, its parent, at 15 twips per pixel: 10710 ×
  // 7875 becomes 714 × 525.
  editor::colocar_formulario(0, 0, 10710, 7875, *datos);
  EXPECT_EQ(datos->parentWidget()->geometry(), QRect(0, 0, 714, 525));
  // A window placing itself in its Load is placed by its frame.
  editor::registrarVentana(QStringLiteral("formGenerar"), [] {
    QWidget* w = prueba::ventanaDePrueba();
    editor::colocar_formulario(1500, 300, 7395, 5340, *w);
    return w;
  });
  QWidget* generar = editor::abrir_formulario(QStringLiteral("formGenerar"));
  // 1500, 300, 7395 and 5340 twips give 100, 20, 493 and 356 pixels, applied even though placement
  // ran while the window was being built.
  EXPECT_EQ(generar->parentWidget()->geometry(), QRect(100, 20, 493, 356));

  const QString carpeta = QString::fromStdString(entorno.programa.carpeta().string());
  // ruta_ayuda(1) is a file under the program folder in the current language's subfolder;
  // ruta_ayuda(2) has no file and gives an empty string.
  EXPECT_EQ(editor::ruta_ayuda(1), carpeta + "/ayuda/espanol/ayuda_espanol.chm");
  EXPECT_EQ(editor::ruta_ayuda(2), QString());
  // baseIdioma 11000 switches the help path to the euskara folder.
  editor::estado().baseIdioma = 11000;
  EXPECT_EQ(editor::ruta_ayuda(1), carpeta + "/ayuda/euskara/ayuda_euskara.chm");
  // A help file that is not there is named in a message (in the editor's language) instead.
  editor::mostrar_ayuda(1, 101);
  EXPECT_TRUE(entorno.dialogos.ayudas.empty());
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
            QStringLiteral("Ez da '%1' laguntza-fitxategia aurkitzen").arg(editor::ruta_ayuda(1)));
  std::filesystem::create_directories(entorno.programa.carpeta() / "ayuda" / "euskara");
  std::ofstream(entorno.programa.carpeta() / "ayuda" / "euskara" / "ayuda_euskara.chm") << "laguntza";
  // Once the file exists, mostrar_ayuda passes its path and tema 101 to the help dialog instead of
  // showing a message.
  editor::mostrar_ayuda(1, 101);
  ASSERT_EQ(entorno.dialogos.ayudas.size(), 1u);
  EXPECT_EQ(entorno.dialogos.ayudas[0].archivo, editor::ruta_ayuda(1));
  EXPECT_EQ(entorno.dialogos.ayudas[0].tema, 101);
  entorno.dialogos.mensajes.clear();

  // A shell failure in abrir_archivo produces no message: the path is recorded and nothing is
  // shown.
  entorno.shell.resultado = false;
  editor::abrir_archivo(datos, QStringLiteral("/no/existe.pdf"));
  ASSERT_EQ(entorno.shell.abiertos.size(), 1u);
  EXPECT_EQ(entorno.shell.abiertos[0], QStringLiteral("/no/existe.pdf"));
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  // Only a program is run, and in its own folder.
  editor::ejecutar_programa(carpeta + "/salida/catalogo");
  // ejecutar_programa starts the program rather than opening it: abiertos stays at one, and the
  // program runs with no arguments from its own folder.
  EXPECT_EQ(entorno.shell.abiertos.size(), 1u);
  ASSERT_EQ(entorno.shell.iniciados.size(), 1u);
  EXPECT_EQ(entorno.shell.iniciados[0].programa, carpeta + "/salida/catalogo");
  EXPECT_TRUE(entorno.shell.iniciados[0].argumentos.isEmpty());
  EXPECT_EQ(entorno.shell.iniciados[0].carpeta, carpeta + "/salida");
}

}  // namespace
