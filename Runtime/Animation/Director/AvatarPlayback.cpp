// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AvatarPlayback.h"

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Logging/LogAssert.h"

kinora::ControllerMemory* CopyControllerMemoryBlob(kinora::ControllerMemory& memory, RuntimeBaseAllocator& allocator,
                                                   size_t* outSize)
{
    return kinora::CloneControllerMemory(memory, allocator, outSize);
}

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_Frames(label), m_Allocator(label) {}

// The frames hold plain pointers, so destroying the array alone would not release the copies.
AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::SetCapacity(int32_t capacity)
{
    // Every value below -1 becomes -1, so -5 also means no storage. The capacity is set before
    // Clear, which sizes the new ring from it.
    m_Capacity = capacity < -1 ? -1 : capacity;
    Clear();
}

// Resetting the entry drops its pointers, so a later pass over it does not free the same blocks
// again. Unused ring entries come through here too, with both pointers null.
void AvatarPlayback::FreeFrame(Frame& frame)
{
    m_Allocator.Deallocate(frame.avatarMemory);
    m_Allocator.Deallocate(frame.controllerMemory);
    frame = Frame();
}

void AvatarPlayback::Record(kinora::AvatarMemory& avatarMemory, kinora::ControllerMemory* controllerMemory, float timeStep)
{
    if (m_Capacity == -1)
    {
        KORVA_WARNING("Could not record Animator. Frame allocation has failed.");
        return;
    }
    // Read before the cursor moves: the time continues from the frame last recorded or selected.
    // In a ring of one, that frame is the one replaced below.
    const float time = m_FirstIndex == -1 ? 0.0f : m_Frames[m_Cursor].time + timeStep;
    Frame frame;
    frame.time = time;
    frame.avatarMemory = kinora::CloneAvatarMemory(avatarMemory, m_Allocator, nullptr);
    if (controllerMemory != nullptr)
        frame.controllerMemory = CopyControllerMemoryBlob(*controllerMemory, m_Allocator, nullptr);
    // Next(-1) is 0, so the first record sets both cursor and first index to 0. In a ring of 3,
    // the fourth record brings the cursor back to 0, where it meets the first index, and that
    // moves to 1, the oldest frame left.
    m_Cursor = Next(m_Cursor);
    if (m_FirstIndex == -1 || m_FirstIndex == m_Cursor)
        m_FirstIndex = Next(m_FirstIndex);
    m_LastIndex = m_Cursor;
    if (m_Capacity >= 1)
    {
        // The old copies go only after the new ones were cloned. The assignment hands the pointers
        // over to the ring entry, which owns them from then on.
        FreeFrame(m_Frames[m_Cursor]);
        m_Frames[m_Cursor] = frame;
    }
    else
        m_Frames.push_back(frame);
}

float AvatarPlayback::SeekToTime(float time, kinora::AvatarMemory*& outAvatarMemory,
                                 kinora::ControllerMemory*& outControllerMemory)
{
    if (m_FirstIndex == -1)
        return 0.0f;
    int32_t selected = m_LastIndex;
    int32_t previous = m_FirstIndex;
    // In a full ring `end` equals the first index, so the loop tests for it after visiting a
    // frame; a test at the top would stop before the first one.
    const int32_t end = Next(m_LastIndex);
    for (int32_t index = m_FirstIndex;; index = Next(index))
    {
        // With times 0, 0.5 and 1, a search for 0.7 stops at 1 and takes the frame before it, 0.5.
        // A search for exactly 0.5 also takes that frame, as the comparison is strict.
        if (m_Frames[index].time > time)
        {
            selected = index == m_FirstIndex ? m_FirstIndex : previous;
            break;
        }
        previous = index;
        if (Next(index) == end)
            break;
    }
    // Moving the cursor makes GetCursorTime report this frame, and the next Record counts its time
    // from here.
    m_Cursor = selected;
    Frame& frame = m_Frames[selected];
    outAvatarMemory = frame.avatarMemory;
    outControllerMemory = frame.controllerMemory;
    // The controller playable rebuilds its graph state from the restored memory.
    if (kinora::ControllerMemory* controller = frame.controllerMemory)
        for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
            if (kinora::StateMachineMemory* memory = controller->m_StateMachineMemory.Get()[i].Get())
                memory->m_ResetPlayableGraph = true;
    return frame.time;
}

float AvatarPlayback::GetCursorTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[m_Cursor].time;
}

float AvatarPlayback::GetStopTime() const
{
    // Testing the cursor is enough: Record sets the cursor and the last index together and Clear
    // resets both.
    return m_Cursor == -1 ? -1.0f : m_Frames[m_LastIndex].time;
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    // The indices name frames that are gone: a later record or seek starts afresh, a ring keeps its empty entries.
    m_FirstIndex = m_LastIndex = m_Cursor = -1;
    if (m_Capacity >= 1)
        m_Frames.resize_initialized(static_cast<size_t>(m_Capacity), Frame());
}
