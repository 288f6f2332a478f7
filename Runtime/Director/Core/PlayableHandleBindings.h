// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the managed PlayableHandle value: its validity test and the managed type of its playable.
#pragma once

/// Registers "KorvaEngine.Playables.PlayableHandle::IsValid_Injected" and "::GetPlayableType_Injected"; main thread,
/// with the other binding families before the scripting runtime starts.
void RegisterPlayableHandleBindings();
