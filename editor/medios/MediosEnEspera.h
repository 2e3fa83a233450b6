#pragma once
// Work on the media folder that needs the database's write lock after the rows it is for are
// committed: placing the files a save recorded, removing the files of deleted rows that nothing
// names any more, and the journal lines of both. It is tried at once without waiting for the
// lock; what another connection's lock (another editor, an import's one transaction) holds back
// is kept in order and tried again every little while as long as the editor runs, so that the
// window never waits on another program and a save that committed is told as saved. What a
// retry cannot do is told in a message box; placements still waiting when the editor ends are
// recorded, and the next start places them.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "editor/medios/MediosConfirmados.h"

namespace editor {

// One piece of the work: true once done; false when another connection's write lock kept it
// from starting (nothing done, tried again later). Throws what failed.
using PasoMedios = std::function<bool()>;

// Runs `paso` in a transaction that takes the write lock without waiting, and commits it: false
// when another connection holds the lock, or this editor's connection is inside a transaction.
bool bajo_bloqueo(const std::function<void()>& paso);

// Which removals the media journal gets "DEL" for: none (covers, logos), each one tried (the rows
// of a family or an article are gone, so their published copies go even where a local file
// stays), or only the files that went (a section's or a content's pictures).
enum class Anotar { Nada, Intentados, Quitados };

// Places the recorded files of a committed save in the media folder `carpeta`, under the lock
// (colocar_bajo_bloqueo), journalling "PUT" for those placed when `anotar`, in the same
// transaction; throws the first file that could not be placed (it stays recorded for the next
// start).
PasoMedios paso_colocar(std::filesystem::path carpeta, std::vector<MedioConfirmado> medios, bool anotar);
// Removes the files among `archivos` that exist and that nothing names (quitar_bajo_bloqueo),
// journalling "DEL" as `anotar` says in the same transaction; throws the first failure.
PasoMedios paso_quitar(std::vector<std::filesystem::path> archivos, Anotar anotar);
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
// At the editor's end: tries what waits until it is done or `plazo` has passed.
void terminar_medios_en_espera(std::chrono::milliseconds plazo);
// Forgets what waits (the state of the editor starts afresh).
void descartar_medios_en_espera();

}  // namespace editor
