#pragma once
// What the viewer changed on the machine outside itself (the display mode, the speakers' mute),
// kept with how to put it back, so that every end of the process short of kill -9 puts it back:
// the clean exit, the watchdog's forced end, a signal that ends the process, exit() from
// anywhere. Each put back runs on a thread of its own over connections of its own, so that it
// waits on nothing that another thread of the viewer holds. What a killed run left is put back by
// the next start, when the machine still shows it as that run left it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace catalogo {

enum class MachineChange { DisplayMode, SpeakersMute };

// Keeps how to put `change` back, in place of what was kept for it: a function that any thread
// may call and that waits on no connection of another thread. The first one kept also makes the
// process's normal end (exit()) put back what is still kept. With `record`, a line of text from
// which a later start puts the change back should this process be killed: it is kept in the
// run's temporary folder (kMachineChangesRecord) as long as the change is.
void KeepPutBack(MachineChange change, std::function<void()> putBack, std::string record = {});
// The change was put back by its owner.
void ForgetPutBack(MachineChange change);
// Puts back every change kept, each once and on a thread of its own, and waits until every put
// back begun (by this call or another) has ended, or the deadline has passed: a deadline already
// past only begins them. What it takes is no longer recorded. True when none is left running.
bool PutBackMachineChanges(std::chrono::steady_clock::time_point deadline);

// The time a clean or normal end gives the put back.
inline constexpr std::chrono::milliseconds kPutBackTime{1000};

// The record of the changes kept, in the run's temporary folder: a line "<change> <record>" each.
inline constexpr const char* kMachineChangesRecord = ".machine-changes";
// How a start puts a change back from the record that a killed run left of it: false when the
// record is of another machine's or display's, to be left for a start there; true once it is
// settled here (put back, or no longer the killed run's to put back, or not to be understood).
void SetRecordedPutBack(MachineChange change, std::function<bool(std::string_view record)> putBack);
// Puts back what the run whose temporary folder this is left recorded, by the ways set above (the
// sweep of the folders that killed runs left calls it before it removes one); false when a
// change recorded there is left for another display's start, and the folder must stay. A record
// that is not a regular file is not read.
bool PutBackWhatARunLeft(const std::filesystem::path& runFolder);

}  // namespace catalogo
