#pragma once
// A small encrypted database in a temporary folder for the tests of the database layer.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ado/Conexion.h"

struct BaseTemporal {
  std::filesystem::path carpeta;
  std::filesystem::path archivo;
  ado::Conexion conexion;

  explicit BaseTemporal(const std::string& esquema) {
    std::string plantilla = (std::filesystem::temp_directory_path() / "ado-XXXXXX").string();
    carpeta = mkdtemp(plantilla.data());
    archivo = carpeta / "prueba.db";
    conexion.abrir(archivo, "secreto-de-prueba", ado::Conexion::Modo::Crear);
    conexion.ejecutarGuion(esquema);
  }
  ~BaseTemporal() {
    conexion.cerrar();
    std::filesystem::remove_all(carpeta);
  }
};
