#include "EntornoDatos.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>
// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/Ventanas.h"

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

namespace {

struct CerrarArchivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Encodes `alto` rows of `componentes` samples each, made by `fila`, into the file.
void codificarJpeg(const fs::path& ruta, int ancho, int alto, int componentes, bool progresivo,
                   const std::function<void(int, std::vector<JSAMPLE>&)>& fila) {
  fs::create_directories(ruta.parent_path());
  const std::unique_ptr<std::FILE, CerrarArchivo> archivo(std::fopen(ruta.c_str(), "wb"));
  ASSERT_TRUE(archivo) << ruta;
  jpeg_compress_struct info{};
  jpeg_error_mgr errores{};
  info.err = jpeg_std_error(&errores);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, archivo.get());
  info.image_width = static_cast<JDIMENSION>(ancho);
  info.image_height = static_cast<JDIMENSION>(alto);
  info.input_components = componentes;
  info.in_color_space = componentes == 3 ? JCS_RGB : componentes == 1 ? JCS_GRAYSCALE : JCS_UNKNOWN;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  if (progresivo) {
    for (int c = 0; c < componentes; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> muestras(static_cast<std::size_t>(ancho) * componentes);
  while (info.next_scanline < info.image_height) {
    fila(static_cast<int>(info.next_scanline), muestras);
    JSAMPROW r = muestras.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
}

}  // namespace

void crearFotoCamara(const fs::path& ruta, int ancho, int alto) {
  codificarJpeg(ruta, ancho, alto, 3, false, [ancho](int y, std::vector<JSAMPLE>& m) {
    for (int x = 0; x < ancho; ++x) {
      m[3 * x] = static_cast<JSAMPLE>(x * 255 / ancho);
      m[3 * x + 1] = static_cast<JSAMPLE>(120 + (y & 15));
      m[3 * x + 2] = 200;
    }
  });
}

void crearBombaProgresiva(const fs::path& ruta, int ancho, int alto, int componentes) {
  codificarJpeg(ruta, 16, 16, componentes, true, [](int y, std::vector<JSAMPLE>& m) {
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<JSAMPLE>(i * 7 + y * 13);
  });
  std::string bytes = leerTexto(ruta);
  const std::size_t sof = bytes.find("\xFF\xC2");
  ASSERT_NE(sof, std::string::npos) << ruta;
  bytes[sof + 5] = static_cast<char>(alto >> 8);
  bytes[sof + 6] = static_cast<char>(alto & 0xFF);
  bytes[sof + 7] = static_cast<char>(ancho >> 8);
  bytes[sof + 8] = static_cast<char>(ancho & 0xFF);
  escribirTexto(ruta, bytes);
}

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
