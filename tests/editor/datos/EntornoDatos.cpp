#include "EntornoDatos.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <fstream>
#include <sstream>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/Ventanas.h"
#include "tools/fotos_prueba/FotosPrueba.h"

namespace prueba {

void crearImagen(const fs::path& ruta, int ancho, int alto, const char* formato, QColor color) {
  fs::create_directories(ruta.parent_path());
  QImage imagen(ancho, alto, QImage::Format_RGB32);
  imagen.fill(color);
  ASSERT_TRUE(imagen.save(QString::fromStdString(ruta.string()), formato)) << ruta;
}

void crearBombaJpeg(const fs::path& ruta, int ancho, int alto) {
  crearImagen(ruta, 8, 8);
  std::string bytes = leerTexto(ruta);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos) << ruta;
  bytes[sof + 5] = static_cast<char>(alto >> 8);
  bytes[sof + 6] = static_cast<char>(alto & 0xFF);
  bytes[sof + 7] = static_cast<char>(ancho >> 8);
  bytes[sof + 8] = static_cast<char>(ancho & 0xFF);
  escribirTexto(ruta, bytes);
}

void crearFotoCamara(const fs::path& ruta, int ancho, int alto) {
  ASSERT_NO_THROW(herramientas::escribir_foto_camara(ruta, ancho, alto)) << ruta;
}

void crearBombaProgresiva(const fs::path& ruta, int ancho, int alto, int componentes) {
  ASSERT_NO_THROW(herramientas::escribir_bomba_progresiva(ruta, ancho, alto, componentes)) << ruta;
}

void crearPng16(const fs::path& ruta, int ancho, int alto, bool entrelazada) {
  ASSERT_NO_THROW(herramientas::escribir_png_16(ruta, ancho, alto, entrelazada)) << ruta;
}

void crearFotoOrientada(const fs::path& ruta, int orientacion, int ancho, int alto, bool intel) {
  if (ancho > 0) {
    crearFotoCamara(ruta, ancho, alto);
  } else {
    fs::create_directories(ruta.parent_path());
    QImage cuadrantes(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        cuadrantes.setPixel(x, y, y < 8 ? (x < 16 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                        : (x < 16 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    ASSERT_TRUE(cuadrantes.save(QString::fromStdString(ruta.string()), "JPG", 95)) << ruta;
  }
  ASSERT_NO_THROW(herramientas::anadir_orientacion_exif(ruta, orientacion, intel)) << ruta;
}

void truncar(const fs::path& ruta, std::size_t bytes) { fs::resize_file(ruta, bytes); }

std::vector<FotoCamara> fotosCamara(const fs::path& carpeta) {
  std::vector<FotoCamara> fotos;
  for (const auto& [ancho, alto] : {std::pair{8192, 5464}, {8192, 8192}, {16384, 4096}}) {
    const fs::path ruta = carpeta / ("foto_" + std::to_string(ancho) + "x" + std::to_string(alto) + ".jpg");
    crearFotoCamara(ruta, ancho, alto);
    fotos.push_back({ruta, ancho, alto});
  }
  return fotos;
}

bool muestraReducida(const QLabel& caja) {
  const QPixmap p = caja.pixmap();
  return !p.isNull() && p.width() <= caja.width() && p.height() <= caja.height();
}

QSize tamanoImagen(const fs::path& ruta) { return QImageReader(QString::fromStdString(ruta.string())).size(); }

QByteArray formatoImagen(const fs::path& ruta) {
  QImageReader r(QString::fromStdString(ruta.string()));
  r.setDecideFormatFromContent(true);
  return r.format();
}

void escribirTexto(const fs::path& ruta, const std::string& texto) {
  fs::create_directories(ruta.parent_path());
  std::ofstream(ruta, std::ios::binary) << texto;
}

std::string leerTexto(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void EditorAbierto::SetUp() {
  entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
  editor::registrarVentanasEditor();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
}

ado::Conexion& EditorAbierto::base() { return editor::estado().conexion; }

ado::Valor EditorAbierto::valor(const std::string& sql, const ado::Parametros& parametros) {
  ado::Recordset rs;
  rs.abrir(sql, base(), parametros);
  return rs.eof() ? ado::Valor() : rs.campo(0);
}

long EditorAbierto::cuenta(const std::string& sql, const ado::Parametros& parametros) {
  return static_cast<long>(valor(sql, parametros).entero());
}

std::vector<QString> EditorAbierto::textos() const {
  std::vector<QString> r;
  for (const auto& m : entorno.dialogos.mensajes) r.push_back(m.texto);
  return r;
}

QString EditorAbierto::w(int palabra) const { return editor::palabra(palabra); }

std::vector<QString> EditorAbierto::abiertos() const {
  std::vector<QString> r;
  for (QWidget* v : editor::formularios_abiertos()) r.push_back(v->objectName());
  return r;
}

void EditorAbierto::insertarEmpresa(std::int64_t numero, const std::string& nombre, const std::string& logo) {
  base().ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Tlogo) VALUES (?, ?, ?)",
                  {ado::Valor(numero), ado::Valor(nombre), logo.empty() ? ado::Valor() : ado::Valor(logo)});
}

void EditorAbierto::insertarCatalogo(std::int64_t numero, const std::string& nombre, std::int64_t empresa,
                                     const std::string& fecha, const std::string& portada, const std::string& estilo,
                                     const std::string& idioma) {
  base().ejecutar(
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Falta, Nempresa, Tidioma, Testilo, Mcatalog, Timagen) "
      "VALUES (?, ?, ?, ?, ?, ?, '', ?)",
      {ado::Valor(numero), ado::Valor(nombre), ado::Valor(fecha), ado::Valor(empresa), ado::Valor(idioma),
       ado::Valor(estilo), portada.empty() ? ado::Valor() : ado::Valor(portada)});
}

void EditorAbierto::procesar() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace prueba
