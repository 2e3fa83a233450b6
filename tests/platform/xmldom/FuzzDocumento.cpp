// Feeds arbitrary bytes to the XML reader: it must never read outside them or leak, and a
// document it accepts must hold only what the reader promises (no empty text nodes, the
// declaration only first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/xmldom/Documento.h"

namespace {

void recorrer(const xmldom::Nodo n, int profundidad) {
  if (profundidad > 300) std::abort();
  if (n.tipo() == xmldom::Tipo::Declaracion) std::abort();
  if (n.tipo() == xmldom::Tipo::Texto && n.valor().empty()) std::abort();
  (void)n.texto();
  for (const auto h : n.hijos()) recorrer(h, profundidad + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xmldom::Documento d;
  const bool ok = d.cargarXml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (ok != (d.parseError().codigo == 0)) std::abort();
  if (!ok) return 0;
  for (std::size_t i = 0; i < d.hijos().size(); ++i) {
    if (i == 0 && d.hijos()[i].tipo() == xmldom::Tipo::Declaracion) continue;
    recorrer(d.hijos()[i], 0);
  }
  return 0;
}
