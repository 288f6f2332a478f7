// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One evaluation of a graph: every output is walked from its source down through the inputs, once per frame ID,
// deciding each playable's effective weight, speed, delay and play state, advancing its time and sending the
// notifications. The output types do their data work afterwards, in their stage callbacks.
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableFrameData.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Walks each output's playable tree from the root down, and runs a graph's stage callbacks when it
// is evaluated immediately. Evaluate fills one frame record, EvaluateOutput copies it for each
// output, and Traverse calls PrepareVisitor on a playable before going into its inputs. The record
// is shared by a whole walk and rewritten for each child, while the traversal context is copied
// per child and carries the remaining delta time down and the changed mark up. PostEvaluate must
// follow Evaluate, as it delivers the source changes the walks recorded. EvaluateImmediate runs
// both, then the callbacks grouped by stage.
struct PlayableTraversalVisitor
{
    // Returns true when the walk may go on into the inputs. After false, Traverse still continues
    // through a passthrough playable.
    bool (*m_Visit)(PlayableTraversalContext& context);
    // Set to 1 at the root and cleared by the first playable that is not thread-safe;
    // EvaluateOutput reads it after the walk.
    uint8_t m_AllThreadSafe;
};

// Clears the evaluating byte on every exit, a managed exception unwinding through a callback included.
struct PlayableGraphEvaluatingScope
{
    explicit PlayableGraphEvaluatingScope(uint8_t& flag) : m_Flag(flag) { m_Flag = 1; }
    ~PlayableGraphEvaluatingScope() { m_Flag = 0; }
    uint8_t& m_Flag;
};

// The effective play state of a child from its parent's state: a delay always wins while the parent plays or is
// paused, a delayed parent delays the whole subtree, and the child's own play flag only counts under a playing
// parent.
int32_t PlayableEffectivePlayState(int32_t parentState, const Playable& child)
{
    if (parentState == kPlayablePlayStateDelayed)
        return kPlayablePlayStateDelayed;
    if (child.m_Delay > 0.0)
        return kPlayablePlayStateDelayed;
    if (parentState == kPlayablePlayStatePlaying && child.m_PlayFlag != 0)
        return kPlayablePlayStatePlaying;
    return kPlayablePlayStatePaused;
}

// Sends what a visit owes the playable, in a fixed order: graph start first, then a play state
// that differs from the last one sent, then graph stop. A starting playable thus hears
// OnGraphStart before OnBehaviourPlay, and a stopping one hears of its new state before
// OnGraphStop.
void UpdatePlayState(Playable& playable, const PlayableTraversalContext& context)
{
    const PlayableFrameData& frame = *context.m_FrameData;
    // An immediate evaluation may be the first a playable sees, so it sends the start as well.
    // SendGraphStart ignores the call when the start was already sent.
    if (frame.m_EvaluationType == kPlayableEvaluationGraphStart || frame.m_EvaluationType == kPlayableEvaluationImmediate)
        playable.SendGraphStart();
    const int32_t state = frame.m_EffectivePlayState;
    if (state != playable.m_LastNotifiedPlayState)
    {
        playable.m_LastNotifiedPlayState = state;
        playable.OnPlayStateChanged(state);
        playable.SendPlayStateNotification(state, context);
    }
    if (frame.m_EvaluationType == kPlayableEvaluationGraphStop)
        playable.SendGraphStop();
}

// Visits one playable: ticks its delay or advances its time, sends the notifications, then calls
// PrepareData or PrepareFrame. It changes the shared frame and the context, and Traverse reads
// both afterwards to work out the values for the inputs.
bool PrepareVisitor(PlayableTraversalContext& context)
{
    Playable& playable = *context.m_Playable;
    PlayableFrameData& frame = *context.m_FrameData;
    // A playable reached a second time under the same frame ID, through another output or another
    // parent, is not advanced again. Without this test, two outputs on one source would move its
    // time by twice the delta.
    if (frame.m_FrameID == playable.m_LastFrameID)
        return false;
    playable.m_LastFrameID = frame.m_FrameID;

    const int32_t type = frame.m_EvaluationType;
    if (type == kPlayableEvaluationGraphStart || type == kPlayableEvaluationGraphStop || type == kPlayableEvaluationGraphDestroy)
    {
        // These evaluations only send notifications: no delay is ticked, no time advances, and the
        // connections-changed bit stays set for the next ordinary evaluation.
        UpdatePlayState(playable, context);
        return true;
    }

    bool delayed = false;
    if (frame.m_ParentPlayState == kPlayablePlayStateDelayed)
        delayed = true;
    else if (frame.m_ParentPlayState == kPlayablePlayStatePlaying && playable.m_Delay > 0.0)
    {
        // The delay is counted in the parent's scaled time. With a delay of 0.01, a remaining
        // delta of 0.016 and a parent speed of 2, it becomes 0.01 - 0.032 = -0.022, so it has run
        // out with 0.022 left over.
        playable.m_Delay -= context.m_RemainingDeltaTime * frame.m_ParentEffectiveSpeed;
        if (playable.m_Delay > 0.0)
        {
            // The delay used up the whole frame, and the zero is copied into the contexts of the
            // inputs, so nothing below this playable has time to consume.
            context.m_RemainingDeltaTime = 0.0;
            delayed = true;
        }
        else
        {
            // The delay ran out within this frame: the playable plays for the part of the frame after it.
            const double overshoot = -playable.m_Delay;
            // Playing starts here even if the flag was 0 before, so the end of a delay also acts
            // as a play request.
            playable.m_PlayFlag = 1;
            playable.m_Delay = 0.0;
            // Dividing by the parent speed turns the overshoot back into unscaled time, here 0.022
            // / 2 = 0.011. AdvanceTime below then scales it by this playable's own effective
            // speed, and the inputs inherit the shortened delta.
            context.m_RemainingDeltaTime = overshoot / frame.m_ParentEffectiveSpeed;
            frame.m_EffectivePlayState = kPlayablePlayStatePlaying;
        }
    }
    else if (playable.m_Delay > 0.0)
        delayed = true;

    if (delayed)
    {
        UpdatePlayState(playable, context);
        // Within its lead time a delayed playable may already prepare its data.
        if (playable.GetLeadTime() >= playable.m_Delay)
            playable.PrepareData(context);
    }
    else
    {
        if (frame.m_EffectivePlayState == kPlayablePlayStatePlaying)
        {
            // Time moves before the notifications and PrepareFrame, so those callbacks see the
            // time of this frame and not of the last one. A paused playable skips the advance.
            playable.AdvanceTime(context.m_RemainingDeltaTime * frame.m_EffectiveSpeed);
            // Traverse stored the root's time before the advance, so it is refreshed here for the
            // playables visited below.
            if (context.m_Parent == nullptr)
                frame.m_RootTime = playable.GetTime();
        }
        UpdatePlayState(playable, context);
        if (frame.m_EffectivePlayState == kPlayablePlayStatePlaying)
            playable.PrepareFrame(context);
    }

    if ((playable.m_Flags & kPlayableConnectionsChanged) != 0)
    {
        // The bit is consumed on this visit. The mark travels up through the contexts in Traverse
        // to EvaluateOutput, which turns it into m_SourceChanged for PostEvaluate.
        context.m_Changed = 1;
        playable.m_Flags &= ~kPlayableConnectionsChanged;
    }
    return true;
}

// Depth-first walk over one playable and its inputs. The caller must have filled the frame with
// this playable's effective values, except at the root, which has no parent and gets them here.
void Traverse(PlayableTraversalVisitor& visitor, PlayableTraversalContext& context)
{
    Playable* playable = context.m_Playable;
    if (playable == nullptr || (playable->m_Flags & kPlayableDestroyed) != 0)
        return;
    PlayableFrameData& frame = *context.m_FrameData;
    if (context.m_Parent == nullptr)
    {
        visitor.m_AllThreadSafe = 1;
        frame.m_RootTime = playable->GetTime();
        frame.m_EffectiveWeight = context.m_Weight;
        frame.m_Weight = context.m_Weight;
        frame.m_EffectiveParentDelay = 0.0;
        frame.m_ParentEffectiveSpeed = 1.0f;
        // On entry the field holds the state Evaluate gave the whole graph, which serves as the
        // parent state of the root.
        frame.m_EffectivePlayState = PlayableEffectivePlayState(frame.m_EffectivePlayState, *playable);
        frame.m_EffectiveSpeed = static_cast<float>(playable->m_Speed);
    }
    visitor.m_AllThreadSafe &= playable->IsThreadSafe() ? 1 : 0;
    // On a worker the walk stops before the visit, so this playable gets no callback and keeps its
    // old frame ID. The cleared byte is never set again within the walk, so siblings still to come
    // are skipped too.
    if (visitor.m_AllThreadSafe == 0 && frame.m_WorkerEvaluation != 0)
        return;
    const bool descend = visitor.m_Visit(context);
    if (!descend && (playable->m_Flags & kPlayablePassthrough) == 0)
        return;

    // These values are copied after the visit, which may have switched the state to playing, and
    // before the loop, which overwrites the shared frame for each input. Reading the frame inside
    // the loop would give the second input the first one's values.
    const int32_t state = frame.m_EffectivePlayState;
    const float speed = frame.m_EffectiveSpeed;
    const float weight = frame.m_EffectiveWeight;
    // Delays add up along the path in scaled time: a parent delay of 1.0 plus an own delay of 0.5
    // at speed 2 gives 2.0.
    const double delay = frame.m_EffectiveParentDelay + speed * playable->m_Delay;

    int first = 0;
    int end = playable->GetInputCount();
    if ((playable->m_Flags & kPlayablePassthrough) != 0)
    {
        // A passthrough playable forwards each output's walk to the input matching the output's port.
        if (end == 0)
            return;
        // At the root the port is the output's index, so output 1 on a passthrough source with
        // three inputs walks input 1. An index of 3, or a negative one, falls back to input 0.
        first = context.m_PortIndex >= 0 && context.m_PortIndex < end ? context.m_PortIndex : 0;
        end = first + 1;
    }
    for (int port = first; port < end; ++port)
    {
        const PlayableInputPort input = playable->GetInput(port);
        Playable* child = input.m_Source;
        if (child == nullptr || (child->m_Flags & kPlayableDestroyed) != 0)
            continue;
        // Each child gets its own copy, so a delay that eats the remaining delta of one input
        // leaves its siblings' delta alone. The frame pointer inside is still shared.
        PlayableTraversalContext childContext = context;
        childContext.m_Playable = child;
        childContext.m_Parent = playable;
        childContext.m_PortIndex = input.m_SourceOutputPort;
        childContext.m_Weight = input.m_Weight;
        // The effective weight is the product along the path, while m_Weight is this connection
        // alone: 0.5 above an input weight of 0.4 gives 0.2 and 0.4.
        frame.m_EffectiveWeight = weight * input.m_Weight;
        frame.m_Weight = input.m_Weight;
        frame.m_EffectiveParentDelay = delay;
        frame.m_ParentPlayState = state;
        frame.m_ParentEffectiveSpeed = speed;
        frame.m_EffectivePlayState = PlayableEffectivePlayState(state, *child);
        frame.m_EffectiveSpeed = static_cast<float>(speed * child->m_Speed);
        Traverse(visitor, childContext);
        context.m_Changed |= childContext.m_Changed;
    }
}
} // namespace

void PlayableGraph::Evaluate(int32_t evaluationType, uint64_t frameValue, int32_t sampleRate, bool workerEvaluation,
                             double deltaTime)
{
    // Callbacks run inside the walk and can call back into the graph. A nested walk would share
    // the frame ID and the playables' state with the outer one, so it is refused.
    if (m_Evaluating != 0)
    {
        KORVA_ERROR("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    PlayableGraphEvaluatingScope evaluating(m_Evaluating);
    PlayableFrameData frame;
    frame.m_FrameID = m_FrameID;
    frame.m_DeltaTime = deltaTime;
    frame.m_FrameValue = frameValue;
    frame.m_SampleRate = sampleRate;
    const bool stopping = evaluationType == kPlayableEvaluationGraphStop || evaluationType == kPlayableEvaluationGraphDestroy;
    // When stopping, the root sees a paused parent, so no playable can come out as playing and
    // those that were playing are told of the change.
    frame.m_EffectivePlayState = stopping ? kPlayablePlayStatePaused : kPlayablePlayStatePlaying;
    frame.m_EvaluationType = evaluationType;
    frame.m_WorkerEvaluation = workerEvaluation ? 1 : 0;
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.IsEmpty())
        KORVA_WARNING("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    int index = 0;
    for (ListNode<PlayableOutput>* node = m_Outputs.GetFirst(); node != nullptr; node = m_Outputs.GetNext(node), ++index)
    {
        frame.m_Output = node->GetOwner();
        EvaluateOutput(*node->GetOwner(), frame, index);
    }
}

void PlayableGraph::EvaluateOutput(PlayableOutput& output, PlayableFrameData& frameData, int outputIndex)
{
    Playable* source = output.GetSourcePlayable();
    // The hook runs even without a source and gets Evaluate's own record, so what it writes there
    // reaches this walk and the later outputs. The source was read before it, so a source set
    // inside the hook is first walked in the next evaluation.
    output.PrepareOutputFrame(frameData, outputIndex);
    if (source == nullptr)
        return;
    // Every output starts from the same frame values.
    PlayableFrameData frame = frameData;
    // The null parent marks the root for Traverse. Its weight starts at 1.0, so the output's own
    // m_Weight is not part of the effective weights.
    PlayableTraversalContext context{&frame, source, nullptr, outputIndex, {0, 0}, frameData.m_DeltaTime, 1.0f, 0};
    PlayableTraversalVisitor visitor{&PrepareVisitor, 1};
    Traverse(visitor, context);
    // A worker walk that was cut short is reported to the graph here.
    if (visitor.m_AllThreadSafe == 0 && frameData.m_WorkerEvaluation != 0)
        MarkNotThreadSafe();
    // Only ever raised here, since SetSourcePlayable may have set it already; PostEvaluate clears
    // it.
    if (context.m_Changed != 0)
        output.m_SourceChanged = 1;
}

void PlayableGraph::PostEvaluate()
{
    for (ListNode<PlayableOutput>* node = m_Outputs.GetFirst(); node != nullptr; node = m_Outputs.GetNext(node))
    {
        PlayableOutput& output = *node->GetOwner();
        if (output.m_SourceChanged == 0)
            continue;
        output.OnSourceChanged();
        output.m_SourceChanged = 0;
    }
}

// Evaluates now, on the calling thread, and runs the outputs' stage callbacks in stage order
// instead of leaving them to a later stage.
void PlayableGraph::EvaluateImmediate(uint64_t frameValue, int32_t sampleRate, double deltaTime)
{
    if (m_Evaluating != 0)
    {
        KORVA_ERROR("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    // A fresh ID lets playables already visited under the current one be visited again. The
    // increment at the end does the same for the next evaluation.
    ++m_FrameID;
    Evaluate(kPlayableEvaluationImmediate, frameValue, sampleRate, false, deltaTime);
    PostEvaluate();

    struct StagePair
    {
        DirectorStageCallbackFunction m_Callback;
        PlayableOutput* m_Output;
    };
    dynamic_array<StagePair> stages[kDirectorStageCount];
    for (dynamic_array<StagePair>& pairs : stages)
        pairs = dynamic_array<StagePair>(kMemDynamicArray);
    dynamic_array<PlayableOutputEvaluationCallback> callbacks(kMemTempAlloc);
    for (ListNode<PlayableOutput>* node = m_Outputs.GetFirst(); node != nullptr; node = m_Outputs.GetNext(node))
    {
        callbacks.clear();
        node->GetOwner()->GetEvaluationCallbacks(callbacks);
        for (const PlayableOutputEvaluationCallback& callback : callbacks)
        {
            if (callback.m_Stage >= 0 && callback.m_Stage < kDirectorStageCount)
                stages[callback.m_Stage].push_back(StagePair{callback.m_Callback, node->GetOwner()});
        }
    }
    // Each callback runs once per stage with all the outputs that asked for it.
    for (dynamic_array<StagePair>& pairs : stages)
    {
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            const DirectorStageCallbackFunction callback = pairs[i].m_Callback;
            if (callback == nullptr)
                continue;
            dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
            // Collects the outputs of one callback in list order and nulls the entries it takes,
            // so the outer loop skips them. The pairs (A, o1), (B, o1), (A, o2) become A with o1
            // and o2, then B with o1.
            for (size_t j = i; j < pairs.size(); ++j)
            {
                if (pairs[j].m_Callback != callback)
                    continue;
                outputs.push_back(pairs[j].m_Output);
                pairs[j].m_Callback = nullptr;
            }
            callback(&outputs);
        }
    }
    m_Flags &= ~kPlayableGraphEvaluationRequested;
    DestroyPendingPlayables();
    ++m_FrameID;
}
