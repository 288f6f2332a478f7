// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace DirectorTests
{
void RecordingPlayable::PrepareData(const PlayableTraversalContext& context)
{
    ++m_PrepareDataCount;
    m_Events.push_back("data");
    Playable::PrepareData(context);
}

void RecordingPlayable::PrepareFrame(const PlayableTraversalContext& context)
{
    // Delta and event are logged before the base class work and the hook, so whatever those
    // trigger is recorded after them.
    m_PrepareFrameDeltas.push_back(context.m_RemainingDeltaTime);
    m_Events.push_back("frame");
    Playable::PrepareFrame(context);
    // The hook is optional, and calling an empty std::function would throw.
    if (m_OnPrepareFrame)
        m_OnPrepareFrame();
}

void RecordingPlayable::OnPlayStateChanged(int32_t state)
{
    m_Events.push_back("state " + std::to_string(state));
    if (m_OnStateChanged)
        m_OnStateChanged(state);
}

void RecordingOutput::GetEvaluationCallbacks(dynamic_array<PlayableOutputEvaluationCallback>& callbacks)
{
    // The default stage of -1 adds nothing; 0 is a real stage, hence the comparison with >= 0.
    if (m_CallbackStage >= 0)
        callbacks.push_back(PlayableOutputEvaluationCallback{m_Callback, m_CallbackStage});
}

void RecordingOutput::PrepareOutputFrame(PlayableFrameData&, int outputIndex)
{
    ++m_PrepareOutputFrameCount;
    m_LastOutputIndex = outputIndex;
}

RecordingOutput* AddTestOutput(PlayableGraph& graph)
{
    return KORVA_NEW(RecordingOutput, kMemDirector)(&graph);
}

void DirectorTest::SetUp()
{
    // Removes a manager left over from earlier, so that no graphs carry over into this test.
    DestroyDirectorManager();
    CreateDirectorManager();
}

void DirectorTest::TearDown()
{
    DestroyDirectorManager();
    // Both hooks are set through static functions, apart from any manager instance, so they are
    // reset by hand for the next test.
    DirectorManager::SetTimeReader(nullptr);
    DirectorManager::SetRenderFrameQuery(nullptr);
}

PlayableGraph& DirectorTest::NewGraph(const char* name)
{
    return *GetDirectorManager().CreateGraph(name);
}
} // namespace DirectorTests
