#pragma once
// A large catalogue for the benchmarks, as a firm would keep it: articles in families of 20
// under three levels of families, one document per ten articles, a long description each, a
// few pictures; besides, one family of many articles and a few families whose articles all
// have pictures. Written into a program folder of its own (database, media, components).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/Estado.h"
#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"

namespace editor {
class FormDatos;
}
namespace ado {
class Conexion;
}

namespace herramientas {

struct Escala {
  int articulos = 100000;  // in all, the large family's included
  int porFamilia = 20;
  int grande = 2000;       // articles of the one large family
  int conFotos = 200;      // articles of each family whose articles all have pictures
  int familiasConFotos = 3;
  int fotoCada = 100;      // every n-th other article has a picture too
};

struct CatalogoGenerado {
  std::int64_t catalogo = 0;
  std::int64_t familiaGrande = 0;
  std::int64_t familiaPequena = 0;               // a family of `porFamilia` articles
  std::vector<std::int64_t> familiasConFotos;    // top-level, pictures in their subfamilies
  std::vector<std::int64_t> hermanas;            // three top-level siblings, in display order
  int familias = 0;
  int fotos = 0;
  int documentos = 0;
};

// A program folder under `carpeta`: the two components linked in, a configuration with the
// database password, the database made from `esquema`, and "salida/files".
void preparar_programa(const std::filesystem::path& carpeta, const std::filesystem::path& esquema);

// The editor's services for a benchmark run: settings in memory, recording dialogs and shell.
struct ServiciosDeBanco {
  settings::MemoryStore ajustes;
  ui::DialogosGrabados dialogos;
  shell::ShellGrabado shell;
  editor::Servicios servicios(const std::filesystem::path& programa);
};

// The editor started on a fresh program folder (see preparar_programa) holding one company and
// one catalogue with the family `familia`, the catalogue active and its window open.
editor::FormDatos& abrir_catalogo_de_banco(const std::filesystem::path& programa, const std::filesystem::path& esquema,
                                           ServiciosDeBanco& servicios, std::int64_t familia);

// The number after `nombre` among a program's arguments ("--veces 3"), or `porDefecto`.
int opcion(int argc, char** argv, const char* nombre, int porDefecto);

// Fills the empty database of an open connection (one company, one catalogue numbered 1) and
// writes the media into `medios`.
CatalogoGenerado generar_catalogo(ado::Conexion& conexion, const std::filesystem::path& medios, const Escala& escala);

}  // namespace herramientas
