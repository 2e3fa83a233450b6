#pragma once
// Helpers of the viewer format tests: a hand-written byte builder and a private temporary
// folder per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/HostPaths.h"

namespace catalogo::test {

// Bytes written field by field, little-endian, as the layouts give them.
struct Hand {
  Bytes b;
  Hand& raw(std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  Hand& text(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Hand& u16(std::uint16_t v) { return raw({v & 0xFF, v >> 8}); }
  Hand& u32(std::uint32_t v) {
    return raw({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>(v >> 24)});
  }
  // A stream string: u32 count of units with the NUL, then the units (ASCII here).
  Hand& str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size() + 1));
    for (char c : s) u16(static_cast<unsigned char>(c));
    return u16(0);
  }
  Hand& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// A zlib stream written by hand: header 78 01, one stored block, Adler-32 (big-endian).
inline Bytes StoredZlib(std::string_view data) {
  std::uint32_t a = 1, s = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    s = (s + a) % 65521;
  }
  const std::uint32_t adler = (s << 16) | a;
  const auto n = static_cast<std::uint16_t>(data.size());
  Hand h;
  h.raw({0x78, 0x01, 0x01}).u16(n).u16(static_cast<std::uint16_t>(~n)).text(data);
  h.raw({static_cast<int>(adler >> 24), static_cast<int>((adler >> 16) & 0xFF), static_cast<int>((adler >> 8) & 0xFF),
         static_cast<int>(adler & 0xFF)});
  return h.b;
}

inline Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& p, const Bytes& data) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The names of what was written into the viewer's temporary folder (its lock file left out).
inline std::vector<std::string> WrittenToTempFolder() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(GetTempFolder())) {
    if (e.path().filename() != kTempFolderLock) names.push_back(e.path().filename().string());
  }
  return names;
}

// Each test gets its own scratch folder and its own viewer temporary folder inside it.
class WithTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/', which would leave its first part behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    scratch_ = std::filesystem::path(::testing::TempDir()) / ("viewer-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    setenv("TMP", scratch_.c_str(), 1);
    CreateTempFolder();
  }
  void TearDown() override {
    DeleteTempFolder();
    std::filesystem::remove_all(scratch_);
  }
  std::filesystem::path temp() const { return GetTempFolder(); }
  std::filesystem::path scratch_;
};

}  // namespace catalogo::test
