// Writes the default visual style and the "modify" button picture of the program folder and,
// when asked, the catalogue movie of the working folder:
//   tolvane_dibujar_estilo <styles folder> <pictures folder> [<working folder>]
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>

#include "tools/dibujar_estilo/Estilo.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <styles folder> <pictures folder> [<working folder>]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::filesystem::path estilos(argv[1]), imagenes(argv[2]);
  std::error_code e;
  std::filesystem::create_directories(imagenes, e);
  if (!herramientas::escribir_estilo(estilos, herramientas::kEstiloPorDefecto)) return 1;
  if (!herramientas::escribir_modificar(imagenes / "modificar.bmp")) return 1;
  if (argc == 4 && !herramientas::escribir_pelicula_catalogo(std::filesystem::path(argv[3]) / "catalogo.swf")) return 1;
  return 0;
}
