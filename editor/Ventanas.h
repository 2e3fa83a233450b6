#pragma once
// The editor's windows by name: each window is made by a factory registered under its name
// ("formDatos", "formGenerar", ...), opened as a child window of the main window, and single
// instance. The loaded windows are listed in load order, the main window first.
#include <QString>
#include <Qt>
#include <functional>
#include <vector>

class QWidget;

namespace editor {

// A window that sets this property (an int of Qt::WindowFlags) gets those flags on its frame:
// none for a window without border and title bar, a title and close button for a tool window.
inline constexpr const char* kPropiedadMarco = "tolvaneMarco";
// The frame of a fixed dialog: a title with its close button, neither minimize nor maximize.
inline constexpr int kMarcoDialogo =
    static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

// Makes the window (its Load runs as it is made); the window's object name is its name.
using FabricaVentana = std::function<QWidget*()>;

void registrarVentana(const QString& nombre, FabricaVentana fabrica);
// Registers every window this version of the editor has (called once by the program).
void registrarVentanasEditor();
void anularVentana(const QString& nombre);
bool ventanaRegistrada(const QString& nombre);

// The loaded windows in load order: the main window, then its child windows.
std::vector<QWidget*> formularios_abiertos();
QWidget* buscar_formulario(const QString& nombre);

// The one way of opening a window: close it when it is open (what was typed in it is
// dropped), show it afresh modeless and give it the focus. A window that this version does not
// have is reported in a message box; the result is then null.
QWidget* abrir_formulario(const QString& nombre);
// Shows a window modeless without closing it first and without giving it the focus (the About
// box, the start-up help). `avisar` false: a missing window is passed over in silence.
QWidget* mostrar_formulario(const QString& nombre, bool avisar = true);

// Closes a child window (its Unload runs); false when it refused.
bool cerrar_formulario(QWidget* formulario);
// Closes every window but the main window, always the one loaded earliest after it, so each
// runs its own Unload. Stops at a window that refuses to close (false); a window that opens
// others as it closes cannot keep it going for ever.
bool cerrar_formularios_hijos();

// The text shown for a window that this version does not have.
QString textoVentanaNoDisponible();

}  // namespace editor
