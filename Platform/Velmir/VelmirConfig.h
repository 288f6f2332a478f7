// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fixed layout facts and limits of the scripting runtime layer.
#pragma once

#include <cstddef>
#include <cstdint>

// Managed object layout (64-bit). The engine reads these offsets directly, so they never change:
//
//   object:  [0] class pointer  [8] monitor word  [16] first field
//   string:  [0] header (16)    [16] int32 length in UTF-16 units  [20] units..., then a 0 unit
//   array:   [0] header (16)    [16] bounds (null for vectors)  [24] length (pointer-sized)  [32] elements
inline constexpr size_t kVelmirObjectHeaderSize = 16;
inline constexpr size_t kVelmirStringLengthOffset = 16;
inline constexpr size_t kVelmirStringCharsOffset = 20;
inline constexpr size_t kVelmirArrayLengthOffset = 24;
inline constexpr size_t kVelmirArrayElementsOffset = 32;
// Bytes of one reference as a field or array element.
inline constexpr uint32_t kVelmirReferenceSize = 8;

// Frames recorded per thread by the shadow call stack; deeper frames are counted but not recorded.
inline constexpr int kVelmirMaxCallStackDepth = 256;

// Handle numbers: the low bits index the slot (plus one, so 0 is never a handle), the high bits carry
// the slot's generation so a stale number is recognised after the slot was reused. A slot is retired once its
// generation has gone through all 256 values, so no number ever names two objects.
inline constexpr uint32_t kVelmirHandleIndexBits = 24;
inline constexpr uint32_t kVelmirHandleMaxSlots = (1u << kVelmirHandleIndexBits) - 1;
// Slots per block of the handle table; blocks never move, so weak links registered in them stay valid.
inline constexpr uint32_t kVelmirHandleBlockSize = 1024;

// Largest string the runtime makes, in UTF-16 units: keeps the byte size of a string below 2 GiB.
inline constexpr int32_t kVelmirMaxStringLength = 0x3FFFFFDF;
