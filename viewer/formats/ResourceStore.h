#pragma once
// The viewer's resources (types "REELBOX", "TARPO", "SUPPORT" and their names) are carried in
// its own program file as one bundle that the packer appends after the program image, ahead of
// the optional appended archive, which keeps the very end of the file. Types and names are
// looked up without regard to case.
//
// Bundle layout (little-endian):
//   "TVRB", u32 count,
//   count x { u16 type length, type, u16 name length, name, u32 size, size bytes },
//   u32 bundle length (from "TVRB" up to here), "TVRE".
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/formats/Bytes.h"

namespace catalogo {

class ResourceStore {
 public:
  virtual ~ResourceStore() = default;
  // The resource's bytes, valid while the store lives; nothing when it is missing.
  virtual std::optional<ByteView> find(std::string_view type, std::string_view name) const = 0;
};

struct ResourceEntry {
  std::string type;
  std::string name;
  Bytes data;
};

// Resources held in memory: for tests, and the index of a program file's bundle.
class MemoryResourceStore : public ResourceStore {
 public:
  MemoryResourceStore() = default;
  explicit MemoryResourceStore(std::vector<ResourceEntry> entries);
  // Adds or replaces one resource.
  void add(std::string_view type, std::string_view name, Bytes data);
  std::optional<ByteView> find(std::string_view type, std::string_view name) const override;
  std::size_t size() const { return entries_.size(); }

 private:
  static std::string keyOf(std::string_view type, std::string_view name);
  std::map<std::string, Bytes> entries_;
};

// The bundle's bytes and back. Decoding refuses a damaged bundle with CMavrelBaseException.
Bytes EncodeResourceBundle(const std::vector<ResourceEntry>& entries);
std::vector<ResourceEntry> DecodeResourceBundle(ByteView bundle);

// Where the part of a program file before its appended archive ends (the file's size when
// there is no archive). Used by both the bundle lookup and the packer.
std::uint64_t EndBeforeArchive(const std::filesystem::path& program);

// Reads the bundle of a program file. A file without a bundle, or with a damaged one, has no
// resources.
MemoryResourceStore LoadProgramResources(const std::filesystem::path& program);

// The resources of the running program, read once.
const ResourceStore& ProgramResources();

}  // namespace catalogo
