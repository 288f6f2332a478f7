// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.CullingGroup's release: Dispose destroys and frees the native group; the
// finalizer of an undisposed wrapper reports the error and has the group destroyed on the main thread at the end
// of the frame. Both read the group from the wrapper's native pointer and raise ArgumentNullException
// "_korva_self" when the wrapper or its pointer is null.
#pragma once

/// Registers "KorvaEngine.CullingGroup::DisposeInternal" and "KorvaEngine.CullingGroup::FinalizerFailure"; one of
/// the binding families of RegisterAllBindings.
void RegisterCullingGroupBindings();
