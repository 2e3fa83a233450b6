#include "editor/generation/ImportarCsv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/medios/Medios.h"
#include "editor/generation/Importacion.h"
#include "platform/text/Texto.h"
#include "platform/xmldom/Codificacion.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTrozo = 64 * 1024;
// The records that may wait for the caller, in bytes (one larger record waits alone).
constexpr std::size_t kEnEspera = 4 * 1024 * 1024;

// A line that trimming would leave empty: white space (the no-break space too) only.
bool blanca(std::string_view linea, bool utf8) {
  for (std::size_t i = 0; i < linea.size(); ++i) {
    const auto b = static_cast<unsigned char>(linea[i]);
    if (b == ' ' || (b >= '\t' && b <= '\r')) continue;
    if (!utf8 && b == 0xA0) continue;
    if (utf8 && b == 0xC2 && i + 1 < linea.size() && static_cast<unsigned char>(linea[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

// Appends to a line or record that may grow to the file's size. Past a megabyte it grows in
// steps the system maps afresh (64 MB or double), so that the steps it leaves behind are given
// back at once instead of staying with the process.
void anadirLargo(std::string& texto, std::string_view mas) {
  constexpr std::size_t kGrande = 1024 * 1024;
  constexpr std::size_t kPaso = 64 * 1024 * 1024;
  const std::size_t nuevo = texto.size() + mas.size();
  if (nuevo > texto.capacity() && nuevo > kGrande) texto.reserve(std::max({nuevo, 2 * texto.capacity(), kPaso}));
  texto.append(mas);
}

// The file that cannot be read, with the system's error number (`supuesto` when it left none).
[[noreturn]] void lanzarFalloArchivo(const fs::path& archivo, int supuesto) {
  const int codigo = errno ? errno : supuesto;
  throw fs::filesystem_error("The file cannot be read", archivo, std::error_code(codigo, std::generic_category()));
}

// The encoding's name, as messages tell it.
QString nombre(CodificacionCsv c) {
  switch (c) {
    case CodificacionCsv::Utf8: return QStringLiteral("UTF-8");
    case CodificacionCsv::Utf16LE:
    case CodificacionCsv::Utf16BE: return QStringLiteral("UTF-16");
    case CodificacionCsv::Utf32LE:
    case CodificacionCsv::Utf32BE: return QStringLiteral("UTF-32");
    case CodificacionCsv::Ansi: break;
  }
  return QStringLiteral("Windows-1252");
}

xmldom::Codificacion ancha(CodificacionCsv c) {
  switch (c) {
    case CodificacionCsv::Utf16LE: return xmldom::Codificacion::Utf16LE;
    case CodificacionCsv::Utf16BE: return xmldom::Codificacion::Utf16BE;
    case CodificacionCsv::Utf32LE: return xmldom::Codificacion::Utf32LE;
    case CodificacionCsv::Utf32BE: return xmldom::Codificacion::Utf32BE;
    default: return xmldom::Codificacion::Bytes;
  }
}

// Reads a file a piece at a time as its text: its bytes, or, after a byte-order mark, UTF-8
// (decoded from UTF-16 or UTF-32 as it comes; what is no letter there becomes a byte no UTF-8
// text holds), the mark left out.
class Archivo {
 public:
  explicit Archivo(const fs::path& ruta) : ruta_(ruta) {
    errno = 0;
    f_.open(ruta, std::ios::binary);
    if (!f_) lanzarFalloArchivo(ruta, ENOENT);
    // The mark is in the first four bytes, also of a file read a byte at a time.
    primero_ = leerBytes();
    while (primero_.size() < 4) {
      const std::string_view mas = leerBytes();
      if (mas.empty()) break;
      primero_.append(mas);
    }
    codificacion_ = codificacion_csv(primero_);
    if (codificacion_ != CodificacionCsv::Ansi && codificacion_ != CodificacionCsv::Utf8)
      decodificador_.emplace(ancha(codificacion_));
    // The UTF-8 mark; the wide ones the decoder leaves out itself.
    if (codificacion_ == CodificacionCsv::Utf8) primero_.erase(0, 3);
  }
  CodificacionCsv codificacion() const { return codificacion_; }
  // The next piece of text; empty at the end.
  std::string_view leer() {
    for (;;) {
      std::string_view bytes;
      if (!primeroDado_) {
        primeroDado_ = true;
        bytes = primero_;
      } else {
        bytes = leerBytes();
      }
      if (!decodificador_) {
        if (bytes.empty() && !primeroDado_) continue;
        return bytes;
      }
      texto_.clear();
      if (bytes.empty()) {
        if (terminado_) return {};
        terminado_ = true;
        decodificador_->terminar(texto_);
        return texto_;
      }
      decodificador_->anadir(bytes, texto_);
      // A piece that ends inside a letter gives nothing yet.
      if (!texto_.empty()) return texto_;
    }
  }

 private:
  std::string_view leerBytes() {
    errno = 0;
    f_.read(trozo_.data(), static_cast<std::streamsize>(trozo_.size()));
    if (f_.bad()) lanzarFalloArchivo(ruta_, EIO);
    return {trozo_.data(), static_cast<std::size_t>(f_.gcount())};
  }

  fs::path ruta_;
  std::ifstream f_;
  std::vector<char> trozo_ = std::vector<char>(kTrozo);
  std::string primero_;
  bool primeroDado_ = false;
  CodificacionCsv codificacion_ = CodificacionCsv::Ansi;
  std::optional<xmldom::Decodificador> decodificador_;
  std::string texto_;
  bool terminado_ = false;
};

}  // namespace

CodificacionCsv codificacion_csv(std::string_view inicio) {
  if (inicio.starts_with("\xEF\xBB\xBF")) return CodificacionCsv::Utf8;
  if (inicio.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) return CodificacionCsv::Utf32LE;
  if (inicio.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) return CodificacionCsv::Utf32BE;
  if (inicio.starts_with("\xFF\xFE")) return CodificacionCsv::Utf16LE;
  if (inicio.starts_with("\xFE\xFF")) return CodificacionCsv::Utf16BE;
  return CodificacionCsv::Ansi;
}

bool en_utf8(CodificacionCsv codificacion) { return codificacion != CodificacionCsv::Ansi; }

bool utf8_valido(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size()) {
    const auto b = static_cast<unsigned char>(texto[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The length a lead byte gives and the least letter of that length.
    const std::size_t largo = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (largo == 0 || b > 0xF4 || i + largo > texto.size()) return false;
    char32_t c = b & (0xFF >> (largo + 1));
    for (std::size_t k = 1; k < largo; ++k) {
      const auto m = static_cast<unsigned char>(texto[i + k]);
      if ((m & 0xC0) != 0x80) return false;
      c = c << 6 | (m & 0x3F);
    }
    constexpr char32_t kMenor[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMenor[largo] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += largo;
  }
  return true;
}

Separador::Separador(const QString& t, bool enUtf8) : utf8(enUtf8), texto(t) {
  if (t.isEmpty()) throw FalloImportacion(texto_separador_vacio());
  if (utf8) {
    bytes = t.toStdString();
    return;
  }
  for (const QChar c : t) {
    const auto byte = texto::unitToAnsi(c.unicode());
    if (!byte) existe = false;
    else bytes += static_cast<char>(*byte);
  }
}

TextoIlegible::TextoIlegible(std::int64_t l, CodificacionCsv codificacion)
    : FalloPropio(TextoPropio::CsvTextoIlegible, nombre(codificacion)), linea(l) {}

std::vector<std::string_view> dividir(std::string_view texto, const Separador& separador) {
  std::vector<std::string_view> campos;
  std::size_t inicio = 0;
  if (separador.existe) {
    for (std::size_t en; (en = texto.find(separador.bytes, inicio)) != std::string_view::npos;) {
      campos.push_back(texto.substr(inicio, en - inicio));
      inicio = en + separador.bytes.size();
    }
  }
  campos.push_back(texto.substr(inicio));
  return campos;
}

void CortadorLineas::anadir(std::string_view trozo, const Salida& salida) {
  std::size_t inicio = 0;
  if (trasCr_ && !trozo.empty()) {
    trasCr_ = false;
    if (trozo.front() == '\n') inicio = 1;
  }
  for (std::size_t i = inicio; i < trozo.size(); ++i) {
    const char c = trozo[i];
    if (c != '\r' && c != '\n') continue;
    anadirLargo(actual_, trozo.substr(inicio, i - inicio));
    salida(std::exchange(actual_, std::string()));
    if (c == '\r') {
      if (i + 1 == trozo.size()) trasCr_ = true;
      else if (trozo[i + 1] == '\n') ++i;
    }
    inicio = i + 1;
  }
  anadirLargo(actual_, trozo.substr(inicio));
}

void CortadorLineas::terminar(const Salida& salida) {
  if (!actual_.empty()) salida(std::exchange(actual_, std::string()));
}

RegistroIncompleto::RegistroIncompleto(std::int64_t linea, std::int64_t campos, std::int64_t cabecera)
    : FalloPropio(TextoPropio::CsvRegistroIncompleto),
      linea(linea),
      campos(campos),
      cabecera(cabecera) {}

ArmadorRegistros::ArmadorRegistros(Separador separador, std::int64_t campos)
    : separador_(std::move(separador)), campos_(campos) {}

void ArmadorRegistros::linea(std::string&& texto, const Salida& salida) {
  // A blank line counts only once a line with more follows it.
  if (blanca(texto, separador_.utf8)) {
    blancas_.push_back(std::move(texto));
    return;
  }
  for (std::string& b : blancas_) anadir(std::move(b), salida);
  blancas_.clear();
  anadir(std::move(texto), salida);
}

void ArmadorRegistros::anadir(std::string&& texto, const Salida& salida) {
  const std::int64_t numero = siguienteLinea_++;
  if (!abierto_) {
    abierto_ = Registro{std::move(texto), numero, separador_.utf8};
    separadores_ = 0;
    desde_ = 0;
  } else {
    anadirLargo(abierto_->texto, "\r\n");
    anadirLargo(abierto_->texto, texto);
  }
  // The separators are counted as the split finds them (left to right, none overlapping): each
  // search resumes where the last one stopped, so a record is scanned once however many lines
  // it gathers.
  const std::string& r = abierto_->texto;
  if (separador_.existe) {
    const std::size_t largo = separador_.bytes.size();
    for (std::size_t en; (en = r.find(separador_.bytes, desde_)) != std::string::npos; desde_ = en + largo)
      ++separadores_;
    // No separator begins where fewer bytes than its length remain: once more text follows,
    // one may begin there.
    desde_ = std::max(desde_, r.size() + 1 > largo ? r.size() + 1 - largo : 0);
  }
  if (separadores_ + 1 < campos_) return;
  salida(std::move(*abierto_));
  abierto_.reset();
}

void ArmadorRegistros::terminar() {
  blancas_.clear();
  if (abierto_) throw RegistroIncompleto(abierto_->linea, separadores_ + 1, campos_);
}

std::optional<std::string> leer_cabecera(const fs::path& archivo, CodificacionCsv* codificacion) {
  Archivo f(archivo);
  if (codificacion) *codificacion = f.codificacion();
  CortadorLineas lineas;
  std::optional<std::string> cabecera;
  const auto tomar = [&](std::string&& l) {
    if (!cabecera) cabecera = std::move(l);
  };
  bool algo = false;
  for (std::string_view trozo; !cabecera && !(trozo = f.leer()).empty();) {
    algo = true;
    lineas.anadir(trozo, tomar);
  }
  if (!cabecera) lineas.terminar(tomar);
  // A file whose first line is empty has an empty header.
  if (!cabecera && algo) cabecera.emplace();
  if (cabecera && en_utf8(f.codificacion()) && !utf8_valido(*cabecera)) throw TextoIlegible(1, f.codificacion());
  return cabecera;
}

struct LectorRegistros::Estado {
  std::mutex mutex;
  std::condition_variable cambio;
  std::deque<Registro> cola;
  std::size_t bytes = 0;
  bool fin = false;
  std::exception_ptr error;
  bool parar = false;
};

namespace {

struct Parado {};

}  // namespace

LectorRegistros::LectorRegistros(fs::path archivo, const Separador& separador, std::int64_t campos)
    : estado_(std::make_unique<Estado>()) {
  hilo_ = std::jthread([e = estado_.get(), archivo = std::move(archivo), separador, campos] {
    try {
      Archivo f(archivo);
      const CodificacionCsv codificacion = f.codificacion();
      const bool utf8 = en_utf8(codificacion);
      CortadorLineas lineas;
      // The separator as the file's text holds it.
      ArmadorRegistros registros(separador.utf8 == utf8 ? separador : Separador(separador.texto, utf8), campos);
      bool cabecera = true;
      std::int64_t numero = 0;
      const auto entregar = [e](Registro&& r) {
        std::unique_lock bloqueo(e->mutex);
        // A full queue is filled again once half of it has been taken.
        if (e->bytes >= kEnEspera) e->cambio.wait(bloqueo, [&] { return e->parar || e->bytes < kEnEspera / 2; });
        if (e->parar) throw Parado{};
        e->bytes += r.texto.size();
        e->cola.push_back(std::move(r));
        // Only a caller that found nothing waits for a record.
        if (e->cola.size() == 1) e->cambio.notify_all();
      };
      const auto linea = [&](std::string&& l) {
        ++numero;
        if (utf8 && !utf8_valido(l)) throw TextoIlegible(numero, codificacion);
        if (std::exchange(cabecera, false)) return;
        registros.linea(std::move(l), entregar);
      };
      for (std::string_view trozo; !(trozo = f.leer()).empty();) {
        {
          std::lock_guard bloqueo(e->mutex);
          if (e->parar) throw Parado{};
        }
        lineas.anadir(trozo, linea);
      }
      lineas.terminar(linea);
      registros.terminar();
    } catch (const Parado&) {
    } catch (...) {
      std::lock_guard bloqueo(e->mutex);
      e->error = std::current_exception();
    }
    std::lock_guard bloqueo(e->mutex);
    e->fin = true;
    e->cambio.notify_all();
  });
}

LectorRegistros::~LectorRegistros() {
  {
    std::lock_guard bloqueo(estado_->mutex);
    estado_->parar = true;
    estado_->cola.clear();
    estado_->cambio.notify_all();
  }
  hilo_.join();
}

std::optional<Registro> LectorRegistros::siguiente(const std::function<void()>& mientras) {
  std::unique_lock bloqueo(estado_->mutex);
  while (estado_->cola.empty() && !estado_->fin) {
    if (estado_->cambio.wait_for(bloqueo, std::chrono::milliseconds(25)) == std::cv_status::timeout && mientras) {
      bloqueo.unlock();
      mientras();
      bloqueo.lock();
    }
  }
  if (!estado_->cola.empty()) {
    Registro r = std::move(estado_->cola.front());
    estado_->cola.pop_front();
    // Only a reader that found the queue full waits for room, until half of it is taken.
    const bool lleno = estado_->bytes >= kEnEspera / 2;
    estado_->bytes -= r.texto.size();
    if (lleno && estado_->bytes < kEnEspera / 2) estado_->cambio.notify_all();
    return r;
  }
  if (estado_->error) std::rethrow_exception(std::exchange(estado_->error, nullptr));
  return std::nullopt;
}

std::string campo_guardado(std::string_view texto, bool utf8) {
  const auto prohibido = [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; };
  // Sized exactly first: a field can be as large as the file.
  std::size_t largo = 0;
  for (const char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (prohibido(b)) continue;
    largo += b == '"' ? 2 : b < 0x80 || utf8 ? 1 : texto::ansiToUnit(b) < 0x800 ? 2 : 3;
  }
  std::string r;
  r.reserve(largo);
  std::size_t i = 0;
  while (i < texto.size()) {
    // Plain ASCII (and UTF-8 beyond it) goes as a run.
    std::size_t j = i;
    while (j < texto.size() && (static_cast<unsigned char>(texto[j]) < 0x80 || utf8) && texto[j] != '"' &&
           !prohibido(static_cast<unsigned char>(texto[j])))
      ++j;
    r.append(texto.substr(i, j - i));
    if (j == texto.size()) break;
    const auto b = static_cast<unsigned char>(texto[j]);
    if (b == '"') {
      r += "''";
    } else if (b >= 0x80) {
      const char16_t u = texto::ansiToUnit(b);
      if (u < 0x800) {
        r += static_cast<char>(0xC0 | (u >> 6));
      } else {
        r += static_cast<char>(0xE0 | (u >> 12));
        r += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      }
      r += static_cast<char>(0x80 | (u & 0x3F));
    }
    i = j + 1;
  }
  return r;
}

namespace {

// What a record gives its article: the texts in their stored form (reference, name,
// description, price and the picture's extension) and the picture's name.
struct Fila {
  std::array<std::string, 5> guardados;
  QString foto;
};

Fila fila_de(const std::string& texto, const Separador& separador, const Mapeo& mapeo) {
  Fila f;
  const std::vector<std::string_view> campos = dividir(texto, separador);
  const int posiciones[5] = {mapeo.referencia, mapeo.nombre, mapeo.descripcion, mapeo.precio, mapeo.foto};
  for (std::size_t k = 0; k < f.guardados.size(); ++k) {
    const auto p = static_cast<std::size_t>(std::max(posiciones[k], 0));
    if (p == 0) continue;
    if (p > campos.size()) throw FalloPropio(TextoPropio::CsvFaltanCampos);
    f.guardados[k] = campo_guardado(campos[p - 1], separador.utf8);
    if (k == 4)
      f.foto = separador.utf8 ? QString::fromUtf8(campos[p - 1].data(), static_cast<qsizetype>(campos[p - 1].size()))
                              : QString::fromStdU16String(texto::ansiToUtf16(campos[p - 1]));
  }
  f.guardados[4] = ultimas_tres(QString::fromStdString(f.guardados[4])).toStdString();
  return f;
}

// Stores the article of one record.
void importarRegistro(Importacion& imp, Numerador& numeros, Registro&& registro, const Separador& separador,
                      const Mapeo& mapeo, std::int32_t familia, const fs::path& carpeta) {
  Fila f;
  // A record of megabytes is converted on a helper thread while the windows go on.
  const auto preparar = [&] { f = fila_de(registro.texto, separador, mapeo); };
  if (registro.texto.size() >= Importacion::kFilaLarga) imp.en_espera(preparar);
  else preparar();
  // The record's text is not needed any more while its article is stored.
  std::string().swap(registro.texto);
  const std::int32_t n = numeros.tomar();
  // Told by its reference, or its name without one; a few hundred letters of it are enough.
  const std::string& nombre = f.guardados[0].empty() ? f.guardados[1] : f.guardados[0];
  imp.en_articulo(QString::fromUtf8(nombre.data(), static_cast<qsizetype>(std::min<std::size_t>(nombre.size(), 1024))),
                  registro.linea);
  imp.insertar_articulo(n, familia, std::move(f.guardados));
  if (mapeo.foto > 0 && !f.foto.isEmpty())
    imp.importar_medio(carpeta, f.foto, kArticulo, n, ultimas_tres(f.foto), std::nullopt);
}

}  // namespace

void importar_articulos(const fs::path& archivo, const Separador& separador, std::int64_t campos,
                        const Mapeo& mapeo, std::int32_t familia, const QString& carpetaImagenes) {
  con_progreso_importacion([&](const std::function<void()>& atender) {
    Importacion imp;
    imp.al_atender(atender);
    Numerador numeros(EspacioClaves::Articulos, generar_id(), imp.espera());
    const fs::path carpeta = ruta_texto(carpetaImagenes);
    // The separator as each record's text holds it.
    const Separador enUtf8(separador.texto, true);
    LectorRegistros lector(archivo, separador, campos);
    for (;;) {
      std::optional<Registro> registro;
      try {
        registro = lector.siguiente(atender);
      } catch (const TextoIlegible& t) {
        imp.comprobar_medios();
        throw FalloLinea{t.linea, t.texto()};
      } catch (const RegistroIncompleto& r) {
        // A picture that failed came earlier in the file than what failed now.
        imp.comprobar_medios();
        throw FalloLinea{r.linea, rellenar(palabra(5152), {{"[CAMPOS]", QString::number(r.campos)},
                                                            {"[TOTAL]", QString::number(r.cabecera)}})};
      } catch (...) {
        imp.comprobar_medios();
        throw;
      }
      if (!registro) break;
      const std::int64_t linea = registro->linea;
      try {
        const bool utf8 = registro->utf8;
        importarRegistro(imp, numeros, std::move(*registro), utf8 ? enUtf8 : separador, mapeo, familia, carpeta);
      } catch (const FalloLinea&) {
        throw;
      } catch (const std::exception& e) {
        imp.comprobar_medios();
        throw FalloLinea{linea, texto_fallo(e)};
      }
    }
    imp.confirmar();
  });
}

}  // namespace editor
