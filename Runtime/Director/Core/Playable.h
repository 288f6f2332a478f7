// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A node of a playable graph: its ports, local time, play state and the optional managed object of a script
// playable. Creators allocate playables under label Director (with GetExtensionSize extra bytes for a derived
// part) and hand them to PlayableGraph::AddPlayable, which owns them from then on; destruction is deferred
// through PlayableGraph::DestroyPlayable. The DirectorManager must exist: its pools serve the ports and handles.
// Structure and time are changed on the main thread; a thread-safe playable may be prepared by a worker job while
// its graph evaluates there.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Director/Core/PlayablePortPool.h"

struct VelmirClass;
using ScriptingClassPtr = VelmirClass*;
class IAnimatedPropertyEvaluator;
class PlayableGraph;
struct PlayableFrameData;
struct PlayableTraversalContext;

// Flag bits of Playable::m_Flags.
enum PlayableFlags : uint32_t
{
    kPlayableDestroyed = 0x001,
    kPlayableTimeSetByHand = 0x002,
    kPlayablePropagateSetTime = 0x004,
    kPlayableGraphStartSent = 0x008,
    kPlayableGraphStopSent = 0x010,
    kPlayableDone = 0x020,
    kPlayableTimeAdvanced = 0x040,
    kPlayableConnectionsChanged = 0x080,
    kPlayableLooped = 0x100,
    kPlayableHeldAtDuration = 0x200,
    kPlayablePassthrough = 0x400,
};

enum PlayableWrapMode : int32_t
{
    kPlayableWrapHold = 0,
    kPlayableWrapLoop = 1,
    kPlayableWrapStop = 2,
};

// The playable type id every output accepts.
inline constexpr int32_t kPlayableTypeAnyOutput = 3;

// What a creator's kind object declares: the bytes it places after the Playable part.
struct PlayableExtensionKind
{
    uint64_t m_ExtensionSize;
};

/// The extension size the kind declares; 0 for null.
uint64_t GetExtensionSize(const PlayableExtensionKind* kind);

class Playable
{
public:
    /// A playable of the type id with no inputs and one free output. With a managed class, an instance of it is
    /// made without running a constructor, held strongly, and its behaviour methods are resolved.
    Playable(ScriptingClassPtr managedClass, int32_t playableTypeId);
    /// Returns the port node to its pool and releases the handle node.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    /// True when no managed object is held (managed callbacks run on the main thread only).
    virtual bool IsThreadSafe() const;
    /// Resizes the inputs in place (no class change); new ports {0, null, 0}. A negative count raises the
    /// managed argument exception.
    virtual void SetInputCount(int count);
    /// Resizes the outputs in place; new outputs are free. A negative count raises the managed argument exception.
    virtual void SetOutputCount(int count);
    /// Ignored for a negative weight or a port outside [0, input count).
    virtual void SetInputWeight(int port, float weight);
    /// -1.0 for a port outside [0, input count).
    virtual float GetInputWeight(int port) const;
    virtual void PrepareData(const PlayableTraversalContext& context);
    virtual void PrepareFrame(const PlayableTraversalContext& context);
    /// A negative value warns; stores t when t > 0, else 0 (NaN included).
    virtual void SetLeadTime(float leadTime);
    virtual float GetLeadTime() const { return m_LeadTime; }
    /// Marks the time as set by hand; propagates to the inputs when kPlayablePropagateSetTime is set.
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void ProcessFrame(const PlayableFrameData& frameData);
    /// The managed object's class, else the managed "Playable" class (null when scripting lacks it).
    virtual ScriptingClassPtr GetPlayableType() const;
    bool IsPlayableOfType(ScriptingClassPtr klass) const { return GetPlayableType() == klass; }
    /// Called for every playable of the playing graphs when the player pauses or resumes.
    virtual void OnPlayerPause(bool /*paused*/) {}
    /// Called with the new effective play state when it changed.
    virtual void OnPlayStateChanged(int32_t /*state*/) {}
    /// Graph stop and destroy notifications, the animated property evaluator, the managed object.
    virtual void Destroy();
    /// Advances the local time by `deltaTime` (already scaled by the effective speed) by the wrap mode.
    virtual void AdvanceTime(double deltaTime);
    /// Port -1 appends (weight 1.0); a port in range is overwritten (weight kept); else false.
    virtual bool SetInputConnection(Playable* source, int port, int sourceOutputPort);
    /// Port -1 means 0. False with an error when the output is taken or does not exist.
    virtual bool SetOutputConnection(Playable* consumer, int port);
    virtual void DisconnectInput(int port);
    virtual void DisconnectOutput(int port);

    /// The address just after the Playable part, where a derived class's members begin.
    void* GetExtensionData() { return reinterpret_cast<char*>(this) + sizeof(Playable); }
    /// A handle to this playable; takes a node from the playable pool on first use.
    HPlayable GetHandle();

    void Play();
    void Pause();

    // Script playable callbacks, in the order the evaluation sends them.
    void SendPlayStateNotification(int32_t state, const PlayableTraversalContext& context);
    void SendGraphStart();
    void SendGraphStop();
    void SendDestroy();
    /// The resolved behaviour methods index; resolves it on first use when a managed object is held.
    int16_t GetBehaviourMethodsIndex();

    int GetInputCount() const { return static_cast<int>(m_Ports->m_Inputs.size()); }
    int GetOutputCount() const { return static_cast<int>(m_Ports->m_Outputs.size()); }
    const PlayableInputPort& GetInput(int port) const { return m_Ports->m_Inputs[port]; }
    Playable* GetOutput(int port) const { return m_Ports->m_Outputs[port]; }
    size_t GetInputCapacity() const { return m_Ports->m_Inputs.capacity(); }
    int GetPortSizeClass() const { return m_Ports->m_SizeClass; }

    ListNode<Playable> m_ListNode;
    PlayablePortNode* m_Ports;
    IAnimatedPropertyEvaluator* m_AnimatedPropertyEvaluator = nullptr;
    uint64_t m_LastFrameID = ~uint64_t(0);
    double m_Delay = 0.0;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = 1.7976931348623157e308;
    double m_Speed = 1.0;
    float m_LeadTime = 0.0f;
    int32_t m_PlayFlag = 1;
    int32_t m_LastNotifiedPlayState = -1;
    int32_t m_PlayableTypeId;
    PlayableHandleNode* m_HandleNode = nullptr;
    int16_t m_BehaviourMethodsIndex = 0;
    ScriptingObjectHandle m_ManagedObject;
    uint32_t m_CreatorFlags = 0;
    const PlayableExtensionKind* m_ExtensionKind = nullptr;
    PlayableGraph* m_Graph = nullptr;
    uint32_t m_Flags = kPlayableConnectionsChanged;
    int32_t m_WrapMode = kPlayableWrapStop;

private:
    void MarkConnectionsChanged();
};
