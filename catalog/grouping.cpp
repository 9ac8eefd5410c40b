// Duplicate grouping: sort orders, the prune walk and the whole reduction to duplicate groups.
#include "catalog/grouping.h"

#include "catalog/catalogue_file.h"
#include "catalog/deletion.h"
#include "catalog/progress.h"
#include "catalog/signature.h"
#include "config/settings.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "platform/paths.h"

namespace {

constexpr int32_t kMsgSorting = 24;
constexpr int32_t kMsgGrouping = 25;
constexpr int32_t kMsgSigning = 26;

void BusyTitle(int32_t message) {
  if (BusyWindow != nullptr) BusyWindow->SetTitle(GetMsg(message));
}

int CompareNumbers(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Signed numbers as unsigned keys that sort the same way.
uint64_t Ascending(int64_t value) { return static_cast<uint64_t>(value) ^ (1ull << 63); }

SortKeyValue SizeKey(const FNodeT& node) { return {Ascending(node.CmpSize), 0}; }

SortKeyValue FinalKey(const FNodeT& node) {
  return {~Ascending(node.CmpSize), Ascending(node.Signature())};
}

void SortByPath(FSortListT& list) { list.SortByPath(); }

bool NeedsSignature(const FNodeT& node) { return node.Crc == -1 && node.ImageSig == -1; }

// Sorting by path only makes the signature pass read directory by directory; when no
// record needs reading (a catalogue written in mode 2 holds them all) the final sort
// decides the order alone.
bool AnySignatureMissing(const FSortListT& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node != nullptr && NeedsSignature(*node)) return true;
  }
  return false;
}

// Files whose signature is still unknown (unreadable, locked, GIFIMAGE.GIF, GIF members)
// would otherwise form a group of their own by the value -1.
void DropUnsigned(FSortListT& list) {
  bool dropped = false;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node != nullptr && node->Signature() == -1) {
      list.DelNode(i);
      dropped = true;
    }
  }
  if (dropped) list.KPack();
}

void ClearProgressLine() {
  if (ProgressLine* line = CurrentProgressLine()) line->Clear();
}

}  // namespace

int CompareByFileName(const FNodeT& a, const FNodeT& b) {
  const int order = platform::CompareIgnoringCase(a.FileNameView(), b.FileNameView());
  return order != 0 ? order : CompareByPath(a, b);
}

int CompareBySize(const FNodeT& a, const FNodeT& b) {
  const int order = CompareNumbers(a.CmpSize, b.CmpSize);
  return order != 0 ? order : CompareByPath(a, b);
}

int CompareByPath(const FNodeT& a, const FNodeT& b) {
  return platform::CompareForSort(a.FullName, b.FullName);
}

int CompareFinalOrder(const FNodeT& a, const FNodeT& b) {
  int order = CompareNumbers(b.CmpSize, a.CmpSize);
  if (order == 0) order = CompareNumbers(a.Signature(), b.Signature());
  return order != 0 ? order : CompareByPath(a, b);
}

bool SameSizeAndSig(const FNodeT& a, const FNodeT& b) { return SameSize(a, b) && SameSig(a, b); }

void Prune(FSortListT& list, SamePredicate same, bool withSeparators) {
  list.SetTotalDupes(0);
  int32_t dupes = 0;
  const FNodeT* anchor = list.Nth(0);
  if (anchor == nullptr) return;
  int g = 0;
  int i = 0;
  for (;;) {
    ++i;
    const FNodeT* current = list.Nth(i);
    TickBusy();
    if (current == nullptr) break;
    if (!same(*anchor, *current)) {
      list.DelNode(g);  // the anchor has no duplicate
      ++g;
      anchor = list.Nth(g);
      continue;
    }
    while (current != nullptr && same(*anchor, *current)) {
      ++i;
      current = list.Nth(i);
      ++dupes;
    }
    if (current == nullptr) break;  // the group just walked ends the list
    if (withSeparators) {
      list.PlaceBefore(FNodeT::MakeSeparator(), i);
      ++i;
    }
    g = i;
    anchor = list.Nth(g);
  }
  // A single record at the very end has not been disposed of by the walk.
  const int last = list.Count() - 1;
  if (list.Count() > 2) {
    const FNodeT* lastNode = list.Nth(last);
    const FNodeT* beforeLast = list.Nth(last - 1);
    if (beforeLast == nullptr || lastNode == nullptr || !same(*lastNode, *beforeLast)) {
      list.DelNode(g);
    }
  }
  list.KPack();
  if (list.Count() == 1) list.ClearList();
  list.SetTotalDupes(dupes);
}

void SortAndPruneUnique(FSortListT& list, int catalogueMode, int method) {
  if (catalogueMode != 0) {
    PurgeNotFoundOnDisk(list);
    if (catalogueMode == 2) GetCRCsForAllMembers(list);
    StoreStream(list, catalogueMode, Settings.CatalogueFile.Str());
  }
  if (BusyWindow != nullptr) BusyWindow->Hide();

  switch (method) {
    case kMethodFileName:
      BusyTitle(kMsgSorting);
      list.Sort(CompareByFileName);
      BusyTitle(kMsgGrouping);
      Prune(list, SameName, true);
      break;
    case kMethodFileSize:
      BusyTitle(kMsgSorting);
      list.SortByKey(SizeKey, CompareByPath);
      BusyTitle(kMsgGrouping);
      Prune(list, SameSize, true);
      break;
    case kMethodSignature:
      BusyTitle(kMsgSorting);
      list.SortByKey(SizeKey, nullptr);
      BusyTitle(kMsgGrouping);
      Prune(list, SameSize, false);
      BusyTitle(kMsgSorting);
      if (AnySignatureMissing(list)) SortByPath(list);
      BusyTitle(kMsgSigning);
      GetCRCsForAllMembers(list);
      DropUnsigned(list);
      ClearProgressLine();
      BusyTitle(kMsgSorting);
      list.SortByKey(FinalKey, CompareByPath);
      BusyTitle(kMsgGrouping);
      // Equal signatures of different sizes are no duplicates, even where two size
      // groups meet in the final order.
      Prune(list, SameSizeAndSig, true);
      break;
    default:
      break;
  }
}

void SortAndPruneUnique(FSortListT& list) {
  SortAndPruneUnique(list, Settings.CatalogueMode, Settings.CompareMethod);
}
