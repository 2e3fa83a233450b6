#pragma once
// The movie list (resource "ML"), the region list (resource "RG") and the choice of the first
// movie. Both resources are "SM" containers; their strings are as in the settings stream.
//
// "ML": u32 flags (0x1 random start, 0x2 carried), u32 count, then count entries:
//   carried:     u32 kind, string name, u32 size, size bytes of the file
//   not carried: u32 kind, string name
// "RG": u32 count, then count entries: string name, u32 size, size bytes (the mask file).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

inline constexpr std::uint32_t kMovieKind = 1;
inline constexpr std::uint32_t kPlugInKind = 2;
inline constexpr std::uint32_t kRandomStartFlag = 0x1;
inline constexpr std::uint32_t kCarriedFlag = 0x2;

struct MovieEntry {
  std::filesystem::path path;  // full path
  std::uint32_t kind = kMovieKind;
  bool operator==(const MovieEntry&) const = default;
};

class CMovieList {
 public:
  void Add(MovieEntry entry) { entries_.push_back(std::move(entry)); }
  std::size_t GetCount() const { return entries_.size(); }
  void RemoveAll() { entries_.clear(); }
  const MovieEntry& At(std::size_t index) const;
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::list<MovieEntry> entries_;
};

struct MovieListRecord {
  CMovieList list;
  std::string path1;  // two paths this system leaves empty
  std::string path2;
  std::uint32_t flags = 0;
};

void ClearMovieListRecord(MovieListRecord& record);

// Reads an unpacked "ML": carried movies go to the temporary folder (plug-ins to its
// "Plug_Ins" folder) under their plain file names; listed ones are taken from exeFolder.
void ReadMovieList(MovieListRecord& record, ByteView list, const std::filesystem::path& exeFolder);
// Loads "ML" (a missing resource raises CMavrelBaseException) and reads it.
void LoadMovieList(const ResourceStore& store, MovieListRecord& record, std::string_view name = "ML",
                   std::string_view type = "REELBOX");

using RegionNameList = std::optional<std::vector<std::string>>;

// Reads an unpacked "RG": each mask is written to the temporary folder as name + ".msk".
void ReadRegionList(RegionNameList& list, ByteView regions);
void LoadRegionList(const ResourceStore& store, RegionNameList& list, std::string_view name = "RG",
                    std::string_view type = "REELBOX");

// Index of the start movie: at random (randomValue mod count) with flag 0x1, else the first.
std::size_t ChooseStartIndex(std::uint32_t flags, std::size_t count, std::uint32_t randomValue);

// The first movie: the Application object's answer when it gives one, else the list's choice;
// an empty path for an empty list.
std::filesystem::path GetStartMovie(const MovieListRecord& record,
                                    const std::function<std::filesystem::path()>& fireOnGetMovie = {});

// The packer's side.
struct MovieListItem {
  std::uint32_t kind = kMovieKind;
  std::u16string name;
  Bytes content;  // written only in a carried list
};
Bytes EncodeMovieList(std::uint32_t flags, const std::vector<MovieListItem>& items);
struct RegionItem {
  std::u16string name;
  Bytes content;
};
Bytes EncodeRegionList(const std::vector<RegionItem>& items);
void WriteListString(ByteWriter& w, std::u16string_view text);

}  // namespace catalogo
