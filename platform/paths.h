// Path pieces and the case-insensitive comparisons used for sorting and masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An empty path, or one ending in '/', is unchanged; any other path gets '/' appended.
std::string AddTrailingSeparator(std::string_view path);

// What follows the last '/' (the whole path when there is none).
std::string JustFileName(std::string_view path);

// The path without its file name and without the separator: "/" for a file in the root,
// "" for a bare name.
std::string JustDirName(std::string_view path);

// The text after the last '.' of the file name, cut to 3 characters and upper-cased;
// empty when the name has no '.'.
std::string JustExtension(std::string_view path);

// Replaces the file name's extension with `ext` (given without the dot), or adds one.
std::string ForceExtension(std::string_view path, std::string_view ext);

// The absolute form of a path: relative ones are taken from the current directory;
// "." and ".." are folded and repeated '/' collapsed. Symbolic links are not resolved.
std::string FullPath(std::string_view path);

// Upper case of one byte: a-z to A-Z; 0x80-0xA5 through the locale's toupper when its
// character set is single-byte, unchanged in a UTF-8 locale. The table behind this is
// built on first use and rebuilt by RefreshCaseTable (after the locale changes).
uint8_t UpperCaseByte(uint8_t byte);
void RefreshCaseTable();

// Compares ignoring case; when equal over the common length the shorter text is smaller.
// Answers <0, 0 or >0.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// The sort order of paths: ignoring case, ties broken by plain byte order, so two
// different texts never compare equal.
int CompareForSort(std::string_view a, std::string_view b);

}  // namespace platform
