// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the managed PlayableHandle value: its validity test and the managed type of its playable.
#pragma once

#include "Runtime/Director/Core/PlayableHandle.h"

/// Registers "KorvaEngine.Playables.PlayableHandle::IsValid_Injected" and "::GetPlayableType_Injected"; main thread,
/// with the other binding families before the scripting runtime starts.
void RegisterPlayableHandleBindings();

/// The check the playable bindings run before they touch a handle: 1 for a valid handle. A stale handle raises the
/// script exception "The Playable is invalid. It has either been Disposed or was never created.", the null handle
/// "The Playable is null." unless `allowNull`. Main thread, inside a script binding.
int CheckPlayableHandle(const HPlayable& handle, bool allowNull);
