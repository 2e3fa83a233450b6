#include "editor/generation/MedidorFotoscan.h"

#include "editor/Estado.h"
#include "editor/imagenes/Imagenes.h"
#include "fotoscan/FotoscanCtl.h"
#include "platform/com/Creacion.h"
#include "platform/ui/Dialogos.h"

namespace editor {
namespace {

class NotificadorEditor final : public fotoscan::Notifier {
 public:
  void showMessage(const std::u16string& texto, const std::u16string& titulo, fotoscan::MessageIcon icono) override {
    estado().dialogos().mensaje(nullptr, QString::fromStdU16String(texto), QString::fromStdU16String(titulo),
                                ui::Botones::Ok,
                                icono == fotoscan::MessageIcon::Critical ? ui::Icono::Critico : ui::Icono::Informacion);
  }
};

}  // namespace

MedidorFotoscan::MedidorFotoscan(const std::filesystem::path& carpetaPrograma)
    : control_(com::createObjectAs<fotoscan::FotoscanCtl>(fotoscan::kProgId, carpetaPrograma)) {
  control_->setNotifier(std::make_shared<NotificadorEditor>());
}

MedidorFotoscan::~MedidorFotoscan() = default;

Tamano MedidorFotoscan::medir(const std::filesystem::path& archivo) {
  // A JPEG's size is its decoder's word, as in the picture check: the metadata that cameras and
  // editing programs write may put its frame beyond what the control reads.
  if (const std::optional<Tamano> jpeg = tamano_jpeg(archivo)) return *jpeg;
  control_->setImgWidth(0);
  control_->setImgHeight(0);
  control_->setFileName(archivo.u16string());
  control_->GetInfo();
  return {control_->ImgWidth(), control_->ImgHeight()};
}

}  // namespace editor
