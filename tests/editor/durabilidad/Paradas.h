#pragma once
// The stops of a save as a debugger that catches system calls sees them: every rename
// (rename, renameat, renameat2), flush (fsync, fdatasync, syncfs) and unlink (the database
// commits by removing its journal) of this process, the libraries' own included, passes here
// and is counted. Armed, the process kills itself with SIGKILL on entering the chosen one.
// Linked only into the tests that kill a process of their own at each stop.
#include <sys/types.h>

#include <functional>

namespace prueba::paradas {

// Counts from zero from now on; with `matarEn` > 0 the process dies on entering that stop.
void armar(long matarEn);
long contadas();

// How a child process running `accion` ended: killed at a stop, or having passed `paradas`.
struct Fin {
  bool matado = false;
  bool fallo = false;  // the child ended some other way (an exception, a signal, a hang)
  long paradas = 0;
};
// A fork of this process, made once it runs on this one thread alone (the thread pool's workers
// ended and gone): a thread still ending, its own clean-up holding a lock of the C or GLib
// library, would leave that lock held for ever in the child. Throws when threads stay.
pid_t bifurcar();

// Runs `accion` in a child process (a fork of this one) armed to die at stop `matarEn`
// (0: never), and waits for it at most a minute.
Fin en_hijo(long matarEn, const std::function<void()>& accion);

}  // namespace prueba::paradas
