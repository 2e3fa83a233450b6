// Preloaded into the viewer: the sound system's mixer as the viewer uses it, with one speaker
// switch whose state lives in the file that MIXER_STAND_IN names ("muted" or "unmuted"), so that
// a test sets it before the viewer starts and reads it once the viewer has gone, however it
// ended. Every handle opened sees the same switch.
#include <alsa/asoundlib.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// What the mixer's handles, elements and identifiers point at: nothing of the real library.
char handle;
char speaker;

struct Id {
  char name[64];
};

std::string StateFile() {
  const char* file = std::getenv("MIXER_STAND_IN");
  return file != nullptr ? file : "";
}

bool Muted() {
  std::ifstream in(StateFile());
  std::string state;
  in >> state;
  return state == "muted";
}

}  // namespace

extern "C" {

int snd_mixer_open(snd_mixer_t** mixer, int) {
  *mixer = reinterpret_cast<snd_mixer_t*>(&handle);
  return StateFile().empty() ? -ENODEV : 0;
}
int snd_mixer_close(snd_mixer_t*) { return 0; }
int snd_mixer_attach(snd_mixer_t*, const char*) { return 0; }
int snd_mixer_selem_register(snd_mixer_t*, struct snd_mixer_selem_regopt*, snd_mixer_class_t**) { return 0; }
int snd_mixer_load(snd_mixer_t*) { return 0; }
size_t snd_mixer_selem_id_sizeof() { return sizeof(Id); }
void snd_mixer_selem_id_set_index(snd_mixer_selem_id_t*, unsigned int) {}
void snd_mixer_selem_id_set_name(snd_mixer_selem_id_t* id, const char* name) {
  std::snprintf(reinterpret_cast<Id*>(id)->name, sizeof(Id::name), "%s", name);
}
snd_mixer_elem_t* snd_mixer_find_selem(snd_mixer_t*, const snd_mixer_selem_id_t* id) {
  return std::strcmp(reinterpret_cast<const Id*>(id)->name, "Speaker") == 0 ? reinterpret_cast<snd_mixer_elem_t*>(&speaker)
                                                                            : nullptr;
}
int snd_mixer_selem_has_playback_switch(snd_mixer_elem_t*) { return 1; }
int snd_mixer_selem_get_playback_switch(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int* on) {
  *on = Muted() ? 0 : 1;
  return 0;
}
int snd_mixer_selem_set_playback_switch_all(snd_mixer_elem_t*, int on) {
  std::ofstream(StateFile()) << (on != 0 ? "unmuted" : "muted") << "\n";
  return 0;
}

}  // extern "C"
