#pragma once
// Two editors on one database, their steps crossed at a chosen moment without a debugger: the
// other editor's whole step runs the first time this editor, outside any transaction of its
// connection, is about to run a statement, remove a file or list a folder once a condition
// holds. Linked only into a binary that exports these calls (the libraries' remove and folder
// listing find them in the program itself).
#include <functional>

struct sqlite3;

namespace prueba::cruces {

// From now on, on the first such step of this editor (its connection `db`) when `listo` holds,
// runs `otro` once and disarms.
void armar(sqlite3* db, std::function<bool()> listo, std::function<void()> otro);
// Disarms; whether `otro` ran.
bool desarmar();

}  // namespace prueba::cruces
