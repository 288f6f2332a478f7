// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Asynchronous readback through the device client: the engine polls a ThreadedAsyncReadbackData on the main
// thread while the worker drives the device's record and mirrors its status.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadbackData.h"

// Gives the main thread a proxy for a readback record that the worker drives. Submitting numbers
// the submission, queues the work and marks the proxy in progress; updating copies in what the
// worker last mirrored and asks for another step while the readback is unfinished. Without
// serialization the same proxy wraps a record driven directly, and its status is refreshed within
// the submit or update call.
GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    AssertMainThread();
    auto* proxy = KORVA_NEW(ThreadedAsyncReadbackData, kMemGfxThread)();
    if (!m_Serialize)
    {
        proxy->real = m_RealDevice->CreateAsyncReadbackData();
        return proxy;
    }
    m_Writer.WriteCommand(kGfxCmd_CreateAsyncReadbackData);
    m_Writer.WritePointer(proxy);
    EndCommand(kGfxCmd_CreateAsyncReadbackData);
    return proxy;
}

void GfxDeviceClient::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    AssertMainThread();
    if (data == nullptr)
        return;
    auto* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (!m_Serialize)
    {
        m_RealDevice->DeleteAsyncReadbackData(proxy->real);
        KORVA_DELETE(proxy, kMemGfxThread);
        return;
    }
    // The worker may still have commands on this record queued: it frees the proxy after the last of them.
    m_Writer.WriteCommand(kGfxCmd_DeleteAsyncReadbackData);
    m_Writer.WritePointer(proxy);
    EndCommand(kGfxCmd_DeleteAsyncReadbackData);
}

void GfxDeviceClient::SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc)
{
    AssertMainThread();
    auto* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    // The count tells submissions of one reused record apart: the second submit sends 2, and in
    // direct mode the mirror is given the same number.
    ++proxy->submitted;
    if (!m_Serialize)
    {
        m_RealDevice->SubmitAsyncReadback(proxy->real, desc);
        proxy->Mirror(proxy->submitted);
        proxy->status = proxy->real->status;
        return;
    }
    m_Writer.WriteCommand(kGfxCmd_SubmitAsyncReadback);
    m_Writer.WritePointer(proxy);
    m_Writer.WriteRecord(desc);
    m_Writer.WriteI32(proxy->submitted);
    EndCommand(kGfxCmd_SubmitAsyncReadback);
    // Set at once instead of waiting for the mirror: UpdateAsyncReadbackData sends nothing unless
    // the status is in progress, so a status left from an earlier submission could stop the
    // polling.
    proxy->status = kGfxReadbackInProgress;
}

void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    AssertMainThread();
    auto* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (!m_Serialize)
    {
        m_RealDevice->UpdateAsyncReadbackData(proxy->real, wait);
        proxy->Mirror(proxy->submitted);
        proxy->status = proxy->real->status;
        return;
    }
    proxy->TakeMirror();
    if (proxy->status != kGfxReadbackInProgress)
        return;
    m_Writer.WriteCommand(kGfxCmd_UpdateAsyncReadbackData);
    m_Writer.WritePointer(proxy);
    m_Writer.WriteBool(wait);
    m_Writer.WriteI32(proxy->submitted);
    EndCommand(kGfxCmd_UpdateAsyncReadbackData);
    // Without wait, the command just queued may not have run yet; its effect shows in the mirror
    // taken by a later call.
    if (!wait)
        return;
    m_Worker->WaitForReply();
    proxy->TakeMirror();
}
