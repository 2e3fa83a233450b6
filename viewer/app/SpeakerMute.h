#pragma once
// Muting the speakers while the viewer runs, through the sound system's mixer: the default
// card's speaker switch (else its master switch). A card without either is left alone.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace catalogo {

class Mixer {
 public:
  virtual ~Mixer() = default;
  // Opens the first mixer and finds its speaker mute control; false when there is none.
  virtual bool Open() = 0;
  virtual std::optional<bool> Muted() = 0;
  virtual bool SetMuted(bool muted) = 0;
  // A handle of its own on the same mixer, not yet open, for another thread.
  virtual std::unique_ptr<Mixer> Another() const = 0;
};

// The ALSA mixer of the default card.
std::unique_ptr<Mixer> OpenSystemMixer();

struct SpeakerMuteRecord {
  bool wasMuted = false;  // the state found when the viewer muted the speakers
};

// Set mode: mutes (or unmutes) as asked, keeping the state found; true when it changed it.
// Restore mode: puts back the state kept in the record; always false.
bool SetSpeakerMute(Mixer& mixer, SpeakerMuteRecord& record, bool setMode, bool mute);

// Restore mode over a handle of its own on the mixer: callable on any thread, at any end.
std::function<void()> SpeakerMutePutBack(const Mixer& mixer, const SpeakerMuteRecord& record);
// The record as a line of text for a later start ("0" or "1": the state found), and that start's
// put back of what a killed viewer left: the state found, while the speakers are still muted as
// that viewer left them.
std::string RecordOf(const SpeakerMuteRecord& record);
void PutBackLeftMute(Mixer& mixer, std::string_view record);

}  // namespace catalogo
