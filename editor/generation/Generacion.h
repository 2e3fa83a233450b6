#pragma once
// What the catalogue writers work with: the database, the program folder, the current
// catalogue, the picture sizes, the log of problems, and (for the tree writer) the ticked
// families and article fields of the generation dialog.
#include <QString>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "editor/medios/Medios.h"
#include "editor/generation/TextoXml.h"

namespace ado {
class Conexion;
}

namespace editor {

class ArbolGeneracion;

// The size of pictures, as the image-header control reads it.
class Medidor {
 public:
  virtual ~Medidor() = default;
  // Width and height in pixels; 0 by 0 for a file whose picture type is not recognised.
  // Throws when the file cannot be read.
  virtual Tamano medir(const std::filesystem::path& archivo) = 0;
};

// The six article fields the tree writer writes (reference and name always, in the dialog).
struct Campos {
  bool referencia = true;
  bool nombre = true;
  bool descripcion = true;
  bool precio = true;
  bool foto = true;
  bool documentos = true;
};

struct Generacion {
  ado::Conexion& conexion;
  std::filesystem::path carpetaPrograma;
  std::int32_t catalogo;
  Medidor& medidor;
  // Appends one problem to the log of the run.
  std::function<void(const QString&)> anotar;
  // The causes of failed writes this run has told: an error number with the file system it
  // happened on. Only the run's own thread logs.
  mutable std::set<std::pair<int, std::uint64_t>> causasDichas{};

  std::filesystem::path salida() const { return carpetaPrograma / "salida"; }
  std::filesystem::path medios() const { return salida() / "files"; }
};

// Word n of the language with every "[MARCA]" replaced by `valor`.
QString palabra_con(int n, const QString& marca, const QString& valor);

// Whether a failure on a file is one more of a cause that this run has told already: the
// same file system full or read-only, which fails every later write there. The first failure
// of such a cause counts as told from now on; any other failure is not one more.
bool causa_dicha(const Generacion& g, const std::exception& error);

// Logs a failure that happened on a file (a copy into the destination, an output file): its
// description, which names the file and the reason, or for one more of a cause told already
// only that the file could not be written either. Other failures log nothing here. The
// writers add it after their own messages, so that every file that failed is named.
void anotar_archivo_fallido(const Generacion& g, const std::exception& error);

// "prefix" + number + "." + extension: a media file's name. Nothing when the extension is
// not letters and digits only (no such file can exist then).
std::optional<std::string> nombre_medio(const char* prefijo, std::int64_t numero, const std::string& extension);

// The writers. Each writes its file into "salida" under the program folder, replacing the
// earlier one only once it is complete; a writer that fails logs why and removes the earlier
// file. With a destination folder (not empty) they also copy the media they name into its
// "files" folder. The texts are escaped in the form `forma` (an export: Forma::Intercambio).
void generar_tree_nested(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos,
                         const std::filesystem::path& destino, Forma forma = Forma::Catalogo);
void generar_secciones(const Generacion& g, const std::filesystem::path& destino);
void generar_estilo(const Generacion& g, const std::filesystem::path& destino);

}  // namespace editor
