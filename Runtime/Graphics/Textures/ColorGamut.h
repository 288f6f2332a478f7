// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The active colour gamut: the first entry of the player settings' gamut list (in order of preference) that the
// device and the main screen can show, cached per frame. Codes: 0 sRGB, 3 Display P3; no other code is supported
// on this platform. Main thread.
#pragma once

/// True for sRGB; for Display P3 when the main screen shows it and the device has the wide-gamut capability.
bool IsColorGamutSupported(int gamut);
/// The first supported entry of the list; 0 without player settings or when none is supported.
int FindFirstSupportedColorGamut();
/// The active gamut, computed once per frame of the time manager; before a time manager exists the cached value
/// (0 at start).
int GetActiveColorGamut();
/// Display P3 is what the screen shows (installed by the platform shell); none means sRGB.
using MainScreenDisplayP3Query = bool (*)();
void SetMainScreenDisplayP3Query(MainScreenDisplayP3Query query);
/// Forgets the cached gamut and its frame (tests, player restart).
void ResetActiveColorGamutCache();
