// Preloaded into the viewer: a library whose own teardown, as the process ends after main has
// returned, takes 10 s (as the web engine's may take seconds on a busy machine).
#include <unistd.h>

__attribute__((destructor)) static void TakeLongToTearDown() { sleep(10); }
