// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label) : AsyncOperation(label) {}

// Does nothing by default; an operation that wants its timings overrides it.
void PreloadManagerOperation::ReportTimings(float, float, float, float) {}
