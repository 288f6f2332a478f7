// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"

#include <utility>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The loops (main thread only). A replacement is built into the custom buffer that s_BufferIndex selects;
// the loop adopted from it runs from the other one, so building the next replacement never touches the
// running loop. Adopting flips the index and frees the buffer of the loop that ran until then.
constinit dynamic_array<PlayerLoopEntry> s_DefaultLoop;
constinit dynamic_array<PlayerLoopEntry> s_CustomLoops[2];
int s_BufferIndex = 0;
PlayerLoopEntry* s_CurrentLoop = nullptr;
PlayerLoopEntry* s_PendingLoop = nullptr;

bool s_InPlayerLoop = false;
bool s_WorldPlayingThisFrame = false;
bool s_RenderingThisFrame = true;
PlayerLoopMethodInvoker s_MethodInvoker = nullptr;

// Clears the recursion flag on every way out of a pass.
struct PlayerLoopPassScope
{
    PlayerLoopPassScope() { s_InPlayerLoop = true; }
    ~PlayerLoopPassScope() { s_InPlayerLoop = false; }
    PlayerLoopPassScope(const PlayerLoopPassScope&) = delete;
    PlayerLoopPassScope& operator=(const PlayerLoopPassScope&) = delete;
};

void BuildDefaultPlayerLoop()
{
    ScriptingClassPtr* stepTypes = GetDefaultPlayerLoopStepTypes();
    FillDefaultPlayerLoopStepTypes(stepTypes);
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;

    // The loop is stored flat in depth-first order, each entry followed by its descendants, so the
    // root at index 0 counts all the others. If the first phase has 3 steps, it sits at index 1,
    // its steps at 2 to 4, and the next phase at 5.
    s_DefaultLoop[0].m_DescendantCount = kDefaultPlayerLoopEntryCount - 1;
    int next = 1;
    for (int phaseIndex = 0; phaseIndex < kPlayerLoopPhaseCount; ++phaseIndex)
    {
        const PlayerLoopPhaseRange& phase = GetDefaultPlayerLoopPhase(static_cast<PlayerLoopPhase>(phaseIndex));
        PlayerLoopEntry& phaseEntry = s_DefaultLoop[next++];
        phaseEntry.m_DescendantCount = static_cast<uint64_t>(phase.stepCount);
        // The condition makes this phase repeat: its steps run again for as long as
        // FixedUpdateCondition returns true, which may be no times at all in a pass.
        if (phaseIndex == kPlayerLoopFixedUpdate)
            phaseEntry.m_LoopCondition = &FixedUpdateCondition;
        for (int step = phase.firstIndex; step < phase.firstIndex + phase.stepCount; ++step)
        {
            PlayerLoopEntry& stepEntry = s_DefaultLoop[next++];
            stepEntry.m_ManagedType = stepTypes[step];
            // The entry keeps the address of the slot, not the function in it, so a step installed
            // or replaced later takes effect without rebuilding the loop.
            stepEntry.m_NativeFunctionSlot = &slots[step];
        }
    }
    KORVA_ASSERT(next == kDefaultPlayerLoopEntryCount, "the phases do not fill the default loop");
}

void EnsureDefaultPlayerLoop()
{
    if (!s_DefaultLoop.empty())
        return;
    s_DefaultLoop.resize_uninitialized(kDefaultPlayerLoopEntryCount, true);
    BuildDefaultPlayerLoop();
    s_CurrentLoop = s_DefaultLoop.data();
    CallbackArray<>& domainUnload = EngineCallbacks::Get().beforeScriptingDomainUnload;
    if (!domainUnload.IsRegistered(&ResetPlayerLoopOnDomainUnload))
        domainUnload.Register(&ResetPlayerLoopOnDomainUnload);
}

void RunManagedStep(const PlayerLoopEntry& entry)
{
    if (s_MethodInvoker == nullptr)
        return;
    s_MethodInvoker(entry.m_UpdateMethod, ScriptingObjectHandle::GetTarget(entry.m_Target));
}
} // namespace

PlayerLoopEntry::PlayerLoopEntry(PlayerLoopEntry&& other) noexcept
    : m_Name(std::move(other.m_Name)), m_DescendantCount(other.m_DescendantCount), m_ManagedType(other.m_ManagedType),
      m_Target(other.m_Target), m_UpdateMethod(other.m_UpdateMethod), m_NativeFunctionSlot(other.m_NativeFunctionSlot),
      m_LoopCondition(other.m_LoopCondition)
{
    // The handle now belongs to this entry; emptied in the source, it is not released a second
    // time by the source's destructor.
    other.m_Target = ScriptingObjectHandle();
}

PlayerLoopEntry::PlayerLoopEntry(const PlayerLoopEntry& other)
    : m_Name(other.m_Name), m_DescendantCount(other.m_DescendantCount), m_ManagedType(other.m_ManagedType),
      m_UpdateMethod(other.m_UpdateMethod), m_NativeFunctionSlot(other.m_NativeFunctionSlot),
      m_LoopCondition(other.m_LoopCondition)
{
    // The copy acquires a handle of its own to the same target, because each entry's destructor
    // releases the one it holds.
    ScriptingObjectHandle::Acquire(m_Target, ScriptingObjectHandle::GetTarget(other.m_Target),
                                   static_cast<ScriptingHandleKind>(other.m_Target.m_Kind));
}

PlayerLoopEntry::~PlayerLoopEntry()
{
    ScriptingObjectHandle::Release(m_Target);
}

void SetPlayerLoopMethodInvoker(PlayerLoopMethodInvoker invoker)
{
    s_MethodInvoker = invoker;
}

void PlayerLoop()
{
    if (s_InPlayerLoop)
    {
        KORVA_ERROR("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                    "troubleshoot it.");
        return;
    }
    // Made only after the recursion check: in a refused nested call its destructor would clear the
    // flag while the outer pass still runs.
    PlayerLoopPassScope pass;
    s_WorldPlayingThisFrame = IsApplicationPlaying();

    if (s_PendingLoop != nullptr)
    {
        // With index 0 the replacement was built in buffer 0: the flip gives 1, buffer 1 is freed
        // and the loop runs from buffer 0. The next replacement goes into buffer 1, and its
        // adoption frees buffer 0.
        s_BufferIndex ^= 1;
        s_CustomLoops[s_BufferIndex].clear_dealloc();
        s_CurrentLoop = s_PendingLoop;
        s_PendingLoop = nullptr;
    }
    EnsureDefaultPlayerLoop();
    RunPlayerLoopSystems(*s_CurrentLoop);
}

// Without a condition the children run once; with one they repeat until it returns false, tested
// before each round. The entry must lie in its loop's array, as its children are read from the
// memory right after it.
void RunPlayerLoopSystems(const PlayerLoopEntry& entry)
{
    do
    {
        if (entry.m_LoopCondition != nullptr && !entry.m_LoopCondition())
            return;
        for (uint64_t i = 0; i < entry.m_DescendantCount; ++i)
        {
            const PlayerLoopEntry& child = (&entry)[1 + i];
            if (child.m_NativeFunctionSlot != nullptr)
            {
                // An empty slot skips the step; a managed method on the same entry is not tried
                // instead.
                if (*child.m_NativeFunctionSlot != nullptr)
                    (*child.m_NativeFunctionSlot)();
            }
            else if (child.m_UpdateMethod != nullptr)
            {
                RunManagedStep(child);
            }
            else
            {
                RunPlayerLoopSystems(child);
                // The recursive call has dealt with the child's descendants, so they are stepped
                // over. For a root with 3 descendants, a phase and its 2 steps, i goes from 0 to 2
                // and the increment ends the loop at 3.
                i += child.m_DescendantCount;
            }
        }
    } while (entry.m_LoopCondition != nullptr);
}

bool IsWorldPlayingThisFrame()
{
    return s_WorldPlayingThisFrame;
}

void SetWorldPlayingThisFrame(bool playing)
{
    s_WorldPlayingThisFrame = playing;
}

bool IsRenderingThisFrame()
{
    return s_RenderingThisFrame;
}

void SetRenderingThisFrame(bool rendering)
{
    s_RenderingThisFrame = rendering;
}

// A second call before the pending loop is adopted clears the same buffer, so the pointer from the
// first call no longer holds.
PlayerLoopEntry* GetCustomPlayerLoopBuffer(size_t entryCount)
{
    dynamic_array<PlayerLoopEntry>& buffer = s_CustomLoops[s_BufferIndex];
    buffer.clear_dealloc();
    buffer.resize_uninitialized(entryCount, true);
    return buffer.data();
}

// The root must be the start of the buffer last handed out or of the default loop, since adoption
// frees the other buffer. Null withdraws a waiting replacement.
void SetPendingPlayerLoop(PlayerLoopEntry* root)
{
    s_PendingLoop = root;
}

void ResetPlayerLoopOnDomainUnload()
{
    s_CustomLoops[0].clear_dealloc();
    s_CustomLoops[1].clear_dealloc();
    s_PendingLoop = s_DefaultLoop.empty() ? nullptr : s_DefaultLoop.data();
}

// Not to be called from a step, since the running pass still reads these arrays. A later
// PlayerLoop builds the default loop and registers the unload callback again.
void FreePlayerLoops()
{
    EngineCallbacks::Get().beforeScriptingDomainUnload.Unregister(&ResetPlayerLoopOnDomainUnload);
    s_DefaultLoop.clear_dealloc();
    s_CustomLoops[0].clear_dealloc();
    s_CustomLoops[1].clear_dealloc();
    s_CurrentLoop = nullptr;
    s_PendingLoop = nullptr;
    s_BufferIndex = 0;
}

const PlayerLoopEntry* GetDefaultPlayerLoop()
{
    return s_DefaultLoop.empty() ? nullptr : s_DefaultLoop.data();
}

const PlayerLoopEntry* GetCurrentPlayerLoop()
{
    return s_CurrentLoop;
}
