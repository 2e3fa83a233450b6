#include "editor/VentanaEdicion.h"

#include <QLabel>
#include <QPushButton>

#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/Medios.h"
#include "editor/generation/DiarioMedios.h"

namespace editor {

void montar_ventana(QWidget& ventana, const std::function<void()>& crear, const std::function<void()>& cargar) {
  crear();
  try {
    cargar();
  } catch (const std::exception& error) {
    informar_fallo(&ventana, error);
  }
}

void rotular(QWidget& ventana, std::initializer_list<TextoControl> textos) {
  for (const auto& t : textos) {
    QWidget* w = ventana.findChild<QWidget*>(QString::fromLatin1(t.control));
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(palabra(t.palabra));
    else if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(palabra(t.palabra));
  }
}

void guardar_fila(ado::Recordset& rs, bool nueva, const std::function<void()>& asignar) {
  try {
    if (nueva) rs.addNew();
    asignar();
    rs.update();
  } catch (...) {
    if (rs.abierto() && rs.editando()) rs.cancelUpdate();
    throw;
  }
}

void conservar_medio(MedioPendiente& medio, const char* prefijo, std::int32_t numero, const QString& anterior,
                     const QString& extension) {
  medio.confirmar();
  anotar_comando_ftp(QStringLiteral("PUT"), QString::fromStdString(medio.destino().filename().string()));
  if (!anterior.isEmpty() && anterior != extension)
    if (auto viejo = ruta_medio(prefijo, numero, anterior)) borrar_medios_anotados({*viejo});
}

}  // namespace editor
