#pragma once
// The settings stream (resource "ST" unpacked, and the stored "Options"): a plain little-endian
// concatenation without header or padding, in the order of ProjectorSettings. Strings are a u32
// count of UTF-16 units including the NUL, then the units (count 0: no string). Embedded files
// are a string (file name), a u32 size and the bytes.
#include <optional>
#include <string>
#include <string_view>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

// Reading side. Once a read does not fit in what remains the stream has ended: that read and
// every later one give nothing and leave their fields as they were.
class SettingsReader {
 public:
  explicit SettingsReader(ByteView data) : r_(data) {}
  bool ended() const { return ended_; }

  bool ReadStreamBytes(std::uint8_t* out, std::size_t n);
  // The next n bytes in place.
  std::optional<ByteView> ReadStreamView(std::size_t n);
  bool u16(std::uint16_t& v);
  bool u32(std::uint32_t& v);
  bool i32(std::int32_t& v);
  // The units of a string up to its NUL; present is false for count 0.
  bool ReadStreamUnits(std::u16string& units, bool& present);
  // Into a fixed field: ANSI, cut to maxLength.
  bool ReadStreamString(std::string& field, std::size_t maxLength = kFixedTextLength);
  // Into a heap text: nothing for count 0.
  bool ReadStreamStringAlloc(HeapText& field);
  // An embedded file: written to the temporary folder under its plain file name when its size
  // is above 0, and the field set to its path.
  bool ReadEmbeddedFile(std::string& pathField);
  bool ReadFontRecord(FontRecord& font);
  bool ReadSizeAndPosRecord(SizeAndPosSettings& s);

 private:
  ByteReader r_;
  bool ended_ = false;
};

class SettingsWriter {
 public:
  void WriteStreamBytes(ByteView b) { w_.bytes(b); }
  void u16(std::uint16_t v) { w_.u16(v); }
  void u32(std::uint32_t v) { w_.u32(v); }
  void WriteStreamString(std::string_view ansi);  // text and NUL
  void WriteStreamString(const HeapText& text);   // count 0 when null
  void WriteEmbeddedFile(const std::string& path);
  void WriteFontRecord(const FontRecord& font);
  void WriteSizeAndPosRecord(const SizeAndPosSettings& s);
  Bytes take() { return w_.take(); }

 private:
  ByteWriter w_;
};

void ReadSettings(ProjectorSettings& record, ByteView stream);
Bytes WriteSettings(const ProjectorSettings& record);

// Copies resources "ST" and "CS" out of the program (each raises CMavrelBaseException when
// missing); with the read flag, unpacks "ST" and reads it into the record. A damaged container
// is reported and leaves the record as it was.
void LoadSettings(const ResourceStore& store, ProjectorSettings& record, bool read,
                  std::string_view settingsName = "ST", std::string_view stampName = "CS",
                  std::string_view type = "REELBOX");

}  // namespace catalogo
