// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/Playable.h"

#include <cmath>

#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Director/Core/AnimatedPropertyEvaluator.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

// Holds the state of one node in a playable graph: its ports, its local clock and the managed
// object of a script playable. The connection methods change only this node's side of a link, so
// PlayableGraph calls them in pairs to keep both ends in step. SetTime and AdvanceTime share bits
// in m_Flags, which let a time set by hand survive the next advance. Destroy must run before the
// destructor, because it sends the notifications and frees the animated property evaluator, which
// the destructor leaves alone.
uint64_t GetExtensionSize(const PlayableExtensionKind* kind)
{
    return kind != nullptr ? kind->m_ExtensionSize : 0;
}

Playable::Playable(ScriptingClassPtr managedClass, int32_t playableTypeId)
    : m_ListNode(this), m_Ports(GetPlayablePortPool().Acquire(0)), m_PlayableTypeId(playableTypeId)
{
    // A new playable has no inputs and one free output.
    m_Ports->m_Outputs.push_back(nullptr);
    if (managedClass != nullptr)
    {
        ScriptingObjectHandle::AcquireStrong(m_ManagedObject, VelmirObjectNew(managedClass));
        m_BehaviourMethodsIndex = GetDirectorManager().ResolveBehaviourMethods(managedClass);
    }
}

Playable::~Playable()
{
    GetPlayablePortPool().Release(m_Ports);
    ReleasePlayableHandleNode(m_HandleNode, kPlayableHandlePoolPlayables);
    ScriptingObjectHandle::Release(m_ManagedObject);
}

HPlayable Playable::GetHandle()
{
    return MakeDirectorHandle(&m_HandleNode, kPlayableHandlePoolPlayables, this);
}

bool Playable::IsThreadSafe() const
{
    // The methods index stays 0 when no class was given, and Destroy sets it back to 0.
    return m_BehaviourMethodsIndex == 0;
}

void Playable::SetInputCount(int count)
{
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    m_Ports->m_Inputs.resize_initialized(static_cast<size_t>(count), PlayableInputPort{0.0f, nullptr, 0});
}

void Playable::SetOutputCount(int count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    m_Ports->m_Outputs.resize_initialized(static_cast<size_t>(count), nullptr);
}

void Playable::SetInputWeight(int port, float weight)
{
    if (weight < 0.0f || port < 0 || port >= GetInputCount())
        return;
    m_Ports->m_Inputs[port].m_Weight = weight;
}

float Playable::GetInputWeight(int port) const
{
    if (port < 0 || port >= GetInputCount())
        return -1.0f;
    return m_Ports->m_Inputs[port].m_Weight;
}

void Playable::SetLeadTime(float leadTime)
{
    if (leadTime < 0.0f)
        KORVA_WARNING("Can't set a negative lead time (%.2f), value clamped to 0.0f.", leadTime);
    // NaN fails the comparison too and is stored as 0 without a warning.
    m_LeadTime = leadTime > 0.0f ? leadTime : 0.0f;
}

void Playable::SetTime(double time)
{
    // Only the first hand-set time since the last advance saves the old one: from time 1,
    // SetTime(3) and then SetTime(5) leave m_PreviousTime at 1.
    if ((m_Flags & kPlayableTimeSetByHand) == 0)
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kPlayableTimeSetByHand;
    if ((m_Flags & kPlayablePropagateSetTime) == 0)
        return;
    // Each source checks its own propagate flag, so the time stops travelling at the first
    // playable without it.
    for (const PlayableInputPort& port : m_Ports->m_Inputs)
    {
        if (port.m_Source != nullptr)
            port.m_Source->SetTime(time);
    }
}

ScriptingClassPtr Playable::GetPlayableType() const
{
    if (ScriptingObjectPtr object = ScriptingObjectHandle::GetTarget(m_ManagedObject))
        return VelmirObjectGetClass(object);
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    return classes != nullptr ? classes->playable : nullptr;
}

void Playable::Destroy()
{
    // Notifications go out first, while the evaluator and the managed object still exist.
    SendDestroy();
    if (m_AnimatedPropertyEvaluator != nullptr)
    {
        DestroyAnimatedPropertyEvaluator(m_AnimatedPropertyEvaluator);
        m_AnimatedPropertyEvaluator = nullptr;
    }
    if (m_ManagedObject.HasHandle() || m_ManagedObject.m_Object != nullptr)
    {
        ScriptingObjectHandle::Release(m_ManagedObject);
        m_BehaviourMethodsIndex = 0;
        if (m_HandleNode != nullptr)
        {
            m_HandleNode->m_Version += 2;
            m_HandleNode->m_Target = nullptr;
        }
    }
}

void Playable::AdvanceTime(double deltaTime)
{
    m_Flags &= ~(kPlayableLooped | kPlayableHeldAtDuration);
    // A time set by hand stands as this step's result: deltaTime is dropped and no wrap rule is
    // applied to it.
    if ((m_Flags & kPlayableTimeSetByHand) == 0)
    {
        m_PreviousTime = m_Time;
        double time = m_Time + deltaTime;
        switch (m_WrapMode)
        {
        case kPlayableWrapStop:
            if (time >= m_Duration)
                time = m_Duration;
            if (std::fabs(time - m_Duration) <= 1e-30)
                m_Flags |= kPlayableDone; // only a graph start clears it
            break;
        case kPlayableWrapHold:
            if (time > m_Duration)
                time = m_Duration;
            if (time == m_Duration)
                m_Flags |= kPlayableHeldAtDuration;
            break;
        case kPlayableWrapLoop:
            // fmod keeps the overshoot: with duration 2, a step of 1 from 1.5 gives 2.5 and then
            // 0.5. A duration of 0 would make fmod return NaN, hence the separate branch.
            if (time >= m_Duration)
                time = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(time, m_Duration);
            // Equality counts too: with duration 2, a step of 2 from 0.5 lands on 0.5 again after
            // a full loop.
            if (time <= m_PreviousTime)
                m_Flags |= kPlayableLooped;
            break;
        default:
            break;
        }
        m_Time = time;
    }
    if ((m_Flags & kPlayableTimeSetByHand) == 0)
        m_Flags |= kPlayableTimeAdvanced;
    else
        m_Flags &= ~kPlayableTimeAdvanced;
    // Cleared last because the test above still reads it; the next advance moves the clock again.
    m_Flags &= ~kPlayableTimeSetByHand;
}

void Playable::MarkConnectionsChanged()
{
    m_Flags |= kPlayableConnectionsChanged;
    // m_Graph is null until AddPlayable, so a playable can be wired up before it joins a graph.
    if (m_Graph != nullptr)
        m_Graph->m_Flags |= kPlayableGraphTopologyChanged;
}

bool Playable::SetInputConnection(Playable* source, int port, int sourceOutputPort)
{
    if (sourceOutputPort == -1)
        sourceOutputPort = 0;
    if (port >= 0 && port < GetInputCount())
    {
        // The weight is not touched, so a port made by SetInputCount still has weight 0 once
        // connected, until SetInputWeight raises it.
        m_Ports->m_Inputs[port].m_Source = source;
        m_Ports->m_Inputs[port].m_SourceOutputPort = sourceOutputPort;
    }
    else if (port == -1)
    {
        // Grows while one slot is still free: with capacity 4 and 3 inputs, 3 + 1 >= 4 holds.
        // m_Ports is replaced here, so do not keep references to ports across an append.
        if (m_Ports->m_Inputs.size() + 1 >= m_Ports->m_Inputs.capacity())
            m_Ports = GetPlayablePortPool().Grow(m_Ports);
        m_Ports->m_Inputs.push_back(PlayableInputPort{1.0f, source, sourceOutputPort});
    }
    else
        return false;
    MarkConnectionsChanged();
    return true;
}

bool Playable::SetOutputConnection(Playable* consumer, int port)
{
    const int index = port == -1 ? 0 : port;
    if (index < 0 || index >= GetOutputCount())
    {
        KORVA_ERROR("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    // An output holds one consumer; feeding several takes several outputs.
    if (m_Ports->m_Outputs[index] != nullptr)
    {
        KORVA_ERROR("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first",
                    index);
        return false;
    }
    m_Ports->m_Outputs[index] = consumer;
    MarkConnectionsChanged();
    return true;
}

void Playable::DisconnectInput(int port)
{
    if (port < 0 || port >= GetInputCount())
    {
        KORVA_ERROR("Attempt to disconnect invalid input (%d)", port);
        return;
    }
    // The slot is emptied, not removed, so the other ports keep their indices.
    m_Ports->m_Inputs[port] = PlayableInputPort{1.0f, nullptr, -1};
    MarkConnectionsChanged();
}

void Playable::DisconnectOutput(int port)
{
    if (port < 0 || port >= GetOutputCount())
    {
        KORVA_ERROR("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Ports->m_Outputs[port] = nullptr;
    MarkConnectionsChanged();
}

void Playable::Play()
{
    // Only fields change here and no callback is sent; a delay still running is dropped.
    m_PlayFlag = 1;
    m_Delay = 0.0;
}

void Playable::Pause()
{
    m_PlayFlag = 0;
    m_Delay = 0.0;
}
