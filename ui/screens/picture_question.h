// The question before a GIF picture goes that shares only its colours with the rest of
// its group, and the information box's line on how a GIF compares with its group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records/fsort_list.h"
#include "catalog/remove/deletion.h"

namespace ui {

class TMsgBox;

// The user's answer to the picture question.
enum class PictureAnswer : int { No = 0, Yes = 1, All = 2, None = 3 };

// A line of such a question: its text, centred or from the left edge.
struct QuestionLine {
  std::string text;
  bool centred;
};

// A question of the same form for another matter: No (the default), Yes and, when
// `marked`, All and None, whose meanings `allMeans` and `noneMeans` explain under `lines`.
PictureAnswer AskNoYesAllNone(int32_t titleMsg, int32_t helpTopic, std::vector<QuestionLine> lines,
                              int32_t allMeans, int32_t noneMeans, bool marked);

// Asks before a GIF is deleted whose surviving copies share its colours but not its bytes:
// no grouping by colours alone may cost a picture without the user's word. One object
// serves one deletion; in a marked deletion All and None answer for every such picture
// still to come.
class PictureQuestion {
 public:
  explicit PictureQuestion(bool marked) : marked_(marked) {}

  // Deletes the record at 1-based position n as DeleteDuplicate does. When its check finds
  // only copies with the same colours, the user is asked (unless All or None was
  // answered), and on Yes the check runs afresh accepting such copies. A picture the user
  // keeps answers KeepReason::OnlyColours.
  // `copy` is handed to DeleteDuplicate: the copy a marked deletion keeps of the group.
  DeletionOutcome Delete(FSortListT& list, int n, int method, int copy = kWholeGroup);

  // Shows the question for one file; what the user chose (No on Esc).
  PictureAnswer Ask(const std::string& fullName) const;

  static constexpr int32_t kHelpTopic = 304;

 private:
  bool marked_;
  PictureAnswer standing_ = PictureAnswer::No;  // All or None once answered
};

// For a GIF: adds the information box's line saying whether its bytes are those of the
// other files of its group. Nothing for other files, or when no other file is on disk.
void AddPictureContentsLine(TMsgBox& box, const FSortListT& list, int n);

}  // namespace ui
