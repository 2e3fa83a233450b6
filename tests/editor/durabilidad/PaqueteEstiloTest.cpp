// Style packages change whole: an export or an install that fails on a full disk or is killed at
// any write leaves the old package whole; what a killed run left is removed, or finished when
// the new package was complete, by the next run (of that style, in a folder the user chose)
// without undoing what the user did meanwhile; and nothing of a package's staging stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Durabilidad.h"
#include "EntornoDatos.h"
#include "Paradas.h"
#include "editor/Barrido.h"
#include "editor/Arranque.h"
#include "editor/medios/Escritura.h"
#include "editor/generation/EstadoPaquete.h"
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

class PaquetesAMedias : public PaquetesEstilo {
 protected:
  // Runs the operation in a child process killed after the package's mark with `movidas` of
  // its files moved into place (on entering the next move), and leaves what that kill left: a
  // complete package of a run that is over beside the old one. The package's places still old
  // (relative to where it writes).
  std::set<std::string> aMedias(const Operacion& o, long movidas) {
    const fs::path d = dondeEscribe(o);
    const Foto nuevo = conNuevo({}, o);
    for (long parada = 1; parada < 1000; ++parada) {
      for (const std::string& oculto : ocultosEn(d)) fs::remove_all(d / oculto);
      viejo(o);
      const paradas::Fin fin = paradas::en_hijo(parada, [&] { correr(o); });
      if (!fin.matado) break;
      std::set<std::string> quedan;
      for (const auto& [rel, bytes] : nuevo)
        if (contenido(d / rel) != bytes) quedan.insert(rel);
      if (nuevo.size() - quedan.size() == static_cast<std::size_t>(movidas) && completaEn(d)) return quedan;
    }
    ADD_FAILURE() << "no stop leaves " << movidas << " files moved in";
    return {};
  }
  static std::set<std::string> ocultosEn(const fs::path& carpeta) {
    std::set<std::string> r;
    for (const std::string& n : nombresEn(carpeta))
      if (n.front() == '.') r.insert(n);
    return r;
  }
  static bool completaEn(const fs::path& carpeta) {
    for (const std::string& n : ocultosEn(carpeta))
      if (editor::clasificar_nombre(n).prefijo == editor::kPrefijoPaqueteCompleto) return true;
    return false;
  }
  static Foto sinOcultos(Foto f) {
    std::erase_if(f, [](const auto& e) { return e.first.front() == '.'; });
    return f;
  }
};

// Stopped while its complete package was being moved into place: in "estilos" the next start
// moves the rest; in a folder the user chose, only the next export of that style there touches
// it, an export of another style leaves it be. An unfinished package of a run that is over goes.
TEST_F(PaquetesAMedias, TheNextRunOfThatStyleFinishesAPackageStoppedWhileItWasPlaced) {
  for (const Operacion* o : {&kExportar, &kInstalar}) {
    SCOPED_TRACE(o->nombre);
    viejo(*o);
    const Foto antes = paquete(*o);
    const fs::path d = dondeEscribe(*o);
    EXPECT_EQ(aMedias(*o, 2).size(), 5u);
    const Foto aMedio = sinOcultos(paquete(*o));
    escribirTexto(d / propioMuerto(editor::kPrefijoPaquete) / "S" / "demo.jpg", "half");
    if (o == &kExportar) {
      editor::exportar_estilo(programa(), "T", destino());
      EXPECT_EQ(sinOcultos(paquete(*o)), aMedio);
      EXPECT_EQ(ocultosBajo(d).size(), 1u) << "the package of S stays for the next export of S";
      editor::exportar_estilo(programa(), "S", destino());
    } else {
      editor::barrer_programa(programa(), &base());
    }
    EXPECT_EQ(paquete(*o), conNuevo(antes, *o));
    EXPECT_EQ(ocultosBajo(d), std::set<std::string>{});
  }
}

// Stopped the same way, after which the user changed, removed and made files in places the
// package had not reached: finishing it keeps every one of them, moves in the rest, and says
// which it kept, naming the style. An export of another style into that folder touches nothing.
TEST_F(PaquetesAMedias, FinishingAHalfPlacedPackageKeepsEveryLaterEdit) {
  for (const Operacion* o : {&kExportar, &kInstalar}) {
    SCOPED_TRACE(o->nombre);
    viejo(*o);
    const fs::path d = dondeEscribe(*o);
    const std::set<std::string> quedan = aMedias(*o, 3);
    std::vector<std::string> viejos, nuevos;  // places with an old file, and places with none
    for (const std::string& rel : quedan) (fs::exists(d / rel) ? viejos : nuevos).push_back(rel);
    ASSERT_GE(viejos.size(), 3u);
    ASSERT_GE(nuevos.size(), 1u);
    escribirTexto(d / viejos[0], "changed by the user");
    fs::remove(d / viejos[1]);
    escribirTexto(d / nuevos[0], "made by the user");
    std::vector<fs::path> suyos{nuevos[0], viejos[0], viejos[1]};
    std::sort(suyos.begin(), suyos.end());  // the package's order
    const Foto hecho = sinOcultos(paquete(*o));

    std::vector<editor::PaqueteConservado> avisos;
    const auto avisar = [&](const editor::PaqueteConservado& p) { avisos.push_back(p); };
    if (o == &kExportar) {
      editor::exportar_estilo(programa(), "T", destino(), avisar);
      EXPECT_EQ(sinOcultos(paquete(*o)), hecho);
      EXPECT_TRUE(avisos.empty());
      continue;
    }
    // The editor's next start finishes it, and says so.
    entorno.dialogos.mensajes.clear();
    ASSERT_TRUE(editor::Main(entorno.servicios()));
    Foto esperado = hecho;
    const Foto nuevo = conNuevo({}, *o);
    for (const std::string& rel : quedan)
      if (std::find(suyos.begin(), suyos.end(), fs::path(rel)) == suyos.end()) esperado[rel] = nuevo.at(rel);
    EXPECT_EQ(paquete(*o), esperado);
    EXPECT_EQ(ocultosBajo(d), std::set<std::string>{});
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
              editor::texto_paquete_conservado({"S", d, suyos}));
    const QString texto = entorno.dialogos.mensajes[0].texto;
    for (const char* parte : {"'S'", "S/demo.jpg"}) EXPECT_TRUE(texto.contains(QLatin1String(parte))) << parte;
  }
}

// The record of a complete package: read back as written, whatever bytes the names hold, and
// nothing from a text that is not whole.
TEST(RegistroPaquete, ReadBackAsWrittenAndNothingFromABrokenText) {
  using T = editor::EstadoLugar::Tipo;
  editor::EstadoPaquete registro{"Mi estilo %1\t", {}};
  registro.lugares["S.xml"] = {T::Archivo, 2049, 77, 120, 1700000000123456789, -5};
  registro.lugares["S"] = {T::Carpeta, 2049, 78, 4096, 1, 2};
  registro.lugares["S/nueva linea\n y espacio %20.jpg"] = {};
  registro.lugares["S/\xC3\xB1" "-y\xFF"] = {T::Otro, 1, 2, 3, 4, 5};
  const std::string texto = editor::texto_estado_paquete(registro);
  const auto leido = editor::leer_estado_paquete(texto);
  ASSERT_TRUE(leido);
  EXPECT_EQ(leido->estilo, registro.estilo);
  EXPECT_EQ(leido->lugares, registro.lugares);

  const std::string cabecera = texto.substr(0, texto.find('\n', texto.find('\n') + 1) + 1);
  for (const std::string& roto : std::vector<std::string>{
           std::string(), texto.substr(0, texto.size() - 1), "tolvane-paquete 2\nestilo S\n", "tolvane-paquete 1\n",
           "tolvane-paquete 1\nestilo \n", cabecera + "f 1 2 3 4 S.xml\n",
                                  cabecera + "x 1 2 3 4 5 S.xml\n", cabecera + "f 1 2 3 4 5 S%2.xml\n",
                                  cabecera + "f 1 2 3 4 5 S%00.xml\n", cabecera + "f 1 2 -3 4 5 S.xml\n",
                                  cabecera + "f 1 2 3 4 5 S.xml\nf 1 2 3 4 5 S.xml\n", cabecera + "- 0 0 0 0 0 \n"})
    EXPECT_FALSE(editor::leer_estado_paquete(roto)) << roto;
}

// Which places a package may still take: a file place only as it was; a folder place while a
// folder is there, or while it is still missing.
TEST(RegistroPaquete, APlaceIsTakenOnlyAsItWasLeft) {
  using T = editor::EstadoLugar::Tipo;
  const editor::EstadoLugar nada{}, archivo{T::Archivo, 1, 10, 5, 100, 200}, carpeta{T::Carpeta, 1, 11, 0, 100, 200};
  auto con = [](editor::EstadoLugar e, auto cambio) {
    cambio(e);
    return e;
  };
  const struct {
    const char* caso;
    editor::EstadoLugar marcado, ahora;
    bool esCarpeta, intacto;
  } casos[] = {
      {"file as it was", archivo, archivo, false, true},
      {"missing, still missing", nada, nada, false, true},
      {"file changed, same size and time", archivo, con(archivo, [](auto& e) { e.cambiado = 201; }), false, false},
      {"file rewritten", archivo, con(archivo, [](auto& e) { e.modificado = 101; }), false, false},
      {"file replaced by another", archivo, con(archivo, [](auto& e) { e.nodo = 12; }), false, false},
      {"file removed", archivo, nada, false, false},
      {"file made where none was", nada, archivo, false, false},
      {"a folder where the file was", archivo, carpeta, false, false},
      {"folder still there", carpeta, con(carpeta, [](auto& e) { e.cambiado = 999; }), true, true},
      {"folder made meanwhile", nada, carpeta, true, true},
      {"folder still missing", nada, nada, true, true},
      {"folder removed", carpeta, nada, true, false},
      {"a file where the folder was", carpeta, archivo, true, false},
      {"a file where no folder was", nada, archivo, true, false},
  };
  for (const auto& c : casos) EXPECT_EQ(editor::lugar_intacto(c.marcado, c.ahora, c.esCarpeta), c.intacto) << c.caso;
}

}  // namespace
