#pragma once
// What the viewer changed on the machine outside itself (the display mode, the speakers' mute),
// kept with how to put it back, so that every end of the process short of kill -9 puts it back:
// the clean exit, the watchdog's forced end, a signal that ends the process, exit() from
// anywhere. Each put back runs on a thread of its own over connections of its own, so that it
// waits on nothing that another thread of the viewer holds. While a change is kept it is also
// recorded in the run's temporary folder (MachineChangesRecord.h), so that the next start puts
// back what a killed run left, when the machine still shows it as that run left it; once put
// back it is no longer recorded.
#include <chrono>
#include <functional>
#include <string>

#include "viewer/formats/MachineChangesRecord.h"

namespace catalogo {

// Keeps how to put `change` back, in place of what was kept for it: a function that any thread
// may call and that waits on no connection of another thread. With `record`, a line of text from
// which a later start puts the change back should this process be killed: recorded as long as
// the change is kept.
void KeepPutBack(MachineChange change, std::function<void()> putBack, std::string record = {});
// The change was put back by its owner.
void ForgetPutBack(MachineChange change);
// Puts back every change kept, each once and on a thread of its own, and waits until every put
// back begun (by this call or another) has ended, or the deadline has passed: a deadline already
// past only begins them. What it takes is no longer recorded. True when none is left running.
bool PutBackMachineChanges(std::chrono::steady_clock::time_point deadline);
// Makes the process's normal end (exit(), from anywhere) put back what is still kept; the
// application asks it once, as it starts.
void PutBackMachineChangesAtExit();

// The time a clean or normal end gives the put back.
inline constexpr std::chrono::milliseconds kPutBackTime{1000};

}  // namespace catalogo
