// Numbers as the user reads them: whole numbers with the country's thousands separator.
#pragma once

#include <cstdint>
#include <string>

// A whole number with the country's thousands separator between groups of three digits.
std::string WithThousands(int64_t value);
