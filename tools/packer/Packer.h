#pragma once
// The resource packer: builds every resource of a viewer from plain inputs described by a
// manifest, and writes them into a copy of the viewer's program file (the bundle after the
// program image, then the optional appended archive at the very end).
//
// Manifest: one directive a line, "#" starts a comment, paths relative to the manifest's folder.
//   identity <text>                    resource REELBOX/ID, sealed with the build's digest key
//   settings <file.ini>                resource REELBOX/ST (packed), from key = value lines
//   stamp auto | <32 hex digits>       resource REELBOX/CS (auto: MD5 of the settings stream)
//   movielist <flags>                  resource REELBOX/ML (packed) with the movie lines below
//   movie <kind> <name> [<file>]       an entry of the movie list (the file when carried)
//   region <name> <file>               an entry of REELBOX/RG (packed); the directive "regions"
//                                      alone makes an empty list
//   resource <type> <name> <file> packed|raw
//   archive <folder>                   appended archive of the folder's files and sub-folders
//   include <manifest>                 the directives of another manifest, its paths relative
//                                      to its own folder
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "viewer/formats/Attachments.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/formats/ResourceStore.h"

namespace packer {

// A failure of the packer with its text (bad manifest line, missing input).
struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The settings record from "key = value" lines (UTF-8 texts, numbers decimal or 0x hex).
// Embedded files (miscellaneous.helpFile, about.pictureFile) are paths relative to `folder`.
catalogo::ProjectorSettings ParseSettingsIni(const std::string& text, const std::filesystem::path& folder);

struct Packed {
  std::vector<catalogo::ResourceEntry> resources;
  std::vector<catalogo::ArchiveNode> archive;
  bool hasArchive = false;
};

Packed PackManifest(const std::filesystem::path& manifest);

// The archive nodes of a folder (sorted by name); links are not followed.
std::vector<catalogo::ArchiveNode> ArchiveOfFolder(const std::filesystem::path& folder);

// Writes program + bundle [+ archive] to output.
void WritePackedProgram(const std::filesystem::path& program, const Packed& packed,
                        const std::filesystem::path& output);

}  // namespace packer
