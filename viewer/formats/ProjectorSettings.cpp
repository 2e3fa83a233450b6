/*
 * Releases the optional heap texts of a settings record and supplies the table of script-visible
 * constant names with their values. The free functions reset texts to nothing, which stands for a
 * null pointer, and leave the record's other fields untouched.
 */
#include "viewer/formats/ProjectorSettings.h"

namespace catalogo {

// Each of the seven product texts becomes empty-as-null, not an empty string.
void FreeProductStrings(ProjectorSettings& s) {
  for (auto& t : s.product) t.reset();
}

void FreeAboutStrings(ProjectorSettings& s) {
  for (auto& t : s.about.texts) t.reset();
}

// Only text1 is optional; text2 is a plain string and stays.
void FreeBuildRecordText(ProjectorSettings& s) { s.build.text1.reset(); }

// Built once on first call and then shared. Several names hold the same value, such as 0 for
// $WSRECTANGLE, $SSDEFAULT and $ASTOPLEFT, so lookups must go from name to value.
const std::vector<std::pair<std::string_view, std::int32_t>>& SettingsConstants() {
  static const std::vector<std::pair<std::string_view, std::int32_t>> constants = {
      {"$WSRECTANGLE", 0},       {"$WSTRANSPARENT", 1},     {"$BSNONE", 0x1},
      {"$BSSINGLE", 0x10},       {"$BSRESIZABLE", 0x100},   {"$BSSMALLCAPTION", 0x1000},
      {"$BSHIDETASKBUTTON", 0x10000}, {"$BIMAXIMIZE", 0x1}, {"$BIMINIMIZE", 0x10},
      {"$BISYSTEMMENU", 0x100},  {"$BIHELP", 0x1000},       {"$SMSHOWALL", 0x1},
      {"$SMNORMAL", 0x10},       {"$SMNOBORDER", 0x2},      {"$SMSTRETCHFIT", 0x100},
      {"$SSDEFAULT", 0},         {"$SSFULLSCREEN", 1},      {"$SSMAXIMIZED", 2},
      {"$SSCUSTOMIZED", 3},      {"$SSPERCENT", 4},         {"$ASTOPLEFT", 0},
      {"$ASTOPCENTER", 1},       {"$ASTOPRIGHT", 2},        {"$ASCENTERLEFT", 3},
      {"$ASSCREENCENTER", 4},    {"$ASCENTERRIGHT", 5},     {"$ASBOTTOMLEFT", 6},
      {"$ASBOTTOMCENTER", 7},    {"$ASBOTTOMRIGHT", 8},     {"$LBSEND", 0},
      {"$LBDRAG", 1},            {"$LBIGNORE", 2},          {"$RBSEND", 0},
      {"$RBCONTEXTMENU", 1},     {"$RBIGNORE", 2},          {"$KPSEND", 0x1},
      {"$KPIGNORE", 0x10},       {"$KPDISABLEWINDOWKEYS", 0x100}, {"$EKESC", 0x1},
      {"$EKHOTKEY", 0x10},       {"$CMCONFIGURE", 0x1},     {"$CMFLASHPLAY", 0x10},
      {"$CMABOUT", 0x100},       {"$CMHELP", 0x1000}};
  return constants;
}

}  // namespace catalogo
