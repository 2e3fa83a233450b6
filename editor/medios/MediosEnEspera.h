#pragma once
// Work on the media folder that a commit owes and that needs the database's write lock after the
// rows it is for are committed: placing the files a save recorded (with their "PUT" lines) and
// removing the files a delete or a save recorded for removal. What it is, is recorded with the
// commit (MediosConfirmados.h, MediosPorQuitar.h); this is only who carries it out and when. It
// is tried at once without waiting for the lock, nor for a reader at its commit; what another
// connection (another editor, an import's one transaction, a program that only reads) holds back
// is kept in order and tried again every little while as long as the editor runs, so that the
// window never waits on another program and a save that committed is told as saved. Every step
// can run again. What a retry cannot do is told in a message box; what still waits when the
// editor ends stays recorded, and the next start does it.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "editor/medios/MediosConfirmados.h"
#include "editor/medios/MediosPorQuitar.h"

class QWidget;

namespace editor {

// One piece of the work: true once done; false when another connection's write lock kept it
// from starting (nothing done, tried again later). Throws what failed.
using PasoMedios = std::function<bool()>;

// Runs `paso` in a transaction that takes the write lock without waiting, and commits it without
// waiting for readers: false when another connection holds the lock or keeps the commit back
// (nothing of it is stored then, and `paso` must be safe to run again), or when this editor's
// connection is inside a transaction.
bool bajo_bloqueo(const std::function<void()>& paso);

// Places the recorded files of a committed save in the media folder `carpeta`, under the lock
// (colocar_bajo_bloqueo, which journals them as their records say, in the same transaction);
// throws the first file that could not be placed (it stays recorded for the next start).
PasoMedios paso_colocar(std::filesystem::path carpeta, std::vector<MedioConfirmado> medios);
// Removes the files among `archivos` whose removal a commit recorded (deber_quitar) and that no
// row names, under the lock (quitar_debidos); throws the first failure.
PasoMedios paso_quitar(std::vector<std::filesystem::path> archivos);
// A step whose failure is not told (a file of a former extension that stays is harmless).
PasoMedios callado(PasoMedios paso);

// Runs the steps in order, after any work already waiting. What the lock holds back waits, with
// the steps after it. The failure of a step of this work run now is returned (the steps after it
// are dropped); a failure of work that waited is told in a message box.
std::exception_ptr encargar_medios(std::vector<PasoMedios> pasos);

// Whether work waits for the lock.
bool medios_en_espera();
// Tries what waits now, as the timer does.
void reintentar_medios_en_espera();
// At the editor's end: tries what waits until it is done or `plazo` has passed (once at least);
// whether nothing waits now. What still waits stays recorded for the next start.
bool terminar_medios_en_espera(std::chrono::milliseconds plazo);
// At the editor's close: tries what waits once more, without waiting; when some still waits,
// tells the user (in a box over `dueno`) that the changes are stored and that the next start
// finishes their files.
void avisar_medios_pendientes(QWidget* dueno);
// Forgets what waits (the state of the editor starts afresh).
void descartar_medios_en_espera();

}  // namespace editor
