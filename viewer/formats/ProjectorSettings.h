#pragma once
// The viewer's settings record. Texts are ANSI (Windows-1252); fixed fields hold at most 259
// characters (a font's face name 31). The two file fields (help file, About picture) are
// file-system paths of files written to the temporary folder.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/formats/Bytes.h"

namespace catalogo {

inline constexpr std::size_t kFixedTextLength = 259;
inline constexpr std::size_t kFaceNameLength = 31;

// A text of the heap: nothing stands for a null pointer.
using HeapText = std::optional<std::string>;

struct AppearanceSettings {
  std::uint32_t windowShape = 0;  // 0 rectangle, 1 transparent, 2 mask file
  std::uint32_t borderStyle = 0;
  std::uint32_t borderIcons = 0;
  std::uint32_t scaleMode = 0;
  std::string maskName;  // base name of the mask file, without ".msk"
  std::string caption;
};

struct SizeAndPosSettings {
  std::uint32_t windowSize = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t pos = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint32_t bKeepRatio = 0;
};

struct InteractionSettings {
  std::uint32_t lBtnClk = 0;
  std::uint32_t rBtnClk = 0;
  std::uint32_t keyPress = 0;
  std::uint32_t exitKeys = 0;
  std::uint32_t flags = 0;
  std::uint16_t hotKey = 0;
  std::uint16_t hotKeyModifiers = 0;
};

struct BehaviourSettings {
  std::uint32_t extendContextMenu = 0;
  std::uint32_t flags = 0;
};

struct MiscellaneousSettings {
  std::uint32_t flags = 0;
  std::uint32_t background = 0;  // 0x00BBGGRR
  std::string helpFile;
};

struct FontRecord {
  std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
               quality = 0, pitchAndFamily = 0;
  std::string faceName;
};

struct AboutSettings {
  std::array<HeapText, 4> texts;
  std::array<std::uint32_t, 2> colours{};
  std::array<FontRecord, 2> fonts;
  std::array<std::uint32_t, 2> values{};
  std::string pictureFile;
  std::string text;
};

struct BuildRecord {
  std::uint32_t value1 = 0;
  HeapText text1;
  std::uint32_t value2 = 0;
  std::array<std::uint8_t, 16> time{};  // a SYSTEMTIME, kept as it came
  std::uint32_t value3 = 0;
  std::string text2;
  std::uint16_t value4 = 0;
  std::uint16_t value5 = 0;
};

struct ProjectorSettings {
  // name, description, company, copyright, trademarks, comments, version
  std::array<HeapText, 7> product;
  AppearanceSettings appearance;
  SizeAndPosSettings sizeAndPos;
  InteractionSettings interaction;
  BehaviourSettings behaviour;
  // The block between Behaviour and Miscellaneous that this system does not use: carried
  // through unchanged (in the stream: u32 length, then that many bytes).
  Bytes unusedBlock;
  MiscellaneousSettings miscellaneous;
  AboutSettings about;
  BuildRecord build;
};

void FreeProductStrings(ProjectorSettings& s);
void FreeAboutStrings(ProjectorSettings& s);
void FreeBuildRecordText(ProjectorSettings& s);

// The script-visible constants ($WSRECTANGLE ...) that name the record's values.
const std::vector<std::pair<std::string_view, std::int32_t>>& SettingsConstants();

}  // namespace catalogo
