// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CityHash64, version 1.1 (Google's published 64-bit string hash). Values are sent to servers, so the
// output must stay bit-identical to that version.
#pragma once

#include <cstddef>
#include <cstdint>

/// 64-bit hash of `length` bytes; the empty input gives 0x9AE16A3B2F90404F. Any thread; nothing allocated.
uint64_t CityHash64(const void* data, size_t length);
