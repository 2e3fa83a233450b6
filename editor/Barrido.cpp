#include "editor/Barrido.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <system_error>

#include "editor/Avisos.h"
#include "editor/medios/Escritura.h"
#include "editor/Formularios.h"
#include "editor/medios/Medios.h"
#include "editor/medios/MediosConfirmados.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/PaquetePreparado.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// `carpeta` / `relativa` when every step below `carpeta` is a folder itself, not a link.
std::optional<fs::path> debajo(const fs::path& carpeta, const fs::path& relativa) {
  fs::path ruta = carpeta;
  for (const fs::path& paso : relativa) {
    ruta /= paso;
    if (!carpeta_real(ruta)) return std::nullopt;
  }
  return ruta;
}

void barrerDebajo(const fs::path& carpeta, const fs::path& relativa, bool recursivo) {
  if (const auto c = debajo(carpeta, relativa)) barrer_temporales(*c, recursivo);
}

// A recorded name as one line: a line break in it shown as a return arrow (U+21B5) and any other
// control character as the replacement character, so that the name stays whole in its paragraph.
QString nombreVisible(const std::string& nombre) {
  QString r = QString::fromUtf8(nombre.data(), static_cast<qsizetype>(nombre.size()));
  for (QChar& c : r) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029) c = QChar(char16_t(0x21B5));
    else if (u < 0x20 || u == 0x7F) c = QChar(char16_t(0xFFFD));
  }
  return r;
}

// What happened to one recorded file, and, where a row names it, what that row now shows.
QString lineaDe(const MedioSinColocar& m) {
  using Causa = MedioSinColocar::Causa;
  const QString archivo = nombreVisible(m.archivo);
  switch (m.causa) {
    case Causa::CarpetaNoDisponible:
      return texto_propio(TextoPropio::MediosCarpetaNoDisponible);
    case Causa::NombreAjeno:
      return texto_propio(TextoPropio::MedioNombreAjeno, archivo);
    case Causa::PreparadoIncierto:
      return texto_propio(TextoPropio::MedioSinComprobar, archivo);
    case Causa::PreparadoPerdido:
    case Causa::NoColocado:
      break;
  }
  const bool reintento = m.causa == Causa::NoColocado;
  const QString que = texto_propio(reintento ? TextoPropio::MedioNoColocado : TextoPropio::MedioPreparadoPerdido, archivo);
  if (!m.hayFila) return que;
  // "For now" only where a later start places the saved file.
  const TextoPropio fila = !m.hayArchivo ? TextoPropio::MedioFilaSinArchivo
                           : reintento   ? TextoPropio::MedioFilaAnterior
                                         : TextoPropio::MedioFilaQuedaAnterior;
  return que + QLatin1Char(' ') + texto_propio(fila, archivo);
}

}  // namespace

std::vector<MedioSinColocar> barrer_programa(const fs::path& carpetaPrograma, ado::Conexion* conexion,
                                             const AvisoPaquete& aviso, bool* bloqueada) {
  // A style install killed after its package was complete is finished before the sweep.
  if (const auto estilos = debajo(carpetaPrograma, "estilos")) completar_paquetes(*estilos, nullptr, false, aviso);
  barrerDebajo(carpetaPrograma, "salida", false);
  barrerDebajo(carpetaPrograma, "salida/estilo", true);
  barrerDebajo(carpetaPrograma, "estilos", true);
  // The media folder as the saves reach it, through the links of the program's own layout.
  const fs::path medios = carpeta_medios_de(carpetaPrograma);
  std::error_code e;
  if (fs::is_directory(medios, e)) barrer_temporales(medios);
  if (!conexion) return {};
  Recuperacion r = recuperar_confirmados(*conexion, medios, bloqueada == nullptr);
  if (bloqueada) *bloqueada = r.bloqueada;
  return std::move(r.sinColocar);
}

void barrer_generacion(const fs::path& salida, const fs::path& destino) {
  barrer_temporales(salida);
  barrerDebajo(salida, "estilo", true);
  // In the destination the system writes files only, under its own names.
  barrer_temporales(destino);
  barrerDebajo(destino, "files", false);
  barrerDebajo(destino, "estilo", true);
}

QString texto_medios_sin_colocar(const std::vector<MedioSinColocar>& medios, const fs::path& carpeta) {
  constexpr std::size_t kNombrados = 10;
  // The headline, then each file apart, with its reason under it.
  QStringList partes{
      texto_propio(TextoPropio::MediosSinColocar).replace(QStringLiteral("[CARPETA]"), texto_ruta(carpeta))};
  for (std::size_t i = 0; i < std::min(kNombrados, medios.size()); ++i) {
    QStringList lineas{lineaDe(medios[i])};
    if (const QString razon = razon_sistema(medios[i].error.value()); !razon.isEmpty()) lineas << razon;
    partes << lineas.join(QLatin1Char('\n'));
  }
  if (medios.size() > kNombrados)
    partes << texto_propio(TextoPropio::MediosYMas)
                  .replace(QStringLiteral("[N]"), numero_con_miles(static_cast<std::uint64_t>(medios.size() - kNombrados)));
  return partes.join(QStringLiteral("\n\n"));
}

QString numero_con_miles(std::uint64_t n) {
  QString cifras = QString::number(n);
  for (qsizetype i = cifras.size() - 3; i > 0; i -= 3) cifras.insert(i, QLatin1Char('.'));
  return cifras;
}

}  // namespace editor
