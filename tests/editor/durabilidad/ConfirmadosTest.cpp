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
#include "editor/Avisos.h"
#include "editor/Barrido.h"
#include "editor/Estado.h"
#include "editor/generation/MediosPreparados.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Escritura.h"
#include "editor/medios/MediosConfirmados.h"
#include "platform/ado/Conexion.h"

namespace {

using namespace prueba;

class Confirmados : public EditorAbierto {
 protected:
  // Rows that name media files (a file no row names is never placed): in catalogue 1000 of
  // company 7, family 1 with article 7 (`foto`, none when empty) and its documents 8, 9 and 10
  // ("pdf"), and section 10 with content 5 ("jpg").
  void filas(const std::string& foto = "jpg", bool empresa = true) {
    if (empresa) {
      insertarEmpresa(7, "Acme", "jpg");
      insertarCatalogo(1000, "Primavera", 7);
    }
    base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES "
                    "(1, 1000, 'F', 1, 1000)");
    base().ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Norden, Tfoto, Nfamilia) VALUES "
                    "(7, 'R', 'A', 7, ?, 1)",
                    {foto.empty() ? ado::Valor() : ado::Valor(foto)});
    for (int documento : {8, 9, 10})
      base().ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Textensi, Norden, Narticul) VALUES "
                      "(?, 'doc', 'pdf', ?, 7)",
                      {ado::Valor(std::int64_t{documento}), ado::Valor(std::int64_t{documento})});
    base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (10, 'S', 10, 1000)");
    base().ejecutar("INSERT INTO contenidoSecciones (Nconteni, Tconteni, Timagen, Norden, Nseccion) "
                    "VALUES (5, 'C', 'jpg', 5, 10)");
  }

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
  filas();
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

// A placement whose transaction is lost after its renames (a reader kept its commit back) is done
// when it is tried again: the file of a save and the file of an import each count as placed, and
// neither is told as a failure.
TEST_F(Confirmados, APlacementLostAfterItsRenamesIsDoneWhenTriedAgain) {
  filas();
  escribirTexto(medios() / "artimg_7.jpg", "old");
  const fs::path guardado = editor::nombre_preparado(medios() / "conimg_5.jpg");
  escribirTexto(guardado, "saved");
  const std::string carpeta = editor::nombre_propio(editor::kPrefijoPreparacion);
  fs::create_directories(medios() / carpeta);
  escribirTexto(medios() / carpeta / "artimg_7.jpg", "imported");
  const std::vector<editor::MedioConfirmado> confirmados{
      {"conimg_5.jpg", guardado.filename().string(), std::nullopt, *editor::contenido_archivo(guardado)},
      {"artimg_7.jpg", carpeta + "/artimg_7.jpg"},
  };
  {
    ado::Transaccion t(base());
    for (const editor::MedioConfirmado& m : confirmados) editor::anotar_confirmado(base(), m);
    t.confirmar();
  }
  {
    // The files take their names; the transaction that says so is rolled back.
    ado::Transaccion t(base(), ado::Transaccion::Modo::Inmediata);
    const editor::Colocados r = editor::colocar_bajo_bloqueo(base(), medios(), confirmados);
    ASSERT_FALSE(r.fallo);
    ASSERT_EQ(r.hechos.size(), 2u);
  }
  ASSERT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 2);
  EXPECT_NO_THROW(editor::colocar_confirmados(base(), medios(), confirmados));
  EXPECT_EQ(contenido(medios() / "conimg_5.jpg"), "saved");
  EXPECT_EQ(contenido(medios() / "artimg_7.jpg"), "imported");
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
}

// A save whose row was never committed leaves nothing the next start places; one whose commit
// went through but whose file could not be placed is placed by the next start.
TEST_F(Confirmados, APendingSaveIsPlacedOnlyWhenCommitted) {
  filas();
  escribirTexto(medios() / "file_7.pdf", "old");
  fs::create_directories(fuera());
  escribirTexto(fuera() / "nuevo.pdf", "new");
  {
    editor::MedioPendiente sinCommit(fuera() / "nuevo.pdf", medios() / "file_7.pdf", std::nullopt);
    ado::Transaccion t(base());
    sinCommit.anotar();
    // Rolled back.
  }
  guardadoSinColocar(fuera() / "nuevo.pdf", "file_8.pdf");
  EXPECT_EQ(contenido(medios() / "file_7.pdf"), "old");
  EXPECT_EQ(contenido(medios() / "file_8.pdf"), "<none>");
  comoTerminado();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(contenido(medios() / "file_7.pdf"), "old");
  EXPECT_EQ(contenido(medios() / "file_8.pdf"), "new");
  EXPECT_EQ(ocultosBajo(medios()), std::set<std::string>{});
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
  // Placed: nothing to tell.
  EXPECT_EQ(textos(), std::vector<QString>{});
}

// What the start cannot place for a row that names it, it tells once, in one message: each file,
// what that row now shows and the system's reason. A record no row names any more goes without a
// word, its prepared file gone or not. A record naming anything outside the folder is removed and
// told, nothing outside touched; a file placed by a run killed before its record went (the
// recorded bytes under the final name) is not told; a record without the bytes' digest (an
// earlier version's) whose prepared file is gone is told like the others.
TEST_F(Confirmados, TheStartTellsWhatItCouldNotPlace) {
  insertarEmpresa(7, "Acme", "jpg");
  insertarCatalogo(1000, "Primavera", 7, "2008-05-01", "JPG");
  filas("", false);
  fs::create_directories(fuera());
  escribirTexto(fuera() / "ajeno.jpg", "outside");
  escribirTexto(medios() / "artimg_7.jpg", "old");
  escribirTexto(medios() / "logo_7.jpg", "old");
  escribirTexto(medios() / "file_8.pdf", "placed");
  escribirTexto(medios() / "file_9.pdf", "old");
  const auto anotar = [&](const std::string& archivo, const std::string& preparado, const std::string& digesto = {}) {
    editor::anotar_confirmado(base(), {archivo, preparado, std::nullopt, digesto});
  };
  const std::string otroDigesto = *editor::contenido_archivo(fuera() / "ajeno.jpg");
  // Prepared files gone: under another extension, and under the stored name over the old file
  // (no row names either); over the old file a row names; under the name a row gives, no file.
  anotar("artimg_7.JPG", propioMuerto("listo", 1), otroDigesto);
  anotar("artimg_7.jpg", propioMuerto("listo", 2), otroDigesto);
  anotar("logo_7.jpg", propioMuerto("listo", 8), otroDigesto);
  anotar("portada_1000.JPG", propioMuerto("listo", 9), otroDigesto);
  // Placed by a run killed before it removed the record: the file holds the recorded bytes.
  anotar("file_8.pdf", propioMuerto("listo", 3), *editor::contenido_archivo(medios() / "file_8.pdf"));
  // An earlier version's record, without the digest, its prepared file gone and a file of the
  // name there: which file that is cannot be told, and it is not named the former one.
  anotar("file_9.pdf", propioMuerto("listo", 10));
  // A folder under the final name: kept for a later start.
  fs::create_directories(medios() / "conimg_5.jpg");
  escribirTexto(medios() / propioMuerto("listo", 4), "new");
  anotar("conimg_5.jpg", propioMuerto("listo", 4));
  // Names outside the folder, planted by hand.
  anotar("../elegidos/ajeno.jpg", propioMuerto("listo", 5));
  anotar("conimg_9.jpg", "../elegidos/ajeno.jpg");
  anotar("/tmp/ajeno.jpg", propioMuerto("listo", 6));
  anotar("a\\b.jpg", propioMuerto("listo", 7));
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  const QString noExiste = editor::razon_sistema(ENOENT);
  const QString esCarpeta = editor::razon_sistema(EISDIR);
  const QString fueraDe = QStringLiteral(": el registro nombra un archivo fuera de la carpeta; se ha eliminado el "
                                         "registro sin tocar ning\u00FAn archivo.");
  const QString perdido = QStringLiteral(": falta el archivo que se prepar\u00F3 al guardar; se ha descartado.");
  const QString sinComprobar = QStringLiteral(
      ": el registro, de una versi\u00F3n anterior del programa, no permite saber si el archivo que hay con ese nombre "
      "es el que se guard\u00F3 o el anterior; se ha dejado como est\u00E1.");
  // In the order of the records' names.
  const QStringList esperado{
      QStringLiteral("Al iniciar no se han podido colocar en la carpeta de archivos '%1' algunos archivos que se "
                     "guardaron:")
          .arg(QString::fromStdString(medios().string())),
      QStringLiteral("'../elegidos/ajeno.jpg'") + fueraDe,
      QStringLiteral("'/tmp/ajeno.jpg'") + fueraDe,
      QStringLiteral("'a\\b.jpg'") + fueraDe,
      QStringLiteral("'conimg_5.jpg': se volver\u00E1 a intentar en el pr\u00F3ximo inicio. Los datos nombran "
                     "'conimg_5.jpg', pero no hay ning\u00FAn archivo con ese nombre."),
      esCarpeta,
      QStringLiteral("'conimg_9.jpg'") + fueraDe,
      QStringLiteral("'file_9.pdf'") + sinComprobar,
      QStringLiteral("'logo_7.jpg'") + perdido + QStringLiteral(" Los datos muestran el archivo anterior 'logo_7.jpg'."),
      noExiste,
      QStringLiteral("'portada_1000.JPG'") + perdido +
          QStringLiteral(" Los datos nombran 'portada_1000.JPG', pero no hay ning\u00FAn archivo con ese nombre."),
      noExiste,
  };
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts), esperado)
      << entorno.dialogos.mensajes[0].texto.toStdString();
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
  EXPECT_EQ(contenido(fuera() / "ajeno.jpg"), "outside");
  EXPECT_EQ(contenido(medios() / "artimg_7.jpg"), "old");
  EXPECT_EQ(contenido(medios() / "file_8.pdf"), "placed");
  // Only the folder's record stays, with its prepared file, and is told again at the next start;
  // once the folder is gone it is placed and nothing more is said.
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 1);
  EXPECT_EQ(contenido(medios() / propioMuerto("listo", 4)), "new");
  entorno.dialogos.mensajes.clear();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_TRUE(entorno.dialogos.mensajes[0].texto.contains(QStringLiteral("'conimg_5.jpg': se volver")));
  fs::remove(medios() / "conimg_5.jpg");
  entorno.dialogos.mensajes.clear();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(textos(), std::vector<QString>{});
  EXPECT_EQ(contenido(medios() / "conimg_5.jpg"), "new");
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
}

// A save of an earlier version, which recorded its prepared file by its number on the disk, killed
// after its file took its name; then the folder copied (every file another number): the start
// cannot tell the file under that name from the one before, and does not call it the former one.
TEST_F(Confirmados, AnEarlierVersionsRecordAfterACopiedFolderDoesNotCallTheSavedFileTheFormerOne) {
  filas("JPG");
  escribirTexto(medios() / "artimg_7.JPG", "saved");
  editor::anotar_confirmado(base(), {"artimg_7.JPG", propioMuerto("listo"),
                                     *editor::identidad_archivo(medios() / "artimg_7.JPG")});
  const fs::path copia = medios().string() + ".copia";
  fs::copy(medios(), copia);
  fs::remove_all(medios());
  fs::rename(copia, medios());
  for (const bool euskera : {false, true}) {
    SCOPED_TRACE(euskera ? "Basque" : "Spanish");
    if (euskera) {
      editor::anotar_confirmado(base(), {"artimg_7.JPG", propioMuerto("listo", 2), 1});
      entorno.ajustes.writeText("Tolvane2.0", "idioma", "11000");
    }
    entorno.dialogos.mensajes.clear();
    ASSERT_TRUE(editor::Main(entorno.servicios()));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    const QString texto = entorno.dialogos.mensajes[0].texto;
    EXPECT_TRUE(texto.contains(
        euskera ? QStringLiteral("'artimg_7.JPG': erregistroa programaren aurreko bertsio batena da, eta ezin da jakin "
                                 "izen horrekin dagoen fitxategia gordetakoa ala aurrekoa den; dagoen bezala utzi da.")
                : QStringLiteral("'artimg_7.JPG': el registro, de una versi\u00F3n anterior del programa, no permite "
                                 "saber si el archivo que hay con ese nombre es el que se guard\u00F3 o el anterior; se "
                                 "ha dejado como est\u00E1.")))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains(euskera ? QStringLiteral("aurreko 'artimg_7.JPG'") : QStringLiteral("anterior 'artimg_7")))
        << texto.toStdString();
    EXPECT_EQ(contenido(medios() / "artimg_7.JPG"), "saved");
    EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 0);
  }
}

// The same message in Basque, for a missing prepared file whose row names a file that is not there.
TEST_F(Confirmados, TheStartTellsItInBasque) {
  entorno.ajustes.writeText("Tolvane2.0", "idioma", "11000");
  insertarEmpresa(7, "Acme", "JPG");
  fs::create_directories(medios());
  editor::anotar_confirmado(base(), {"logo_7.JPG", propioMuerto("listo", 1)});
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  // The headline and each file apart, its reason right under it.
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
            QStringLiteral("Abiaraztean ezin izan dira gordetako fitxategi batzuk '%1' fitxategien karpetan jarri:\n\n"
                           "'logo_7.JPG': gordetzean prestatu zen fitxategia falta da; baztertu egin da. Datuek "
                           "'logo_7.JPG' aipatzen dute, baina ez dago izen horretako fitxategirik.\n")
                    .arg(QString::fromStdString(medios().string())) +
                editor::razon_sistema(ENOENT));
}

// The message names the first ten files, then how many more there are, the count written with
// its thousands marked; a name holding a line break stays within its own paragraph; "for now"
// only where a later start places the file. In both languages.
TEST_F(Confirmados, TheMessageNamesTenFilesAndCountsTheRest) {
  using Causa = editor::MedioSinColocar::Causa;
  std::vector<editor::MedioSinColocar> medios;
  medios.push_back({Causa::NoColocado, "artimg_1.jpg", true, std::make_error_code(std::errc::is_a_directory), true});
  medios.push_back({Causa::PreparadoPerdido, "artimg_\n2.jpg", false, {}, false});
  medios.push_back({Causa::PreparadoPerdido, "file_\t3.pdf", false, {}, false});
  for (int i = 0; i < 9997; ++i) medios.push_back({Causa::PreparadoPerdido, "file_3.pdf", false, {}, false});
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  for (const bool euskera : {false, true}) {
    editor::estado().baseIdioma = euskera ? editor::kBaseEuskera : editor::kBaseEspanol;
    const QStringList parrafos =
        editor::texto_medios_sin_colocar(medios, "/m").split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(parrafos.size(), 12);
    EXPECT_EQ(parrafos[1].split(QLatin1Char('\n')).front(),
              euskera ? QStringLiteral("'artimg_1.jpg': hurrengo abiaraztean berriro saiatuko da. Datuek aurreko "
                                       "'artimg_1.jpg' fitxategia erakusten dute oraingoz.")
                      : QStringLiteral("'artimg_1.jpg': se volver\u00E1 a intentar en el pr\u00F3ximo inicio. Los "
                                       "datos muestran por ahora el archivo anterior 'artimg_1.jpg'."));
    EXPECT_EQ(parrafos[2], euskera ? QStringLiteral("'artimg_\u21B52.jpg': gordetzean prestatu zen fitxategia falta "
                                                    "da; baztertu egin da.")
                                   : QStringLiteral("'artimg_\u21B52.jpg': falta el archivo que se prepar\u00F3 al "
                                                    "guardar; se ha descartado."));
    EXPECT_TRUE(parrafos[3].startsWith(QStringLiteral("'file_\uFFFD3.pdf': "))) << parrafos[3].toStdString();
    EXPECT_EQ(parrafos[11], euskera ? QStringLiteral("eta beste 9.990.") : QStringLiteral("y 9.990 m\u00E1s."));
  }
  EXPECT_EQ(editor::numero_con_miles(0), QStringLiteral("0"));
  EXPECT_EQ(editor::numero_con_miles(999), QStringLiteral("999"));
  EXPECT_EQ(editor::numero_con_miles(1000), QStringLiteral("1.000"));
  EXPECT_EQ(editor::numero_con_miles(1234567), QStringLiteral("1.234.567"));
}

// A media folder kept elsewhere through a link of the program's own "salida/files" (a bigger
// disk): the saves write through the link and the start recovers behind it alike; the link
// stays a link.
TEST_F(Confirmados, ALinkedMediaFolderIsWrittenAndRecoveredAlike) {
  filas();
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

// A link "salida/files" whose disk is not there: the start tells it, with the reason, and keeps
// every record for the start that finds the folder again.
TEST_F(Confirmados, AMissingLinkedMediaFolderIsTold) {
  filas();
  const fs::path disco = fuera() / "disco" / "files";
  fs::remove_all(medios());
  fs::create_directories(medios().parent_path());
  fs::create_directory_symlink(disco, medios());
  editor::anotar_confirmado(base(), {"file_8.pdf", propioMuerto("listo")});
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("Al iniciar no se han podido colocar en la carpeta de archivos '%1' algunos "
                                        "archivos que se guardaron:")
                             .arg(QString::fromStdString(medios().string())),
                         QStringLiteral("La carpeta no est\u00E1 disponible. Los archivos guardados se colocar\u00E1n "
                                        "al iniciar cuando lo est\u00E9."),
                         editor::razon_sistema(ENOENT)}));
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 1);
  EXPECT_TRUE(fs::is_symlink(medios()));
  // The disk back, with the prepared file: placed, and nothing said.
  fs::create_directories(disco);
  escribirTexto(disco / propioMuerto("listo"), "new");
  entorno.dialogos.mensajes.clear();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(textos(), std::vector<QString>{});
  EXPECT_EQ(contenido(disco / "file_8.pdf"), "new");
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
  EXPECT_EQ(delEsquema.size(), 25u);
  base().ejecutarGuion("DROP TABLE mediosConfirmados;");
  EXPECT_TRUE(columnas().empty());
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_EQ(columnas(), delEsquema);
  // A table of the version without the file's number gets the column, its records kept.
  base().ejecutarGuion(
      "DROP TABLE mediosConfirmados; CREATE TABLE mediosConfirmados (Tarchivo TEXT PRIMARY KEY NOT NULL CHECK "
      "(length(Tarchivo) <= 255), Tpreparado TEXT NOT NULL CHECK (length(Tpreparado) <= 255)); "
      "INSERT INTO mediosConfirmados VALUES ('file_8.pdf', 'x');");
  editor::crear_tabla_confirmados(base());
  EXPECT_EQ(columnas(), delEsquema);
  EXPECT_EQ(cuenta("SELECT count(*) FROM mediosConfirmados"), 1);
}

}  // namespace
