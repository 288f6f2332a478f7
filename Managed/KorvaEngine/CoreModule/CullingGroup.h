// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.CullingGroup: a reference class holding one native culling group through `m_GroupPtr`. Dispose frees
// the group on the main thread; the finalizer of a group never disposed reports it to the engine, which frees it.
// No constructor exists, so script code creates no group; the engine delivers state changes through SendEvents.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

/// KorvaEngine.CullingGroupEvent: eight bytes the engine writes and the managed side passes on unread.
struct CullingGroupEvent
{
    uint8_t bytes[8];
};
static_assert(sizeof(CullingGroupEvent) == 8);

struct CullingGroup : VelmirObject
{
    void* m_GroupPtr;                      // the native group; zero once disposed
    VelmirDelegate* m_StateChangedHandler; // KorvaEngine.CullingGroup/StateChanged, taking one event

    /// "KorvaEngine.CullingGroup::DisposeInternal()", then the pointer is cleared. Main thread.
    void Dispose();
    /// A group not disposed: "KorvaEngine.CullingGroup::FinalizerFailure()"; a raising binding is reported as
    /// unhandled, never thrown into the collector's pass.
    static void Finalize(VelmirObject* object);
    /// The engine's delivery: the handler once per event, in order, `events` holding `count` events 8 bytes
    /// apart; nothing without a handler or events.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);
};
VELMIR_ASSERT_OFFSET(CullingGroup, m_GroupPtr, 16)

/// Registers KorvaEngine.CullingGroup, its StateChanged delegate type and KorvaEngine.CullingGroupEvent.
void RegisterCullingGroupClasses(VelmirImage* image, CoreModuleClasses& c);
} // namespace KorvaEngine
