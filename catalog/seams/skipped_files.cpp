// The tally of skipped files and folders, and its lines in the activity log.
#include "catalog/seams/skipped_files.h"

#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"

namespace {

// One text per reason, in SkipReason order.
constexpr int kReasonTexts[kSkipReasonCount] = {kMsgSkippedUnreadable, kMsgSkippedNoDescriptor,
                                                kMsgSkippedNoExactName};
constexpr int kLogStatistics = 1;

// The status of EMFILE and ENFILE.
constexpr int32_t kStatusNoHandles = 4;

// Not owned here: a tally has to be uninstalled before it is destroyed, or the next skip would be
// noted in a dead object.
SkippedFiles* installed = nullptr;

}  // namespace

SkipReason SkipReasonFor(int32_t status) {
  // Any status but 4, even 0, counts as Unreadable; UnclearName never comes from a status and has
  // to be passed as a reason.
  return status == kStatusNoHandles ? SkipReason::NoDescriptors : SkipReason::Unreadable;
}

void SkippedFiles::Add(std::string_view path, SkipReason reason, size_t memberMark) {
  // The first reason wins: a path noted as Unreadable and later as NoDescriptors stays one
  // Unreadable, and the listener is not told again.
  if (!paths_.emplace(path).second) return;
  ++counts_[static_cast<int>(reason)];
  if (listener_) listener_(path, reason, memberMark);
}

int64_t SkippedFiles::Total() const {
  int64_t total = 0;
  for (const int64_t count : counts_) total += count;
  return total;
}

SkippedFiles* CurrentSkippedFiles() { return installed; }
void SetSkippedFiles(SkippedFiles* skipped) { installed = skipped; }

void NoteSkipped(std::string_view path, int32_t status) {
  if (installed != nullptr) installed->Add(path, SkipReasonFor(status));
}

void NoteSkippedFor(std::string_view path, SkipReason reason) {
  // The mark stays kNotAMember here; a caller that knows where a member's name begins has to call
  // Add itself.
  if (installed != nullptr) installed->Add(path, reason);
}

std::string SkipReasonText(SkipReason reason) {
  return GetMsg(kReasonTexts[static_cast<int>(reason)]);
}

void LogSkipped(const SkippedFiles& skipped) {
  if (skipped.Total() == 0) return;
  LogLine(GetMsg(kMsgSkippedTotal) + std::to_string(skipped.Total()), kLogStatistics);
  for (int i = 0; i < kSkipReasonCount; ++i) {
    const auto reason = static_cast<SkipReason>(i);
    // Three unreadable files and one unclear name give the total 4, then two lines, 3 and 1.
    if (skipped.Count(reason) > 0) {
      LogLine(SkipReasonText(reason) + std::to_string(skipped.Count(reason)), kLogStatistics);
    }
  }
}
