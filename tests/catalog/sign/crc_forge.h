// Test helper: the CRC-32 of bytes, and four bytes that force any CRC onto given contents.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

// CRC-32 as ZIP computes it, to build a colliding pair without reading files.
inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string WithTail(const std::string& prefix, uint32_t tail) {
  std::string out = prefix;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((tail >> (8 * i)) & 0xFF);
  return out;
}

// Four bytes appended to `prefix` that give the CRC `target`. The CRC of a fixed-length
// message is affine in its bits over GF(2), so the tail solves a 32 x 32 linear system.
inline uint32_t SolveTail(const std::string& prefix, uint32_t target) {
  const uint32_t base = Crc32(WithTail(prefix, 0));
  // Each row: the column image of one tail bit, and that bit as the unknown's marker.
  std::array<std::pair<uint32_t, uint32_t>, 32> rows;
  for (int i = 0; i < 32; ++i) rows[i] = {Crc32(WithTail(prefix, 1u << i)) ^ base, 1u << i};
  uint32_t want = target ^ base;
  uint32_t tail = 0;
  // Gaussian elimination on the images: reduce `want` to zero, collecting the bits used.
  for (int bit = 31; bit >= 0; --bit) {
    int pivot = -1;
    for (int r = 0; r < 32; ++r)
      if ((rows[r].first >> bit) & 1u) {
        pivot = r;
        break;
      }
    if (pivot < 0) continue;
    const auto p = rows[pivot];
    for (auto& row : rows)
      if (&row != &rows[pivot] && ((row.first >> bit) & 1u)) {
        row.first ^= p.first;
        row.second ^= p.second;
      }
    rows[pivot].first = 0;
    if ((want >> bit) & 1u) {
      want ^= p.first;
      tail ^= p.second;
    }
  }
  return tail;
}
