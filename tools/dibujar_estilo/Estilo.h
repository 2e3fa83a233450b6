#pragma once
// The default visual style that the program folder ships with: its template with the twelve
// placeholders the style writer fills, its pictures and its two button movies.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace herramientas {

inline constexpr const char* kEstiloPorDefecto = "Basico";

// A one-frame Flash movie of width x height pixels with a background colour (0xRRGGBB):
// header, SetBackgroundColor, ShowFrame, End.
std::vector<std::uint8_t> pelicula_swf(int ancho, int alto, std::uint32_t fondo);

// The template "estilo.xml" of the style, ASCII, with every placeholder at least once.
std::string plantilla_estilo(const std::string& nombre);

// Writes the style into a folder: <nombre>.xml and <nombre>/ with demo.jpg, barra.jpg,
// fondo.jpg, adelante.swf and atras.swf. Needs a Qt GUI application for the pictures.
// False, with a line on stderr, when a file cannot be written.
bool escribir_estilo(const std::filesystem::path& carpeta, const std::string& nombre);

// The catalogue movie "catalogo.swf" of the working folder: one frame of 800 by 600 pixels
// (the viewer plays it; the catalogue's own movie is supplied separately). Creates the folder.
bool escribir_pelicula_catalogo(const std::filesystem::path& archivo);

// The picture of the "modify" buttons ("modificar.bmp"), 16 by 16.
bool escribir_modificar(const std::filesystem::path& archivo);

}  // namespace herramientas
