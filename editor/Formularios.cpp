#include "editor/Formularios.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/Medios.h"

namespace editor {

ui::Respuesta mensaje(QWidget* dueno, const QString& texto, ui::Botones botones, ui::Icono icono) {
  return estado().dialogos().mensaje(dueno, texto, estado().tituloPrograma, botones, icono);
}

void avisar(QWidget* dueno, int n, ui::Icono icono) { mensaje(dueno, palabra(n), ui::Botones::Ok, icono); }

bool confirmar(QWidget* dueno, int n) {
  return mensaje(dueno, palabra(n), ui::Botones::OkCancelar, ui::Icono::Ninguno) == ui::Respuesta::Ok;
}

std::optional<QString> elegir_imagen_jpg(QWidget* dueno) {
  const auto elegido = estado().dialogos().abrirArchivo(dueno, QString(), QStringLiteral("JPG Files (*.jpg)"));
  if (!elegido || elegido->isEmpty()) return std::nullopt;
  // The stored extension is the path's last three characters; only letters and digits will do.
  if (!extension_valida(extension_de_ruta(*elegido))) {
    avisar(dueno, 5002, ui::Icono::Exclamacion);
    return std::nullopt;
  }
  return elegido;
}

std::optional<QString> elegir_imagen(QWidget* dueno, QLabel& caja) {
  const auto elegido = elegir_imagen_jpg(dueno);
  if (!elegido) return std::nullopt;
  if (!cargar_imagen(caja, ruta_texto(*elegido))) {
    avisar(dueno, 5002, ui::Icono::Exclamacion);
    return std::nullopt;
  }
  return elegido;
}

QString texto_literal(const QString& texto) {
  QString r = texto;
  return r.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString titulo_literal(const QString& texto) {
  QString r = texto;
  return r.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QWidget* conAsterisco(QWidget* padre, QLabel* caption) {
  auto* fila = new QWidget(padre);
  auto* h = new QHBoxLayout(fila);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(caption);
  h->addWidget(new QLabel(QStringLiteral("*"), fila));
  h->addStretch();
  return fila;
}

bool comprobar(QWidget* dueno, std::initializer_list<Comprobacion> comprobaciones) {
  for (const auto& c : comprobaciones) {
    if (c.falla) {
      avisar(dueno, c.palabra, ui::Icono::Exclamacion);
      return false;
    }
  }
  return true;
}

void informar_fallo(QWidget* dueno, const std::exception& error) {
  mensaje(dueno, texto_fallo(error), ui::Botones::Ok, ui::Icono::Critico);
}

void poner_textos_botones() {
  estado().dialogos().ponerTextosBotones({palabra(4014), palabra(4008), texto_propio(TextoPropio::BotonSi),
                                          texto_propio(TextoPropio::BotonNo), palabra(4002), palabra(4006)});
}

int posicion_combo(const QComboBox& combo) {
  const int actual = combo.currentIndex();
  if (!combo.isEditable() || (actual >= 0 && combo.itemText(actual) == combo.currentText())) return actual;
  return combo.findText(combo.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

bool cargar_imagen(QLabel& caja, const std::filesystem::path& archivo) {
  // A picture beyond the size limit is not decoded at all.
  if (const auto declarado = tamano_declarado(archivo); declarado && !tamano_admisible(*declarado)) return false;
  const QPixmap imagen(texto_ruta(archivo));
  if (imagen.isNull()) return false;
  caja.setScaledContents(true);
  caja.setPixmap(imagen);
  return true;
}

QString texto_ruta(const std::filesystem::path& ruta) { return QString::fromStdString(ruta.string()); }
std::filesystem::path ruta_texto(const QString& texto) { return std::filesystem::path(texto.toStdString()); }

CursorEspera::CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CursorEspera::~CursorEspera() { QApplication::restoreOverrideCursor(); }

}  // namespace editor
