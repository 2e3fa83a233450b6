/*
 * Reads and writes the settings stream one field at a time. SettingsReader takes little-endian
 * values and counted UTF-16 strings from a ByteReader, and SettingsWriter writes the same shapes
 * into a ByteWriter. ReadSettings and WriteSettings walk ProjectorSettings in one fixed order, so
 * they must change together, or every later field shifts. The reader's ended_ flag is shared by
 * all its reads: the first read that does not fit sets it, and after that each read returns false
 * and leaves its field alone. That is why ReadSettings can ignore every result. LoadSettings
 * fetches the raw resources, unpacks the settings one and hands it to ReadSettings.
 */
#include "viewer/formats/SettingsStream.h"

#include <cstring>
#include <limits>

#include "platform/text/Texto.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/InputFile.h"
#include "viewer/formats/ResourceContainer.h"

namespace catalogo {

// Every typed read passes through here, so this is the only place that sets ended_. Once it is
// set, even a zero-length request returns nothing.
std::optional<ByteView> SettingsReader::ReadStreamView(std::size_t n) {
  if (ended_) return std::nullopt;
  auto b = r_.take(n);
  // A failed take latches the end, so a short stream cannot go on reading a later, smaller field
  // out of place.
  if (!b) ended_ = true;
  return b;
}

bool SettingsReader::ReadStreamBytes(std::uint8_t* out, std::size_t n) {
  auto b = ReadStreamView(n);
  if (!b) return false;
  // The n > 0 guard keeps memcpy from being handed a view's data pointer when no bytes were asked
  // for.
  if (n > 0) std::memcpy(out, b->data(), n);
  return true;
}

bool SettingsReader::u16(std::uint16_t& v) {
  auto b = ReadStreamView(2);
  if (!b) return false;
  // Low byte first: the bytes 0x34, 0x12 give 0x1234.
  v = static_cast<std::uint16_t>((*b)[0] | ((*b)[1] << 8));
  return true;
}

bool SettingsReader::u32(std::uint32_t& v) {
  auto b = ReadStreamView(4);
  if (!b) return false;
  v = readU32At(*b, 0);
  return true;
}

bool SettingsReader::i32(std::int32_t& v) {
  std::uint32_t u = 0;
  if (!u32(u)) return false;
  // The bit pattern is reinterpreted, so 0xFFFFFFFF becomes -1. This matches WriteFontRecord's
  // cast the other way.
  v = static_cast<std::int32_t>(u);
  return true;
}

bool SettingsReader::ReadStreamUnits(std::u16string& units, bool& present) {
  std::uint32_t count = 0;
  if (!u32(count)) return false;
  // The count is checked against the bytes left after it, before any length is formed. With 10
  // bytes left, a count of up to 5 passes. A count like 0xFFFFFFFF ends the stream at once instead
  // of asking for more than exists.
  if (count > r_.remaining() / 2) {
    ended_ = true;
    return false;
  }
  auto b = ReadStreamView(std::size_t{count} * 2);
  if (!b) return false;
  units.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const auto unit = static_cast<char16_t>((*b)[2 * i] | ((*b)[2 * i + 1] << 8));
    // Reading stops at the first NUL, but the whole count was already consumed, so units after an
    // embedded NUL are dropped and the stream stays aligned.
    if (unit == 0) break;
    units += unit;
  }
  // present follows the count, not the text. A count of 1 holding only the NUL gives an empty but
  // present string.
  present = count > 0;
  return true;
}

bool SettingsReader::ReadStreamString(std::string& field, std::size_t maxLength) {
  std::u16string units;
  bool present = false;
  if (!ReadStreamUnits(units, present)) return false;
  field = texto::utf16ToAnsi(units);
  // The cut happens after conversion, so maxLength limits ANSI bytes, not UTF-16 units.
  if (field.size() > maxLength) field.resize(maxLength);
  return true;
}

bool SettingsReader::ReadStreamStringAlloc(HeapText& field) {
  std::u16string units;
  bool present = false;
  if (!ReadStreamUnits(units, present)) return false;
  // A count of 0 gives nullopt. Any other count, even one holding just the NUL, gives a heap text.
  field = present ? HeapText(texto::utf16ToAnsi(units)) : std::nullopt;
  return true;
}

bool SettingsReader::ReadEmbeddedFile(std::string& pathField) {
  std::u16string name;
  bool present = false;
  std::uint32_t size = 0;
  // The name and size are read, and the content is consumed, even when nothing gets written. This
  // keeps the following fields aligned.
  if (!ReadStreamUnits(name, present) || !u32(size)) return false;
  auto bytes = ReadStreamView(size);
  if (!bytes) return false;
  // An empty file leaves pathField as it was.
  if (size == 0) return true;
  // Only a plain file name, inside the temporary folder.
  const auto plain = PlainFileName(texto::utf16ToUtf8(name));
  const std::string folder = GetTempFolder();
  // A name that is not plain, or an empty temporary folder, also leaves pathField unchanged. The
  // result is still true because the stream itself was read.
  if (!plain || folder.empty()) return true;
  // A failed write is reported and pathField stays unset. Reading still counts as successful.
  try {
    WriteWholeFile(folder + *plain, *bytes);
    pathField = folder + *plain;
  } catch (const CMavrelBaseException& e) {
    ReportException(e);
  }
  return true;
}

bool SettingsReader::ReadFontRecord(FontRecord& f) {
  // The stream layout is five 32-bit values, eight single bytes, then the face name cut to
  // kFaceNameLength. The && chain stops at the first failed read, leaving the later fields
  // untouched.
  return i32(f.height) && i32(f.width) && i32(f.escapement) && i32(f.orientation) && i32(f.weight) &&
         ReadStreamBytes(&f.italic, 1) && ReadStreamBytes(&f.underline, 1) && ReadStreamBytes(&f.strikeOut, 1) &&
         ReadStreamBytes(&f.charSet, 1) && ReadStreamBytes(&f.outPrecision, 1) &&
         ReadStreamBytes(&f.clipPrecision, 1) && ReadStreamBytes(&f.quality, 1) &&
         ReadStreamBytes(&f.pitchAndFamily, 1) && ReadStreamString(f.faceName, kFaceNameLength);
}

bool SettingsReader::ReadSizeAndPosRecord(SizeAndPosSettings& s) {
  // The widths are mixed: 4+2+2+4+2+2+4 = 20 bytes in all.
  return u32(s.windowSize) && u16(s.width) && u16(s.height) && u32(s.pos) && u16(s.x) && u16(s.y) &&
         u32(s.bKeepRatio);
}

void SettingsWriter::WriteStreamString(std::string_view ansi) {
  const std::u16string units = texto::ansiToUtf16(ansi);
  // The count includes the NUL written below. So an empty string writes count 1, never the count 0
  // that marks a null heap text.
  w_.u32(static_cast<std::uint32_t>(units.size() + 1));
  for (char16_t u : units) w_.u16(u);
  w_.u16(0);
}

void SettingsWriter::WriteStreamString(const HeapText& text) {
  // A null heap text is written as a bare count 0 with no units, which ReadStreamStringAlloc turns
  // back into nullopt.
  if (!text) {
    w_.u32(0);
    return;
  }
  WriteStreamString(std::string_view(*text));
}

void SettingsWriter::WriteEmbeddedFile(const std::string& path) {
  std::optional<Bytes> content;
  if (!path.empty() && FileExists(path)) {
    InputFile f(path);
    // A file too large for the u32 size field is written as absent.
    if (f.isOpen() && f.size() <= std::numeric_limits<std::uint32_t>::max()) {
      content = f.readAt(0, static_cast<std::size_t>(f.size()));
    }
  }
  if (!content) {
    // An absent file is written as an empty string (count 1, one NUL) with size 0, which
    // ReadEmbeddedFile skips.
    WriteStreamString(std::string_view());
    w_.u32(0);
    return;
  }
  // Only the base name is stored, and the reader places it in the temporary folder. It goes
  // through UTF-8 rather than the ANSI path of WriteStreamString, matching utf16ToUtf8 on the read
  // side.
  const std::u16string name = texto::utf8ToUtf16(GetFileNameOfPath(path));
  w_.u32(static_cast<std::uint32_t>(name.size() + 1));
  for (char16_t u : name) w_.u16(u);
  w_.u16(0);
  w_.u32(static_cast<std::uint32_t>(content->size()));
  w_.bytes(*content);
}

void SettingsWriter::WriteFontRecord(const FontRecord& f) {
  // Signed values go out as their bit pattern, which i32 reads back unchanged.
  for (std::int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight}) {
    w_.u32(static_cast<std::uint32_t>(v));
  }
  for (std::uint8_t b : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality,
                         f.pitchAndFamily}) {
    w_.u8(b);
  }
  WriteStreamString(std::string_view(f.faceName));
}

void SettingsWriter::WriteSizeAndPosRecord(const SizeAndPosSettings& s) {
  w_.u32(s.windowSize);
  w_.u16(s.width);
  w_.u16(s.height);
  w_.u32(s.pos);
  w_.u16(s.x);
  w_.u16(s.y);
  w_.u32(s.bKeepRatio);
}

namespace {

// Reads a u32 length and then that many bytes into block. If the bytes fall short, block keeps its
// old content and the stream has ended.
void readUnusedBlock(SettingsReader& in, Bytes& block) {
  std::uint32_t length = 0;
  if (!in.u32(length)) return;
  if (auto bytes = in.ReadStreamView(length)) block.assign(bytes->begin(), bytes->end());
}

}  // namespace

void ReadSettings(ProjectorSettings& s, ByteView stream) {
  SettingsReader in(stream);
  // Since reads after the end leave their fields alone, a truncated stream fills a leading part of
  // the record and keeps the rest as it was.
  for (auto& t : s.product) in.ReadStreamStringAlloc(t);

  auto& a = s.appearance;
  // The comma operator evaluates left to right, so these reads happen in stream order.
  in.u32(a.windowShape), in.u32(a.borderStyle), in.u32(a.borderIcons), in.u32(a.scaleMode);
  in.ReadStreamString(a.maskName);
  in.ReadStreamString(a.caption);

  in.ReadSizeAndPosRecord(s.sizeAndPos);

  auto& i = s.interaction;
  in.u32(i.lBtnClk), in.u32(i.rBtnClk), in.u32(i.keyPress), in.u32(i.exitKeys), in.u32(i.flags);
  in.u16(i.hotKey), in.u16(i.hotKeyModifiers);

  in.u32(s.behaviour.extendContextMenu), in.u32(s.behaviour.flags);
  readUnusedBlock(in, s.unusedBlock);

  in.u32(s.miscellaneous.flags), in.u32(s.miscellaneous.background);
  in.ReadEmbeddedFile(s.miscellaneous.helpFile);

  auto& ab = s.about;
  for (auto& t : ab.texts) in.ReadStreamStringAlloc(t);
  in.u32(ab.colours[0]), in.u32(ab.colours[1]);
  in.ReadFontRecord(ab.fonts[0]), in.ReadFontRecord(ab.fonts[1]);
  in.u32(ab.values[0]), in.u32(ab.values[1]);
  in.ReadEmbeddedFile(ab.pictureFile);
  in.ReadStreamString(ab.text);

  auto& b = s.build;
  in.u32(b.value1);
  in.ReadStreamStringAlloc(b.text1);
  in.u32(b.value2);
  // time is a fixed array read raw, and its size is the byte count.
  in.ReadStreamBytes(b.time.data(), b.time.size());
  in.u32(b.value3);
  in.ReadStreamString(b.text2);
  in.u16(b.value4), in.u16(b.value5);
}

Bytes WriteSettings(const ProjectorSettings& s) {
  SettingsWriter out;
  for (const auto& t : s.product) out.WriteStreamString(t);

  const auto& a = s.appearance;
  for (std::uint32_t v : {a.windowShape, a.borderStyle, a.borderIcons, a.scaleMode}) out.u32(v);
  out.WriteStreamString(std::string_view(a.maskName));
  out.WriteStreamString(std::string_view(a.caption));

  out.WriteSizeAndPosRecord(s.sizeAndPos);

  const auto& i = s.interaction;
  for (std::uint32_t v : {i.lBtnClk, i.rBtnClk, i.keyPress, i.exitKeys, i.flags}) out.u32(v);
  out.u16(i.hotKey);
  out.u16(i.hotKeyModifiers);

  out.u32(s.behaviour.extendContextMenu);
  out.u32(s.behaviour.flags);
  out.u32(static_cast<std::uint32_t>(s.unusedBlock.size()));
  // A length prefix followed by the raw bytes is the shape readUnusedBlock expects.
  out.WriteStreamBytes(s.unusedBlock);

  out.u32(s.miscellaneous.flags);
  out.u32(s.miscellaneous.background);
  out.WriteEmbeddedFile(s.miscellaneous.helpFile);

  const auto& ab = s.about;
  for (const auto& t : ab.texts) out.WriteStreamString(t);
  out.u32(ab.colours[0]);
  out.u32(ab.colours[1]);
  out.WriteFontRecord(ab.fonts[0]);
  out.WriteFontRecord(ab.fonts[1]);
  out.u32(ab.values[0]);
  out.u32(ab.values[1]);
  out.WriteEmbeddedFile(ab.pictureFile);
  out.WriteStreamString(std::string_view(ab.text));

  const auto& b = s.build;
  out.u32(b.value1);
  out.WriteStreamString(b.text1);
  out.u32(b.value2);
  out.WriteStreamBytes(b.time);
  out.u32(b.value3);
  out.WriteStreamString(std::string_view(b.text2));
  out.u16(b.value4);
  out.u16(b.value5);
  return out.take();
}

void LoadSettings(const ResourceStore& store, ProjectorSettings& record, bool read, std::string_view settingsName,
                  std::string_view stampName, std::string_view type) {
  const Bytes settings = LoadRawResource(store, settingsName, type);
  // Both resources are loaded before the read flag is checked, so a failing load raises even when
  // nothing will be read.
  const Bytes stamp = LoadRawResource(store, stampName, type);
  (void)stamp;
  if (!read) return;
  // If unpacking yields nothing, ReadSettings is not called and the record keeps every field.
  if (auto unpacked = UnpackContainer(settings)) ReadSettings(record, *unpacked);
}

}  // namespace catalogo
