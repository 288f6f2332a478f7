// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script playables: the per-class cache of managed callbacks and the points at which they are called.
#include "Runtime/Director/Core/ScriptPlayable.h"

#include <cstring>

#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Director/Core/AnimatedPropertyEvaluator.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableFrameData.h"
#include "Runtime/Misc/GameObjectUtility/DisallowedCallsScope.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingCall.h"

namespace
{
// Finds the callbacks a managed class implements, caches them per class and invokes them for
// playables. The names stand in the order of the method enum, which indexes both this table and
// the cached records. A playable resolves its class to a small index on first use, and each
// Prepare, Process or Send method looks up its method through that index and does nothing when
// there is none. The index carries the cache generation, so clearing the cache makes older indices
// read as an empty record.
constexpr const char* kScriptPlayableMethodNames[PlayableBehaviourMethods::kMethodCount] = {
    "PrepareData",      "PrepareFrame",    "ProcessFrame",     "OnPlayableDestroy", "OnPlayableCreate",
    "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart",      "OnGraphStop",
};

// The first method of that name in the class or a base below the stop class.
ScriptingMethodPtr ScriptPlayableFindMethod(ScriptingClassPtr klass, ScriptingClassPtr stopClass, const char* name)
{
    // The search starts at the most derived class, so an override is found before the method it
    // replaces. The stop class itself is not searched, so its own implementations do not count as
    // callbacks.
    for (ScriptingClassPtr current = klass; current != nullptr && current != stopClass; current = VelmirClassGetParent(current))
    {
        // A null iterator starts the listing afresh for each class.
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(current, &iterator))
        {
            if (std::strcmp(VelmirMethodGetName(method), name) == 0)
                return method;
        }
    }
    return nullptr;
}

// The managed PlayableBehaviour class when it is an ancestor, else the topmost base class.
ScriptingClassPtr ScriptPlayableFindStopClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    ScriptingClassPtr behaviour = classes != nullptr ? classes->playableBehaviour : nullptr;
    ScriptingClassPtr current = klass;
    // A class without a parent comes back as its own stop class, and the method search then finds
    // nothing.
    for (ScriptingClassPtr parent = VelmirClassGetParent(current); parent != nullptr; parent = VelmirClassGetParent(current))
    {
        current = parent;
        if (current == behaviour)
            break;
    }
    return current;
}

// Calls one managed callback with the playable's handle, then the frame data if given, then the
// player data if asked for. That order has to match the managed signature.
void InvokeScriptPlayableCallback(Playable& playable, ScriptingMethodPtr method, ScriptFrameData* frame, void* playerData,
                                  bool withPlayerData)
{
    ScriptingObjectPtr target = ScriptingObjectHandle::GetTarget(playable.m_ManagedObject);
    // Without a live managed object there is nothing to call, so the callback is skipped.
    if (target == nullptr)
        return;
    const HPlayable handle = playable.GetHandle();
    ScriptPlayableHandle argument{handle.m_Node, handle.m_Version, 0};
    // A callback must not destroy objects immediately while the evaluation walks the graph.
    DisallowedCallsScope restrict(kCallbackRestrictImmediateDestruction);
    ScriptingCall call(target, method);
    call.AddStruct(&argument);
    if (frame != nullptr)
        call.AddStruct(frame);
    // Tested by a flag and not by the pointer, because a null player data must still be passed as
    // an argument.
    if (withPlayerData)
        call.AddObject(static_cast<ScriptingObjectPtr>(playerData));
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

// The method of a positive index, or null.
ScriptingMethodPtr ScriptPlayableMethod(Playable& playable, PlayableBehaviourMethods::Method which)
{
    const int16_t index = playable.GetBehaviourMethodsIndex();
    // Both 0, not resolved, and -1, a class without callbacks, end here.
    if (index <= 0)
        return nullptr;
    return GetDirectorManager().GetBehaviourMethods(index).m_Methods[which];
}
} // namespace

ScriptFrameData MakeScriptFrameData(const PlayableFrameData& frameData, const Playable* playable, double deltaTime)
{
    ScriptFrameData data{};
    data.m_FrameID = frameData.m_FrameID;
    // Passed separately because it differs by caller: the Prepare callbacks get the time left
    // after a delay, ProcessFrame the full delta of the frame.
    data.m_DeltaTime = deltaTime;
    data.m_Weight = frameData.m_Weight;
    data.m_EffectiveWeight = frameData.m_EffectiveWeight;
    data.m_EffectiveParentDelay = frameData.m_EffectiveParentDelay;
    data.m_ParentEffectiveSpeed = frameData.m_ParentEffectiveSpeed;
    data.m_EffectiveSpeed = frameData.m_EffectiveSpeed;
    if (frameData.m_EvaluationType == kPlayableEvaluationImmediate)
        data.m_Flags |= kScriptFrameImmediateEvaluation;
    // ProcessFrame passes no playable, so its frame data never has the seek, looped or held flags.
    if (playable != nullptr)
    {
        // A time set by hand is still marked before the advance and shows afterwards as an advance that did not move it.
        const uint32_t flags = playable->m_Flags;
        if ((flags & kPlayableTimeSetByHand) != 0 || (flags & kPlayableTimeAdvanced) == 0)
            data.m_Flags |= kScriptFrameSeek;
        if ((flags & kPlayableLooped) != 0)
            data.m_Flags |= kScriptFrameLooped;
        if ((flags & kPlayableHeldAtDuration) != 0)
            data.m_Flags |= kScriptFrameHeldAtDuration;
    }
    return data;
}

// Returns 0 for a null class, -1 for a class with none of the callbacks, and otherwise a positive
// index that packs the record's position and the cache generation.
int16_t DirectorManager::ResolveBehaviourMethods(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return 0;
    auto found = m_BehaviourMethodsMap.find(klass);
    if (found != m_BehaviourMethodsMap.end())
        return found->second;
    const ScriptingClassPtr stopClass = ScriptPlayableFindStopClass(klass);
    const ScriptingClassPtr lookupClass = klass;

    PlayableBehaviourMethods record;
    bool any = false;
    for (int method = 0; method < PlayableBehaviourMethods::kMethodCount; ++method)
    {
        record.m_Methods[method] = ScriptPlayableFindMethod(lookupClass, stopClass, kScriptPlayableMethodNames[method]);
        any = any || record.m_Methods[method] != nullptr;
    }
    if (!any)
    {
        // Storing -1 keeps the class from being searched again for each new playable.
        m_BehaviourMethodsMap.emplace(lookupClass, int16_t(-1));
        return -1;
    }
    m_BehaviourMethods.push_back(record);
    // The size is taken after the push, so positions count from 1 and no valid index is 0. The
    // first record in generation 2 gives (1 << 2) | 2 = 6.
    const int16_t index = static_cast<int16_t>((static_cast<int>(m_BehaviourMethods.size()) << 2) | m_MethodsCacheGeneration);
    m_BehaviourMethodsMap.emplace(lookupClass, index);
    return index;
}

const PlayableBehaviourMethods& DirectorManager::GetBehaviourMethods(int16_t index) const
{
    // The low two bits must match the current generation, or the index was made before a clear and
    // its position may now belong to another class.
    if (index <= 0 || (index & 3) != m_MethodsCacheGeneration)
        return m_EmptyMethods;
    // Undoes the packing: 6 >> 2 is 1, less 1 gives slot 0.
    const int16_t slot = static_cast<int16_t>((index >> 2) - 1);
    if (slot < 0 || static_cast<size_t>(slot) >= m_BehaviourMethods.size())
        return m_EmptyMethods;
    return m_BehaviourMethods[slot];
}

// Drops the records and moves the generation on, which goes 0, 1, 2, 3 and back to 0 to fit the
// two low bits of an index.
void DirectorManager::ClearBehaviourMethodsCache()
{
    m_BehaviourMethodsMap.clear();
    m_BehaviourMethods = dynamic_array<PlayableBehaviourMethods>(kMemDynamicArray);
    m_MethodsCacheGeneration = static_cast<uint8_t>((m_MethodsCacheGeneration + 1) & 3);
}

// Resolves the index on first use and keeps it. While the playable has no managed object the index
// stays 0 and the next call tries again.
int16_t Playable::GetBehaviourMethodsIndex()
{
    if (m_BehaviourMethodsIndex == 0)
    {
        if (ScriptingObjectPtr object = ScriptingObjectHandle::GetTarget(m_ManagedObject))
            m_BehaviourMethodsIndex = GetDirectorManager().ResolveBehaviourMethods(VelmirObjectGetClass(object));
    }
    return m_BehaviourMethodsIndex;
}

void Playable::PrepareData(const PlayableTraversalContext& context)
{
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, PlayableBehaviourMethods::kPrepareData))
    {
        ScriptFrameData frame = MakeScriptFrameData(*context.m_FrameData, this, context.m_RemainingDeltaTime);
        InvokeScriptPlayableCallback(*this, method, &frame, nullptr, false);
    }
}

void Playable::PrepareFrame(const PlayableTraversalContext& context)
{
    // The animated properties are written before the callback, so PrepareFrame sees their values
    // for the current time. The test is against 0, so a class without callbacks, at -1, is
    // animated too.
    if (GetBehaviourMethodsIndex() != 0 && m_AnimatedPropertyEvaluator != nullptr)
        m_AnimatedPropertyEvaluator->Evaluate(ScriptingObjectHandle::GetTarget(m_ManagedObject), static_cast<float>(m_Time));
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, PlayableBehaviourMethods::kPrepareFrame))
    {
        ScriptFrameData frame = MakeScriptFrameData(*context.m_FrameData, this, context.m_RemainingDeltaTime);
        InvokeScriptPlayableCallback(*this, method, &frame, nullptr, false);
    }
}

void Playable::ProcessFrame(const PlayableFrameData& frameData)
{
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, PlayableBehaviourMethods::kProcessFrame))
    {
        ScriptFrameData frame = MakeScriptFrameData(frameData, nullptr, frameData.m_DeltaTime);
        InvokeScriptPlayableCallback(*this, method, &frame, frameData.m_PlayerData, true);
    }
}

// Maps the new play state to its callback; a state outside the three known ones sends nothing.
void Playable::SendPlayStateNotification(int32_t state, const PlayableTraversalContext& context)
{
    PlayableBehaviourMethods::Method which;
    switch (state)
    {
    case kPlayablePlayStatePaused:
        which = PlayableBehaviourMethods::kOnBehaviourPause;
        break;
    case kPlayablePlayStatePlaying:
        which = PlayableBehaviourMethods::kOnBehaviourPlay;
        break;
    case kPlayablePlayStateDelayed:
        which = PlayableBehaviourMethods::kOnBehaviourDelay;
        break;
    default:
        return;
    }
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, which))
    {
        ScriptFrameData frame = MakeScriptFrameData(*context.m_FrameData, this, context.m_RemainingDeltaTime);
        InvokeScriptPlayableCallback(*this, method, &frame, nullptr, false);
    }
}

// Sends OnGraphStart once until a stop has been sent. Start, start, stop, stop gives one
// OnGraphStart and one OnGraphStop, after which a new start is sent again.
void Playable::SendGraphStart()
{
    if ((m_Flags & kPlayableGraphStartSent) != 0)
        return;
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, PlayableBehaviourMethods::kOnGraphStart))
        InvokeScriptPlayableCallback(*this, method, nullptr, nullptr, false);
    // Marked even without a callback; a new start clears a finished playable's done bit.
    m_Flags = (m_Flags & ~(kPlayableGraphStartSent | kPlayableGraphStopSent | kPlayableDone)) | kPlayableGraphStartSent;
}

void Playable::SendGraphStop()
{
    // A playable that never had a start gets no stop, and a second stop is ignored.
    if ((m_Flags & kPlayableGraphStartSent) == 0 || (m_Flags & kPlayableGraphStopSent) != 0)
        return;
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, PlayableBehaviourMethods::kOnGraphStop))
        InvokeScriptPlayableCallback(*this, method, nullptr, nullptr, false);
    // Clearing the start bit is what lets the next SendGraphStart through.
    m_Flags = (m_Flags & ~(kPlayableGraphStartSent | kPlayableGraphStopSent)) | kPlayableGraphStopSent;
}

void Playable::SendDestroy()
{
    // A playable destroyed while its graph runs still gets its OnGraphStop, ahead of
    // OnPlayableDestroy. If the stop was already sent, this call does nothing.
    SendGraphStop();
    if (ScriptingMethodPtr method = ScriptPlayableMethod(*this, PlayableBehaviourMethods::kOnPlayableDestroy))
        InvokeScriptPlayableCallback(*this, method, nullptr, nullptr, false);
}
