// Splitting paths and masks into parts, compiling masks, and matching paths against them.
#include "catalog/walk/mask_list.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"

namespace {

// The closer of a bracket that opens a search text or a set, or 0 for other characters.
char CloserOf(unsigned char c) {
  switch (c) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    default: return 0;
  }
}

// Where the bracket at `open` closes, skipping quoted text inside sets; npos when the
// bracket is never closed (it is then an ordinary character).
size_t FindCloser(std::string_view text, size_t open) {
  const char closer = CloserOf(static_cast<unsigned char>(text[open]));
  const bool quotesCount = closer != ')';
  bool inQuotes = false;
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (quotesCount && text[i] == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && text[i] == closer) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The position of the dot that starts the extension of a last component: the first dot
// that is not inside a pair of brackets; npos when there is none.
size_t ExtensionDot(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') return i;
    if (CloserOf(c) != 0) {
      const size_t close = FindCloser(name, i);
      if (close != std::string_view::npos) i = close;
    }
  }
  return std::string_view::npos;
}

struct SplitText {
  std::string_view dir, name, ext;
};

SplitText Split(std::string_view text, char separator) {
  SplitText out;
  const size_t slash = text.rfind(separator);
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  out.dir = text.substr(0, nameStart);
  const std::string_view last = text.substr(nameStart);
  const size_t dot = ExtensionDot(last);
  out.name = last.substr(0, dot);
  out.ext = dot == std::string_view::npos ? std::string_view() : last.substr(dot);
  return out;
}

// A path's last component without an extension dot takes the extension ".   "; padded
// with blanks to the part limit that is a lone dot.
constexpr unsigned char kNoExtension[] = {'.'};

}  // namespace

TMaskList::TMaskList(uint8_t options, int partLimit, char separator)
    : options_(options), partLimit_(std::clamp(partLimit, 1, 255)), separator_(separator) {
  for (int c = 0; c < 256; ++c) {
    fold_[c] = (options_ & kExactCase) ? static_cast<unsigned char>(c)
                                       : platform::UpperCaseByte(static_cast<uint8_t>(c));
  }
}

TMaskList TMaskList::ForScan() { return TMaskList(kExtendedSyntax | kEmptyMatchesAll, 255, '/'); }

bool TMaskList::AddMask(std::string_view mask) {
  if (mask.empty()) return true;
  bool include = true;
  if (options_ & kExtendedSyntax) {
    if (mask.front() == '~') {
      include = false;
      mask.remove_prefix(1);
    }
    if (mask.size() >= 2 && mask.front() == '"' && mask.back() == '"') {
      mask = mask.substr(1, mask.size() - 2);
    }
  }
  if (mask.empty() || Count() >= kMaxMasks) return false;

  Mask m;
  m.text.assign(mask);
  m.include = include;
  std::string folded(mask);
  for (char& c : folded) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
  const SplitText parts = Split(folded, separator_);
  const bool fill = options_ & kEmptyMatchesAll;
  m.dir = CompilePart(parts.dir.empty() && fill ? std::string_view("*") : parts.dir);
  m.name = CompilePart(parts.name.empty() && fill ? std::string_view("*") : parts.name);
  m.ext = CompilePart(parts.ext.empty() && fill ? std::string_view(".*") : parts.ext);
  anySelectsEverything_ = anySelectsEverything_ || (include && SelectsEverything(m));
  masks_.push_back(std::move(m));
  if (!include) ++exclusionCount_;
  return true;
}

// True for a mask whose every part starts with a star (the extension with a dot and a
// star): it matches any path, since a path's extension part always starts with a dot.
bool TMaskList::SelectsEverything(const Mask& mask) {
  auto leadingStar = [](const Part& part, size_t at) {
    return part.tokens.size() > at && part.tokens[at].op == Op::Star;
  };
  const Part& ext = mask.ext;
  const bool extAll =
      leadingStar(ext, 0) || (!ext.tokens.empty() && ext.tokens[0].op == Op::Literal &&
                              ext.tokens[0].ch == '.' && leadingStar(ext, 1));
  return leadingStar(mask.dir, 0) && leadingStar(mask.name, 0) && extAll;
}

TMaskList::Part TMaskList::CompilePart(std::string_view text) {
  Part part;
  part.length = static_cast<int>(text.size());
  const bool extended = options_ & kExtendedSyntax;
  // Characters past the part limit are never compared.
  const size_t end = std::min(text.size(), static_cast<size_t>(partLimit_));
  for (size_t i = 0; i < end;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    Token t{Op::Literal, c, 0, static_cast<uint32_t>(i), 1};
    const size_t close = extended && CloserOf(c) ? FindCloser(text, i) : std::string_view::npos;
    if (c == '*') {
      t.op = Op::Star;
    } else if (c == '?') {
      t.op = Op::AnyOne;
    } else if (close != std::string_view::npos) {
      const std::string_view body = text.substr(i + 1, close - i - 1);
      if (c == '(') {
        t.op = Op::Search;
        t.index = static_cast<uint16_t>(searches_.size());
        searches_.emplace_back(body);
      } else {
        t.op = c == '[' ? Op::InSet : Op::SkipSet;
        t.index = static_cast<uint16_t>(sets_.size());
        sets_.push_back(ParseSet(body));
      }
      t.width = static_cast<uint32_t>(close - i + 1);
    }
    part.tokens.push_back(t);
    i += t.width;
  }
  return part;
}

std::bitset<256> TMaskList::ParseSet(std::string_view body) const {
  std::bitset<256> added, removed;
  bool addsAnything = false;
  size_t start = 0;
  while (start <= body.size()) {
    // Items end at a comma outside quotes.
    size_t end = start;
    bool inQuotes = false;
    while (end < body.size() && (inQuotes || body[end] != ',')) {
      if (body[end] == '"') inQuotes = !inQuotes;
      ++end;
    }
    std::string_view item = body.substr(start, end - start);
    bool takeAway = false;
    if (!item.empty() && item.front() == '~') {
      takeAway = true;
      item.remove_prefix(1);
    }
    std::bitset<256> chars;
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
      for (char c : item.substr(1, item.size() - 2)) chars.set(static_cast<unsigned char>(c));
    } else if (item.size() == 3 && item[1] == '-') {
      unsigned lo = static_cast<unsigned char>(item[0]);
      unsigned hi = static_cast<unsigned char>(item[2]);
      if (lo > hi) std::swap(lo, hi);
      for (unsigned c = lo; c <= hi; ++c) chars.set(c);
    } else {
      for (char c : item) chars.set(static_cast<unsigned char>(c));
    }
    if (takeAway) {
      removed |= chars;
    } else {
      added |= chars;
      addsAnything = addsAnything || chars.any();
    }
    start = end + 1;
  }
  if (!addsAnything) added.set();
  return added & ~removed;
}

bool TMaskList::SearchFrom(std::string_view needle, PathPart path, size_t from) const {
  const size_t limit = static_cast<size_t>(partLimit_);
  if (needle.size() > limit || from > limit - needle.size()) return needle.empty();
  for (size_t at = from; at + needle.size() <= limit; ++at) {
    size_t k = 0;
    while (k < needle.size() && PathChar(path, at + k) == static_cast<unsigned char>(needle[k])) {
      ++k;
    }
    if (k == needle.size()) return true;
  }
  return false;
}

bool TMaskList::MatchPart(const Part& part, PathPart path) const {
  const size_t limit = static_cast<size_t>(partLimit_);
  size_t pos = 0;  // position in the path part
  for (const Token& t : part.tokens) {
    if (t.maskPos >= limit || pos >= limit) return true;
    switch (t.op) {
      case Op::Star: return true;
      case Op::AnyOne: ++pos; break;
      case Op::Literal:
        if (PathChar(path, pos) != t.ch) return false;
        ++pos;
        break;
      case Op::Search: return SearchFrom(searches_[t.index], path, pos);
      case Op::InSet:
        if (!sets_[t.index].test(PathChar(path, pos))) return false;
        ++pos;
        break;
      case Op::SkipSet: {
        const std::bitset<256>& set = sets_[t.index];
        while (pos < limit && set.test(PathChar(path, pos))) ++pos;
        break;
      }
    }
  }
  // The rest of the mask is padding blanks: the path must have only blanks there too, up
  // to where either side reaches the limit.
  const size_t maskLeft = limit - std::min<size_t>(limit, static_cast<size_t>(part.length));
  const size_t pathLeft = limit - std::min(limit, pos);
  const size_t end = std::min(path.size, pos + std::min(maskLeft, pathLeft));
  for (size_t i = pos; i < end; ++i) {
    if (fold_[path.data[i]] != ' ') return false;
  }
  return true;
}

bool TMaskList::MatchesMasks(std::string_view fullPath) const {
  if (masks_.empty()) return true;
  // The usual "*.*" alone: no need to take the path apart.
  if (anySelectsEverything_ && exclusionCount_ == 0) return true;
  const SplitText split = Split(fullPath, separator_);
  auto asPart = [](std::string_view s) {
    return PathPart{reinterpret_cast<const unsigned char*>(s.data()), s.size()};
  };
  const PathPart dir = asPart(split.dir);
  const PathPart name = asPart(split.name);
  const PathPart ext =
      split.ext.empty() ? PathPart{kNoExtension, sizeof kNoExtension} : asPart(split.ext);
  bool anyMatched = false;
  for (const Mask& m : masks_) {
    // The extension and name are the most selective, so they are tried first.
    if (!MatchPart(m.ext, ext) || !MatchPart(m.name, name) || !MatchPart(m.dir, dir)) continue;
    if (!m.include) return false;  // an exclusion mask matched: nothing can select the path
    anyMatched = true;
  }
  return anyMatched || exclusionCount_ == Count();
}
