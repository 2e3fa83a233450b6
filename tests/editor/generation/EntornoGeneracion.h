#pragma once
// The editor started on a temporary program folder with the image-header control beside it,
// and a small catalogue to generate: a company with its logos, a catalogue with its cover and
// style, families with articles, pictures and documents, and sections with contents.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "EntornoDatos.h"
#include "editor/generation/ArbolGeneracion.h"
#include "editor/generation/Generacion.h"
#include "editor/generation/MedidorFotoscan.h"

namespace prueba {

class Generando : public EditorAbierto {
 protected:
  void SetUp() override;

  fs::path programa() const { return entorno.programa.carpeta(); }
  fs::path salida() const { return programa() / "salida"; }
  // The writers' context: the log goes to `log`.
  editor::Generacion generacion();
  // The tree of the catalogue with every node ticked.
  editor::ArbolGeneracion arbolMarcado();
  // The catalogue of the fixture (numbers below), its media and its style "Prueba".
  void llenarCatalogo();
  // The files "salida" needs besides the three XML files.
  void ponerRequeridos();

  std::vector<QString> log;
  std::unique_ptr<editor::MedidorFotoscan> medidor;
};

// The bytes of a file, or "<none>" when it does not exist.
std::string bytes(const fs::path& archivo);

}  // namespace prueba
