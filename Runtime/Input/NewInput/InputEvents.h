// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed-format events of the new input system, as script code reads them: a packed 20-byte header followed by
// a type-specific payload, all little-endian. An event is 8 to 1024 bytes long.
#pragma once

#include <cstdint>

/// A four-character code: c0 in the high byte, so the bytes lie reversed in (little-endian) memory.
constexpr uint32_t MakeInputFourCC(char c0, char c1, char c2, char c3)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(c0)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(c3));
}

inline constexpr uint32_t kInputEventState = MakeInputFourCC('S', 'T', 'A', 'T');
inline constexpr uint32_t kInputEventDeltaState = MakeInputFourCC('D', 'L', 'T', 'A');
inline constexpr uint32_t kInputEventDeviceRemoved = MakeInputFourCC('D', 'R', 'E', 'M');
static_assert(kInputEventState == 0x53544154 && kInputEventDeltaState == 0x444C5441 && kInputEventDeviceRemoved == 0x4452454D);

inline constexpr int kInputEventMinSize = 8;
inline constexpr int kInputEventMaxSize = 1024;
/// State bytes one delta event carries at most: 1024 less the 28 bytes before them.
inline constexpr int kInputDeltaChunkSize = 996;

#pragma pack(push, 1)
struct InputEventHeader
{
    uint32_t type;        // four-character code
    uint16_t sizeInBytes; // the whole event, header included
    uint16_t deviceId;
    uint32_t eventId; // assigned when queued
    double time;      // seconds since start-up
};

// 'STAT': the state format at 20, the device's state from 24.
struct InputStateEventHeader
{
    InputEventHeader header;
    uint32_t stateFormat;
};

// 'DLTA': the state format at 20, the offset of the bytes within the device's state at 24, the bytes from 28.
struct InputDeltaStateEventHeader
{
    InputEventHeader header;
    uint32_t stateFormat;
    uint32_t stateOffset;
};
#pragma pack(pop)

static_assert(sizeof(InputEventHeader) == 20, "the event header is 20 packed bytes");
static_assert(sizeof(InputStateEventHeader) == 24, "state bytes start at 24");
static_assert(sizeof(InputDeltaStateEventHeader) == 28, "delta bytes start at 28");
