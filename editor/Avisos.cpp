#include "editor/Avisos.h"

#include <filesystem>
#include <system_error>

#include "editor/Estado.h"
#include "platform/ado/Error.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

struct Textos {
  const char* espanol;
  const char* euskera;
};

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
    case TextoPropio::BaseNoAbre:
      return {"No se ha podido abrir la base de datos '[FILE]'", "Ezin izan da '[FILE]' datu-basea ireki"};
    case TextoPropio::BaseNoAbierta:
      return {"La base de datos '[FILE]' no está abierta", "'[FILE]' datu-basea ez dago irekita"};
    case TextoPropio::BaseReferenciaPerdida:
      return {"Los datos se refieren a un registro que ya no existe en la base de datos",
              "Datuek datu-basean jada ez dagoen erregistro bat aipatzen dute"};
    case TextoPropio::BaseFallo:
      return {"Se ha producido un error en la base de datos", "Datu-basean errore bat egon da"};
    case TextoPropio::AjusteNoValido:
      return {"El valor '[VALOR]' del ajuste '[AJUSTE]' no es válido",
              "'[AJUSTE]' ezarpenaren '[VALOR]' balioa ez da baliozkoa"};
    case TextoPropio::AyudaNoEncontrada:
      return {"No se encuentra el archivo de ayuda '[FILE]'", "Ez da '[FILE]' laguntza-fitxategia aurkitzen"};
    case TextoPropio::VentanaNoDisponible:
      return {"Esta ventana todavía no está disponible en esta versión.",
              "Leiho hau ez dago oraindik bertsio honetan."};
    case TextoPropio::FalloGeneral:
      return {"Se ha producido un error", "Errore bat egon da"};
    case TextoPropio::BotonSi:
      return {"Sí", "Bai"};
    case TextoPropio::BotonNo:
      return {"No", "Ez"};
  }
  return {"", ""};
}

QString rutaDe(const fs::path& ruta) { return QString::fromStdString(ruta.string()); }

TextoPropio claseArchivo(const std::error_code& codigo) {
  if (codigo == std::errc::no_such_file_or_directory || codigo == std::errc::not_a_directory)
    return TextoPropio::ArchivoNoExiste;
  if (codigo == std::errc::permission_denied || codigo == std::errc::operation_not_permitted ||
      codigo == std::errc::read_only_file_system)
    return TextoPropio::ArchivoSinPermiso;
  if (codigo == std::errc::no_space_on_device || codigo == std::errc::file_too_large)
    return TextoPropio::ArchivoSinEspacio;
  return TextoPropio::ArchivoFallo;
}

QString textoBaseDatos(const ado::Error& error) {
  const QString base = rutaDe(estado().carpetaPrograma() / "datos" / "datos.mdb");
  if (!estado().conexion.abierta()) return texto_propio(TextoPropio::BaseNoAbierta, base);
  if (QString::fromStdString(error.what()).contains(QStringLiteral("FOREIGN KEY")))
    return texto_propio(TextoPropio::BaseReferenciaPerdida);
  return texto_propio(TextoPropio::BaseFallo);
}

}  // namespace

QString texto_propio(TextoPropio texto) {
  const Textos t = textos(texto);
  return QString::fromUtf8(estado().baseIdioma == kBaseEuskera ? t.euskera : t.espanol);
}

QString texto_propio(TextoPropio texto, const QString& archivo) {
  return texto_propio(texto).replace(QStringLiteral("[FILE]"), archivo);
}

QString con_detalle(const QString& titular, const std::exception& error) {
  const QString detalle = QString::fromStdString(error.what());
  if (detalle.isEmpty() || detalle == titular) return titular;
  return titular + QLatin1Char('\n') + detalle;
}

QString texto_fallo(const std::exception& error) {
  if (dynamic_cast<const FalloExplicado*>(&error)) return QString::fromStdString(error.what());
  if (const auto* archivo = dynamic_cast<const fs::filesystem_error*>(&error))
    return con_detalle(texto_propio(claseArchivo(archivo->code()), rutaDe(archivo->path1())), error);
  if (const auto* base = dynamic_cast<const ado::Error*>(&error)) return con_detalle(textoBaseDatos(*base), error);
  return con_detalle(texto_propio(TextoPropio::FalloGeneral), error);
}

}  // namespace editor
