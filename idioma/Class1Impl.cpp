/*
 * The language component. Four string-array properties start with the nine catalogue languages,
 * and the same index in every array describes the same language. leerArchivoRecursos looks up a
 * word's text by number in the compiled table. palabra finds a code in idiomasClave and returns
 * the word at the same index in palabrasEntrar.
 */
#include "idioma/Class1Impl.h"

#include <string>

#include "idioma/TablaPalabras.h"
#include "platform/com/Componente.h"
#include "platform/com/Error.h"
#include "platform/text/Texto.h"

namespace idioma {

Class1Impl::Class1Impl()
    : idiomasDefinidos_(com::stringArray({u"Español", u"Euskera", u"Gallego", u"Catalán", u"Francés",
                                          u"Inglés", u"Italiano", u"Portugués", u"Alemán"})),
      idiomasDefinidosEus_(com::stringArray({u"Gaztelania", u"Euskara", u"Galiziarra", u"Katalana",
                                             u"Frantsesa", u"Ingelesa", u"Italiera", u"Portugesa",
                                             u"Alemaniera"})),
      idiomasClave_(com::stringArray({u"es", u"eu", u"ga", u"ca", u"fr", u"en", u"it", u"po", u"de"})),
      palabrasEntrar_(com::stringArray({u"Entrar", u"Sartu", u"Entrar", u"Entrar", u"Entrer", u"Enter",
                                        u"Entrare", u"Entre", u"Öffnen"})) {}

com::Variant Class1Impl::leerArchivoRecursos(const com::Variant& valor) const {
  // A value that cannot be converted throws from the conversion, before the lookup.
  const std::int32_t n = valor.toInt32();
  const auto texto = textoPalabra(n);
  if (!texto)
    throw com::Error(com::RESOURCE_NOT_FOUND, "Resource with identifier '" + std::to_string(n) + "' not found");
  return com::Variant(texto::utf8ToUtf16(*texto));
}

std::u16string Class1Impl::palabra(const std::u16string& idioma) const {
  std::u16string resultado;
  const com::SafeArray& claves = idiomasClave_.array();
  // Every index is scanned and the last match is kept. palabrasEntrar must have an element at each
  // index that idiomasClave has.
  for (std::int32_t i = 0; i <= claves.upperBound(); ++i) {
    if (claves.at(i).toString() == idioma) resultado = palabrasEntrar_.array().at(i).toString();
  }
  return resultado;
}

std::optional<std::string_view> textoPalabra(std::int32_t n) {
  // Numbers from 11000 up are Basque. 11005 looks up 1005 and returns its Basque text, while 10500
  // is searched as it stands.
  const bool euskera = n >= 1000 + kDesplazamientoEuskera;
  const std::int32_t numero = euskera ? n - kDesplazamientoEuskera : n;
  for (const Palabra& p : kTablaPalabras) {
    if (p.numero == numero) return std::string_view(euskera ? p.euskera : p.espanol);
  }
  return std::nullopt;
}

}  // namespace idioma

// Each creation gives a new instance with the default lists.
TOLVANE_COMPONENT_CLASSES({"Class1", [] { return std::unique_ptr<com::Object>(std::make_unique<idioma::Class1Impl>()); }})
