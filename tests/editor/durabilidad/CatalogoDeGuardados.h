#pragma once
// The catalogue the save tests work on: article 7 with a picture and document 70 in family 1,
// content 5 with a picture in section 10, the catalogue's style installed (so that its window
// saves) and new pictures and documents of both extension cases outside the program folder.
#include <string>

#include "Durabilidad.h"
#include "EntornoEdicion.h"
#include "editor/FormArticulo.h"
#include "editor/FormContenido.h"
#include "editor/FormDatos.h"
#include "editor/FormEmpresa.h"
#include "editor/Formularios.h"

namespace prueba {

class CatalogoDeGuardados : public Edicion {
 protected:
  void SetUp() override {
    Edicion::SetUp();
    filas();
    std::filesystem::create_directories(entorno.programa.carpeta() / "estilos" / "Basico");
    escribirTexto(entorno.programa.carpeta() / "estilos" / "Basico.xml");
    for (const char* extension : {"jpg", "JPG"}) crearImagen(fuera() / (std::string("nueva.") + extension), 400, 300);
    for (const char* extension : {"pdf", "PDF"}) escribirTexto(fuera() / (std::string("nuevo.") + extension), "new");
  }

  // The rows of family 1, article 7, document 70, section 10 and content 5.
  void filas() {
    familia(1, 1000, "Muebles");
    articulo(7, 1, "REF-7", "jpg");
    documento(70, 7, "pdf");
    base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (10, 'S', 10, 1000)");
    base().ejecutar("INSERT INTO contenidoSecciones (Nconteni, Tconteni, Timagen, Norden, Nseccion) "
                    "VALUES (5, 'C', 'jpg', 5, 10)");
  }

  // The file of that name outside the program folder, chosen in the next file dialog.
  void elegir(const std::string& archivo) {
    entorno.dialogos.archivos.push_back(QString::fromStdString((fuera() / archivo).string()));
  }
  // The windows of article 7, its first document, company 7 and content 5, opened as the user
  // does unless they are open.
  editor::FormArticulo* abrirArticulo() {
    if (auto* abierto = ventana<editor::FormArticulo>("formArticulo")) return abierto;
    datos->rsArticulos.moveFirst();
    datos->rsArticulos.find("Narticul", ado::Valor(std::int64_t{7}));
    pulsar(datos, "botonModificarArticulo");
    return ventana<editor::FormArticulo>("formArticulo");
  }
  QWidget* abrirDocumento() {
    if (QWidget* abierto = ventana<QWidget>("formDocumento")) return abierto;
    auto* a = abrirArticulo();
    a->rsDocumentos.moveFirst();
    pulsar(a, "botonModificar");
    return ventana<QWidget>("formDocumento");
  }
  editor::FormEmpresa* abrirEmpresa() {
    if (auto* abierta = ventana<editor::FormEmpresa>("formEmpresa")) return abierta;
    editor::FormEmpresa::empresaACargar = 7;
    editor::abrir_formulario(QStringLiteral("formEmpresa"));
    return ventana<editor::FormEmpresa>("formEmpresa");
  }
  editor::FormContenido* abrirContenido() {
    if (auto* abierto = ventana<editor::FormContenido>("formContenido")) return abierto;
    datos->botonModificarContenido_Click();
    return ventana<editor::FormContenido>("formContenido");
  }
};

}  // namespace prueba
