#pragma once
// Catalogue dates: typed and shown as dd/mm/yyyy whatever the locale, stored as yyyy-mm-dd so
// that the stored texts sort by date.
#include <QDate>
#include <QString>
#include <optional>
#include <string>

namespace editor {

// A typed date: day, month and year in that order, day and month of one or two digits, a
// four-digit year, separated by "/" (or "-" or "."), blanks around it ignored. Nothing when it
// is no date of the calendar.
std::optional<QDate> leer_fecha(const QString& texto);
// "dd/mm/yyyy".
QString texto_fecha(const QDate& fecha);
// The stored form, "yyyy-mm-dd".
std::string fecha_guardada(const QDate& fecha);
// A stored date: the stored form, or a typed form kept by an older database.
std::optional<QDate> fecha_de_campo(const std::string& campo);

}  // namespace editor
