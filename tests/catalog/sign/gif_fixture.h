// Test helper: small GIF files built byte by byte, with the colour tables and pixels asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Colours = std::vector<uint32_t>;  // 0xBBGGRR: first byte of an entry least significant

inline void AppendTable(std::string& out, const Colours& colours) {
  for (uint32_t c : colours) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    out.push_back(static_cast<char>((c >> 16) & 0xFF));
  }
}

// The size bits of a packed byte for a table of `count` entries (a power of two >= 2).
inline char SizeBits(size_t count) {
  int bits = 0;
  while ((2u << bits) < count) ++bits;
  return static_cast<char>(bits);
}

struct GifParts {
  Colours global;      // empty: no global colour table
  Colours local;       // empty: no local colour table
  bool extension;      // a graphic control extension before the image
  std::string pixels;  // stands in for the image data
};

inline const char kPixels[] = "\x02\x02\x4C\x01\x00";

inline std::string MakeGif(const Colours& global, const Colours& local = {}, bool extension = true,
                           const std::string& pixels = kPixels) {
  const GifParts p{global, local, extension, pixels};
  std::string g = "GIF89a";
  g += std::string("\x10\x00\x10\x00", 4);  // 16 x 16
  g.push_back(static_cast<char>(p.global.empty() ? 0 : 0x80 | SizeBits(p.global.size())));
  g += std::string("\x00\x00", 2);
  AppendTable(g, p.global);
  if (p.extension) g += std::string("!\xF9\x04\x01\x00\x00\x00\x00", 8);
  g += ',';
  g += std::string("\x00\x00\x00\x00\x10\x00\x10\x00", 8);
  g.push_back(static_cast<char>(p.local.empty() ? 0 : 0x80 | SizeBits(p.local.size())));
  AppendTable(g, p.local);
  g += p.pixels;
  g += ';';
  return g;
}

inline const Colours kFour = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// One of a set of icons: the same four colours, and pixels that differ by `shade`.
inline std::string IconGif(char shade) {
  return MakeGif(kFour, {}, true, std::string("\x02\x02\x4C") + shade);
}
