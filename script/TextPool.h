#pragma once
// Texts kept for as long as a compile lasts (names, literals, patterns): copied into large blocks
// and handed out as views, so that the nodes and instructions that hold them stay trivially
// destructible and a compile (ended by a stop or not) lets go of all its texts a block at a time.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace script {

class TextPool {
 public:
  // A view of a copy of text that stays valid as long as the pool.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > kBlockBytes / 4) return keepAlone(text);
    if (blocks_.empty() || kBlockBytes - used_ < text.size()) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  // A long text gets a block of its own.
  std::string_view keepAlone(std::string_view text) {
    alone_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(alone_.back().get(), text.data(), text.size());
    return {alone_.back().get(), text.size()};
  }

  std::vector<std::unique_ptr<char[]>> blocks_;  // filled in turn, the last one being filled
  std::vector<std::unique_ptr<char[]>> alone_;   // one long text each
  std::size_t used_ = 0;  // bytes used of the last block
};

}  // namespace script
