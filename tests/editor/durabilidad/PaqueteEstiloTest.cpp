// Style packages change whole: an export or an install that fails on a full disk or is killed at
// any write leaves the old package whole; what a killed run left is removed, or finished when
// the new package was complete, by the next run; and nothing of a package's staging stays.
#include <gtest/gtest.h>

#include <QProcess>
#include <map>

#include "Durabilidad.h"
#include "EntornoDatos.h"
#include "editor/Barrido.h"
#include "editor/generation/PaqueteEstilo.h"
#include "editor/generation/PaquetePreparado.h"

namespace {

using namespace prueba;

// Every regular file below `carpeta` with its bytes, the filler left out.
using Foto = std::map<std::string, std::string>;
Foto fotoDe(const fs::path& carpeta) {
  Foto r;
  for (auto it = fs::recursive_directory_iterator(carpeta); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && it->path().filename() != kRelleno)
      r[it->path().lexically_relative(carpeta).string()] = contenido(it->path());
  return r;
}

// A folder name of a run that is over: made by a child process that has ended.
std::string nombreMuerto(const char* prefijo) {
  QProcess hijo;
  hijo.start(QStringLiteral(DURABILIDAD_HIJO), {QStringLiteral("-"), QStringLiteral("nombre"), QLatin1String(prefijo),
                                                QStringLiteral("0")});
  EXPECT_TRUE(hijo.waitForFinished(60000));
  return hijo.readAllStandardOutput().trimmed().toStdString();
}

// The style "S": installed in the program folder (the export's source), and as a package
// elsewhere (the install's source); an older "S" where each is written, with a file of its own.
class PaquetesEstilo : public EditorAbierto {
 protected:
  struct Operacion {
    const char* nombre;
    const char* accion;  // of the child process
  };
  static constexpr Operacion kExportar{"export", "exportar_estilo"};
  static constexpr Operacion kInstalar{"install", "instalar_estilo"};

  fs::path programa() const { return entorno.programa.carpeta(); }
  fs::path estilos() const { return programa() / "estilos"; }
  fs::path paquetes() const { return programa().parent_path() / (programa().filename().string() + "_paquetes"); }
  fs::path destino() const { return programa().parent_path() / (programa().filename().string() + "_destino"); }

  void SetUp() override {
    EditorAbierto::SetUp();
    nuevo(estilos(), "S", "nuevo");
    nuevo(estilos(), "T", "otro estilo");
    nuevo(paquetes(), "S", "nuevo");
  }
  void TearDown() override {
    std::error_code e;
    fs::remove_all(paquetes(), e);
    fs::remove_all(destino(), e);
  }

  // A whole package in `carpeta`: pictures of noise, so that a small disk fills part-way.
  static void nuevo(const fs::path& carpeta, const std::string& estilo, const std::string& marca) {
    escribirTexto(carpeta / (estilo + ".xml"), "<estilo>" + marca + "</estilo>");
    int i = 0;
    for (const char* f : editor::kArchivosEstilo) crearRuido(carpeta / estilo / f, 120 + 10 * i++, 90);
    escribirTexto(carpeta / estilo / "extra" / "nota.txt", marca);
  }
  // Where the operation writes its package, and where it reads it from.
  fs::path dondeEscribe(const Operacion& o) const { return &o == &kExportar ? destino() : estilos(); }
  fs::path origenDe(const Operacion& o) const { return &o == &kExportar ? estilos() : paquetes(); }
  // The older package where the operation writes, and a file of the user's beside it.
  void viejo(const Operacion& o) {
    const fs::path d = dondeEscribe(o);
    fs::remove_all(d / "S");
    escribirTexto(d / "S.xml", "viejo");
    for (const char* f : {"demo.jpg", "fondo.jpg"}) escribirTexto(d / "S" / f, std::string("viejo ") + f);
    escribirTexto(d / "S" / "solo_viejo.txt", "stays");
    escribirTexto(d / "otro.txt", "the user's");
  }
  void correr(const Operacion& o) {
    if (&o == &kExportar) editor::exportar_estilo(programa(), "S", destino());
    else editor::instalar_estilo(paquetes() / "S.xml", programa());
  }
  fs::path objetoDe(const Operacion& o) const { return &o == &kExportar ? destino() : paquetes() / "S.xml"; }
  // The next run where the operation wrote: another export there, or the editor's start.
  void siguiente(const Operacion& o) {
    if (&o == &kExportar) editor::exportar_estilo(programa(), "T", destino());
    else editor::barrer_programa(programa(), &base());
  }
  // The old package with the new one's files over it.
  Foto conNuevo(const Foto& antes, const Operacion& o) const {
    Foto r = antes;
    r["S.xml"] = contenido(origenDe(o) / "S.xml");
    for (const auto& [rel, bytes] : fotoDe(origenDe(o) / "S")) r["S/" + rel] = bytes;
    return r;
  }
  // The package where the operation writes, the user's file beside it and anything hidden;
  // not the other styles of "estilos".
  Foto paquete(const Operacion& o) const {
    Foto r;
    for (auto& [rel, bytes] : fotoDe(dondeEscribe(o)))
      if (rel == "S.xml" || rel == "otro.txt" || rel.rfind("S/", 0) == 0 || rel.front() == '.') r[rel] = bytes;
    return r;
  }
};

TEST_F(PaquetesEstilo, AFailedWriteLeavesTheWholeOldPackage) {
  for (const Operacion* o : {&kExportar, &kInstalar}) {
    for (const std::uint64_t tras : {0u, 100u, 20000u, 60000u}) {
      SCOPED_TRACE(std::string(o->nombre) + " failing after " + std::to_string(tras) + " bytes");
      viejo(*o);
      const Foto antes = paquete(*o);
      {
        FalloDeEscritura lleno(tras);
        EXPECT_THROW(correr(*o), std::exception);
      }
      EXPECT_EQ(paquete(*o), antes);
      EXPECT_EQ(ocultosBajo(dondeEscribe(*o)), std::set<std::string>{});
    }
    // With room, the new package goes over the old one, which keeps its own files.
    viejo(*o);
    const Foto antes = paquete(*o);
    correr(*o);
    EXPECT_EQ(paquete(*o), conNuevo(antes, *o)) << o->nombre;
  }
}

TEST_F(PaquetesEstilo, AFullDiskLeavesTheWholeOldPackage) {
  for (const Operacion* o : {&kExportar, &kInstalar}) {
    SCOPED_TRACE(o->nombre);
    const fs::path d = dondeEscribe(*o);
    DiscoPequeno disco(d, 512 * 1024);
    if (!disco.montado()) GTEST_SKIP() << kSinMontaje;
    viejo(*o);
    disco.llenar(40 * 1024);  // the template and a picture or two fit
    const Foto antes = paquete(*o);
    EXPECT_THROW(correr(*o), std::exception);
    EXPECT_EQ(paquete(*o), antes);
    EXPECT_EQ(ocultosBajo(d), std::set<std::string>{});
  }
}

TEST_F(PaquetesEstilo, KilledAtAnyWriteTheOldPackageStaysAndTheNextRunLeavesNoStagingFolder) {
  for (const Operacion* o : {&kExportar, &kInstalar}) {
    viejo(*o);
    const Fin completa = correrHijo(programa(), o->accion, objetoDe(*o), 0);
    ASSERT_FALSE(completa.matado) << o->nombre;
    const Foto entera = paquete(*o);
    for (const long k : momentos(completa.escrituras)) {
      SCOPED_TRACE(std::string(o->nombre) + " killed at write " + std::to_string(k));
      viejo(*o);
      const Foto antes = paquete(*o);
      ASSERT_TRUE(correrHijo(programa(), o->accion, objetoDe(*o), k).matado);
      Foto visto = paquete(*o);
      std::erase_if(visto, [](const auto& e) { return e.first.front() == '.'; });
      EXPECT_EQ(visto, antes);
      siguiente(*o);
      EXPECT_EQ(paquete(*o), antes);
    }
    viejo(*o);
    EXPECT_EQ(conNuevo(paquete(*o), *o), entera);
  }
}

// Killed while its complete package was being moved into place: the next run moves the rest.
// An unfinished package of a run that is over goes.
TEST_F(PaquetesEstilo, TheNextRunFinishesAPackageKilledWhileItWasPlaced) {
  for (const Operacion* o : {&kExportar, &kInstalar}) {
    SCOPED_TRACE(o->nombre);
    viejo(*o);
    const Foto antes = paquete(*o);
    const fs::path d = dondeEscribe(*o);
    const fs::path completa = d / nombreMuerto(editor::kPrefijoPaqueteCompleto);
    const fs::path inacabada = d / nombreMuerto(editor::kPrefijoPaquete);
    ASSERT_NE(completa, inacabada);
    fs::create_directories(completa);
    fs::copy_file(origenDe(*o) / "S.xml", completa / "S.xml");
    fs::copy(origenDe(*o) / "S", completa / "S", fs::copy_options::recursive);
    escribirTexto(inacabada / "S" / "demo.jpg", "half");
    // The template and two pictures were in place when the run was killed.
    for (const char* f : {"S.xml", "S/demo.jpg", "S/barra.jpg"}) fs::rename(completa / f, d / f);
    siguiente(*o);
    EXPECT_EQ(paquete(*o), conNuevo(antes, *o));
    EXPECT_EQ(ocultosBajo(d), std::set<std::string>{});
  }
}

}  // namespace
