#pragma once
// The editor with one catalogue open in its catalogue window, a fixed clock, and what the
// import tests write: XML files as the tree writer writes them, and the state to compare.
#include <QDateTime>
#include <string>
#include <vector>

#include "EntornoDatos.h"

namespace prueba {

// The tree writer's escaping of a text (double: "<" leaves as "&amp;lt;").
std::string codificarXml(const std::string& texto);
// UTF-8 to the Windows-1252 bytes the editor's files hold.
std::string ansi(const std::string& utf8);

class ImportacionAbierta : public EditorAbierto {
 protected:
  static constexpr std::int64_t kCatalogo = 500;
  std::int32_t G = 0;  // the record-number clock of the fixed time

  void SetUp() override;
  fs::path origen() const { return entorno.programa.carpeta() / "origen"; }
  // Everything the imports may change: rows of the four tables and the media files.
  struct Foto {
    long familias, articulos, documentos, diario;
    std::vector<std::string> medios;
    friend bool operator==(const Foto&, const Foto&) = default;
  };
  Foto foto();
  std::vector<std::string> archivosMedios();
  // One row as texts, the columns in order (NULL as "<null>").
  std::vector<std::string> fila(const std::string& sql, const ado::Parametros& p = {});
};

}  // namespace prueba
