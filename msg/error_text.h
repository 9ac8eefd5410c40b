// Status codes as texts: the class prefix and the text of each known code.
#pragma once

#include <cstdint>
#include <string>

// The text of a status code (class x 10000 + error): "etFatal + File not found" for 2,
// "User Abort" for 10300, the image-reader texts (8600..8608) without prefix, "" when
// the error part is 0, and the run-time error heading with the code for unknown codes.
std::string ErrorText(int32_t code);

// The heading that names codes outside the list, followed by the code in decimal.
inline constexpr const char* kRunTimeErrorHeading = "Run-time error ";
