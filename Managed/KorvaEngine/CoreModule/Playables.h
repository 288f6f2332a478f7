// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Playables.PlayableHandle and PlayableOutputHandle, the plain values through which scripts name a
// playable or an output of the engine's playable graphs (native node and version), and Playable and PlayableOutput,
// one handle each. Equality compares node and version; validity and the playable's managed type are asked of the
// engine through bindings. Main thread.
#pragma once

#include <cstdint>

struct VelmirObject;

namespace KorvaEngine::Playables
{
// Every bit of the version set: the version of the null handles.
inline constexpr uint32_t kNullHandleVersion = 0xFFFFFFFFu;

/// The hash of a native handle and its version: the 64-bit pointer's halves and the version combined.
int32_t PlayableHandleHash(const void* handle, uint32_t version);

// KorvaEngine.Playables.PlayableHandle: the engine's playable node and the version it had when handed out.
struct PlayableHandle
{
    void* m_Handle;
    uint32_t m_Version;

    /// Node 0 with every version bit set; never equal to node 0 with version 0.
    static PlayableHandle get_Null() { return PlayableHandle{nullptr, kNullHandleVersion}; }
    static bool op_Equality(PlayableHandle x, PlayableHandle y) { return x.Equals(y); }
    static bool op_Inequality(PlayableHandle x, PlayableHandle y) { return !x.Equals(y); }
    bool Equals(PlayableHandle other) const { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
    /// False unless `other` is a boxed PlayableHandle equal to this one.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const { return PlayableHandleHash(m_Handle, m_Version); }
    /// The engine's answer: the node exists and its version is this handle's with bit 0 cleared.
    bool IsValid() const;
    /// The System.Type of the playable's managed class; the engine raises for an invalid handle.
    VelmirObject* GetPlayableType() const;
};
static_assert(sizeof(PlayableHandle) == 16);

// KorvaEngine.Playables.PlayableOutputHandle: the engine's output node and its version.
struct PlayableOutputHandle
{
    void* m_Handle;
    uint32_t m_Version;

    static PlayableOutputHandle get_Null() { return PlayableOutputHandle{nullptr, kNullHandleVersion}; }
    static bool op_Equality(PlayableOutputHandle x, PlayableOutputHandle y) { return x.Equals(y); }
    static bool op_Inequality(PlayableOutputHandle x, PlayableOutputHandle y) { return !x.Equals(y); }
    bool Equals(PlayableOutputHandle other) const { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
    /// False unless `other` is a boxed PlayableOutputHandle equal to this one.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const { return PlayableHandleHash(m_Handle, m_Version); }
};
static_assert(sizeof(PlayableOutputHandle) == 16);

// KorvaEngine.Playables.Playable: one playable handle of any kind.
struct Playable
{
    PlayableHandle m_Handle;

    // The null playable: handle 0, every version bit set.
    static Playable s_NullPlayable;

    void Construct(PlayableHandle handle) { m_Handle = handle; }
    static Playable get_Null() { return s_NullPlayable; }
    PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(Playable other) const { return m_Handle.Equals(other.m_Handle); }
};
static_assert(sizeof(Playable) == 16);
inline Playable Playable::s_NullPlayable = {PlayableHandle::get_Null()};

// KorvaEngine.Playables.PlayableOutput: one output handle of any kind.
struct PlayableOutput
{
    PlayableOutputHandle m_Handle;

    static PlayableOutput s_NullPlayableOutput;

    void Construct(PlayableOutputHandle handle) { m_Handle = handle; }
    static PlayableOutput get_Null() { return s_NullPlayableOutput; }
    PlayableOutputHandle GetHandle() const { return m_Handle; }
    bool Equals(PlayableOutput other) const { return m_Handle.Equals(other.m_Handle); }
};
static_assert(sizeof(PlayableOutput) == 16);
inline PlayableOutput PlayableOutput::s_NullPlayableOutput = {PlayableOutputHandle::get_Null()};
} // namespace KorvaEngine::Playables
