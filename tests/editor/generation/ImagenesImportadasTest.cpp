// The picture checks of every import: a picture bomb (a small file whose header declares a
// size beyond the limit or a reading beyond the memory budget), a picture cut short and a file
// that is no picture are refused by the two XML imports and the delimited-text import alike,
// naming the file and the article, and nothing is stored. Pictures within the limits are
// stored: fitted and upright by the XML imports, unchanged by the delimited one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "EntornoImportacion.h"
#include "editor/ArbolFamilias.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/generation/Importacion.h"
#include "editor/generation/ImportarXmlV1.h"
#include "editor/generation/ImportarXmlV2.h"
#include "editor/imagenes/Imagenes.h"

namespace {

using namespace prueba;

// A PNG of a few hundred bytes whose header declares `ancho` by `alto`.
void crearBombaPng(const fs::path& ruta, std::uint32_t ancho, std::uint32_t alto) {
  crearImagen(ruta, 8, 8, "PNG");
  std::string bytes = leerTexto(ruta);
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<char>(ancho >> (24 - 8 * i));
    bytes[20 + i] = static_cast<char>(alto >> (24 - 8 * i));
  }
  escribirTexto(ruta, bytes);
}

class ImagenesImportadas : public ImportacionAbierta {
 protected:
  std::int32_t familia = 0;

  void SetUp() override {
    ImportacionAbierta::SetUp();
    familia = G + 50;
    base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, 'Fam', 1, ?, ?)",
                    {familia, kCatalogo, kCatalogo});
  }

  // Each import of one article with the reference "R-7" whose picture is the file `nombre` of
  // the import's picture folder (`carpeta`): the messages it showed.
  struct Importar {
    const char* nombre;
    const char* carpeta;
    std::function<void(ImagenesImportadas&, const std::string& foto)> correr;
  };

  static void v2(ImagenesImportadas& t, const std::string& foto) {
    escribirTexto(t.origen() / "tree_nested.xml",
                  ansi("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n<TREE ref=\"1\">Uno\r\n"
                       "<TREE ref=\"1\" producto=\"1\">\r\n<producto>\r\n<ref>R-7</ref>\r\n<titulo>T</titulo>\r\n"
                       "<descripcion></descripcion>\r\n<precio>0</precio>\r\n<foto fotox=\"0\" fotoy=\"0\">" +
                       foto + "</foto>\r\n</producto>\r\n</TREE>\r\n</TREE>\r\n</TREE_MENU_NESTED>\r\n"));
    const QString files = QString::fromStdString((t.origen() / "files").string());
    editor::importar_xml_v2(QString::fromStdString((t.origen() / "tree_nested.xml").string()), files, files);
  }

  static void v1(ImagenesImportadas& t, const std::string& foto) {
    escribirTexto(t.origen() / "viejo.xml", "<?xml version=\"1.0\"?><c><f n=\"Uno\"><s n=\"S\"><a><r>R-7</r><n>T</n><p/><d/><f>" +
                                                foto + "</f></a></s></f></c>");
    editor::importar_xml_v1(QString::fromStdString((t.origen() / "viejo.xml").string()),
                            QString::fromStdString((t.origen() / "img").string()),
                            QString::fromStdString((t.origen() / "fscommand").string()));
  }

  // Through the windows, as the user does it.
  static void csv(ImagenesImportadas& t, const std::string& foto) {
    escribirTexto(t.origen() / "articulos.txt", "ref;nombre;foto\r\nR-1;Bueno;bueno.jpg\r\nR-7;T;" + foto + "\r\n");
    auto* importar = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    ASSERT_NE(importar, nullptr);
    importar->Option1[2]->click();
    importar->fileXml->setText(QString::fromStdString((t.origen() / "articulos.txt").string()));
    importar->botonAceptar_Click();
    auto* csv = qobject_cast<editor::FormImportarCsv*>(editor::buscar_formulario("formImportarCsv"));
    ASSERT_NE(csv, nullptr);
    csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(t.familia)));
    for (auto [lista, valor] : {std::pair{csv->Treferen, 1}, {csv->Tarticul, 2}, {csv->Tfoto, 3}})
      lista->setCurrentIndex(lista->findData(valor));
    csv->carpeta->setText(QString::fromStdString((t.origen() / "fotos").string()));
    csv->botonAceptar_Click();
    editor::cerrar_formulario(editor::buscar_formulario("formImportarCsv"));
    editor::cerrar_formulario(editor::buscar_formulario("formImportarCatalogo"));
    t.procesar();
  }
};

TEST_F(ImagenesImportadas, BombsAndNonPicturesAreRefusedByEveryImport) {
  const Importar importaciones[] = {{"2.0", "files", v2}, {"1.0", "img", v1}, {"delimited", "fotos", csv}};
  // The large pictures are made once and copied into each import's folder.
  const fs::path camara = origen() / "camara.jpg", retrato = origen() / "retrato.jpg", png16 = origen() / "png16.png";
  crearFotoCamara(camara, 4000, 3000);
  crearFotoOrientada(retrato, 6, 4000, 3000);
  crearPng16(png16, 8192, 8192);
  const fs::path repetida = origen() / "repetida.jpg";
  escribirTexto(repetida, progresivaLisaRepetida(20000));
  const auto copia = [](const fs::path& de) { return [de](const fs::path& r) { fs::copy_file(de, r); }; };
  const auto cortada = [&camara](const fs::path& r) {
    fs::copy_file(camara, r);
    truncar(r, 1000);
  };
  // What reading the progressive picture of 10 components would take.
  crearBombaProgresiva(origen() / "capas.jpg", 8192, 8192, 10);
  std::int64_t bytesCapas = 0;
  try {
    editor::comprobar_imagen(origen() / "capas.jpg");
  } catch (const editor::ImagenFueraDePresupuesto& e) {
    bytesCapas = e.bytes;
  }
  ASSERT_GT(bytesCapas, editor::kPresupuestoImagenes);
  const auto pngCortado = [](const fs::path& r) {
    QImage ruido(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ruido.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
    ASSERT_TRUE(ruido.save(QString::fromStdString(r.string()), "PNG"));
    truncar(r, fs::file_size(r) / 2);
  };
  struct Foto {
    std::string nombre;
    std::function<void(const fs::path&)> crear;
    std::function<QString(const QString& archivo)> mensaje;  // the cause; empty: imported
    QSize ajustada{};  // the XML imports' stored size, when imported
  };
  std::vector<Foto> fotos = {
      {"png.png", [](const fs::path& r) { crearBombaPng(r, 20000, 20000); },
       [](const QString& a) { return editor::texto_imagen_grande(a, "R-7", {20000, 20000}); }},
      {"bomba.jpg", [](const fs::path& r) { crearBombaJpeg(r, 16000, 16000); },
       [](const QString& a) { return editor::texto_imagen_grande(a, "R-7", {16000, 16000}); }},
      {"texto.jpg", [](const fs::path& r) { escribirTexto(r, "esto no es una imagen\n"); },
       [](const QString& a) { return editor::texto_no_imagen(a, "R-7"); }},
      {"vacia.jpg", [](const fs::path& r) { escribirTexto(r, ""); },
       [](const QString& a) { return editor::texto_no_imagen(a, "R-7"); }},
      // Within the size limit, but its decoding alone would take more than the memory budget.
      {"capas.jpg", [](const fs::path& r) { crearBombaProgresiva(r, 8192, 8192, 10); },
       [bytesCapas](const QString& a) { return editor::texto_imagen_sin_memoria(a, "R-7", bytesCapas); }},
      {"cortada.jpg", cortada, [](const QString& a) { return editor::texto_imagen_danada(a, "R-7"); }},
      {"cortada.png", pngCortado, [](const QString& a) { return editor::texto_imagen_danada(a, "R-7"); }},
      {"buena.png", [](const fs::path& r) { crearImagen(r, 40, 30, "PNG"); }, [](const QString&) { return QString(); }},
      {"buena.jpg", [](const fs::path& r) { crearImagen(r, 40, 30); }, [](const QString&) { return QString(); }},
      {"doce.jpg", copia(camara), [](const QString&) { return QString(); }, QSize(360, 270)},
      {"retrato.jpg", copia(retrato), [](const QString&) { return QString(); }, QSize(202, 270)},
      {"png16.png", copia(png16), [](const QString&) { return QString(); }},
      // A header of 40,000 empty APP1 segments is a picture, one of a million is none; a scan
      // given 20,000 times more is damage: each told at once.
      {"segmentos.jpg",
       [](const fs::path& r) { escribirTexto(r, conSegmentos(deUnColor(64, 48, Qt::red, "JPG"), '\xE1', 40000)); },
       [](const QString&) { return QString(); }},
      {"desmedida.jpg",
       [](const fs::path& r) { escribirTexto(r, conSegmentos(deUnColor(64, 48, Qt::red, "JPG"), '\xE1', 1000000)); },
       [](const QString& a) { return editor::texto_no_imagen(a, "R-7"); }},
      {"repetida.jpg", copia(repetida), [](const QString& a) { return editor::texto_imagen_danada(a, "R-7"); }},
  };
  // Every corrupt-data report of the decoders refuses the picture; what decodes to the same
  // pixels is imported.
  const auto danada = [](const QString& a) { return editor::texto_imagen_danada(a, "R-7"); };
  const auto importada = [](const QString&) { return QString(); };
  for (const CambioJpeg& c : cambiosJpeg())
    fotos.push_back({c.nombre, [&camara, c](const fs::path& r) { cambiarJpeg(camara, r, c); },
                     c.danada ? std::function<QString(const QString&)>(danada) : importada, QSize(360, 270)});
  for (const ImagenHecha& c : gifsYBmps())
    fotos.push_back({c.nombre, [c](const fs::path& r) { escribirTexto(r, c.bytes); },
                     c.danada ? std::function<QString(const QString&)>(danada) : importada});
  for (const ImagenHecha& c : jpegsCodificados())
    fotos.push_back({c.nombre, [c](const fs::path& r) { escribirTexto(r, c.bytes); },
                     c.danada ? std::function<QString(const QString&)>(danada) : importada, QSize(360, 270)});
  for (const Importar& i : importaciones) {
    crearImagen(origen() / i.carpeta / "bueno.jpg", 40, 30);
    for (const auto& f : fotos) {
      SCOPED_TRACE(std::string(i.nombre) + " / " + f.nombre);
      f.crear(origen() / i.carpeta / f.nombre);
      entorno.dialogos.mensajes.clear();
      const auto antes = foto();
      i.correr(*this, f.nombre);
      const QString causa = f.mensaje(QString::fromStdString(f.nombre));
      if (causa.isEmpty()) {
        const auto despues = foto();
        EXPECT_NE(despues, antes);
        EXPECT_EQ(despues.medios.size(), antes.medios.size() + (std::string(i.nombre) == "delimited" ? 2 : 1));
        // The article's picture: the new media file of the same extension.
        std::vector<std::string> nuevos;
        for (const std::string& m : despues.medios)
          if (std::find(antes.medios.begin(), antes.medios.end(), m) == antes.medios.end() &&
              m.ends_with(fs::path(f.nombre).extension().string()))
            nuevos.push_back(m);
        ASSERT_FALSE(nuevos.empty());
        const fs::path nuevo = medios() / nuevos.back();
        if (std::string(i.nombre) == "delimited") {
          EXPECT_EQ(leerTexto(nuevo), leerTexto(origen() / i.carpeta / f.nombre));
        } else if (f.ajustada.isValid()) {
          EXPECT_EQ(tamanoImagen(nuevo), f.ajustada);
        }
        continue;
      }
      EXPECT_EQ(foto(), antes);
      ASSERT_EQ(textos().size(), 1u);
      EXPECT_TRUE(textos()[0].endsWith(causa)) << textos()[0].toStdString();
      if (std::string(i.nombre) == "delimited")
        EXPECT_EQ(textos()[0], w(5150) + "\n" + editor::texto_linea(3, causa));
      else
        EXPECT_EQ(textos()[0], w(5076).replace("[FAMILIA]", "Uno") + "\n" + causa);
    }
  }
}

}  // namespace
