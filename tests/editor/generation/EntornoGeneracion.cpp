#include "EntornoGeneracion.h"

#include "editor/Estado.h"
#include "platform/com/Creacion.h"

namespace prueba {

std::string bytes(const fs::path& archivo) {
  if (!fs::exists(fs::symlink_status(archivo))) return "<none>";
  return leerTexto(archivo);
}

void Generando::SetUp() {
  EditorAbierto::SetUp();
  fs::create_symlink(com::programFolder() / "libFotoscan.so", programa() / "libFotoscan.so");
  fs::create_directories(salida() / "files");
  // generacion() dereferences this pointer, so it must be made here, before any test asks for a
  // context.
  medidor = std::make_unique<editor::MedidorFotoscan>(programa());
}

editor::Generacion Generando::generacion() {
  // The lambda captures `this`, so a Generacion must not outlive the test.
  return {base(), programa(), editor::estado().catalogoActivo, *medidor,
          [this](const QString& m) { log.push_back(m); }};
}

editor::ArbolGeneracion Generando::arbolMarcado() {
  const auto c = editor::estado().catalogoActivo;
  editor::ArbolGeneracion a(c, QStringLiteral("raiz"), editor::leer_familias(base(), c));
  // Ticking node 0, the root, ticks its whole subtree.
  a.marcar(0, true);
  return a;
}

void Generando::llenarCatalogo() {
  auto& b = base();
  // Texts are UTF-8 bytes; a split literal such as "\xC3\xAD" "a" keeps the hex escape from taking
  // the next letter 'a' as one more hex digit.
  b.ejecutar(
      "INSERT INTO datosEmpresa (Nempresa, Tempresa, Mdirecci, Tweb, Temail, Tlogo) VALUES "
      "(10, 'Ferreter\xC3\xAD" "a', 'Calle Mayor 1\r\nBilbao', 'www.ejemplo.es', 'a&b@ejemplo.es', 'jpg')");
  b.ejecutar(
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa, Tidioma, Testilo, Mcatalog, Timagen) VALUES "
      "(20, 'Cat\xC3\xA1logo', 10, 'de', 'Prueba', 'Precios en \xE2\x82\xAC <IVA> & m\xC3\xA1s', 'jpg')");
  // Npadre 20 is the catalogue itself: families 100, 101, 104 and 105 are top-level, with 102
  // under 101, 103 under 102 and 106 under 105; 104 stays empty.
  b.ejecutar(
      "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES "
      "(100, 20, 'Herramientas & <\xC3\xBAtiles>', 1, 20), (101, 20, 'Jard\xC3\xADn', 2, 20), "
      "(102, 101, 'Riego', 1, 20), (103, 102, 'Goteo', 1, 20), (104, 20, 'Vac\xC3\xAD" "a', 3, 20), "
      "(105, 20, 'Fuera', 4, 20), (106, 105, 'Dentro', 1, 20)");
  // Tfoto covers 'jpg', NULL, '' and 'png': article 1001 names a picture that is never created,
  // and 1003's png holds no image.
  b.ejecutar(
      "INSERT INTO articulos (Narticul, Nfamilia, Norden, Treferen, Tarticul, Marticul, Tprecio, Tfoto) VALUES "
      "(1000, 100, 1, 'R-1', 'Martillo', 'L\xC3\xADnea 1\r\nL\xC3\xADnea 2', '12,50 \xE2\x82\xAC', 'jpg'), "
      "(1001, 100, 2, 'R-2', 'Sierra \"grande\"', '', '', 'jpg'), "
      "(1002, 100, 3, 'R-3', 'Clavo', 'Caja de 100', '3', NULL), "
      "(1003, 100, 4, 'R-4', 'Lija', 'Grano 80', '1', 'png'), "
      "(1004, 103, 1, 'G-1', 'Gotero', 'Pack', '2', ''), (1005, 101, 1, 'J-1', 'Manguera', '15 m', '9', NULL)");
  b.ejecutar(
      "INSERT INTO documentos (Ndocumen, Narticul, Norden, Tdocumen, Mdocumen, Textensi) VALUES "
      "(5000, 1000, 1, 'Manual', 'Uso y cuidado', 'pdf'), (5001, 1000, 2, 'Garant\xC3\xAD" "a', '2 a\xC3\xB1os', 'doc')");
  b.ejecutar(
      "INSERT INTO seccionesCatalogo (Nseccion, Ncatalog, Norden, Tseccion) VALUES "
      "(300, 20, 1, 'Qui\xC3\xA9nes somos'), (301, 20, 2, 'Vac\xC3\xAD" "a')");
  b.ejecutar(
      "INSERT INTO contenidoSecciones (Nconteni, Nseccion, Norden, Tconteni, Mconteni, Timagen) VALUES "
      "(400, 300, 1, 'Historia', 'Desde 1990 <siempre>', 'jpg'), (401, 300, 2, '', 'Sin foto', NULL), "
      "(402, 300, 3, 'Tienda', 'Foto perdida', 'jpg')");
  editor::estado().catalogoActivo = 20;

  // Media are named by prefix, record number and extension; rows 1001, 5001 and 402 get no file,
  // so the writers log them as missing.
  const fs::path m = salida() / "files";
  crearImagen(m / "artimg_1000.jpg", 64, 48);
  escribirTexto(m / "artimg_1003.png", "no es una imagen");
  escribirTexto(m / "file_5000.pdf", "%PDF-1.4");
  crearImagen(m / "conimg_400.jpg", 250, 100);
  crearImagen(m / "logo_10.jpg", 160, 47);
  crearImagen(m / "imp_logo_10.jpg", 480, 141);
  crearImagen(m / "portada_20.jpg", 300, 200);

  const fs::path estilos = programa() / "estilos";
  escribirTexto(estilos / "Prueba.xml",
                "<e i=\"TAG_TEXTO_IDIOMA\" x=\"TAG_TEXTO_ENTRAR\">TAG_TEXTO_CATALOGO|TAG_TEXTO_DIRECCION|"
                "TAG_TEXTO_WEB|TAG_TEXTO_EMAIL|TAG_TEXTO_LOGO TAG_FOTOX_LOGO TAG_FOTOY_LOGO|"
                "TAG_TEXTO_PORTADA TAG_FOTOX_PORTADA TAG_FOTOY_PORTADA|TAG_TEXTO_WEB \x80</e>");
  escribirTexto(estilos / "Prueba" / "fondo.jpg", "fondo");
  escribirTexto(estilos / "Prueba" / "adelante.swf", "FWS");
}

void Generando::ponerRequeridos() {
  // "files/nofoto.jpg" lets the copy test tell that "salida/files" is not copied whole.
  escribirTexto(salida() / "catalogo", "viewer");
  escribirTexto(salida() / "catalogo.swf", "FWS");
  escribirTexto(salida() / "nofoto.jpg", "nofoto");
  escribirTexto(salida() / "files" / "nofoto.jpg", "nofoto");
}

}  // namespace prueba
