// The progress line seam: the line the screens installed, if any.
#include "catalog/seams/progress.h"

namespace {

ProgressLine* installedLine = nullptr;

}  // namespace

ProgressLine* CurrentProgressLine() { return installedLine; }
void SetProgressLine(ProgressLine* line) { installedLine = line; }
