/*
 * Writes and reads back the record of what a run changed on the machine. A run replaces the record
 * whole as its changes come and go. A later start registers one way per change, hands each line of
 * a killed run's record to the way for that change, and reports whether all of them were settled.
 */
#include "viewer/formats/MachineChangesRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "viewer/formats/HostPaths.h"

namespace catalogo {
namespace {

const char* NameOf(MachineChange change) { return change == MachineChange::DisplayMode ? "display" : "mute"; }

struct RecordedPutBacks {
  std::mutex lock;
  std::map<MachineChange, std::function<bool(std::string_view)>> ways;  // under `lock`
};

RecordedPutBacks& recorded() {
  static RecordedPutBacks r;
  return r;
}

std::string RecordPath() {
  const std::string folder = GetTempFolder();
  return folder.empty() ? std::string() : folder + kMachineChangesRecord;
}

}  // namespace

std::string MachineChangesText(const std::map<MachineChange, std::string>& texts) {
  std::string text;
  // The map is ordered by the enum: {DisplayMode: "abc", SpeakersMute: ""} gives "display abc\n",
  // and the empty text writes no line.
  for (const auto& [change, one] : texts) {
    if (!one.empty()) text += std::string(NameOf(change)) + " " + one + "\n";
  }
  return text;
}

void WriteMachineChangesRecord(const std::string& text) {
  const std::string record = RecordPath();
  if (record.empty()) return;
  if (text.empty()) {
    unlink(record.c_str());
    return;
  }
  const std::string partial = record + ".new";
  // O_NOFOLLOW refuses a link at this name, O_NONBLOCK keeps a FIFO from stalling the open, and
  // the fstat below refuses anything that is not a regular file.
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  // On any failed step the partial file goes and the previous record stays untouched.
  if (!whole || rename(partial.c_str(), record.c_str()) != 0) unlink(partial.c_str());
}

void RemoveMachineChangesRecord() {
  const std::string record = RecordPath();
  if (!record.empty()) unlink(record.c_str());
}

void SetRecordedPutBack(MachineChange change, std::function<bool(std::string_view record)> putBack) {
  RecordedPutBacks& r = recorded();
  const std::lock_guard<std::mutex> held(r.lock);
  r.ways[change] = std::move(putBack);
}

bool PutBackWhatARunLeft(const std::filesystem::path& runFolder) {
  const int fd = open((runFolder / kMachineChangesRecord).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  char bytes[4096];
  // At most 4096 bytes are taken, in a single read.
  const ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, bytes, sizeof bytes) : 0;
  close(fd);
  if (got <= 0) return true;
  std::map<MachineChange, std::function<bool(std::string_view)>> ways;
  {
    RecordedPutBacks& r = recorded();
    const std::lock_guard<std::mutex> held(r.lock);
    // The ways are copied so they run unlocked; otherwise a way that calls SetRecordedPutBack
    // would block on this non-recursive mutex.
    ways = r.ways;
  }
  bool settled = true;
  const std::string_view text(bytes, static_cast<std::size_t>(got));
  // Only lines ended by a newline are handed on; a trailing partial line is dropped.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = text.substr(start, end - start);
    for (MachineChange change : {MachineChange::DisplayMode, MachineChange::SpeakersMute}) {
      const std::string name = std::string(NameOf(change)) + " ";
      const auto way = ways.find(change);
      if (line.substr(0, name.size()) != name || way == ways.end() || !way->second) continue;
      try {
        // The way is called before the && so each line is tried even after one returns false; a
        // way that throws leaves settled unchanged.
        settled = way->second(line.substr(name.size())) && settled;
      } catch (...) {
        // what cannot be put back stays as it is
      }
    }
  }
  return settled;
}

}  // namespace catalogo
