// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"

#include "Runtime/PreloadManager/PreloadManager.h"

namespace
{
UnusedAssetCollectorFunction s_Collector = nullptr;
} // namespace

void SetUnusedAssetCollectorFunction(UnusedAssetCollectorFunction function)
{
    s_Collector = function;
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(bool firstOption, bool secondOption)
    : PreloadManagerOperation(kMemDefault), m_FirstOption(firstOption), m_SecondOption(secondOption)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    // The loading thread's share, closing the serialized files no object uses any more, belongs to the
    // persistent manager, which the object model reaches only through IPersistentObjectStore; that interface
    // has no such call, so the thread has nothing to do here.
}

bool UnloadUnusedAssetsOperation::IntegrateTimeSliced(int)
{
    return true;
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    if (s_Collector != nullptr)
        s_Collector(m_FirstOption, m_SecondOption);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool firstOption, bool secondOption)
{
    UnloadUnusedAssetsOperation* operation = KORVA_NEW(UnloadUnusedAssetsOperation, kMemDefault)(firstOption, secondOption);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
