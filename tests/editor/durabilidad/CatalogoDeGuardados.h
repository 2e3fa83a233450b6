#pragma once
// The catalogue the save tests work on: article 7 with a picture and document 70 in family 1,
// content 5 with a picture in section 10, the catalogue's style installed (so that its window
// saves) and new pictures and documents of both extension cases outside the program folder.
#include <string>

#include "Durabilidad.h"
#include "EntornoEdicion.h"

namespace prueba {

class CatalogoDeGuardados : public Edicion {
 protected:
  void SetUp() override {
    Edicion::SetUp();
    familia(1, 1000, "Muebles");
    articulo(7, 1, "REF-7", "jpg");
    documento(70, 7, "pdf");
    base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (10, 'S', 10, 1000)");
    base().ejecutar("INSERT INTO contenidoSecciones (Nconteni, Tconteni, Timagen, Norden, Nseccion) "
                    "VALUES (5, 'C', 'jpg', 5, 10)");
    std::filesystem::create_directories(entorno.programa.carpeta() / "estilos" / "Basico");
    escribirTexto(entorno.programa.carpeta() / "estilos" / "Basico.xml");
    for (const char* extension : {"jpg", "JPG"}) crearImagen(fuera() / (std::string("nueva.") + extension), 400, 300);
    for (const char* extension : {"pdf", "PDF"}) escribirTexto(fuera() / (std::string("nuevo.") + extension), "new");
  }
};

}  // namespace prueba
