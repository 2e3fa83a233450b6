/*
 * Lists the installed styles and fills a window's style list with them. estilos_instalados scans
 * one folder for visible regular files and sorts their names, folding letter case first. For each
 * name it keeps the text before the first dot, but only when a real folder of that name sits
 * beside the file. carga_estilos rebuilds the "Testilo" combo: word 1131 first, then those names,
 * selecting the wanted style when it is listed.
 */
#include "editor/Estilos.h"

#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "editor/Estado.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a link to a folder gives false; an error leaves the
// status unknown and also gives false.
bool carpetaReal(const fs::path& p) {
  std::error_code e;
  return fs::is_directory(fs::symlink_status(p, e));
}

}  // namespace

std::vector<QString> estilos_instalados(const fs::path& carpetaEstilos) {
  std::vector<std::string> archivos;
  std::error_code e;
  // A folder that cannot be opened gives no styles, and an error while advancing ends the scan
  // with the names read so far.
  for (fs::directory_iterator it(carpetaEstilos, e), fin; !e && it != fin; it.increment(e)) {
    const std::string nombre = it->path().filename().string();
    if (nombre.empty() || nombre.front() == '.') continue;
    if (!fs::is_regular_file(it->symlink_status())) continue;
    archivos.push_back(nombre);
  }
  // By name, letter case folded first, as the original file system lists a folder.
  std::sort(archivos.begin(), archivos.end(), [](const std::string& a, const std::string& b) {
    const int c = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
    // Names equal apart from case, such as "Azul.css" and "azul.css", fall back to byte order so
    // the sort stays strict.
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<QString> estilos;
  for (const auto& nombre : archivos) {
    // "azul.min.css" gives "azul"; a name without a dot is kept whole, since find returns npos and
    // substr then takes everything.
    const std::string base = nombre.substr(0, nombre.find('.'));
    if (!base.empty() && carpetaReal(carpetaEstilos / base)) estilos.push_back(QString::fromStdString(base));
  }
  return estilos;
}

void carga_estilos(const QString& estilo, QWidget& ventana) {
  auto* combo = ventana.findChild<QComboBox*>(QStringLiteral("Testilo"));
  if (!combo) throw std::logic_error("The window has no style list.");
  combo->clear();
  combo->addItem(palabra(1131));
  int seleccion = 0;
  for (const QString& nombre : estilos_instalados(estado().carpetaPrograma() / "estilos")) {
    combo->addItem(nombre);
    // A later entry with the same name replaces the selection, so the last exact match wins; with
    // no match entry 0 stays selected.
    if (nombre == estilo) seleccion = combo->count() - 1;
  }
  combo->setCurrentIndex(seleccion);
}

}  // namespace editor
