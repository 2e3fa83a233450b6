#pragma once
// Picture sizes read by the image-header control, created by its ProgID from the program
// folder. The control's own message for an unknown picture goes to the editor's dialogs.
#include <filesystem>
#include <memory>

#include "editor/generation/Generacion.h"

namespace fotoscan {
class FotoscanCtl;
}

namespace editor {

class MedidorFotoscan final : public Medidor {
 public:
  // Throws com::Error when the control cannot be created.
  explicit MedidorFotoscan(const std::filesystem::path& carpetaPrograma);
  ~MedidorFotoscan() override;
  // The sizes are cleared before each reading, so a picture the control does not recognise
  // reads as 0 by 0, never as the previous picture's size.
  Tamano medir(const std::filesystem::path& archivo) override;
  fotoscan::FotoscanCtl& control() { return *control_; }

 private:
  std::unique_ptr<fotoscan::FotoscanCtl> control_;
};

}  // namespace editor
