/*
 * Turns a manifest of directives into a packed program. ReadManifest walks the manifest and the
 * manifests it includes, filling one shared ManifestState. PackManifest then appends the stamp,
 * movie list and region resources, which depend on the whole manifest. Settings files go through
 * ParseSettingsIni, which looks up a table of setters keyed "group.field", and folders become
 * archive trees through ArchiveOfFolder. WritePackedProgram appends the encoded resource bundle,
 * and the archive when one was given, to the program's bytes and moves the result into place.
 * Malformed lines, unreadable files and bad values throw PackError.
 */
#include "tools/packer/Packer.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/text/Texto.h"
#include "viewer/formats/Identity.h"
#include "viewer/formats/Md5.h"
#include "viewer/formats/MovieList.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/SettingsStream.h"

namespace packer {
namespace {

using catalogo::Bytes;
using catalogo::ProjectorSettings;

// Strips only spaces, tabs and CR, so CR LF lines lose their CR. A string of nothing but those
// characters gives an empty string.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

// Reads the whole file into memory. A file that cannot be opened throws with its path.
Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw PackError("cannot read " + p.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Base 0 accepts decimal, "0x" hex and leading-zero octal: "0x1F" is 31 and "010" is 8. Trailing
// text such as "12a" is refused, and so is any value above 0xFFFFFFFF. The stoull failures
// (invalid_argument, out_of_range) are logic_errors and become PackError here.
std::uint32_t number(const std::string& v) {
  try {
    std::size_t used = 0;
    const unsigned long long n = std::stoull(v, &used, 0);
    if (used != v.size() || n > 0xFFFFFFFFull) throw PackError("not a number: " + v);
    return static_cast<std::uint32_t>(n);
  } catch (const std::logic_error&) {
    throw PackError("not a number: " + v);
  }
}

// A leading minus parses the rest as unsigned and negates it, so "-0x10" gives -16.
std::int32_t signedNumber(const std::string& v) {
  if (!v.empty() && v[0] == '-') return -static_cast<std::int32_t>(number(v.substr(1)));
  return static_cast<std::int32_t>(number(v));
}

// Same syntax as number, but bounded to 0xFFFF: "65536" throws.
std::uint16_t number16(const std::string& v) {
  const std::uint32_t n = number(v);
  if (n > 0xFFFF) throw PackError("not a 16-bit number: " + v);
  return static_cast<std::uint16_t>(n);
}

// Each part is trimmed: "a, b" gives {"a", "b"}. getline yields no trailing empty part, so "a,"
// gives {"a"}, and an empty string gives no parts.
std::vector<std::string> splitOn(const std::string& v, char c) {
  std::vector<std::string> parts;
  std::stringstream in(v);
  for (std::string part; std::getline(in, part, c);) parts.push_back(trim(part));
  return parts;
}

std::string ansi(const std::string& utf8) { return texto::utf8ToAnsi(utf8); }

// "height, width, escapement, orientation, weight, italic, underline, strike-out, charset,
// out precision, clip precision, quality, pitch and family, face name"
catalogo::FontRecord font(const std::string& v) {
  // Because the face name is the fourteenth comma-separated part, a face name that holds a comma
  // makes 15 parts and is refused.
  const auto p = splitOn(v, ',');
  if (p.size() != 14) throw PackError("a font needs 14 values: " + v);
  catalogo::FontRecord f;
  f.height = signedNumber(p[0]), f.width = signedNumber(p[1]), f.escapement = signedNumber(p[2]);
  f.orientation = signedNumber(p[3]), f.weight = signedNumber(p[4]);
  // Values five to twelve fill these one-byte fields in this order.
  std::uint8_t* bytes[] = {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision, &f.clipPrecision,
                           &f.quality, &f.pitchAndFamily};
  for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<std::uint8_t>(number(p[5 + i]));
  f.faceName = ansi(p[13]);
  return f;
}

using Setter = std::function<void(ProjectorSettings&, const std::string&, const std::filesystem::path&)>;

// Pointers to members let one template write any 32-bit field of any settings group. The folder
// argument is ignored.
template <typename T>
Setter u32Field(T ProjectorSettings::*group, std::uint32_t T::*field) {
  return [=](ProjectorSettings& s, const std::string& v, const std::filesystem::path&) { (s.*group).*field = number(v); };
}
template <typename T>
Setter u16Field(T ProjectorSettings::*group, std::uint16_t T::*field) {
  return [=](ProjectorSettings& s, const std::string& v, const std::filesystem::path&) { (s.*group).*field = number16(v); };
}
template <typename T>
Setter textField(T ProjectorSettings::*group, std::string T::*field) {
  return [=](ProjectorSettings& s, const std::string& v, const std::filesystem::path&) { (s.*group).*field = ansi(v); };
}
// The path is resolved against the settings file's folder and stored as a path, not read. An empty
// value leaves the field unchanged. A value naming anything other than an existing regular file
// throws.
template <typename T>
Setter fileField(T ProjectorSettings::*group, std::string T::*field) {
  return [=](ProjectorSettings& s, const std::string& v, const std::filesystem::path& folder) {
    if (v.empty()) return;
    const auto p = folder / v;
    if (!std::filesystem::is_regular_file(p)) throw PackError("no such file: " + p.string());
    (s.*group).*field = p.string();
  };
}

const std::map<std::string, Setter>& setters() {
  using S = ProjectorSettings;
  // Built once, on the first call, as a function-local static. Keys are "group.field" strings
  // matched exactly, case included.
  static const std::map<std::string, Setter> table = [] {
    std::map<std::string, Setter> t;
    // The position in this list is the index into s.product: "product.name" writes product[0],
    // "product.version" writes product[6].
    const char* product[] = {"name", "description", "company", "copyright", "trademarks", "comments", "version"};
    for (int i = 0; i < 7; ++i) {
      t[std::string("product.") + product[i]] = [i](S& s, const std::string& v, const std::filesystem::path&) {
        s.product[i] = ansi(v);
      };
    }
    using A = catalogo::AppearanceSettings;
    t["appearance.windowShape"] = u32Field(&S::appearance, &A::windowShape);
    t["appearance.borderStyle"] = u32Field(&S::appearance, &A::borderStyle);
    t["appearance.borderIcons"] = u32Field(&S::appearance, &A::borderIcons);
    t["appearance.scaleMode"] = u32Field(&S::appearance, &A::scaleMode);
    t["appearance.maskName"] = textField(&S::appearance, &A::maskName);
    t["appearance.caption"] = textField(&S::appearance, &A::caption);
    using P = catalogo::SizeAndPosSettings;
    t["sizeAndPos.windowSize"] = u32Field(&S::sizeAndPos, &P::windowSize);
    t["sizeAndPos.width"] = u16Field(&S::sizeAndPos, &P::width);
    t["sizeAndPos.height"] = u16Field(&S::sizeAndPos, &P::height);
    t["sizeAndPos.pos"] = u32Field(&S::sizeAndPos, &P::pos);
    t["sizeAndPos.x"] = u16Field(&S::sizeAndPos, &P::x);
    t["sizeAndPos.y"] = u16Field(&S::sizeAndPos, &P::y);
    t["sizeAndPos.bKeepRatio"] = u32Field(&S::sizeAndPos, &P::bKeepRatio);
    using I = catalogo::InteractionSettings;
    t["interaction.lBtnClk"] = u32Field(&S::interaction, &I::lBtnClk);
    t["interaction.rBtnClk"] = u32Field(&S::interaction, &I::rBtnClk);
    t["interaction.keyPress"] = u32Field(&S::interaction, &I::keyPress);
    t["interaction.exitKeys"] = u32Field(&S::interaction, &I::exitKeys);
    t["interaction.flags"] = u32Field(&S::interaction, &I::flags);
    t["interaction.hotKey"] = u16Field(&S::interaction, &I::hotKey);
    t["interaction.hotKeyModifiers"] = u16Field(&S::interaction, &I::hotKeyModifiers);
    using B = catalogo::BehaviourSettings;
    t["behaviour.extendContextMenu"] = u32Field(&S::behaviour, &B::extendContextMenu);
    t["behaviour.flags"] = u32Field(&S::behaviour, &B::flags);
    using M = catalogo::MiscellaneousSettings;
    t["miscellaneous.flags"] = u32Field(&S::miscellaneous, &M::flags);
    t["miscellaneous.background"] = u32Field(&S::miscellaneous, &M::background);
    t["miscellaneous.helpFile"] = fileField(&S::miscellaneous, &M::helpFile);
    using About = catalogo::AboutSettings;
    // about.text1 to about.text4 write texts[0] to texts[3].
    for (int i = 0; i < 4; ++i) {
      t["about.text" + std::to_string(i + 1)] = [i](S& s, const std::string& v, const std::filesystem::path&) {
        s.about.texts[i] = ansi(v);
      };
    }
    // The suffixes 1 and 2 map to index 0 and 1 of the colours, values and fonts.
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i + 1);
      t["about.colour" + n] = [i](S& s, const std::string& v, const std::filesystem::path&) { s.about.colours[i] = number(v); };
      t["about.value" + n] = [i](S& s, const std::string& v, const std::filesystem::path&) { s.about.values[i] = number(v); };
      t["about.font" + n] = [i](S& s, const std::string& v, const std::filesystem::path&) { s.about.fonts[i] = font(v); };
    }
    t["about.pictureFile"] = fileField(&S::about, &About::pictureFile);
    // A separate field from the numbered about.text1 to about.text4.
    t["about.text"] = textField(&S::about, &About::text);
    using R = catalogo::BuildRecord;
    t["build.value1"] = u32Field(&S::build, &R::value1);
    t["build.value2"] = u32Field(&S::build, &R::value2);
    t["build.value3"] = u32Field(&S::build, &R::value3);
    t["build.value4"] = u16Field(&S::build, &R::value4);
    t["build.value5"] = u16Field(&S::build, &R::value5);
    t["build.text1"] = [](S& s, const std::string& v, const std::filesystem::path&) { s.build.text1 = ansi(v); };
    t["build.text2"] = textField(&S::build, &R::text2);
    // Eight 16-bit values: year, month, day of week, day, hour, minute, second, milliseconds.
    t["build.time"] = [](S& s, const std::string& v, const std::filesystem::path&) {
      const auto p = splitOn(v, ',');
      if (p.size() != 8) throw PackError("build.time needs 8 values");
      for (int i = 0; i < 8; ++i) {
        const std::uint16_t n = number16(p[i]);
        s.build.time[2 * i] = static_cast<std::uint8_t>(n);
        s.build.time[2 * i + 1] = static_cast<std::uint8_t>(n >> 8);
      }
    };
    return t;
  }();
  return table;
}

std::u16string utf16(const std::string& utf8) { return texto::utf8ToUtf16(utf8); }

// "auto" stores the MD5 of the settings stream from the last settings directive read. Otherwise
// each pair of hex digits becomes one byte, so "0a" gives 10 and 32 digits give 16 bytes.
Bytes stampFrom(const std::string& v, const Bytes& settingsStream) {
  if (v == "auto") {
    const auto d = catalogo::Md5Buffer(settingsStream);
    return Bytes(d.begin(), d.end());
  }
  if (v.size() != 32) throw PackError("a stamp is 32 hex digits or auto");
  Bytes out;
  for (std::size_t i = 0; i < 32; i += 2) out.push_back(static_cast<std::uint8_t>(number("0x" + v.substr(i, 2))));
  return out;
}

// A name the viewer writes as given: it reduces any name to the part after its last "/" or
// "\", and splits archive paths at both, so a name holding either could never be served.
const std::string& servableName(const std::string& name, const std::string& what) {
  // Rejects empty names, "." and "..", and any name holding "/" or "\".
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    throw PackError(what + " name cannot be served by the viewer: " + name);
  return name;
}

}  // namespace

// Blank lines and lines starting with "#" or ";" are skipped. The key is the trimmed text before
// the first "=", and the value, which may itself hold "=", is everything after it. A key given
// twice keeps its last value. A section header such as "[x]" has no "=" and throws.
ProjectorSettings ParseSettingsIni(const std::string& text, const std::filesystem::path& folder) {
  ProjectorSettings s;
  std::istringstream in(text);
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) throw PackError("settings line " + std::to_string(lineNumber) + ": no '='");
    const std::string key = trim(t.substr(0, eq));
    const auto it = setters().find(key);
    if (it == setters().end()) throw PackError("settings line " + std::to_string(lineNumber) + ": unknown key " + key);
    it->second(s, trim(t.substr(eq + 1)), folder);
  }
  return s;
}

// Sorting fixes the order of the archive regardless of the order the directory lists its entries
// in.
std::vector<catalogo::ArchiveNode> ArchiveOfFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::directory_entry> entries(std::filesystem::directory_iterator(folder), {});
  std::sort(entries.begin(), entries.end());
  std::vector<catalogo::ArchiveNode> nodes;
  for (const auto& e : entries) {
    // symlink_status does not follow links, so a symbolic link is neither a directory nor a
    // regular file here and is skipped. So are sockets and devices.
    const auto status = e.symlink_status();
    catalogo::ArchiveNode node;
    // The name is checked before the entry's type, so a badly named entry stops packing even when
    // it would have been skipped.
    node.name = utf16(servableName(e.path().filename().string(), "archive entry " + e.path().string() + ":"));
    if (std::filesystem::is_directory(status)) {
      node.folder = true;
      node.children = ArchiveOfFolder(e.path());
    } else if (std::filesystem::is_regular_file(status)) {
      node.content = readFile(e.path());
    } else {
      continue;
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

namespace {

// What the directives of a manifest and the manifests it includes build up.
struct ManifestState {
  // Only `out` holds finished resources. The other fields wait for PackManifest, which turns them
  // into the CS, ML and RG resources after every included manifest has been read.
  Packed out;
  Bytes settingsStream;
  std::string stamp;
  // These make PackManifest emit the movie list or region list even when no movie or region lines
  // were given.
  bool haveMovies = false, haveRegions = false;
  std::uint32_t movieFlags = 0;
  std::vector<catalogo::MovieListItem> movies;
  std::vector<catalogo::RegionItem> regions;
};

// The top manifest is depth 0. An include inside a depth-8 manifest throws, which also stops a
// manifest that includes itself.
constexpr int kMaxIncludeDepth = 8;

void ReadManifest(const std::filesystem::path& manifest, ManifestState& st, int depth) {
  std::ifstream in(manifest);
  if (!in) throw PackError("cannot read " + manifest.string());
  const auto folder = manifest.parent_path();
  Packed& out = st.out;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    const std::string t = trim(line);
    // Only "#" starts a comment here, unlike settings files, which also accept ";".
    if (t.empty() || t[0] == '#') continue;
    std::istringstream words(t);
    std::string directive;
    words >> directive;
    std::string rest;
    std::getline(words, rest);
    rest = trim(rest);
    // Builds the error rather than throwing it, so that each call site can throw it.
    auto fail = [&](const std::string& why) {
      return PackError(manifest.string() + ":" + std::to_string(lineNumber) + ": " + why);
    };
    // Directives that read `args` split on whitespace, so their names and files cannot hold
    // spaces. include, settings, identity, stamp and archive take the whole trimmed rest, spaces
    // included.
    std::istringstream args(rest);
    if (directive == "include") {
      if (depth >= kMaxIncludeDepth) throw fail("includes nested too deep");
      // The included manifest's paths resolve against its own folder. It shares `st`, so its
      // settings, stamp, movielist flags and archive can be replaced by later lines, and replace
      // earlier ones.
      ReadManifest(folder / rest, st, depth + 1);
    } else if (directive == "identity") {
      out.resources.push_back({"REELBOX", "ID", catalogo::SealIdentity(utf16(rest), catalogo::BuiltInDigestKey())});
    } else if (directive == "settings") {
      std::ifstream ini(folder / rest);
      if (!ini) throw fail("cannot read " + rest);
      std::stringstream text;
      text << ini.rdbuf();
      // Each settings directive replaces settingsStream and pushes a further ST resource, so
      // "stamp auto" hashes the last settings file read.
      st.settingsStream = catalogo::WriteSettings(ParseSettingsIni(text.str(), folder));
      out.resources.push_back({"REELBOX", "ST", catalogo::PackContainer(st.settingsStream)});
    } else if (directive == "stamp") {
      // Only stored here; stampFrom runs in PackManifest, so stamp may come before or after
      // settings.
      st.stamp = rest;
    } else if (directive == "movielist") {
      st.haveMovies = true;
      st.movieFlags = number(rest);
    } else if (directive == "movie") {
      std::string kind, name, file;
      args >> kind >> name >> file;
      if (name.empty()) throw fail("movie <kind> <name> [<file>]");
      // Only a movie carried as a file has its name checked; a movie given by name alone is not.
      if (!file.empty()) servableName(name, "carried movie");
      catalogo::MovieListItem item{number(kind), utf16(name), {}};
      if (!file.empty()) item.content = readFile(folder / file);
      st.movies.push_back(std::move(item));
    } else if (directive == "regions") {
      // With "regions" alone, an empty region list is still written.
      st.haveRegions = true;
    } else if (directive == "region") {
      std::string name, file;
      args >> name >> file;
      if (file.empty()) throw fail("region <name> <file>");
      st.haveRegions = true;
      st.regions.push_back({utf16(servableName(name, "region")), readFile(folder / file)});
    } else if (directive == "resource") {
      std::string type, name, file, how;
      args >> type >> name >> file >> how;
      // A missing fourth word leaves `how` empty, which is refused.
      if (how != "packed" && how != "raw") throw fail("resource <type> <name> <file> packed|raw");
      const Bytes data = readFile(folder / file);
      out.resources.push_back({type, name, how == "packed" ? catalogo::PackContainer(data) : data});
    } else if (directive == "archive") {
      // A second archive directive replaces the first tree rather than merging with it.
      out.archive = ArchiveOfFolder(folder / rest);
      out.hasArchive = true;
    } else {
      throw fail("unknown directive " + directive);
    }
  }
}

}  // namespace

// The resources come in manifest order, followed by CS, then ML, then RG.
Packed PackManifest(const std::filesystem::path& manifest) {
  ManifestState st;
  ReadManifest(manifest, st, 0);
  Packed& out = st.out;
  if (!st.stamp.empty()) out.resources.push_back({"REELBOX", "CS", stampFrom(st.stamp, st.settingsStream)});
  if (st.haveMovies) {
    out.resources.push_back(
        {"REELBOX", "ML", catalogo::PackContainer(catalogo::EncodeMovieList(st.movieFlags, st.movies))});
  }
  if (st.haveRegions) {
    out.resources.push_back({"REELBOX", "RG", catalogo::PackContainer(catalogo::EncodeRegionList(st.regions))});
  }
  return std::move(out);
}

// The output is the program's bytes, then the resource bundle, then the archive when there is one.
void WritePackedProgram(const std::filesystem::path& program, const Packed& packed,
                        const std::filesystem::path& output) {
  Bytes all = readFile(program);
  const Bytes bundle = catalogo::EncodeResourceBundle(packed.resources);
  all.insert(all.end(), bundle.begin(), bundle.end());
  if (packed.hasArchive) {
    const Bytes archive = catalogo::EncodeArchive(packed.archive);
    all.insert(all.end(), archive.begin(), archive.end());
  }
  // Writing to a side file and renaming it means a failed write throws before the rename, leaving
  // any earlier output in place; the side file stays behind.
  const auto temporary = output.string() + ".packing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
    // The inner scope closes the stream before the permissions and rename steps.
    if (!out) throw PackError("cannot write " + temporary);
  }
  // Copies the program's permissions, such as its execute bits, onto the packed file.
  std::filesystem::permissions(temporary, std::filesystem::status(program).permissions());
  std::filesystem::rename(temporary, output);
}

}  // namespace packer
