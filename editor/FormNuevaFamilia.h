#pragma once
// formNuevaFamilia: adds a family under the node selected in the catalogue window's tree (a
// top-level family when the root is selected).
#include <cstdint>

#include "editor/DialogoFamilia.h"

namespace editor {

class FormNuevaFamilia : public DialogoFamilia {
  Q_OBJECT
 public:
  FormNuevaFamilia();
  // Stores the name as typed under the parent, then rebuilds the catalogue window's tree with
  // the new family selected (which closes this dialog).
  void botonNuevaEstructura_Click() override;

 private:
  std::int32_t padre_ = 0;
};

}  // namespace editor
