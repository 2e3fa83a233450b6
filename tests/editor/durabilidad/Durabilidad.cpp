/*
 * Test helpers for durability. They run a child process with a moment at which to be killed and
 * read back what it printed. They build pictures and small full disks, and make every write
 * through the editor's write hook fail once a shared byte budget runs out. They list folders,
 * build the marks of own files of dead or living processes, and write import trees. They also
 * check that opening the database after a kill gives the rows the engine alone recovers, and that
 * it keeps a copy of what it found.
 */
#include "Durabilidad.h"

#include <gtest/gtest.h>
// The engine's key call, for a reader of the database's files of its own.
#define SQLITE_HAS_CODEC
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/mount.h>

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <atomic>
#include <fstream>
#include <sstream>

#include "editor/medios/Escritura.h"
#include "platform/ado/CopiaAparte.h"
#include "platform/ado/Descriptores.h"
#include "platform/ado/Vinculo.h"

namespace prueba {

// The child gets the program folder, the action, its object and the kill moment as arguments; the
// result holds whether it crashed and the number it printed (0 when the output is no number).
Fin correrHijo(const fs::path& programa, const char* accion, const fs::path& objeto, long matarEn) {
  QProcess hijo;
  hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  hijo.start(QStringLiteral(DURABILIDAD_HIJO),
             {QString::fromStdString(programa.string()), QString::fromLatin1(accion),
              QString::fromStdString(objeto.string()), QString::number(matarEn)});
  // A child still running after 60 seconds fails the test, but its status and output are still
  // read.
  EXPECT_TRUE(hijo.waitForFinished(60000));
  return {hijo.exitStatus() == QProcess::CrashExit, hijo.readAllStandardOutput().trimmed().toLong()};
}

// The set drops duplicates and non-positive moments: a total of 100 gives {1, 2, 25, 50, 75, 99},
// and a total of 3 gives {1, 2}.
std::set<long> momentos(long total) {
  std::set<long> r{1, 2};
  for (long k : {total / 4, total / 2, 3 * total / 4, total - 1})
    if (k > 0) r.insert(k);
  return r;
}

void crearRuido(const fs::path& ruta, int ancho, int alto) {
  fs::create_directories(ruta.parent_path());
  QImage imagen(ancho, alto, QImage::Format_RGB32);
  // The seed depends only on the size, so equal sizes give equal pictures. For example, 200 by 150
  // gives seed 200*7919+150 = 1583950. Random pixels compress poorly, so the file grows with the
  // sides; the opaque alpha bit is forced on.
  QRandomGenerator azar(static_cast<quint32>(ancho * 7919 + alto));
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x) imagen.setPixel(x, y, azar.generate() | 0xFF000000u);
  imagen.save(QString::fromStdString(ruta.string()), "JPG", 95);
}

DiscoPequeno::DiscoPequeno(const fs::path& carpeta, std::size_t tamano) : carpeta_(carpeta) {
  fs::create_directories(carpeta_);
  const std::string opciones = "size=" + std::to_string(tamano) + ",mode=0755";
  // Mounting needs privileges; where it is refused, `montado_` stays false and the callers skip
  // their test.
  montado_ = ::mount("tmpfs", carpeta_.c_str(), "tmpfs", 0, opciones.c_str()) == 0;
}

DiscoPequeno::~DiscoPequeno() {
  // A detached unmount lets it succeed even while a file under the folder is still open.
  if (montado_) ::umount2(carpeta_.c_str(), MNT_DETACH);
}

// Blocks of 4096 bytes are written while `libres` plus one more block still fits. With 262144
// bytes available and `libres` 77824, 45 blocks (184320 bytes) are written, leaving 77824. When no
// more than `libres` is available, nothing is written.
void DiscoPequeno::llenar(std::size_t libres) {
  const auto espacio = fs::space(carpeta_);
  if (espacio.available <= libres) return;
  std::ofstream relleno(carpeta_ / kRelleno, std::ios::binary);
  const std::string bloque(4096, 'r');
  for (std::uintmax_t escrito = 0; escrito + libres + bloque.size() <= espacio.available; escrito += bloque.size())
    relleno.write(bloque.data(), static_cast<std::streamsize>(bloque.size()));
}

namespace {

// The budget is atomic because the hook may run on several threads at once.
std::atomic<std::uint64_t> restantes{0};

// Grants at most what is left and subtracts it. When another thread changed the budget meanwhile,
// the failed exchange reloads `quedan` and the grant is recomputed. With 10 bytes left and 4096
// asked, 10 are granted and every later write gets 0.
std::size_t limitar(std::size_t bytes) {
  std::uint64_t quedan = restantes.load();
  std::uint64_t dados = 0;
  do {
    dados = std::min<std::uint64_t>(quedan, bytes);
  } while (!restantes.compare_exchange_weak(quedan, quedan - dados));
  return static_cast<std::size_t>(dados);
}

}  // namespace

// The budget is set before the hook is installed, and the destructor removes the hook, so the
// limit holds only for the object's scope.
FalloDeEscritura::FalloDeEscritura(std::uint64_t bytes) {
  restantes = bytes;
  editor::poner_gancho_escritura(limitar);
}

FalloDeEscritura::~FalloDeEscritura() { editor::poner_gancho_escritura(nullptr); }

std::set<std::string> nombresEn(const fs::path& carpeta) {
  std::set<std::string> r;
  std::error_code e;
  // A missing or unreadable folder yields what was listed so far; the filler file is never named.
  for (fs::directory_iterator it(carpeta, e), fin; !e && it != fin; it.increment(e))
    if (it->path().filename() != kRelleno) r.insert(it->path().filename().string());
  return r;
}

std::set<std::string> ocultosBajo(const fs::path& carpeta) {
  std::set<std::string> r;
  std::error_code e;
  for (fs::recursive_directory_iterator it(carpeta, e), fin; !e && it != fin; it.increment(e))
    if (it->path().filename().string().front() == '.') r.insert(it->path().lexically_relative(carpeta).string());
  return r;
}

std::string contenido(const fs::path& archivo) {
  if (!fs::exists(fs::symlink_status(archivo))) return "<none>";
  std::ifstream f(archivo, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Process ids stay below pid_max, so a mark with that number and start 1 names no running process.
std::string marcaMuerta(int contador) {
  std::ifstream limite("/proc/sys/kernel/pid_max");
  std::string maximo;
  limite >> maximo;
  return maximo + "-1-" + std::to_string(contador);
}

std::uint64_t inicioDe(pid_t proceso) {
  std::ifstream f("/proc/" + std::to_string(proceso) + "/stat");
  std::string stat;
  std::getline(f, stat);
  // Gives 0 when the process's stat cannot be read or parsed.
  return editor::inicio_en_stat(stat).value_or(0);
}

std::string marcaPropia(int contador) {
  const editor::Marca m = editor::marca_propia();
  return std::to_string(m.proceso) + "-" + std::to_string(m.inicio) + "-" + std::to_string(contador);
}

std::string propioMuerto(const std::string& rol, int contador) {
  return std::string(editor::kPrefijoPropio) + rol + "-" + marcaMuerta(contador);
}

std::string propioVivo(const std::string& rol, int contador) {
  return std::string(editor::kPrefijoPropio) + rol + "-" + marcaPropia(contador);
}

// One family, "Familia", with articles R0 onward. Each article's picture (400+a by 300) and
// document (3000+a bytes) differ in size from the others'. Lines end in CRLF.
void escribirArbolConFotos(const fs::path& carpeta, int articulos) {
  fs::create_directories(carpeta / "files");
  std::ofstream x(carpeta / "tree_nested.xml", std::ios::binary);
  x << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n<TREE ref=\"1\">Familia\r\n"
       "<TREE ref=\"1\" producto=\"1\">\r\n";
  for (int a = 0; a < articulos; ++a) {
    crearRuido(carpeta / "files" / ("f" + std::to_string(a) + ".jpg"), 400 + a, 300);
    std::ofstream(carpeta / "files" / ("d" + std::to_string(a) + ".pdf")) << std::string(3000 + a, 'd');
    x << "<producto>\r\n<ref>R" << a << "</ref>\r\n<titulo>T</titulo>\r\n<descripcion>D</descripcion>\r\n"
      << "<precio>1</precio>\r\n<foto fotox=\"1\" fotoy=\"1\">f" << a << ".jpg</foto>\r\n<adjunto>\r\n"
      << "<titulo_adj>M</titulo_adj>\r\n<descripcion_adj>P</descripcion_adj>\r\n<file>d" << a << ".pdf</file>\r\n"
      << "</adjunto>\r\n</producto>\r\n";
  }
  x << "</TREE>\r\n</TREE>\r\n</TREE_MENU_NESTED>\r\n";
}

void GeneracionConFotos::SetUp() {
  Generando::SetUp();
  llenarCatalogo();
  ponerRequeridos();
  // Sixteen articles, 2000 to 2015, referenced R2000 onward, each with its own picture of 200+i by
  // 150 in the program's files folder.
  for (int i = 0; i < 16; ++i) {
    const int n = 2000 + i;
    base().ejecutar("INSERT INTO articulos (Narticul, Nfamilia, Norden, Treferen, Tarticul, Marticul, Tprecio, Tfoto) "
                    "VALUES (?, 100, ?, ?, 'Foto', '', '', 'jpg')",
                    {ado::Valor(n), ado::Valor(10 + i), ado::Valor("R" + std::to_string(n))});
    crearRuido(salida() / "files" / ("artimg_" + std::to_string(n) + ".jpg"), 200 + i, 150);
  }
}

namespace {

// Every row of every table the connection `db` reads, as text, table by table.
std::string filasDe(sqlite3* db) {
  std::string r;
  ado::Sentencia tablas(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {});
  while (tablas.paso()) {
    const std::string tabla(tablas.texto(0));
    r += tabla + ":\n";
    ado::Sentencia filas(db, "SELECT * FROM \"" + tabla + "\" ORDER BY rowid", {});
    while (filas.paso()) {
      // Fields end in the unit separator, so two dumps compare as plain text.
      for (int i = 0; i < filas.columnas(); ++i) r += std::string(filas.texto(i)) + '\x1f';
      r += '\n';
    }
  }
  return r;
}

// The database's files `base` (with its log and its index) copied into a folder of their own,
// read as the database layer reads them: closing a descriptor of its own would drop the locks of
// this process's connections on them.
fs::path copiarBase(const fs::path& base) {
  std::string plantilla = (fs::temp_directory_path() / "arranque-XXXXXX").string();
  // The copy keeps the base's file name, so the suffixed files sit next to it as the engine
  // expects.
  const fs::path copia = fs::path(::mkdtemp(plantilla.data())) / base.filename();
  for (const char* sufijo : {"", "-wal", "-shm", "-vinculo", "-paginas"}) {
    const int fd = ado::descriptor_para_leer(base.string() + sufijo);
    // A suffix with no file is skipped.
    if (fd < 0) continue;
    std::ofstream salida(copia.string() + sufijo, std::ios::binary);
    char bloque[1 << 16];
    ssize_t n = 0;
    for (off_t desde = 0; (n = ::pread(fd, bloque, sizeof bloque, desde)) > 0; desde += n) salida.write(bloque, n);
  }
  return copia;
}

// The committed rows of the database files `base` as the engine alone recovers them (its log
// applied, whoever wrote it), on a copy of its own.
std::string filasRecuperadas(const fs::path& base) {
  const fs::path copia = copiarBase(base);
  sqlite3* db = nullptr;
  sqlite3_open_v2(copia.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  std::string r;
  try {
    // If the key is refused, the result stays empty.
    if (sqlite3_key(db, "clave-de-prueba", 15) == SQLITE_OK) r = filasDe(db);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  sqlite3_close_v2(db);
  fs::remove_all(copia.parent_path());
  return r;
}

}  // namespace

void arranqueTrasMatar(ado::Conexion& vista) {
  const fs::path base = sqlite3_db_filename(vista.nativa(), "main");
  // The rows the engine recovers by itself, taken from their own copy, are the reference for the
  // start's open.
  const std::string confirmadas = filasRecuperadas(base);
  const fs::path copia = copiarBase(base);
  const bool conLog = ado::log_con_cambios(copia).has_value();
  // The base and its log are read before the open, because the open may change them.
  const std::string antes = contenido(copia);
  const std::string log = contenido(ado::archivo_log(copia));
  try {
    ado::Conexion c;
    c.abrir(copia, "clave-de-prueba");
    EXPECT_EQ(filasDe(c.nativa()), confirmadas);
    ado::Sentencia integridad(c, "PRAGMA integrity_check");
    integridad.paso();
    EXPECT_EQ(integridad.texto(0), "ok");
    // A numbered copy must exist exactly when the log held changes, and it must keep the base and
    // log as they were found.
    EXPECT_EQ(fs::exists(ado::nombre_copia(copia, 1)), conLog);
    if (conLog) {
      EXPECT_EQ(contenido(ado::nombre_copia(copia, 1)), antes);
      EXPECT_EQ(contenido(ado::nombre_copia(copia, 1, "-wal")), log);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the start after the kill failed: " << e.what();
  }
  fs::remove_all(copia.parent_path());
}

}  // namespace prueba
