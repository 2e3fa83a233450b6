#pragma once
// The header of a Flash movie (plain "FWS" or zlib-compressed "CWS"), or of a projector program
// that carries a movie at its end: frame rectangle, rate, frame count and background colour.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/InputFile.h"

namespace catalogo {

struct MovieHeader {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels (twips / 20)
  std::uint16_t frameRate = 0;                            // integer part of the 8.8 rate
  std::uint16_t frameCount = 0;
  std::int32_t background = -1;  // 0xRRGGBB, -1 when the movie sets none
  std::uint32_t version = 0;
  std::uint32_t fileLength = 0;  // as the header states it (uncompressed)
  bool operator==(const MovieHeader&) const = default;
};

class CMovieHeaderReader {
 public:
  // Opens a movie file; closes any previous one.
  bool Open(const std::filesystem::path& path);
  // Opens a movie that starts at offset within a file (the one carried by a projector).
  bool OpenAt(const std::filesystem::path& path, std::uint64_t offset);
  bool ReadHeader(MovieHeader& header);
  void Close();

 private:
  std::optional<InputFile> file_;
  std::uint64_t base_ = 0;
};

// Parses a header from bytes that start with the signature; the body of a "CWS" movie is
// inflated (at most kMaxMovieBodySize bytes). False when the signature is not a movie's or the
// header ends before the frame count.
inline constexpr std::uint32_t kMaxMovieBodySize = 64u * 1024 * 1024;
bool ParseMovieHeader(ByteView bytes, MovieHeader& header);

bool IsProjectorExe(const std::filesystem::path& path);
bool IsMovieFile(const std::filesystem::path& path);

// The header of a movie file or of a projector program; a zero record with background -1 when
// neither. A file error is shown (ReportMessage) and leaves the record as read so far.
void GetMovieInfo(const std::filesystem::path& path, MovieHeader& header);
void GetMovieInfoOfPath(const std::filesystem::path& path, std::int32_t& width, std::int32_t& height);

}  // namespace catalogo
