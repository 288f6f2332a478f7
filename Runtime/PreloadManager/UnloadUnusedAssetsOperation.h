// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The unload of unused assets as a preload operation: its collection runs on the main thread, and the loading
// thread starts no other operation before that collection ran (so that an unload queued behind a scene load
// sees the scene's objects and the next load does not race the collection).
#pragma once

#include "Runtime/PreloadManager/PreloadManagerOperation.h"

/// The asset collector: collects and destroys the assets nothing references, on the main thread; the two options
/// belong to the collector (the engine always passes true, false).
using UnusedAssetCollectorFunction = void (*)(bool firstOption, bool secondOption);
/// Installs the collector (null removes it: the operation then collects nothing). Main thread, start-up of the
/// layer that owns the collector.
void SetUnusedAssetCollectorFunction(UnusedAssetCollectorFunction function);

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(bool firstOption, bool secondOption);

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    /// Runs the collector with the two options; progress 1.
    void IntegrateMainThread() override;
    bool AllowParallelExecution() override { return false; }
    const char* GetDebugName() const override { return "UnloadUnusedAssets"; }

private:
    bool m_FirstOption;
    bool m_SecondOption;
};

/// Creates the operation and queues it on the preload manager; the caller owns the returned reference. Main thread.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool firstOption, bool secondOption);
