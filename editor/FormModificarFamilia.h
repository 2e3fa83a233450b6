#pragma once
// formModificarFamilia: renames the family selected in the catalogue window's tree.
#include <cstdint>

#include "editor/DialogoFamilia.h"

namespace editor {

class FormModificarFamilia : public DialogoFamilia {
  Q_OBJECT
 public:
  FormModificarFamilia();
  // Stores the name in its stored form (quotes doubled), shows it in the tree's node and
  // closes the dialog.
  void botonNuevaEstructura_Click() override;

 private:
  std::int32_t familia_ = 0;
};

}  // namespace editor
