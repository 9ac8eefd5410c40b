// File sizes as the user writes them: decimal bytes with an optional k, M or G (powers of 1024).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts that report a size typed wrongly, followed by what was typed: one that is no
// size, and a smallest size above the largest.

// Reads a size: digits, then optionally one of k, M, G in either case (1024, 1024^2,
// 1024^3 bytes each); blanks around it are allowed. False, with `bytes` unchanged, for
// anything else: no digits, another suffix, a sign, or a size beyond 64 bits.
bool ParseSize(std::string_view text, uint64_t& bytes);

// The size in the largest of G, M and k that divides it, else in bytes: "0", "1000",
// "4k", "3M", "1536k".
std::string SizeText(uint64_t bytes);
