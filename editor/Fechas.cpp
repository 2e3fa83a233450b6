/*
 * Converts between the typed dd/mm/yyyy date, the text shown, and the stored yyyy-mm-dd text.
 * fecha_de_campo reads a stored field in the stored form first and falls back to the typed form.
 */
#include "editor/Fechas.h"

#include <QRegularExpression>

namespace editor {

std::optional<QDate> leer_fecha(const QString& texto) {
  // The back-reference \2 makes both separators the same, so "1/2-2024" is refused while
  // "1-2-2024" is read.
  static const QRegularExpression patron(QStringLiteral(R"(^(\d{1,2})([/.-])(\d{1,2})\2(\d{4})$)"));
  const auto m = patron.match(texto.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  // QDate takes year, month, day; "31/02/2024" builds an invalid date and so gives nothing.
  const QDate fecha(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
  if (!fecha.isValid()) return std::nullopt;
  return fecha;
}

QString texto_fecha(const QDate& fecha) { return fecha.toString(QStringLiteral("dd/MM/yyyy")); }

std::string fecha_guardada(const QDate& fecha) {
  return fecha.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::optional<QDate> fecha_de_campo(const std::string& campo) {
  const QString texto = QString::fromStdString(campo);
  // Only the first ten characters are tried, so "2024-03-05 10:00" still reads as 5 March 2024.
  const QDate iso = QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd"));
  if (iso.isValid()) return iso;
  return leer_fecha(texto);
}

}  // namespace editor
