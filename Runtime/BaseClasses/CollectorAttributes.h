// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Keys of the class attributes that the unused-asset collector reads.
#pragma once

#include <cstdint>

// A class with this attribute holds no references to other objects: the collector keeps its objects alive but
// never visits them. The collector adds the matching TypeAttributeKind at start-up.
inline constexpr uint64_t kCollectorNoTraversalAttributeKey = 0x4e6f5472617665ull; // "NoTrave"
