// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AvatarPlayback: an Animator's recorder of its evaluation state. Each recorded frame keeps a time and relocatable
// one-block copies of the avatar memory and the controller memory; playback selects the frame at a time and hands
// out its copies. Storage is a ring of N frames, an unbounded list (capacity 0), or none (capacity -1, the state
// after construction: recording then only warns). The recorder owns every copy. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
struct AvatarMemory;
struct ControllerMemory;
} // namespace kinora

/// The controller memory written as one relocatable block (16-byte aligned) of `allocator`; its size through
/// `outSize`. Null when the allocator fails.
kinora::ControllerMemory* CopyControllerMemoryBlob(kinora::ControllerMemory& memory, RuntimeBaseAllocator& allocator,
                                                   size_t* outSize);

class AvatarPlayback
{
public:
    struct Frame
    {
        kinora::AvatarMemory* avatarMemory = nullptr;
        kinora::ControllerMemory* controllerMemory = nullptr;
        float time = 0.0f;
    };

    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    /// Starts a recording: frees the frames, then 0 appends frames without bound, N >= 1 keeps the last N, -1 stops.
    void SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return m_Capacity; }
    /// Stores a copy of both memories (the controller's may be null) at the cursor frame's time plus `timeStep`
    /// (0 for the first frame); a full ring overwrites its oldest frame. Without storage: a warning, nothing else.
    void Record(kinora::AvatarMemory& avatarMemory, kinora::ControllerMemory* controllerMemory, float timeStep);
    /// Selects the last frame not later than `time` (the first when all are later, the newest when none is) and
    /// hands out its copies (still owned here); its controller memory's state machines are marked to rebuild their
    /// graph state. Answers the frame's time, 0 without frames (outputs untouched).
    float SeekToTime(float time, kinora::AvatarMemory*& outAvatarMemory, kinora::ControllerMemory*& outControllerMemory);
    /// -1 while no frame was recorded or selected.
    float GetCursorTime() const;
    float GetStopTime() const;
    /// Frees every frame's copies and forgets the frames (a ring keeps its N empty entries); the capacity stays.
    void Clear();

    int32_t GetFirstIndex() const { return m_FirstIndex; }
    int32_t GetLastIndex() const { return m_LastIndex; }
    const dynamic_array<Frame>& GetFrames() const { return m_Frames; }

private:
    int32_t Next(int32_t index) const { return m_Capacity >= 1 ? (index + 1) % m_Capacity : index + 1; }
    void FreeFrame(Frame& frame);

    dynamic_array<Frame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_FirstIndex = -1;
    int32_t m_LastIndex = -1;
    int32_t m_Cursor = -1;
    kinora::memory::HeapAllocator m_Allocator;
};
