// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine queries the event system makes beyond the engine API's script classes: the sorting-layer order of a
// layer id, the operating-system family and the cursor lock. Each is a binding wrapper (raising
// MissingMethodException while nothing is registered under its name). Main thread.
#pragma once

#include <cstdint>

namespace KorvaUI
{
/// "KorvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)": the layer's position value (later draws later).
int32_t UiSortingLayerValue(int32_t layerId);
/// "KorvaEngine.SystemInfo::GetOperatingSystemFamily()": 1, 2 and 3 are the desktop families.
int32_t UiOperatingSystemFamily();
/// "KorvaEngine.Cursor::get_lockState()": 1 = locked.
int32_t UiCursorLockState();
} // namespace KorvaUI
