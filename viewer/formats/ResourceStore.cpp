/*
 * Reads the resource bundle appended to a program file and indexes it in memory by type and name,
 * without regard to case. LoadProgramResources finds where the file ends before any appended
 * archive, reads the 8-byte trailer (bundle length, then "TVRE"), steps back by that length, and
 * decodes the entries. ProgramResources does this once for the running executable.
 */
#include "viewer/formats/ResourceStore.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "viewer/formats/Attachments.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/InputFile.h"

namespace catalogo {
namespace {

constexpr std::string_view kBundleHead = "TVRB";
constexpr std::string_view kBundleTail = "TVRE";

// Each byte is passed to std::tolower as unsigned char, so bytes above 0x7F are valid arguments.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool sameTag(ByteView b, std::string_view tag) {
  return b.size() == tag.size() && std::equal(b.begin(), b.end(), tag.begin(),
                                               [](std::uint8_t x, char y) { return x == static_cast<std::uint8_t>(y); });
}

std::string readShortText(ByteReader& r) {
  auto n = r.u16();
  if (!n) throw CMavrelBaseException("Damaged resource bundle");
  auto t = r.take(*n);
  if (!t) throw CMavrelBaseException("Damaged resource bundle");
  return std::string(t->begin(), t->end());
}

}  // namespace

MemoryResourceStore::MemoryResourceStore(std::vector<ResourceEntry> entries) {
  for (auto& e : entries) add(e.type, e.name, std::move(e.data));
}

// The '\0' separator keeps ("ab", "c") and ("a", "bc") on different keys.
std::string MemoryResourceStore::keyOf(std::string_view type, std::string_view name) {
  return lower(type) + '\0' + lower(name);
}

// A duplicate key replaces the earlier data, so among duplicate entries the last one wins.
void MemoryResourceStore::add(std::string_view type, std::string_view name, Bytes data) {
  entries_[keyOf(type, name)] = std::move(data);
}

std::optional<ByteView> MemoryResourceStore::find(std::string_view type, std::string_view name) const {
  auto it = entries_.find(keyOf(type, name));
  if (it == entries_.end()) return std::nullopt;
  return ByteView(it->second);
}

Bytes EncodeResourceBundle(const std::vector<ResourceEntry>& entries) {
  ByteWriter w;
  w.bytes(viewOf(kBundleHead));
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    w.u16(static_cast<std::uint16_t>(e.type.size()));
    w.bytes(viewOf(e.type));
    w.u16(static_cast<std::uint16_t>(e.name.size()));
    w.bytes(viewOf(e.name));
    w.u32(static_cast<std::uint32_t>(e.data.size()));
    w.bytes(e.data);
  }
  // The length covers "TVRB" through the last entry, not the trailer. One entry of type REELBOX (7
  // bytes), name ML (2 bytes) and 10 data bytes gives 8 + 2 + 7 + 2 + 2 + 4 + 10 = 35.
  const auto length = static_cast<std::uint32_t>(w.data().size());
  w.u32(length);
  w.bytes(viewOf(kBundleTail));
  return w.take();
}

std::vector<ResourceEntry> DecodeResourceBundle(ByteView bundle) {
  ByteReader r(bundle);
  auto head = r.take(4);
  auto count = r.u32();
  // The trailer is not checked here, and bytes after the last entry are ignored.
  if (!head || !sameTag(*head, kBundleHead) || !count) throw CMavrelBaseException("Damaged resource bundle");
  std::vector<ResourceEntry> out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    ResourceEntry e;
    e.type = readShortText(r);
    e.name = readShortText(r);
    auto size = r.u32();
    if (!size) throw CMavrelBaseException("Damaged resource bundle");
    auto data = r.take(*size);
    if (!data) throw CMavrelBaseException("Damaged resource bundle");
    e.data.assign(data->begin(), data->end());
    out.push_back(std::move(e));
  }
  return out;
}

std::uint64_t EndBeforeArchive(const std::filesystem::path& program) {
  InputFile f(program);
  if (!f.isOpen()) return 0;
  auto archive = LocateAppendedArchive(f);
  return archive ? archive->tagOffset : f.size();
}

MemoryResourceStore LoadProgramResources(const std::filesystem::path& program) {
  InputFile f(program);
  if (!f.isOpen()) return {};
  auto archive = LocateAppendedArchive(f);
  const std::uint64_t end = archive ? archive->tagOffset : f.size();
  // A file shorter than the 8-byte trailer cannot hold a bundle.
  if (end < 8) return {};
  auto tail = f.readAt(end - 8, 8);
  if (!tail || !sameTag(ByteView(*tail).subspan(4), kBundleTail)) return {};
  const std::uint32_t length = readU32At(*tail, 0);
  // This keeps end - 8 - length from wrapping below zero.
  if (length > end - 8) return {};
  auto bundle = f.readAt(end - 8 - length, length);
  if (!bundle) return {};
  // A damaged bundle gives an empty store rather than an exception.
  try {
    return MemoryResourceStore(DecodeResourceBundle(*bundle));
  } catch (const CMavrelBaseException&) {
    return {};
  }
}

const ResourceStore& ProgramResources() {
  // If /proc/self/exe cannot be read, the program has no resources.
  static const MemoryResourceStore store = [] {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? MemoryResourceStore() : LoadProgramResources(self);
  }();
  return store;
}

}  // namespace catalogo
