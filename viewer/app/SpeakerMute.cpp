/*
 * Mutes the speakers through ALSA and puts back the state found. AlsaMixer opens the default card
 * once and picks its Speaker switch, else Master; SetSpeakerMute saves the found state in the
 * record before muting and restores it later, and RecordOf with PutBackLeftMute carries that state
 * to a later start.
 */
#include "viewer/app/SpeakerMute.h"

#include <alsa/asoundlib.h>

namespace catalogo {
namespace {

class AlsaMixer final : public Mixer {
 public:
  ~AlsaMixer() override {
    if (handle_ != nullptr) snd_mixer_close(handle_);
  }

  bool Open() override {
    // A handle once made is not opened again: the answer is whether a switch was found, so a
    // failed attach or load keeps giving false.
    if (handle_ != nullptr) return element_ != nullptr;
    if (snd_mixer_open(&handle_, 0) < 0) {
      handle_ = nullptr;
      return false;
    }
    if (snd_mixer_attach(handle_, "default") < 0 || snd_mixer_selem_register(handle_, nullptr, nullptr) < 0 ||
        snd_mixer_load(handle_) < 0) {
      return false;
    }
    for (const char* name : {"Speaker", "Master"}) {
      element_ = findSwitch(name);
      if (element_ != nullptr) return true;
    }
    return false;
  }

  std::optional<bool> Muted() override {
    if (element_ == nullptr) return std::nullopt;
    int on = 1;
    // Only the front-left channel is read, while SetMuted switches every channel.
    if (snd_mixer_selem_get_playback_switch(element_, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return std::nullopt;
    return on == 0;
  }

  bool SetMuted(bool muted) override {
    return element_ != nullptr && snd_mixer_selem_set_playback_switch_all(element_, muted ? 0 : 1) >= 0;
  }

  std::unique_ptr<Mixer> Another() const override { return std::make_unique<AlsaMixer>(); }

 private:
  snd_mixer_elem_t* findSwitch(const char* name) {
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    snd_mixer_elem_t* element = snd_mixer_find_selem(handle_, id);
    return element != nullptr && snd_mixer_selem_has_playback_switch(element) ? element : nullptr;
  }

  snd_mixer_t* handle_ = nullptr;
  snd_mixer_elem_t* element_ = nullptr;
};

}  // namespace

std::unique_ptr<Mixer> OpenSystemMixer() { return std::make_unique<AlsaMixer>(); }

bool SetSpeakerMute(Mixer& mixer, SpeakerMuteRecord& record, bool setMode, bool mute) {
  // In set mode only muting acts; asking to unmute returns false without touching the mixer.
  if (setMode && !mute) return false;
  if (!mixer.Open()) return false;
  if (!setMode) {
    mixer.SetMuted(record.wasMuted);
    return false;
  }
  const std::optional<bool> current = mixer.Muted();
  if (!current) return false;
  record.wasMuted = *current;
  // Already as asked: the record keeps that state, so a later restore leaves it so, and false
  // tells that nothing changed.
  if (*current == mute) return false;
  return mixer.SetMuted(mute);
}

std::function<void()> SpeakerMutePutBack(const Mixer& mixer, const SpeakerMuteRecord& record) {
  // The handle is shared so the lambda is copyable, as std::function needs; it is opened on the
  // first call, on whichever thread makes it.
  return [own = std::shared_ptr<Mixer>(mixer.Another()), record = SpeakerMuteRecord(record)]() mutable {
    if (own) SetSpeakerMute(*own, record, false, false);
  };
}

std::string RecordOf(const SpeakerMuteRecord& record) { return record.wasMuted ? "1" : "0"; }

void PutBackLeftMute(Mixer& mixer, std::string_view record) {
  // Acts only on a "0" or "1" record while the speakers are muted now; a "1" record leaves them
  // muted.
  if ((record != "0" && record != "1") || !mixer.Open() || mixer.Muted() != std::optional<bool>(true)) return;
  if (record == "0") mixer.SetMuted(false);
}

}  // namespace catalogo
