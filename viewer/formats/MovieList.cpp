/*
 * Decodes the list resources that name movies and regions, and encodes them in the same layout. A
 * movie list starts with flags and a count. With kCarriedFlag each entry carries its bytes, which
 * are written into the temporary folder (plug-ins into its Plug_Ins subfolder). Otherwise each
 * entry is a path under the program's folder, and only movie entries are kept. GetStartMovie then
 * takes a callback's answer, the first movie, or a random one.
 */
#include "viewer/formats/MovieList.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "platform/text/Texto.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/PathText.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/SettingsStream.h"

namespace catalogo {
namespace {

std::string requireTempFolder() {
  std::string folder = GetTempFolder();
  if (folder.empty()) throw CMavrelBaseException("The temporary folder does not exist");
  return folder;
}

// One carried entry: its bytes written under the temporary folder. False when the stream ended.
bool readCarriedEntry(SettingsReader& in, MovieListRecord& record, bool& plugInsReady) {
  std::uint32_t kind = 0, size = 0;
  std::u16string name;
  bool present = false;
  if (!in.u32(kind) || !in.ReadStreamUnits(name, present) || !in.u32(size)) return false;
  auto bytes = in.ReadStreamView(size);
  if (!bytes) return false;
  const auto plain = PlainFileName(texto::utf16ToUtf8(name));
  // The entry's bytes were already consumed, so a skipped entry still leaves the stream at the
  // next one.
  if (!plain) return true;  // a name that is not a plain file name is not written
  std::string target = requireTempFolder();
  if (kind == kPlugInKind) {
    target += "Plug_Ins/";
    // The plug-in folder is made once per list, on the first plug-in entry.
    if (!plugInsReady && !EnsurePrivateFolder(target)) throw CMavrelBaseException(target + ": cannot be made");
    plugInsReady = true;
  }
  target += *plain;
  WriteWholeFile(target, *bytes);
  record.list.Add({target, kind});
  return true;
}

bool readListedEntry(SettingsReader& in, MovieListRecord& record, const std::filesystem::path& exeFolder) {
  std::uint32_t kind = 0;
  std::u16string name;
  bool present = false;
  if (!in.u32(kind) || !in.ReadStreamUnits(name, present)) return false;
  // Entries of other kinds are passed over without ending the reading.
  if (kind != kMovieKind) return true;
  std::u16string relative = name;
  // Backslash separators in the stored name become forward slashes.
  std::replace(relative.begin(), relative.end(), u'\\', u'/');
  record.list.Add({exeFolder.native() + PathOfText(relative).native(), kind});
  return true;
}

}  // namespace

const MovieEntry& CMovieList::At(std::size_t index) const {
  // The entry is reached by stepping the iterator, so the cost grows with the index.
  if (index >= entries_.size()) throw std::out_of_range("movie list index");
  auto it = entries_.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  return *it;
}

void ClearMovieListRecord(MovieListRecord& record) {
  record.list.RemoveAll();
  record.path1.clear();
  record.path2.clear();
  record.flags = 0;
}

void ReadMovieList(MovieListRecord& record, ByteView list, const std::filesystem::path& exeFolder) {
  SettingsReader in(list);
  std::uint32_t flags = 0, count = 0;
  if (!in.u32(flags)) return;
  record.flags = flags;
  if (!in.u32(count)) return;
  bool plugInsReady = false;
  try {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Reading stops at the first entry the stream cannot hold; entries already added stay.
      const bool more = (flags & kCarriedFlag) ? readCarriedEntry(in, record, plugInsReady)
                                               : readListedEntry(in, record, exeFolder);
      if (!more) break;
    }
  } catch (const CMavrelBaseException& e) {
    // A file that cannot be written ends the reading; the entries read so far stay.
    ReportException(e);
  }
}

void LoadMovieList(const ResourceStore& store, MovieListRecord& record, std::string_view name, std::string_view type) {
  ClearMovieListRecord(record);
  auto list = LoadResourceUnpacked(store, name, type);
  if (!list) return;
  // The flags are peeked here only to learn whether the program folder is needed; ReadMovieList
  // reads them again.
  const std::uint32_t flags = list->size() >= 4 ? readU32At(*list, 0) : 0;
  std::string exeFolder;
  if (!(flags & kCarriedFlag)) {
    try {
      exeFolder = GetExeFolder();
    } catch (const CMavrelBaseException& e) {
      // Without the program folder the listed paths cannot be built, so the list stays empty and
      // only the flags are kept.
      record.flags = flags;
      ReportException(e);
      return;
    }
  }
  ReadMovieList(record, *list, exeFolder);
}

void ReadRegionList(RegionNameList& list, ByteView regions) {
  SettingsReader in(regions);
  std::uint32_t count = 0;
  // A count of 0 leaves list unset rather than making it an empty list.
  if (!in.u32(count) || count == 0) return;
  if (!list) list.emplace();
  try {
    for (std::uint32_t i = 0; i < count; ++i) {
      std::u16string name;
      bool present = false;
      std::uint32_t size = 0;
      if (!in.ReadStreamUnits(name, present) || !in.u32(size)) return;
      auto bytes = in.ReadStreamView(size);
      if (!bytes) return;
      // An entry without a usable name has its bytes skipped.
      const auto plain = present ? PlainFileName(texto::utf16ToUtf8(name)) : std::nullopt;
      if (!plain) continue;
      list->push_back(texto::utf8ToAnsi(*plain));
      // An entry with no bytes keeps its name but writes no .msk file.
      if (size != 0) WriteWholeFile(requireTempFolder() + *plain + ".msk", *bytes);
    }
  } catch (const CMavrelBaseException& e) {
    ReportException(e);
  }
}

void LoadRegionList(const ResourceStore& store, RegionNameList& list, std::string_view name, std::string_view type) {
  if (auto regions = LoadResourceUnpacked(store, name, type)) ReadRegionList(list, *regions);
}

std::size_t ChooseStartIndex(std::uint32_t flags, std::size_t count, std::uint32_t randomValue) {
  if (count == 0 || !(flags & kRandomStartFlag)) return 0;
  // With 3 movies and a random value of 10, the start is index 1.
  return randomValue % count;
}

std::filesystem::path GetStartMovie(const MovieListRecord& record,
                                    const std::function<std::filesystem::path()>& fireOnGetMovie) {
  if (fireOnGetMovie) {
    std::filesystem::path answer = fireOnGetMovie();
    // An empty answer from the callback falls back to the list.
    if (!answer.empty()) return answer;
  }
  const std::size_t count = record.list.GetCount();
  if (count == 0) return {};
  std::random_device device;
  return record.list.At(ChooseStartIndex(record.flags, count, device())).path;
}

void WriteListString(ByteWriter& w, std::u16string_view text) {
  // The count includes a terminating zero unit: "ab" is written as 3, 'a', 'b', 0.
  w.u32(static_cast<std::uint32_t>(text.size() + 1));
  for (char16_t u : text) w.u16(u);
  w.u16(0);
}

Bytes EncodeMovieList(std::uint32_t flags, const std::vector<MovieListItem>& items) {
  ByteWriter w;
  w.u32(flags);
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) {
    w.u32(item.kind);
    WriteListString(w, item.name);
    // Content is written only for carried lists, in the order readCarriedEntry reads it: kind,
    // name, size, bytes.
    if (flags & kCarriedFlag) {
      w.u32(static_cast<std::uint32_t>(item.content.size()));
      w.bytes(item.content);
    }
  }
  return w.take();
}

Bytes EncodeRegionList(const std::vector<RegionItem>& items) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) {
    WriteListString(w, item.name);
    w.u32(static_cast<std::uint32_t>(item.content.size()));
    w.bytes(item.content);
  }
  return w.take();
}

}  // namespace catalogo
