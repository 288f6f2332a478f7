// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Display-list recording on the device client: between BeginRecording and EndRecording every recorded call goes
// into a private growable stream; EndRecording turns it into a ThreadedDisplayList and runs it once.
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"

void GfxDeviceClient::BeginRecording()
{
    AssertMainThread();
    if (m_RecordingQueue != nullptr)
    {
        // Refused: the running recording stays whole.
        KORVA_ERROR("GfxDevice: a display list is already being recorded");
        return;
    }
    m_RecordingQueue = std::make_unique<ThreadedStreamBuffer>(ThreadedStreamBuffer::kModeGrowable,
                                                              ThreadedStreamBuffer::kMinimumGrowableSize, kMemGfxThread);
    m_RecordingPatches = GfxDisplayListPatches{};
    m_RecordingNotReusable = false;
    m_ShadersSetWhileRecording = false;
    // The recording starts from the stages bound now; the list keeps the ones bound at its end.
    std::copy(m_StageActive, m_StageActive + kShaderTypeCount, m_StageActiveBeforeRecording);
    m_SerializeBeforeRecording = m_Serialize;
    m_Serialize = true;
    m_Writer.SetQueue(m_RecordingQueue.get());
}

void GfxDeviceClient::AddRecordingPatch(int kind, const GfxDisplayListPatch& patch)
{
    KORVA_ASSERT(IsRecording(), "a patch outside a recording");
    m_RecordingPatches.patches[kind].push_back(patch);
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** outList, const ShaderPropertySheet& values)
{
    AssertMainThread();
    *outList = nullptr;
    if (m_RecordingQueue == nullptr)
    {
        KORVA_ERROR("GfxDevice: EndRecording without BeginRecording");
        return false;
    }
    m_Writer.WriteCommand(kGfxCmd_EndDisplayList);
    auto* list =
        new ThreadedDisplayList(m_RecordingQueue->GetReadBuffer(), m_RecordingQueue->GetCurrentSize(), m_RecordingPatches,
                                m_ShadersSetWhileRecording, m_StageActive, static_cast<uint32_t>(GetStencilReference()));
    m_Writer.SetQueue(m_MainQueue.get());
    m_Serialize = m_SerializeBeforeRecording;
    std::copy(m_StageActiveBeforeRecording, m_StageActiveBeforeRecording + kShaderTypeCount, m_StageActive);
    m_RecordingQueue.reset();
    const bool reusable = !m_RecordingNotReusable;
    // The recording itself runs once, with the values it was made with.
    list->Call(*this, values);
    if (!reusable)
    {
        list->Release();
        return false;
    }
    *outList = list;
    return true;
}

void GfxDeviceClient::SetStageActiveFromDisplayList(const bool stageActive[6])
{
    std::copy(stageActive, stageActive + kShaderTypeCount, m_StageActive);
}
