#include "editor/imagenes/Cancelacion.h"

namespace editor {
namespace {

thread_local const std::atomic<bool>* bandera_del_hilo = nullptr;

}  // namespace

Cancelacion::Cancelacion(std::shared_ptr<const std::atomic<bool>> bandera)
    : bandera_(std::move(bandera)), anterior_(bandera_del_hilo) {
  bandera_del_hilo = bandera_.get();
}

Cancelacion::~Cancelacion() { bandera_del_hilo = anterior_; }

bool lectura_cancelada() { return bandera_del_hilo && bandera_del_hilo->load(std::memory_order_relaxed); }

}  // namespace editor
