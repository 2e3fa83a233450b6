#pragma once
// Small functions on paths shared by the host, the viewer's private temporary folder, and the
// safe writing of files whose names come from resources and archives.
//
// Paths are text in the file system's encoding with "/" as the separator; splitting also
// accepts "\", since relative paths from stored data and movies may arrive written that way.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/formats/Bytes.h"

namespace catalogo {

inline constexpr char kSeparator = '/';

std::string GetFolderOfPath(std::string_view path);    // /a/b.swf -> /a/
std::string GetFileNameOfPath(std::string_view path);  // /a/b.swf -> b.swf
std::string GetPathWithoutExt(std::string_view path);  // /a/b.swf -> /a/b
std::string GetBaseName(std::string_view path);        // /a/b.swf -> b
std::string GetExtension(std::string_view path);       // /a/b.swf -> .swf; "" when none

// Folder of the running program, ending with the separator. Raises CMavrelBaseException when
// the program's path cannot be read.
std::string GetExeFolder();

// Ends the path with the separator: a trailing "\" is replaced, a trailing "/" kept, anything
// else gets "/" appended.
void AppendBackslash(std::string& path);

bool DirectoryExists(std::string_view path);
bool FileExists(std::string_view path);

// Replaces every old character by the new one and returns how many were replaced.
int ReplaceChar(std::string& text, char oldChar, char newChar);

// A new random GUID in its braced upper-case text form, 38 characters.
std::string NewGuidString();

// The lock file in the temporary folder, held while the viewer runs.
inline constexpr const char* kTempFolderLock = ".catalogo.lock";

// Where the per-run folder may go, in the order tried: TMP, TEMP and TMPDIR (each when set and
// shorter than 260 characters), then the system's temporary folder; no folder twice.
std::vector<std::string> TempFolderBases();
// Makes the per-run folder (a braced GUID) in the first of TempFolderBases() where it can be
// made: a variable naming a missing folder, a file or a place that cannot be written to gives
// way to the next. The folder is private to the user (0700), holds a lock file locked for the
// whole run, and its path is kept with a trailing separator. Folders that earlier runs left
// behind when they were killed or their removal was cut short (their lock free, or gone from a
// private folder) are removed first. Raises
// CMavrelBaseException, naming each place tried and the system's reason, when the folder can be
// made nowhere.
void CreateTempFolder();
void CreateTempFolder(const std::vector<std::string>& bases);
// The temporary folder with its trailing separator; empty before it exists.
std::string GetTempFolder();
// Deletes the temporary folder and forgets it.
void DeleteTempFolder();

// Deletes a folder with everything in it. Links inside are removed, never followed; failures
// are ignored (what cannot be deleted stays, and so does its folder). A viewer's lock file
// (kTempFolderLock) goes last, once nothing else is left beside it: a removal cut short leaves a
// temporary folder that a later start's sweep still knows as a viewer's. With a deadline, the
// removal stops there.
void DeleteFolderTree(std::string_view path);
void DeleteFolderTree(std::string_view path, std::chrono::steady_clock::time_point deadline);

// A name from a resource, archive or stream reduced to a plain file name: the part after the
// last "/" or "\". Nothing when that part is empty, "." or "..".
std::optional<std::string> PlainFileName(std::string_view name);

// Creates or replaces a regular file with the bytes; a link in its place is not followed.
// Raises CMavrelBaseException when the file cannot be written.
void WriteWholeFile(const std::filesystem::path& path, ByteView data);

// Creates a folder private to the user when it is missing. False when it cannot be made or when
// something other than a real folder (a file, a link to a folder) holds the name, with or
// without a trailing separator.
bool EnsurePrivateFolder(const std::filesystem::path& path);

}  // namespace catalogo
