#pragma once
// Reading the database's files without losing the engine's locks on them. The system drops every
// lock a process holds on a file as soon as the process closes any descriptor of that file, and
// the engine's connections in this process hold locks on the database file and on its log's
// index: another program would then take them for free and change the files under those
// connections (a close that removes the log another connection still writes). So this layer never
// closes a descriptor of those files while the process runs.
#include <filesystem>

namespace ado {

// A descriptor of the file `archivo` as it is now, open for reading until the process ends (one
// per file, a new one only when the name leads to another file). -1, with errno set, when it
// cannot be opened.
int descriptor_para_leer(const std::filesystem::path& archivo);

}  // namespace ado
