#pragma once
// The record of what a run changed on the machine outside itself, in its temporary folder, from
// which a later start puts back what a killed run left: a line "<change> <text>" for each change,
// the text the change's own (the display's switch, the speakers' state found). The changes
// themselves and their put back are the application's (viewer/app/MachineChanges.h).
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace catalogo {

enum class MachineChange { DisplayMode, SpeakersMute };

// The record's name in the run's temporary folder.
inline constexpr const char* kMachineChangesRecord = ".machine-changes";

// The record's text for the changes' own texts (those without text are not recorded).
std::string MachineChangesText(const std::map<MachineChange, std::string>& texts);
// Writes the record into the run's temporary folder, whole (written beside it, then renamed);
// an empty text removes it.
void WriteMachineChangesRecord(const std::string& text);
void RemoveMachineChangesRecord();

// How a start puts a change back from the record that a killed run left of it: false when the
// record is of another machine's or display's, to be left for a start there; true once it is
// settled here (put back, or no longer the killed run's to put back, or not to be understood).
void SetRecordedPutBack(MachineChange change, std::function<bool(std::string_view record)> putBack);
// Puts back what the run whose temporary folder this is left recorded, by the ways set above (the
// sweep of the folders that killed runs left calls it before it removes one); false when a
// change recorded there is left for another display's start, and the folder must stay. A record
// that is not a regular file is not read, nor opened in a way that could wait.
bool PutBackWhatARunLeft(const std::filesystem::path& runFolder);

}  // namespace catalogo
