// Files and folders a search run could not take in, counted by reason, so that none is
// missing from the result without a word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

// Paths too long for the system are no reason: they are opened through the descriptors
// of their folders.
enum class SkipReason : int {
  Unreadable,     // could not be opened or read (no permission, a read error)
  NoDescriptors,  // no file descriptor was left to open it with
  UnclearName,    // an archive member whose name the archive's listing cannot give exactly
};
inline constexpr int kSkipReasonCount = 3;

// The reason a failure with this status stands for.
SkipReason SkipReasonFor(int32_t status);

class SkippedFiles {
 public:
  // Where a skipped path is an archive member's, the offset of the mark between the
  // archive's path and the member's name; kNotAMember for a file or folder of its own.
  static constexpr size_t kNotAMember = std::string_view::npos;
  // Told of each path the first time it is skipped (the printing mode names them).
  using Listener = std::function<void(std::string_view path, SkipReason reason, size_t memberMark)>;
  void SetListener(Listener listener) { listener_ = std::move(listener); }

  // Notes a path; a path noted before (a file asked for twice) counts once.
  void Add(std::string_view path, SkipReason reason, size_t memberMark = kNotAMember);
  int64_t Count(SkipReason reason) const { return counts_[static_cast<int>(reason)]; }
  int64_t Total() const;

 private:
  std::array<int64_t, kSkipReasonCount> counts_{};
  std::unordered_set<std::string> paths_;
  Listener listener_;
};

// The tally of the search run under way, installed by the run for its lifetime; without
// one, skips go uncounted.
SkippedFiles* CurrentSkippedFiles();
void SetSkippedFiles(SkippedFiles* skipped);

// Notes a path that failed with `status` in the installed tally (if any).
void NoteSkipped(std::string_view path, int32_t status);
// Notes a path skipped for `reason` in the installed tally (if any).
void NoteSkippedFor(std::string_view path, SkipReason reason);

// The text that names a reason, as the log and the printing mode put it before a count
// or a path.
std::string SkipReasonText(SkipReason reason);

// The activity log's account (level 1): the total and each reason that occurred; nothing
// when nothing was skipped.
void LogSkipped(const SkippedFiles& skipped);
