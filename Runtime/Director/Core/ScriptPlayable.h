// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The argument records the native side hands to the managed callbacks of script playables.
#pragma once

#include <cstddef>
#include <cstdint>

class Playable;
struct PlayableFrameData;

// Flag bits of ScriptFrameData::m_Flags.
enum ScriptFrameDataFlags : int32_t
{
    kScriptFrameImmediateEvaluation = 0x1, // an immediate evaluation
    kScriptFrameSeek = 0x2,                // the time was set by hand since the last advance
    kScriptFrameLooped = 0x4,              // the last advance wrapped around
    kScriptFrameHeldAtDuration = 0x8,      // the last advance ended on the duration in hold mode
};

// The managed FrameData value, 48 bytes little-endian:
//   0 frame ID | 8 delta time | 16 weight | 20 effective weight | 24 effective parent delay
//   32 parent effective speed | 36 effective speed | 40 flags | 44 padding
struct ScriptFrameData
{
    uint64_t m_FrameID;
    double m_DeltaTime;
    float m_Weight;
    float m_EffectiveWeight;
    double m_EffectiveParentDelay;
    float m_ParentEffectiveSpeed;
    float m_EffectiveSpeed;
    int32_t m_Flags;
    int32_t m_Padding;
};
static_assert(sizeof(ScriptFrameData) == 48);
static_assert(offsetof(ScriptFrameData, m_Weight) == 16 && offsetof(ScriptFrameData, m_EffectiveParentDelay) == 24);
static_assert(offsetof(ScriptFrameData, m_ParentEffectiveSpeed) == 32 && offsetof(ScriptFrameData, m_Flags) == 40);

// The managed PlayableHandle value: node pointer, version, padding (16 bytes).
struct ScriptPlayableHandle
{
    void* m_Node;
    uint32_t m_Version;
    uint32_t m_Padding;
};
static_assert(sizeof(ScriptPlayableHandle) == 16);

/// The frame record of a callback: the frame values, `deltaTime` and, with a playable, its seek, loop and hold
/// bits.
ScriptFrameData MakeScriptFrameData(const PlayableFrameData& frameData, const Playable* playable, double deltaTime);
