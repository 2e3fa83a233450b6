/*
 * Builds benchmark data for the catalogue editor. Llenado inserts rows through an ado::Conexion
 * and writes media files into one folder, naming each file after the number of its row.
 * generar_catalogo runs the whole fill inside a single transaction that is confirmed only after
 * llenar returns. preparar_programa lays out a program folder that the editor can start on, and
 * abrir_catalogo_de_banco uses that folder to start the editor and open its catalogue window.
 * ServiciosDeBanco hands the editor pointers to its own members, so it has to outlive the editor's
 * use of them.
 */
#include "tools/catalogo_bench/CatalogoGenerado.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "editor/Arranque.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Ventanas.h"
#include "platform/ado/Conexion.h"
#include "platform/com/Creacion.h"
#include "tools/crear_base/CreadorBase.h"

namespace herramientas {
namespace {

namespace fs = std::filesystem;

// The same constant goes into the configuration file and into the database creation, so the editor
// can open the database it finds.
constexpr const char* kClave = "clave-de-banco";

// Encoded once for each Llenado and kept in foto_, so every picture file gets the same bytes.
std::string jpeg() {
  QImage imagen(80, 60, QImage::Format_RGB32);
  imagen.fill(QColor(200, 120, 40));
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  imagen.save(&b, "JPG", 90);
  return bytes.toStdString();
}

void escribir(const fs::path& archivo, const std::string& bytes) {
  // Binary mode keeps the bytes unchanged, and the temporary stream is closed at the end of the
  // statement.
  std::ofstream(archivo, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// About 570 characters (UTF-8), with what the writers escape: "<", ">", "&", the euro sign and
// a line break.
std::string descripcion(int n) {
  // Sizes here count bytes, not characters: the accented letters and the euro sign each take more
  // than one byte.
  std::string d = "Artículo " + std::to_string(n) + ": ";
  const std::string frase =
      "Pieza de calidad <serie A> & acabado en acero, precio 12,50 € por unidad; garantía de dos años.\r\n";
  while (d.size() < 570) d += frase;
  return d.substr(0, 570);
}

class Llenado {
 public:
  Llenado(ado::Conexion& c, const fs::path& medios, const Escala& e) : c_(c), medios_(medios), e_(e), foto_(jpeg()) {}

  CatalogoGenerado llenar() {
    // Company 1 and catalogue 1: every section and family inserted later refers to catalogue 1.
    c_.ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Mdirecci, Tweb, Temail, Tlogo) "
                "VALUES (1, 'Empresa', 'Calle', 'web', 'correo', 'jpg')");
    c_.ejecutar("INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Falta, Nempresa, Tidioma, Testilo, Mcatalog, Timagen) "
                "VALUES (1, 'Catálogo grande', '2024-01-01', 1, 'es', 'Basico', 'Presentación', 'jpg')");
    // Picture files that go with the company and catalogue rows numbered 1.
    for (const char* f : {"logo_1.jpg", "imp_logo_1.jpg", "portada_1.jpg"}) escribir(medios_ / f, foto_);
    r_.catalogo = 1;
    secciones();
    // The large family first, then the families with pictures, then the rest in three levels.
    r_.familiaGrande = familia(1, "Familia grande");
    articulos(r_.familiaGrande, e_.grande, false);
    for (int i = 0; i < e_.familiasConFotos; ++i) {
      const std::int64_t arriba = familia(1, "Con fotos " + std::to_string(i + 1));
      r_.familiasConFotos.push_back(arriba);
      // Splits a picture family into subfamilies of porFamilia articles each; with conFotos 210
      // and porFamilia 20 there are eleven, named "Fotos 0" to "Fotos 200", and the last holds 10
      // articles.
      for (int hechos = 0; hechos < e_.conFotos; hechos += e_.porFamilia)
        articulos(familia(arriba, "Fotos " + std::to_string(hechos)), std::min(e_.porFamilia, e_.conFotos - hechos),
                  true);
    }
    // Defaults: 100000 − 2000 − 3×200 = 97400 articles left, hojas = ⌈97400/20⌉ = 4870, lado =
    // round(∛4870 ≈ 16.95) = 17, porSegundo = ⌈4870/289⌉ = 17; so 17×17×17 = 4913 leaf slots, and
    // the loops stop once quedan reaches 0.
    const int resto = std::max(0, e_.articulos - e_.grande - e_.familiasConFotos * e_.conFotos);
    const int hojas = (resto + e_.porFamilia - 1) / e_.porFamilia;
    // Both max(1, …) guards keep lado and porSegundo at least 1 when no articles are left (hojas
    // 0), so the division below never uses zero; the loops then create nothing.
    const int lado = std::max(1, static_cast<int>(std::lround(std::cbrt(static_cast<double>(hojas)))));
    const int porSegundo = std::max(1, (hojas + lado * lado - 1) / (lado * lado));
    int quedan = resto;
    for (int a = 0; a < lado && quedan > 0; ++a) {
      const std::int64_t primero = familia(1, "Nivel " + std::to_string(a));
      // Only the first three top-level "Nivel" families are recorded; when lado is below 3, fewer
      // are recorded.
      if (r_.hermanas.size() < 3) r_.hermanas.push_back(primero);
      for (int b = 0; b < lado && quedan > 0; ++b) {
        const std::int64_t segundo = familia(primero, "Nivel " + std::to_string(a) + "." + std::to_string(b));
        for (int h = 0; h < porSegundo && quedan > 0; ++h) {
          const std::int64_t hoja = familia(segundo, "Hoja " + std::to_string(a) + "." + std::to_string(b) + "." +
                                                         std::to_string(h));
          const int n = std::min(e_.porFamilia, quedan);
          articulos(hoja, n, false);
          // The first leaf filled gets min(porFamilia, quedan) articles, which is porFamilia
          // unless fewer than that are left.
          if (r_.familiaPequena == 0) r_.familiaPequena = hoja;
          quedan -= n;
        }
      }
    }
    return r_;
  }

 private:
  // Ten sections of ten contents, every other content with a picture.
  void secciones() {
    // Sections are numbered 100, 200, … 1000 and their contents s×100+k (101–110, …, 1001–1010);
    // odd k gets a picture (five per section) and even k stores a null Timagen.
    for (std::int64_t s = 1; s <= 10; ++s) {
      c_.ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (?, ?, ?, 1)",
                  {ado::Valor(s * 100), ado::Valor("Sección " + std::to_string(s)), ado::Valor(s)});
      for (std::int64_t k = 1; k <= 10; ++k) {
        const std::int64_t n = s * 100 + k;
        c_.ejecutar("INSERT INTO contenidoSecciones (Nconteni, Tconteni, Mconteni, Timagen, Norden, Nseccion) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {ado::Valor(n), ado::Valor("Contenido " + std::to_string(n)), ado::Valor(descripcion(static_cast<int>(n))),
                     k % 2 ? ado::Valor("jpg") : ado::Valor(), ado::Valor(k), ado::Valor(s * 100)});
        if (k % 2) escribir(medios_ / ("conimg_" + std::to_string(n) + ".jpg"), foto_);
      }
    }
  }

  // Norden is set to the family's own number, so siblings keep the order in which they were
  // created; top-level families use parent 1.
  std::int64_t familia(std::int64_t padre, const std::string& nombre) {
    const std::int64_t n = siguienteFamilia_++;
    c_.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (?, ?, ?, ?, 1)",
                {ado::Valor(n), ado::Valor(padre), ado::Valor(nombre), ado::Valor(n)});
    ++r_.familias;
    return n;
  }

  void articulos(std::int64_t familia, int cuantos, bool conFotos) {
    for (int i = 0; i < cuantos; ++i) {
      const std::int64_t n = siguienteArticulo_++;
      // Articles outside picture families get a picture when their number is a multiple of
      // fotoCada; with 100, and numbers starting at 10,000,000, the first article qualifies.
      const bool foto = conFotos || (n % e_.fotoCada == 0);
      c_.ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Marticul, Norden, Tfoto, Tprecio, Nfamilia) "
                  "VALUES (?, ?, ?, ?, ?, ?, '12,50 €', ?)",
                  {ado::Valor(n), ado::Valor("REF-" + std::to_string(n)),
                   ado::Valor("Artículo número " + std::to_string(n) + " de la familia " + std::to_string(familia)),
                   ado::Valor(descripcion(static_cast<int>(n))), ado::Valor(n),
                   foto ? ado::Valor("jpg") : ado::Valor(), ado::Valor(familia)});
      if (foto) {
        escribir(medios_ / ("artimg_" + std::to_string(n) + ".jpg"), foto_);
        ++r_.fotos;
      }
      // Documents follow the article number across the whole run, not each family: every article
      // whose number is a multiple of 10 gets one.
      if (n % 10 == 0) {
        const std::int64_t d = siguienteDocumento_++;
        c_.ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul) "
                    "VALUES (?, 'Ficha técnica', 'Medidas & uso', 'pdf', ?, ?)",
                    {ado::Valor(d), ado::Valor(d), ado::Valor(n)});
        // A minimal PDF header and trailer; only the file's existence matters to the counts.
        escribir(medios_ / ("file_" + std::to_string(d) + ".pdf"), "%PDF-1.4\n%%EOF\n");
        ++r_.documentos;
      }
    }
  }

  ado::Conexion& c_;
  fs::path medios_;
  Escala e_;
  std::string foto_;
  CatalogoGenerado r_;
  // Families, articles and documents start in separate ranges (1000, 10,000,000 and 20,000,000),
  // so their numbers and media file names stay apart at benchmark sizes.
  std::int64_t siguienteFamilia_ = 1000;
  std::int64_t siguienteArticulo_ = 10000000;
  std::int64_t siguienteDocumento_ = 20000000;
};

}  // namespace

// The returned Servicios holds pointers into this object, not copies.
editor::Servicios ServiciosDeBanco::servicios(const fs::path& programa) {
  editor::Servicios s;
  s.ajustes = &ajustes;
  s.dialogos = &dialogos;
  s.shell = &shell;
  s.carpetaPrograma = programa;
  return s;
}

editor::FormDatos& abrir_catalogo_de_banco(const fs::path& programa, const fs::path& esquema,
                                           ServiciosDeBanco& servicios, std::int64_t familia) {
  // The folder, its components and its database must exist before editor::Main starts on it, and
  // window types are registered before Main runs.
  preparar_programa(programa, esquema);
  editor::registrarVentanasEditor();
  if (!editor::Main(servicios.servicios(programa))) throw std::runtime_error("the editor did not start");
  auto& e = editor::estado();
  // These rows go through the editor's own connection, which exists only once Main has succeeded.
  e.conexion.ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Tlogo) VALUES (1, 'Empresa', 'jpg')");
  e.conexion.ejecutar(
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa, Falta, Tidioma, Testilo) "
      "VALUES (1, 'Banco', 1, '2008-05-01', 'es', 'Basico')");
  // The family's number also serves as its Norden, and its parent is 1.
  e.conexion.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, 'Familia', ?, 1, 1)",
                      {familia, familia});
  // Set before formDatos opens, because that window opens on the active catalogue.
  e.catalogoActivo = 1;
  auto* datos = qobject_cast<editor::FormDatos*>(editor::abrir_formulario(QStringLiteral("formDatos")));
  if (!datos) throw std::runtime_error("the catalogue window did not open");
  return *datos;
}

int opcion(int argc, char** argv, const char* nombre, int porDefecto) {
  // A name given as the last argument has no value and is ignored; the first match wins, and atoi
  // gives 0 for text that is not a number.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == nombre) return std::atoi(argv[i + 1]);
  return porDefecto;
}

void preparar_programa(const fs::path& carpeta, const fs::path& esquema) {
  fs::create_directories(carpeta / "salida" / "files");
  for (const char* componente : {"libTolvaneIdioma.so", "libFotoscan.so"})
    fs::create_symlink(com::programFolder() / componente, carpeta / componente);
  std::ofstream(carpeta / "Tolvane.ini") << "[baseDatos]\nclave=" << kClave << "\n";
  crearBase(esquema, carpeta / "datos" / "datos.mdb", kClave);
}

CatalogoGenerado generar_catalogo(ado::Conexion& conexion, const fs::path& medios, const Escala& escala) {
  // Confirmed only after the whole fill returns, so every row is written in a single commit.
  ado::Transaccion t(conexion);
  CatalogoGenerado r = Llenado(conexion, medios, escala).llenar();
  t.confirmar();
  return r;
}

}  // namespace herramientas
