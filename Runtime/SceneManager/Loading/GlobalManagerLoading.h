// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The second loading phase of the global managers: every remaining manager slot of the global managers file,
// then the managers' assets through the preload data of the managers' assets file. Main thread, graphics start-up.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

/// All 23 global slots.
inline constexpr uint32_t kAllGlobalManagerSlots = (1u << 23) - 1;

/// For each global slot 0..22 in `slotMask` whose class is registered, loads the manager of local ID slot + 1 of
/// `fileName` into the slot (null when the file has none; managers already loaded are not read again). Then the
/// object of local ID 1 of `preloadFileName` must be a PreloadData ("PreloadData is missing. It should always be
/// there." otherwise); its assets are loaded, then the rest of that file ("PlayerInitEngineGraphics: Loading game
/// manager assets failed" when it cannot be read). Returns an empty text on success. A null `preloadFileName`
/// loads the manager slots only.
core::string LoadGlobalManagers(const char* fileName, const char* preloadFileName, uint32_t slotMask);
