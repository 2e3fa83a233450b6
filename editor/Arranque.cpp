#include "editor/Arranque.h"

#include <QSettings>
#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include "editor/Avisos.h"
#include "editor/Barrido.h"
#include "editor/FormInicio.h"
#include "editor/medios/Medios.h"
#include "editor/medios/MediosEnEspera.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/PaqueteEstilo.h"
#include "platform/ado/Error.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/settings/Ajustes.h"
#include "platform/text/Texto.h"
#include "platform/ui/Dialogos.h"
#include "platform/ui/Traduccion.h"

namespace editor {
namespace {

// What the start could not place in the media folder, told over the main window.
void avisarSinColocar(const std::vector<MedioSinColocar>& sinColocar) {
  Estado& e = estado();
  if (sinColocar.empty()) return;
  e.dialogos().mensaje(e.formInicio, texto_medios_sin_colocar(sinColocar, carpeta_medios_de(e.carpetaPrograma())),
                       e.tituloPrograma, ui::Botones::Ok, ui::Icono::Exclamacion);
}

// The start's recovery of the media folder, once another connection's write lock is gone: what
// it could not place, with what the start found before, told when it is done.
PasoMedios recuperacionPendiente(std::vector<MedioSinColocar> antes) {
  auto hallados = std::make_shared<std::vector<MedioSinColocar>>(std::move(antes));
  return [hallados] {
    Estado& e = estado();
    Recuperacion r = recuperar_confirmados(e.conexion, carpeta_medios_de(e.carpetaPrograma()), false);
    for (MedioSinColocar& m : r.sinColocar) {
      const bool visto = std::any_of(hallados->begin(), hallados->end(), [&](const MedioSinColocar& h) {
        return h.causa == m.causa && h.archivo == m.archivo;
      });
      if (!visto) hallados->push_back(std::move(m));
    }
    if (r.bloqueada) return false;
    avisarSinColocar(*hallados);
    return true;
  };
}

void informar(const QString& descripcion) {
  estado().dialogos().mensaje(nullptr, descripcion, estado().tituloPrograma, ui::Botones::Ok, ui::Icono::Ninguno);
}

com::Variant variantDe(const std::string& texto) { return com::Variant(texto::utf8ToUtf16(texto)); }

// The setting's value read by `leer`; a value it refuses is reported by the setting's name and
// value alone (why the conversion refused it adds nothing the user can act on).
template <class F>
auto leer_ajuste(const char* nombre, const std::optional<std::string>& valor, F leer) {
  try {
    return leer(valor);
  } catch (const std::exception&) {
    throw FalloExplicado(texto_ajuste_no_valido(nombre, valor.value_or("")));
  }
}

}  // namespace

QString texto_ajuste_no_valido(const char* ajuste, const std::string& valor) {
  return texto_propio(TextoPropio::AjusteNoValido)
      .replace(QStringLiteral("[AJUSTE]"), QString::fromLatin1(ajuste))
      .replace(QStringLiteral("[VALOR]"), QString::fromStdString(valor));
}

std::int16_t baseDeAjuste(const std::optional<std::string>& valor) {
  if (!valor || valor->empty()) return kBaseEspanol;
  const std::int32_t n = variantDe(*valor).toInt32();
  if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
    throw com::Error(com::DISP_E_OVERFLOW, "Overflow");
  return static_cast<std::int16_t>(n);
}

bool ocultaAyuda(const std::optional<std::string>& valor) {
  return variantDe(valor.value_or("0")).toDouble() != 0;
}

std::string claveBaseDatos(const std::filesystem::path& carpetaPrograma) {
  const QSettings configuracion(QString::fromStdString((carpetaPrograma / "Tolvane.ini").string()),
                                QSettings::IniFormat);
  return configuracion.value(QStringLiteral("baseDatos/clave")).toString().toStdString();
}

void traducir_toolkit() {
  ui::traducirToolkit(estado().baseIdioma == kBaseEuskera ? QStringList{QStringLiteral("eu"), QStringLiteral("es")}
                                                          : QStringList{QStringLiteral("es")});
  // The toolkit has no Basque: the editor's own boxes take their buttons from the word table.
  if (estado().objIdioma) poner_textos_botones();
}

void abrir_conexion() {
  Estado& e = estado();
  try {
    e.conexion.abrir(e.archivoBaseDatos(), claveBaseDatos(e.carpetaPrograma()));
  } catch (const ado::Error& error) {
    // Told by the database's own result: the file named, and why it could not be opened.
    informar(texto_fallo(error));
    return;
  }
  if (e.conexion.soloLectura()) {
    // Told once, with the system's reason (a read-only file system, a file not allowed).
    QString texto = palabra(5192).replace(QStringLiteral("[FILE]"), QString::fromStdString(e.archivoBaseDatos().string()));
    if (const QString razon = razon_sistema(e.conexion.causaSoloLectura()); !razon.isEmpty()) texto += '\n' + razon;
    informar(texto);
    return;
  }
  // A program that only reads the database (another editor's lists, a backup) never keeps a
  // commit back: changes are written ahead to a log beside the file, which readers do not lock.
  // Where the mode cannot be changed the database keeps its rollback journal, and a commit of
  // media work that a reader keeps back is tried again later.
  try {
    e.conexion.ejecutarGuion("PRAGMA journal_mode = WAL;");
  } catch (const std::exception&) {
    // The journal as it was.
  }
}

bool Main(const Servicios& servicios) {
  reiniciarEstado(servicios);
  Estado& e = estado();
  try {
    // Until the setting is read the editor speaks Spanish.
    traducir_toolkit();
    const auto idioma = e.ajustes().readText(kSeccionAjustes, "idioma");
    e.baseIdioma = leer_ajuste("idioma", idioma, baseDeAjuste);
    // A base the language component has no words for is a setting that is not valid either.
    try {
      e.tituloPrograma = palabra(1000);
    } catch (const com::Error& error) {
      if (error.code() != com::RESOURCE_NOT_FOUND) throw;
      throw FalloExplicado(texto_ajuste_no_valido("idioma", idioma.value_or("")));
    }
    traducir_toolkit();
    const auto ayuda = e.baseIdioma == kBaseEspanol ? e.carpetaPrograma() / "ayuda" / "espanol" / "ayuda_espanol.chm"
                                                    : e.carpetaPrograma() / "ayuda" / "euskara" / "ayuda_euskara.chm";
    e.archivoAyuda = QString::fromStdString(ayuda.string());
    abrir_conexion();
    // What a killed run left in the program folder goes before anything is written there.
    // Another program's write lock is not waited for: what it holds back is done once it goes.
    std::vector<PaqueteConservado> conservados;
    bool bloqueada = false;
    const std::vector<MedioSinColocar> sinColocar =
        barrer_programa(e.carpetaPrograma(), e.conexion.abierta() ? &e.conexion : nullptr,
                        [&](const PaqueteConservado& p) { conservados.push_back(p); }, &bloqueada);
    e.catalogoActivo = 0;
    auto* inicio = new FormInicio();
    e.formInicio = inicio;
    inicio->MDIForm_Load();
    inicio->show();
    deshabilitar_menus_catalogo();
    for (const PaqueteConservado& p : conservados)
      e.dialogos().mensaje(inicio, texto_paquete_conservado(p), e.tituloPrograma, ui::Botones::Ok, ui::Icono::Exclamacion);
    if (bloqueada) encargar_medios({recuperacionPendiente(sinColocar)});
    else avisarSinColocar(sinColocar);
    if (!leer_ajuste("ocultarAyudaInicio", e.ajustes().readText(kSeccionAjustes, "ocultarAyudaInicio"), ocultaAyuda))
      mostrar_formulario(QStringLiteral("formAyudaInicio"), false);
  } catch (const std::exception& error) {
    informar(texto_fallo(error));
  }
  return !e.formInicio.isNull() && e.formInicio->isVisible();
}

}  // namespace editor
