// The entry point of the player library: the viewer creates the player by its ProgID from the
// library beside it, or from the copy it carries and writes to its temporary folder.
#include "platform/com/Componente.h"
#include "viewer/controls/player/StagePlayer.h"

TOLVANE_COMPONENT_CLASSES({catalogo::kPlayerClassName, [] {
                             return std::unique_ptr<com::Object>(std::make_unique<catalogo::StagePlayer>());
                           }})
