// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"

#include "Runtime/Logging/LogAssert.h"

// Logs the undisposed-group error out of line, so the header's templates need not include the
// logging header.
void ReportUndisposedCullingGroup()
{
    KORVA_ERROR("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely "
                "result in a crash.");
}
