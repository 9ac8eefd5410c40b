// The catalogue's stopwatch: lap and master start, elapsed texts and the throughput figure.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "catalog/records/fsort_list.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/number_text.h"

namespace {

// A rate as a whole number, rounded to the nearest (halves to even); rates beyond the
// range of whole numbers are held at its ends.
int64_t WholeRate(double rate) {
  constexpr double kLimit = 9.2e18;
  return static_cast<int64_t>(std::nearbyint(std::clamp(rate, -kLimit, kLimit)));
}

}  // namespace

void FSortListT::StartTimer() { lapStart_ = GetNow(); }

void FSortListT::StartMasterTimer() { masterStart_ = GetNow(); }

std::string FSortListT::GetElapsedTime() const { return ElapsedSinceText(lapStart_); }

std::string FSortListT::GetElapsedTime(int64_t leftOutMs) const {
  const int64_t seconds = SecondsFromTo(lapStart_, GetNow());
  const int64_t leftOut = (std::max<int64_t>(0, leftOutMs) + 500) / 1000;
  return DurationText(static_cast<int32_t>(std::max<int64_t>(0, seconds - leftOut)));
}

std::string FSortListT::GetTotalElapsedTime() const { return ElapsedSinceText(masterStart_); }

std::string FSortListT::CalcThroughPut(double amount) const {
  int32_t seconds = SecondsBetween(masterStart_, GetNow());
  if (seconds == 0) seconds = 1;
  const double rate = amount / seconds;
  return WithThousands(WholeRate(std::isfinite(rate) ? rate : 0.0)) + GetMsg(kMsgThroughputUnit);
}
