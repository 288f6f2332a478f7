// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#pragma once

#include <cstdint>

class Transform;

// Moves a hierarchy-change system's interest from one transform's node to another's (either may be null; a
// transform without storage has no node). Halos and flares follow their light's transform this way, so that a
// replaced Transform object reaches them.
void MoveTransformInterest(Transform* from, Transform* to, int32_t system);
