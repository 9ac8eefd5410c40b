// Numbers as the user reads them: whole numbers with the country's thousands separator.
#include "msg/number_text.h"

#include "platform/locale.h"

std::string WithThousands(int64_t value) {
  const bool negative = value < 0;
  const std::string digits =
      std::to_string(negative ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  const char separator = platform::ThousandsSeparator();
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return negative ? "-" + out : out;
}
