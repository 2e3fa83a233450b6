#pragma once
// The rules of the Shell object that tables of cases can test: environment names and
// expansion, special folders by name, and the program for a file.
#include <QString>
#include <functional>
#include <optional>

namespace catalogo {

// The name of an environment entry "NAME=value" (an entry that begins with "=" runs to the
// next "=").
QString EnvironmentName(const QString& entry);
bool ValidEnvironmentName(const QString& name);
// Replaces each %NAME% by the variable's value; unknown names and a lone "%" stay as written.
QString ExpandEnvironment(const QString& text, const std::function<std::optional<QString>(const QString&)>& lookup);
// The folder of a special-folder name (any letter case); nothing for names without a folder here.
std::optional<QString> SpecialFolder(const QString& name);
// The program that opens the file: the file itself when it is a program, else the desktop's
// program for its type; nothing when none is known.
std::optional<QString> FindExecutableFor(const QString& file);
// The desktop's program for the file's type; nothing when none is set up.
std::optional<QString> DesktopProgramFor(const QString& file);

}  // namespace catalogo
