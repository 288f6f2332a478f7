// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of small script-facing utilities: KorvaEngine.PlayerConnectionInternal (the development
// connection, inert in the player: nothing is connected and every call is accepted and dropped),
// KorvaEngine.NoAllocHelpers (a list's backing array without a copy),
// Korva.Collections.LowLevel.Unsafe.UnsafeUtility (value sizes and blittability from the runtime) and
// KorvaEngine.RectOffset (four integer sides in a native record). Main thread.
#pragma once

#include <cstdint>

// The native record of a KorvaEngine.RectOffset: 16 bytes, zero when made.
struct RectOffsetRecord
{
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};
static_assert(sizeof(RectOffsetRecord) == 16);

/// Rect-offset records made by InternalCreate and not yet freed; for tests.
int GetLiveRectOffsetRecordCount();

/// Registers the PlayerConnectionInternal, NoAllocHelpers, UnsafeUtility, RectOffset, SortingLayer value and
/// operating-system family bindings; one of the
/// binding families of RegisterAllBindings.
void RegisterUtilityBindings();
