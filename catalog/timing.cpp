// The catalogue's stopwatch: lap and master start, elapsed texts and the throughput figure.
#include <cmath>
#include <cstdio>

#include "catalog/fsort_list.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/locale.h"

namespace {

// A whole number with the country's thousands separator between groups of three digits.
std::string WithThousands(double value) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", value);
  std::string plain(digits);
  std::string sign;
  if (!plain.empty() && plain.front() == '-') {
    sign = "-";
    plain.erase(0, 1);
  }
  const char separator = platform::ThousandsSeparator();
  std::string grouped;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) grouped += separator;
    grouped += plain[i];
  }
  return sign + grouped;
}

}  // namespace

void FSortListT::StartTimer() { lapStart_ = GetNow(); }

void FSortListT::StartMasterTimer() { masterStart_ = GetNow(); }

std::string FSortListT::GetElapsedTime() const { return ElapsedSinceText(lapStart_); }

std::string FSortListT::GetTotalElapsedTime() const { return ElapsedSinceText(masterStart_); }

std::string FSortListT::CalcThroughPut(double amount) const {
  int32_t seconds = SecondsBetween(masterStart_, GetNow());
  if (seconds == 0) seconds = 1;
  const double rate = amount / seconds;
  return WithThousands(std::isfinite(rate) ? rate : 0.0) + GetMsg(kMsgThroughputUnit);
}
