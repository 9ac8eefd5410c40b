// The file-mask list: which full paths a scan catalogues, by masks with wildcards and sets.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Masks are split, like the paths they test, into three parts: the directory (up to and
// including the last separator), the name, and the extension (from the first dot of the
// last component that is not inside a pair of brackets). Each part of a path is compared
// with the same part of a mask, both taken as padded with blanks to the part limit.
//
// Mask characters: `*` ends the part with success, `?` matches any one character (a
// padding blank too), `(text)` succeeds when text occurs in the rest of the path part,
// `[set]` matches one character of the set, `{set}` skips a run of characters of the set;
// anything else matches itself. A set is a comma-separated list of items: `A-C` is a
// range, `~item` takes characters away, `"item"` is literal; a set that adds nothing
// starts as all 256 characters.
class TMaskList {
 public:
  static constexpr uint8_t kExactCase = 0x01;        // compare with case (clear: ignore it)
  static constexpr uint8_t kExtendedSyntax = 0x02;   // honour `~`, quotes and the brackets
  static constexpr uint8_t kEmptyMatchesAll = 0x80;  // an empty mask part matches anything
  static constexpr int kMaxMasks = 32;

  TMaskList(uint8_t options, int partLimit, char separator);

  // The configuration of the directory scan: options 0x82, part limit 255, '/'.
  static TMaskList ForScan();

  // Adds one mask. An empty mask is ignored (true). A leading `~` makes an exclusion
  // mask, and a mask in double quotes loses them. False, with nothing stored, when 32
  // masks are held already or nothing is left of the mask.
  bool AddMask(std::string_view mask);

  // True when the path is selected: with no masks, always; with only exclusion masks,
  // when none matches; otherwise when a mask matches and no exclusion mask does.
  bool MatchesMasks(std::string_view fullPath) const;

  int Count() const { return static_cast<int>(masks_.size()); }
  int ExclusionCount() const { return exclusionCount_; }
  // The mask texts as stored (after `~` and quotes were taken off).
  const std::string& Text(int index) const { return masks_[index].text; }
  bool IsExclusion(int index) const { return !masks_[index].include; }

 private:
  enum class Op : uint8_t { Star, AnyOne, Literal, Search, InSet, SkipSet };
  struct Token {
    Op op;
    uint8_t ch;        // Literal
    uint16_t index;    // Search: into searches_; InSet/SkipSet: into sets_
    uint32_t maskPos;  // position of the token in its mask part
    uint32_t width;    // characters of the mask the token takes
  };
  struct Part {
    std::vector<Token> tokens;
    int length = 0;  // characters of the mask part
  };
  struct Mask {
    std::string text;
    bool include = true;
    Part dir, name, ext;
  };
  // A part of a path: bytes as found, compared through the case table.
  struct PathPart {
    const unsigned char* data;
    size_t size;
  };

  Part CompilePart(std::string_view text);
  static bool SelectsEverything(const Mask& mask);
  std::bitset<256> ParseSet(std::string_view body) const;
  bool MatchPart(const Part& part, PathPart path) const;
  bool SearchFrom(std::string_view needle, PathPart path, size_t from) const;
  unsigned char PathChar(PathPart path, size_t i) const {
    return i < path.size ? fold_[path.data[i]] : ' ';
  }

  uint8_t options_;
  int partLimit_;
  char separator_;
  int exclusionCount_ = 0;
  bool anySelectsEverything_ = false;  // an include mask such as "*.*"
  std::array<unsigned char, 256> fold_{};
  std::vector<Mask> masks_;
  std::vector<std::bitset<256>> sets_;
  std::vector<std::string> searches_;
};
