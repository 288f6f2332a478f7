// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Object identity: 0 is none; objects made at run time get negative even IDs, objects of serialized files
// positive IDs from the persistent manager.
#pragma once

#include <cstdint>

using InstanceID = int32_t;
inline constexpr InstanceID kInstanceIDNone = 0;
