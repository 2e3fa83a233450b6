/*
 * Turns the editor's failures and its own messages into text in the user's language, Spanish or
 * Basque. Each message kind maps to a pair of fixed texts that may hold placeholders such as
 * [FILE], and the language is read from the shared state on every call. A caught exception is
 * sorted by its dynamic type into a headline and an optional reason, using database result codes,
 * component error codes or file-system error codes. The reason for a system error number comes
 * from the C library when a locale of the language is installed and actually translates it;
 * otherwise it comes from a table kept here. The public functions join the two parts in different
 * ways: with a newline for a message box, with a colon for a one-line detail, or as the reason
 * alone.
 */
#include "editor/Avisos.h"

#include <locale.h>
#include <sqlite3.h>
#include <string.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "editor/Estado.h"
#include "editor/imagenes/Imagenes.h"
#include "platform/ado/Error.h"
#include "platform/com/Error.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// One message in both languages as UTF-8 C strings; which of the two is shown is chosen where the
// pair is read.
struct Textos {
  const char* espanol;
  const char* euskera;
};

// Maps each message kind to its pair. Placeholders in brackets ([FILE], [CARPETA], [REF], [N]…)
// are left in for callers to replace, while the two questions use %1 for QString::arg. A value
// outside the switch reaches the pair of empty strings at the end.
Textos textos(TextoPropio t) {
  switch (t) {
    case TextoPropio::ArchivoNoCopiado:
      return {"Se han guardado los datos, pero no se ha podido copiar el archivo '[FILE]' porque ya no existe.",
              "Datuak gorde dira, baina ezin izan da '[FILE]' fitxategia kopiatu, jada ez dagoelako."};
    case TextoPropio::ArchivoNoCopiadoNadaGuardado:
      return {"No se ha podido copiar el archivo '[FILE]' porque ya no existe. Elija otro archivo.",
              "Ezin izan da '[FILE]' fitxategia kopiatu, jada ez dagoelako. Aukeratu beste fitxategi bat."};
    case TextoPropio::ArchivoNoExiste:
      return {"No existe el archivo o la carpeta '[FILE]'", "'[FILE]' fitxategia edo karpeta ez dago"};
    case TextoPropio::ArchivoSinPermiso:
      return {"No tiene permiso para usar '[FILE]'", "Ez duzu '[FILE]' erabiltzeko baimenik"};
    case TextoPropio::ArchivoSinEspacio:
      return {"No queda espacio en el disco para '[FILE]'", "Ez dago lekurik diskoan '[FILE]' fitxategiarentzat"};
    case TextoPropio::ArchivoFallo:
      return {"No se ha podido usar el archivo '[FILE]'", "Ezin izan da '[FILE]' fitxategia erabili"};
    case TextoPropio::ImagenNoLegible:
      return {"No se puede leer la imagen '[FILE]'", "Ezin da '[FILE]' irudia irakurri"};
    case TextoPropio::ImagenLeyendose:
      return {"Leyendo la imagen…", "Irudia irakurtzen…"};
    case TextoPropio::ImagenAunLeyendose:
      return {"La imagen '[FILE]' todavía se está leyendo. Guarde cuando se muestre.",
              "'[FILE]' irudia irakurtzen ari da oraindik. Gorde ezazu agertzen denean."};
    case TextoPropio::ExtensionNoValida:
      return {"La extensión '[FILE]' del archivo no es válida: solo puede tener letras y números",
              "Fitxategiaren '[FILE]' luzapena ez da baliozkoa: letrak eta zenbakiak besterik ezin ditu izan"};
    case TextoPropio::BaseNoAbre:
      return {"No se ha podido abrir la base de datos '[FILE]'", "Ezin izan da '[FILE]' datu-basea ireki"};
    case TextoPropio::BaseNoAbierta:
      return {"La base de datos '[FILE]' no está abierta", "'[FILE]' datu-basea ez dago irekita"};
    case TextoPropio::BaseSoloLectura:
      return {"La base de datos '[FILE]' no se puede escribir", "Ezin da '[FILE]' datu-basean idatzi"};
    case TextoPropio::BaseSinEspacio:
      return {"No queda espacio en el disco para la base de datos '[FILE]'",
              "Ez dago lekurik diskoan '[FILE]' datu-basearentzat"};
    case TextoPropio::BaseOcupada:
      return {"La base de datos '[FILE]' está ocupada por otro programa",
              "Beste programa bat '[FILE]' datu-basea erabiltzen ari da"};
    case TextoPropio::BaseDanada:
      return {"La base de datos '[FILE]' está dañada", "'[FILE]' datu-basea hondatuta dago"};
    case TextoPropio::BaseEntradaSalida:
      return {"No se ha podido leer o escribir la base de datos '[FILE]'",
              "Ezin izan da '[FILE]' datu-basea irakurri edo idatzi"};
    case TextoPropio::BaseFallo:
      return {"Se ha producido un error en la base de datos", "Datu-basean errore bat egon da"};
    case TextoPropio::BaseNoValida:
      return {"El archivo no es una base de datos del programa o su contraseña no es la correcta",
              "Fitxategia ez da programaren datu-base bat edo bere pasahitza ez da zuzena"};
    case TextoPropio::BaseMovida:
      return {"El archivo de la base de datos se ha movido o borrado mientras el programa la usaba",
              "Datu-basearen fitxategia lekuz aldatu edo ezabatu da programak erabiltzen zuen bitartean"};
    case TextoPropio::BaseReferenciaPerdida:
      return {"Los datos se refieren a un registro que ya no existe en la base de datos",
              "Datuek datu-basean jada ez dagoen erregistro bat aipatzen dute"};
    case TextoPropio::BaseDatoNoValido:
      return {"Un dato no se puede guardar en la base de datos: falta o es demasiado largo",
              "Datu bat ezin da datu-basean gorde: falta da edo luzeegia da"};
    case TextoPropio::BaseRegistroCambiado:
      return {"El registro ha cambiado o ya no está en la base de datos",
              "Erregistroa aldatu egin da edo jada ez dago datu-basean"};
    case TextoPropio::AjusteNoValido:
      return {"El valor '[VALOR]' del ajuste '[AJUSTE]' no es válido",
              "'[AJUSTE]' ezarpenaren '[VALOR]' balioa ez da baliozkoa"};
    case TextoPropio::AyudaNoEncontrada:
      return {"No se encuentra el archivo de ayuda '[FILE]'", "Ez da '[FILE]' laguntza-fitxategia aurkitzen"};
    case TextoPropio::VentanaNoDisponible:
      return {"Esta ventana todavía no está disponible en esta versión.",
              "Leiho hau ez dago oraindik bertsio honetan."};
    case TextoPropio::VentanaCatalogoCerrada:
      return {"La ventana del catálogo ya no está abierta", "Katalogoaren leihoa jada ez dago irekita"};
    case TextoPropio::VentanaArticuloCerrada:
      return {"La ventana del artículo ya no está abierta", "Artikuluaren leihoa jada ez dago irekita"};
    case TextoPropio::VentanaImportacionCerrada:
      return {"La ventana de importación ya no está abierta", "Inportazio-leihoa jada ez dago irekita"};
    case TextoPropio::VentanaProgresoNoDisponible:
      return {"No se puede mostrar la ventana de progreso", "Ezin da aurrerapen-leihoa erakutsi"};
    case TextoPropio::ListaCerrada:
      return {"La lista de la que depende esta ventana ya no está abierta",
              "Leiho honek behar duen zerrenda jada ez dago irekita"};
    case TextoPropio::EmpresaNoExiste:
      return {"La empresa ya no existe; no se pueden guardar sus datos",
              "Enpresa jada ez dago; ezin dira bere datuak gorde"};
    case TextoPropio::FamiliaNoExiste:
      return {"La familia ya no existe", "Familia jada ez dago"};
    case TextoPropio::ArticuloNoExiste:
      return {"El artículo ya no existe", "Artikulua jada ez dago"};
    case TextoPropio::DocumentoNoExiste:
      return {"El documento ya no existe", "Dokumentua jada ez dago"};
    case TextoPropio::SeccionNoExiste:
      return {"La sección ya no existe", "Atala jada ez dago"};
    case TextoPropio::ContenidoNoExiste:
      return {"El contenido ya no existe", "Edukia jada ez dago"};
    case TextoPropio::ElementoNoEncontrado:
      return {"El elemento elegido ya no está en el árbol del catálogo",
              "Aukeratutako elementua jada ez dago katalogoaren zuhaitzean"};
    case TextoPropio::ElementoNoValido:
      return {"El elemento elegido no es válido", "Aukeratutako elementua ez da baliozkoa"};
    case TextoPropio::SinCatalogo:
      return {"No hay ningún catálogo abierto", "Ez dago katalogorik irekita"};
    case TextoPropio::NumerosAgotados:
      return {"No quedan números libres para nuevos registros", "Ez dago zenbaki librerik erregistro berrientzat"};
    case TextoPropio::CsvFaltanCampos:
      return {"Un registro del archivo tiene menos campos que su cabecera",
              "Fitxategiko erregistro batek goiburuak baino eremu gutxiago ditu"};
    case TextoPropio::CsvRegistroIncompleto:
      return {"El último registro del archivo está incompleto", "Fitxategiko azken erregistroa osatu gabe dago"};
    case TextoPropio::CsvTextoIlegible:
      // [FILE] is the encoding the file's byte-order mark names.
      return {"El texto no es [FILE] válido, como dice la marca del principio del archivo",
              "Testua ez da baliozko [FILE], fitxategiaren hasierako markak dioen bezala"};
    case TextoPropio::ValorNoValido:
      return {"Un valor no es del tipo esperado", "Balio bat ez da espero zen motakoa"};
    case TextoPropio::ValorFueraDeRango:
      return {"Un valor está fuera de los límites permitidos", "Balio bat onartutako mugetatik kanpo dago"};
    case TextoPropio::TextoIdiomaNoExiste:
      return {"El componente de idioma no tiene el texto pedido", "Hizkuntza-osagaiak ez du eskatutako testua"};
    case TextoPropio::ComponenteNoDisponible:
      return {"No se ha podido crear el componente '[FILE]' del programa",
              "Ezin izan da programaren '[FILE]' osagaia sortu"};
    case TextoPropio::SinMemoria:
      return {"No queda memoria suficiente", "Ez dago behar beste memoria"};
    case TextoPropio::FalloGeneral:
      return {"Se ha producido un error", "Errore bat egon da"};
    case TextoPropio::CopiaImagenArticulo:
      return {"No se ha podido copiar la imagen del artículo con referencia '[REF]'",
              "Ezin izan da '[REF]' erreferentziako artikuluaren irudia kopiatu"};
    case TextoPropio::CopiaDocumentoArticulo:
      return {"No se ha podido copiar el documento '[DOCUMENTO]' del artículo con referencia '[REF]'",
              "Ezin izan da '[REF]' erreferentziako artikuluaren '[DOCUMENTO]' dokumentua kopiatu"};
    case TextoPropio::TampocoEscrito:
      return {"Tampoco se ha podido escribir '[FILE]'", "Ezin izan da '[FILE]' ere idatzi"};
    case TextoPropio::CatalogoSinCopiar:
      return {"No se han copiado los archivos del catálogo a '[CARPETA]' porque no se ha podido generar '[FILE]'",
              "Katalogoaren fitxategiak ez dira '[CARPETA]' karpetara kopiatu, ezin izan delako '[FILE]' sortu"};
    case TextoPropio::EstiloSinCopiar:
      return {"No se ha copiado el estilo a '[CARPETA]' porque no se ha podido preparar",
              "Estiloa ez da '[CARPETA]' karpetara kopiatu, ezin izan delako prestatu"};
    case TextoPropio::PaqueteConservado:
      // [FILE] comes last, after a line break, so it can take text several lines long.
      return {"El estilo '[ESTILO]' no se terminó de copiar en '[CARPETA]'. Se ha completado ahora, salvo estos "
              "archivos, que se cambiaron, crearon o borraron después y se han dejado como estaban:\n[FILE]",
              "'[ESTILO]' estiloa ez zen osorik kopiatu '[CARPETA]' karpetan. Orain osatu da, gero aldatu, sortu edo "
              "ezabatu ziren fitxategi hauek izan ezik; zeuden bezala utzi dira:\n[FILE]"};
    case TextoPropio::MediosSinColocar:
      return {"Al iniciar no se han podido colocar en la carpeta de archivos '[CARPETA]' algunos archivos que se "
              "guardaron:",
              "Abiaraztean ezin izan dira gordetako fitxategi batzuk '[CARPETA]' fitxategien karpetan jarri:"};
    case TextoPropio::MediosCarpetaNoDisponible:
      return {"La carpeta no está disponible. Los archivos guardados se colocarán al iniciar cuando lo esté.",
              "Karpeta ez dago erabilgarri. Gordetako fitxategiak abiaraztean jarriko dira, erabilgarri dagoenean."};
    case TextoPropio::MedioNombreAjeno:
      return {"'[FILE]': el registro nombra un archivo fuera de la carpeta; se ha eliminado el registro sin tocar "
              "ningún archivo.",
              "'[FILE]': erregistroak karpetatik kanpoko fitxategi bat aipatzen du; erregistroa ezabatu da, inongo "
              "fitxategirik ukitu gabe."};
    case TextoPropio::MedioPreparadoPerdido:
      return {"'[FILE]': falta el archivo que se preparó al guardar; se ha descartado.",
              "'[FILE]': gordetzean prestatu zen fitxategia falta da; baztertu egin da."};
    case TextoPropio::MedioNoColocado:
      return {"'[FILE]': se volverá a intentar en el próximo inicio.",
              "'[FILE]': hurrengo abiaraztean berriro saiatuko da."};
    case TextoPropio::MedioFilaAnterior:
      return {"Los datos muestran por ahora el archivo anterior '[FILE]'.",
              "Datuek aurreko '[FILE]' fitxategia erakusten dute oraingoz."};
    case TextoPropio::MedioFilaQuedaAnterior:
      return {"Los datos muestran el archivo anterior '[FILE]'.",
              "Datuek aurreko '[FILE]' fitxategia erakusten dute."};
    // A closing line for a shortened list; [N] is a count, not a file name.
    case TextoPropio::MediosYMas:
      return {"y [N] más.", "eta beste [N]."};
    case TextoPropio::MedioSinComprobar:
      return {"'[FILE]': el registro, de una versión anterior del programa, no permite saber si el archivo que hay "
              "con ese nombre es el que se guardó o el anterior; se ha dejado como está.",
              "'[FILE]': erregistroa programaren aurreko bertsio batena da, eta ezin da jakin izen horrekin dagoen "
              "fitxategia gordetakoa ala aurrekoa den; dagoen bezala utzi da."};
    // Names the database as [BASE] and the folder as [CARPETA] and has no [FILE], so the
    // two-argument texto_propio leaves it unchanged.
    case TextoPropio::MediosPendientesAlCerrar:
      return {"Los cambios están guardados, pero otro programa está usando la base de datos '[BASE]' y todavía "
              "quedan archivos por colocar o quitar en la carpeta '[CARPETA]'. Se hará la próxima vez que se inicie "
              "el editor.",
              "Aldaketak gordeta daude, baina beste programa bat '[BASE]' datu-basea erabiltzen ari da, eta oraindik "
              "fitxategi batzuk jarri edo kendu behar dira '[CARPETA]' karpetan. Editorea hurrengo aldiz "
              "abiarazten denean egingo da."};
    case TextoPropio::MedioFilaSinArchivo:
      return {"Los datos nombran '[FILE]', pero no hay ningún archivo con ese nombre.",
              "Datuek '[FILE]' aipatzen dute, baina ez dago izen horretako fitxategirik."};
    case TextoPropio::BotonSi:
      return {"Sí", "Bai"};
    case TextoPropio::BotonNo:
      return {"No", "Ez"};
    // %1 marks where QString::arg puts the name; unlike [FILE], it is not filled by
    // texto_propio(texto, archivo).
    case TextoPropio::PreguntaBorrarArchivo:
      return {"¿Desea eliminar '%1'?", "'%1' ezabatu nahi duzu?"};
    case TextoPropio::PreguntaBorrarProtegido:
      return {"'%1' está protegido contra escritura.\n¿Desea eliminarlo de todos modos?",
              "'%1' idazketaren aurka babestuta dago.\nHala ere ezabatu nahi duzu?"};
  }
  return {"", ""};
}

// Read on every call, so a change of language in the shared state shows in the next message with
// no cached text to refresh.
bool enEuskera() { return estado().baseIdioma == kBaseEuskera; }

// Our reasons for the error numbers a file operation usually meets. The Spanish ones are the
// C library's own, so a reason reads the same whether or not its Spanish locale is installed;
// the C library has no Basque.
Textos razonPropia(int codigo) {
  switch (codigo) {
    case EPERM: return {"Operación no permitida", "Eragiketa ez dago baimenduta"};
    case ENOENT: return {"No existe el fichero o el directorio", "Ez dago horrelako fitxategi edo direktoriorik"};
    case EIO: return {"Error de entrada/salida", "Sarrera/irteerako errorea"};
    case ENXIO: return {"No existe el dispositivo o la dirección", "Ez dago horrelako gailu edo helbiderik"};
    case EAGAIN: return {"Recurso no disponible temporalmente", "Baliabidea ez dago erabilgarri une honetan"};
    case ENOMEM: return {"No se pudo asignar memoria", "Ezin izan da memoria esleitu"};
    case EACCES: return {"Permiso denegado", "Baimena ukatu da"};
    case EBUSY: return {"Dispositivo o recurso ocupado", "Gailua edo baliabidea lanpetuta dago"};
    case EEXIST: return {"El fichero ya existe", "Fitxategia badago lehendik"};
    case EXDEV: return {"Enlace cruzado entre dispositivos no permitido", "Gailuen arteko esteka ez dago baimenduta"};
    case ENODEV: return {"No existe el dispositivo", "Ez dago horrelako gailurik"};
    case ENOTDIR: return {"No es un directorio", "Ez da direktorio bat"};
    case EISDIR: return {"Es un directorio", "Direktorio bat da"};
    case EINVAL: return {"Argumento inválido", "Argumentu baliogabea"};
    case ENFILE: return {"Demasiados ficheros abiertos en el sistema", "Irekitako fitxategi gehiegi sisteman"};
    case EMFILE: return {"Demasiados ficheros abiertos", "Irekitako fitxategi gehiegi"};
    case ETXTBSY: return {"El fichero de texto está ocupado", "Testu-fitxategia lanpetuta dago"};
    case EFBIG: return {"Fichero demasiado grande", "Fitxategia handiegia da"};
    case ENOSPC: return {"No queda espacio en el dispositivo", "Ez dago lekurik gailuan"};
    case EROFS: return {"Sistema de ficheros de sólo lectura", "Irakurtzeko soilik den fitxategi-sistema"};
    case EMLINK: return {"Demasiados enlaces", "Esteka gehiegi"};
    case ENAMETOOLONG: return {"Nombre de fichero demasiado largo", "Fitxategi-izena luzeegia da"};
    case ENOTEMPTY: return {"El directorio no está vacío", "Direktorioa ez dago hutsik"};
    case ELOOP: return {"Demasiados niveles de enlaces simbólicos", "Esteka sinbolikoen maila gehiegi"};
    case ENOTSUP: return {"La operación no está soportada", "Eragiketa ez da onartzen"};
    case EDQUOT: return {"Se ha excedido la cuota de disco", "Diskoko kuota gainditu da"};
    // Any other number has no text of ours; razon_sistema then returns empty unless the C library
    // gave a real translation.
    default: return {"", ""};
  }
}

// The C library's locale of the editor's language, made once; null when it is not installed.
locale_t localeDe(bool euskera) {
  // Made on the first call only, trying the two usual spellings of the UTF-8 locale name in turn;
  // if both fail the static holds null for the rest of the run.
  static const locale_t espanol = [] {
    locale_t l = newlocale(LC_ALL_MASK, "es_ES.UTF-8", nullptr);
    return l ? l : newlocale(LC_ALL_MASK, "es_ES.utf8", nullptr);
  }();
  static const locale_t vasco = [] {
    locale_t l = newlocale(LC_ALL_MASK, "eu_ES.UTF-8", nullptr);
    return l ? l : newlocale(LC_ALL_MASK, "eu_ES.utf8", nullptr);
  }();
  return euskera ? vasco : espanol;
}

// The plain C locale, whose strerror text is untranslated; razon_sistema compares against it to
// tell a translation from a fallback.
locale_t localeC() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// A path as shown to the user: its native narrow string, read as UTF-8.
QString rutaDe(const fs::path& ruta) { return QString::fromStdString(ruta.string()); }

// The reason behind an error code of the system's categories; empty for any other category.
QString razonDe(const std::error_code& codigo) {
  // Only codes of the generic or system categories carry an errno-style number that razon_sistema
  // can read; a code of any other category would be read as an unrelated number, so it gets no
  // reason.
  if (codigo.category() != std::generic_category() && codigo.category() != std::system_category()) return {};
  return razon_sistema(codigo.value());
}

// Picks the headline for a file failure from its error code. For example, ENOTDIR is told as the
// file not existing, EFBIG and EDQUOT as no space, and anything unlisted, such as EROFS or EBUSY,
// as a plain file failure.
TextoPropio claseArchivo(const std::error_code& codigo) {
  if (codigo == std::errc::no_such_file_or_directory || codigo == std::errc::not_a_directory)
    return TextoPropio::ArchivoNoExiste;
  // A read-only file system is no matter of permission: its own reason tells it.
  if (codigo == std::errc::permission_denied || codigo == std::errc::operation_not_permitted)
    return TextoPropio::ArchivoSinPermiso;
  // EDQUOT is compared by its raw value because std::errc has no member for it.
  if (codigo == std::errc::no_space_on_device || codigo == std::errc::file_too_large || codigo.value() == EDQUOT)
    return TextoPropio::ArchivoSinEspacio;
  return TextoPropio::ArchivoFallo;
}

// Whether the system's reason says no more than the headline of its class already does.
bool repiteTitular(TextoPropio clase, const std::error_code& codigo) {
  // Example: ENOENT under ArchivoNoExiste hides its reason, but ENOTDIR, which gets the same
  // headline, keeps "No es un directorio" under it; EFBIG and EDQUOT likewise keep their reason
  // under the no-space headline.
  switch (clase) {
    case TextoPropio::ArchivoNoExiste: return codigo == std::errc::no_such_file_or_directory;
    case TextoPropio::ArchivoSinPermiso:
      return codigo == std::errc::permission_denied || codigo == std::errc::operation_not_permitted;
    case TextoPropio::ArchivoSinEspacio: return codigo == std::errc::no_space_on_device;
    default: return false;
  }
}

// A failure told in two parts: the headline, and the reason under it (may be empty).
struct Partes {
  QString titular;
  // Empty when the headline says it all; the joining functions then leave out the separator.
  QString razon;
  bool conocido = true;  // false: a failure of no known kind, with nothing to tell
};

// The file named is always the editor's configured database, not a path taken from the error. The
// system reason comes from the OS error number the error carries and is empty when that number is
// not positive.
Partes partesBaseDatos(const ado::Error& error) {
  const QString base = rutaDe(estado().archivoBaseDatos());
  const QString sistema = razon_sistema(error.sistema());
  // The low byte of an extended SQLite result code is its primary code, so SQLITE_READONLY_DBMOVED
  // lands in the SQLITE_READONLY case and is then told apart by comparing the full code.
  switch (error.codigo() & 0xff) {
    case SQLITE_CANTOPEN: return {texto_propio(TextoPropio::BaseNoAbre, base), sistema};
    case SQLITE_NOTADB:
      return {texto_propio(TextoPropio::BaseNoAbre, base), texto_propio(TextoPropio::BaseNoValida)};
    case SQLITE_READONLY:
      if (error.codigo() == SQLITE_READONLY_DBMOVED)
        return {texto_propio(TextoPropio::BaseSoloLectura, base), texto_propio(TextoPropio::BaseMovida)};
      return {texto_propio(TextoPropio::BaseSoloLectura, base), sistema};
    case SQLITE_PERM:
    case SQLITE_AUTH: return {texto_propio(TextoPropio::BaseSoloLectura, base), sistema};
    case SQLITE_FULL: return {texto_propio(TextoPropio::BaseSinEspacio, base), sistema};
    case SQLITE_BUSY:
    // Busy, locked and corrupt get no system reason: the headline is all the user is told.
    case SQLITE_LOCKED: return {texto_propio(TextoPropio::BaseOcupada, base), {}};
    case SQLITE_CORRUPT: return {texto_propio(TextoPropio::BaseDanada, base), {}};
    case SQLITE_IOERR: return {texto_propio(TextoPropio::BaseEntradaSalida, base), sistema};
    case SQLITE_NOMEM: return {texto_propio(TextoPropio::SinMemoria), {}};
    case SQLITE_NOTFOUND: return {texto_propio(TextoPropio::BaseRegistroCambiado), {}};
    case SQLITE_CONSTRAINT:
      if (error.codigo() == SQLITE_CONSTRAINT_FOREIGNKEY) return {texto_propio(TextoPropio::BaseReferenciaPerdida), {}};
      if (error.codigo() == SQLITE_CONSTRAINT_CHECK || error.codigo() == SQLITE_CONSTRAINT_NOTNULL)
        return {texto_propio(TextoPropio::BaseDatoNoValido), {}};
      // Other constraint failures, such as a unique key, fall through to the general text below.
      break;
    case SQLITE_TOOBIG: return {texto_propio(TextoPropio::BaseDatoNoValido), {}};
    default: break;
  }
  // An unmapped failure on a closed connection is told as the base not being open, with no reason;
  // on an open connection it is the general database failure with the system reason.
  if (!estado().conexion.abierta()) return {texto_propio(TextoPropio::BaseNoAbierta, base), {}};
  return {texto_propio(TextoPropio::BaseFallo), sistema};
}

// Component error codes map to value, range, missing-text or missing-component headlines; any
// other code is the general failure marked not known, so detalle_fallo drops it.
Partes partesComponente(const com::Error& error) {
  switch (error.code()) {
    case com::DISP_E_TYPEMISMATCH: return {texto_propio(TextoPropio::ValorNoValido), {}};
    case com::DISP_E_OVERFLOW:
    case com::DISP_E_BADINDEX: return {texto_propio(TextoPropio::ValorFueraDeRango), {}};
    case com::RESOURCE_NOT_FOUND: return {texto_propio(TextoPropio::TextoIdiomaNoExiste), {}};
    case com::REGDB_E_CLASSNOTREG:
    case com::CO_E_CLASSSTRING:
      // The component's name from the error fills [FILE].
      return {texto_propio(TextoPropio::ComponenteNoDisponible, QString::fromStdString(error.componente())), {}};
    default: return {texto_propio(TextoPropio::FalloGeneral), {}, false};
  }
}

// Sorts an exception by its dynamic type, and the first match wins. The editor's own failures
// already carry their text. std::filesystem_error is tried before std::system_error, from which it
// derives, so that a file failure gets its path in the headline.
Partes partes(const std::exception& error) {
  if (const auto* e = dynamic_cast<const FalloExplicado*>(&error)) return {e->texto(), {}};
  if (const auto* e = dynamic_cast<const FalloPropio*>(&error)) return {e->texto(), {}};
  // A picture refused when it was about to be stored (it changed since it was chosen).
  if (const auto* e = dynamic_cast<const ImagenDanada*>(&error))
    return {palabra(5157).replace(QStringLiteral("[FILE]"), rutaDe(e->archivo())), {}};
  if (const auto* e = dynamic_cast<const ImagenNoReconocida*>(&error))
    return {texto_propio(TextoPropio::ImagenNoLegible, rutaDe(e->archivo())), {}};
  if (const auto* e = dynamic_cast<const fs::filesystem_error*>(&error)) {
    // A file error without a path has nothing to name, so it takes the general headline and keeps
    // only the system reason.
    if (e->path1().empty()) return {texto_propio(TextoPropio::FalloGeneral), razonDe(e->code())};
    const TextoPropio clase = claseArchivo(e->code());
    // Example: a missing '/d/a.jpg' gives "No existe el archivo o la carpeta '/d/a.jpg'" with no
    // reason line, since ENOENT would only repeat it.
    return {texto_propio(clase, rutaDe(e->path1())), repiteTitular(clase, e->code()) ? QString() : razonDe(e->code())};
  }
  if (const auto* e = dynamic_cast<const std::system_error*>(&error))
    return {texto_propio(TextoPropio::FalloGeneral), razonDe(e->code()), !razonDe(e->code()).isEmpty()};
  if (const auto* e = dynamic_cast<const ado::LogAjeno*>(&error))
    return {palabra(e->apartado().empty() ? 5191 : 5190)
                .replace(QStringLiteral("[LOG]"), rutaDe(e->log()))
                .replace(QStringLiteral("[FILE]"), rutaDe(e->base()))
                .replace(QStringLiteral("[APARTE]"), rutaDe(e->apartado())),
            {}};
  if (const auto* e = dynamic_cast<const ado::CopiaNoHecha*>(&error))
    return {palabra(5193).replace(QStringLiteral("[LOG]"), rutaDe(e->log())).replace(QStringLiteral("[FILE]"), rutaDe(e->base())),
            razon_sistema(e->sistema())};
  if (const auto* e = dynamic_cast<const ado::Error*>(&error)) return partesBaseDatos(*e);
  if (const auto* e = dynamic_cast<const com::Error*>(&error)) return partesComponente(*e);
  if (dynamic_cast<const std::bad_alloc*>(&error)) return {texto_propio(TextoPropio::SinMemoria), {}};
  // Any other exception is the general failure marked not known: texto_fallo still shows the
  // headline, while detalle_fallo shows nothing.
  return {texto_propio(TextoPropio::FalloGeneral), {}, false};
}

// Rethrows a stored exception to reach it by type and hands it to f. A null pointer gives an empty
// text without calling f. A thrown value that is not a std::exception is passed on as a
// runtime_error, which partes reports as the general, unknown failure.
template <class F>
QString conExcepcion(const std::exception_ptr& error, F f) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return f(e);
  } catch (...) {
    return f(std::runtime_error("unknown failure"));
  }
}

}  // namespace

// The text of a kind in the current language, with its placeholders left as they are.
QString texto_propio(TextoPropio texto) {
  const Textos t = textos(texto);
  return QString::fromUtf8(enEuskera() ? t.euskera : t.espanol);
}

// Replaces every [FILE] in the text; any other placeholder is left for the caller.
QString texto_propio(TextoPropio texto, const QString& archivo) {
  return texto_propio(texto).replace(QStringLiteral("[FILE]"), archivo);
}

// what() is always built from the Spanish text, whatever the current language, with [FILE] filled
// in; the kind and the file are kept in members as well.
FalloPropio::FalloPropio(TextoPropio clase, const QString& archivo)
    : std::runtime_error(QString::fromUtf8(textos(clase).espanol).replace(QStringLiteral("[FILE]"), archivo).toStdString()),
      clase_(clase),
      archivo_(archivo) {}

QString razon_sistema(int codigo) {
  // Zero or a negative number means no system error, so there is no reason.
  if (codigo <= 0) return {};
  const bool euskera = enEuskera();
  // The C library's text counts only when it is a translation, not its English fallback.
  if (const locale_t l = localeDe(euskera); l && localeC()) {
    const std::string propia = strerror_l(codigo, l);
    if (propia != strerror_l(codigo, localeC())) return QString::fromUtf8(propia);
  }
  // A number absent from that table gives an empty reason.
  const Textos t = razonPropia(codigo);
  return QString::fromUtf8(euskera ? t.euskera : t.espanol);
}

// Message-box form: the headline, then the reason on its own line when there is one; an unknown
// failure still shows its general headline.
QString texto_fallo(const std::exception& error) {
  const Partes p = partes(error);
  return p.razon.isEmpty() ? p.titular : p.titular + QLatin1Char('\n') + p.razon;
}

QString texto_fallo(const std::exception_ptr& error) {
  return conExcepcion(error, [](const std::exception& e) { return texto_fallo(e); });
}

// One-line form, with headline and reason joined by a colon; empty for a failure of no known kind,
// so callers can leave it out.
QString detalle_fallo(const std::exception& error) {
  const Partes p = partes(error);
  if (!p.conocido) return {};
  return p.razon.isEmpty() ? p.titular : p.titular + QStringLiteral(": ") + p.razon;
}

QString detalle_fallo(const std::exception_ptr& error) {
  return conExcepcion(error, [](const std::exception& e) { return detalle_fallo(e); });
}

// Only the reason part; empty for a null pointer or for a failure whose kind gives no reason.
QString razon_fallo(const std::exception_ptr& error) {
  return conExcepcion(error, [](const std::exception& e) { return partes(e).razon; });
}

// Adds the failure's one-line detail below the caller's own headline, unless the detail is empty
// or the same text. For example, a FalloExplicado whose text equals the headline gives the
// headline alone.
QString con_detalle(const QString& titular, const std::exception& error) {
  const QString detalle = detalle_fallo(error);
  if (detalle.isEmpty() || detalle == titular) return titular;
  return titular + QLatin1Char('\n') + detalle;
}

}  // namespace editor
