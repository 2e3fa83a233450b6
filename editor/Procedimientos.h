#pragma once
// Procedures shared by the windows of the editor: record numbers, the stored form of typed
// texts, window placement, the test whether a window is open, opening files, help, and the
// catalogue commands of the main window.
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/Conexion.h"

class QRect;
class QWidget;

namespace editor {

// Whole seconds from 1 November 2004 00:00 to `ahora`, both read as local wall-clock time
// (the day order of the system's locale plays no part).
std::int32_t generar_id(std::chrono::system_clock::time_point ahora);
// The same for the present moment of the editor's clock.
std::int32_t generar_id();

// The key spaces of record numbers; catalogues and families share one.
enum class EspacioClaves { Empresas, CatalogosYFamilias, Secciones, Contenidos, Articulos, Documentos };

// The first number from `desde` upwards that no row of the key space holds.
std::int32_t numero_libre(ado::Conexion& conexion, EspacioClaves espacio, std::int32_t desde);
// The number of a new row: generar_id(), or the next free number above it when taken.
std::int32_t nuevo_numero(EspacioClaves espacio);

// The stored form of a typed text: every double quote becomes two single quotes.
std::string codificar_sql(std::string_view texto);
QString codificar_sql(const QString& texto);

// Twips (1/1440 inch) to pixels at the 96 dots per inch of the forms' design.
int twipsAPixeles(int twips);
// Places a window: left, top, width and height in twips; a child window inside the main window
// is placed by its frame in the main window's inner area.
void colocar_formulario(std::int16_t izquierda, std::int16_t arriba, std::int16_t ancho, std::int16_t alto,
                        QWidget& formulario);

// The place a window asked for during its Load, applied to its frame once it has one.
inline constexpr const char* kPropiedadLugar = "tolvaneLugar";
void colocarMarco(QWidget& marco, const QRect& lugar);

// True when a loaded window has exactly that name (letter case counts).
bool formulario_abierto(const QString& nombre);

// Opens a stored file (a document, help) with the desktop's program for its type; the file is
// never run. The answer is not looked at.
void abrir_archivo(QWidget* dueno, const QString& ruta);
// Runs a program (the viewer, for preview) with its own folder as the working folder; the
// answer is not looked at.
void ejecutar_programa(const QString& ruta);

// The help file of a kind: 1 is the editor's help in its language; any other kind is "".
QString ruta_ayuda(std::int16_t tipo);
// Whether a help file is there; when it is not, a message names the file that was looked for.
bool ayuda_presente(QWidget* dueno, const QString& archivo);
// Opens the help file of a kind; the topic cannot be reached on this platform. A missing file
// is reported by its name.
void mostrar_ayuda(std::int16_t tipo, std::int32_t tema);

// The main window's catalogue commands on or off together.
void habilitar_menus_catalogo();
void deshabilitar_menus_catalogo();

}  // namespace editor
