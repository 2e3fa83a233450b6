// Lays the catalogue database into a program folder:
//   tolvane_crear_base <schema file> <program folder>
// creates "<program folder>/datos/datos.mdb" with the password of "<program folder>/Tolvane.ini"
// unless the database already exists.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/crear_base/CreadorBase.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <schema file> <program folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path programa = argv[2];
  try {
    const std::string clave = herramientas::leerClave(programa / "Tolvane.ini");
    if (clave.empty()) {
      std::fprintf(stderr, "No database password in %s\n", (programa / "Tolvane.ini").c_str());
      return 1;
    }
    const auto destino = programa / "datos" / "datos.mdb";
    const auto r = herramientas::crearBase(argv[1], destino, clave);
    std::printf("%s %s\n", r == herramientas::Resultado::Creada ? "Created" : "Kept the existing", destino.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Cannot create the database: %s\n", e.what());
    return 1;
  }
}
