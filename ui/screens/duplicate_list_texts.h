// What the duplicate list's two files share: the texts they show, by number, and the
// list's beep.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "platform/beep.h"

namespace ui::duplicate_list_texts {

constexpr int32_t kMsgHelpLabel = 5;
constexpr int32_t kMsgNoDuplicates = 16;
constexpr int32_t kMsgHeader = 11;
constexpr int32_t kMsgFooter = 12;
constexpr int32_t kMsgSurplus = 13;
constexpr int32_t kMsgYes = 14;
constexpr int32_t kMsgNo = 15;
constexpr int32_t kMsgCancel = 2;
constexpr int32_t kMsgOk = 1;
constexpr int32_t kMsgDeleteTitle = 17;
constexpr int32_t kMsgDeleteQuestion = 18;
constexpr int32_t kMsgDeleteFailed = 19;
constexpr int32_t kMsgDeleted = 69;
constexpr int32_t kMsgInfoTitle = 70;
constexpr int32_t kMsgInfoSize = 71;
constexpr int32_t kMsgInfoStamp = 72;
constexpr int32_t kMsgInfoSignature = 73;
constexpr int32_t kMsgInfoShown = 74;
constexpr int32_t kMsgListOpened = 75;
constexpr int32_t kMsgListClosed = 76;
constexpr int32_t kMsgExitLabel = 150;
constexpr int32_t kMsgMarkedTitle = 174;
constexpr int32_t kMsgMoreMarked = 175;
constexpr int32_t kMsgLeaveTitle = 176;
constexpr int32_t kMsgLeaveQuestion = 177;
constexpr int32_t kMsgDeleteLabel = 182;
constexpr int32_t kMsgInfoLabel = 183;
constexpr int32_t kMsgViewLabel = 184;
constexpr int32_t kMsgNoMemberView = 185;
constexpr int32_t kMsgNoViewer = 186;
constexpr int32_t kMsgInfoPacked = 338;
constexpr int32_t kMsgListError = 339;
constexpr int32_t kHelpLeave = 300;
constexpr int32_t kMsgHelpButton = 443;
constexpr int32_t kMsgFilesAnd = 444;
constexpr int32_t kMsgBytes = 445;
constexpr int32_t kMsgMarked = 446;
constexpr int32_t kMsgByteUnits = 447;
constexpr int32_t kMsgRulesLabel = 448;
constexpr int32_t kMsgTrashed = 465;
constexpr int32_t kMsgDeletingTitle = 472;
constexpr int32_t kMsgDeletionStopped = 473;
constexpr int32_t kMsgTrashRefused = 474;
constexpr int32_t kMsgTimesLeftMoved = 475;
constexpr int32_t kMsgNotPutBack = 476;
constexpr int32_t kMsgHiddenName = 477;
constexpr int32_t kMsgLeftHidden = 478;

// The beep of the list and its boxes, when beeps are on.
inline void ListBeep() {
  if (Settings.Beeps != 0) ErrorBeep();
}

}  // namespace ui::duplicate_list_texts
