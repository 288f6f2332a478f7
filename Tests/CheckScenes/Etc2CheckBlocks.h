// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The blocks of the ETC2 check texture: 16 x 16 texels of ETC2 RGBA8 (4 x 4 blocks of 16 bytes, an EAC alpha half
// then an ETC2 colour half, rows of blocks from the bottom), every byte from a fixed hash so that every build writes
// the same texels. The colour halves are steered into the five ETC2 modes by the bits each mode leaves free, so one
// texture holds individual, differential, T, H and planar blocks. Plain C++ without the engine: the data builder
// writes these blocks, and the frame checker decodes them again on its own. Any thread.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kEtc2CheckSize = 16;       // texels per side
inline constexpr int kEtc2CheckBlockBytes = 16; // EAC alpha (8) then ETC2 colour (8)
inline constexpr int kEtc2CheckBlockCount = (kEtc2CheckSize / 4) * (kEtc2CheckSize / 4);

enum class Etc2CheckMode
{
    kIndividual,
    kDifferential,
    kT,
    kH,
    kPlanar,
};

using Etc2CheckBlocks = std::array<uint8_t, kEtc2CheckBlockCount * kEtc2CheckBlockBytes>;

/// The mode an ETC2 RGB colour half (8 bytes, most significant first) decodes in: the differential bit (bit 33)
/// clear is individual; otherwise the first channel whose 5-bit base plus its signed 3-bit difference leaves 0..31
/// picks T (red), H (green) or planar (blue).
inline Etc2CheckMode ClassifyEtc2ColourBlock(const uint8_t* colour)
{
    if ((colour[3] & 2) == 0)
        return Etc2CheckMode::kIndividual;
    for (int channel = 0; channel < 3; ++channel)
    {
        const int base = colour[channel] >> 3;
        const int delta = (colour[channel] & 4) != 0 ? static_cast<int>(colour[channel] & 7) - 8 : colour[channel] & 7;
        if (base + delta < 0 || base + delta > 31)
            return channel == 0 ? Etc2CheckMode::kT : channel == 1 ? Etc2CheckMode::kH : Etc2CheckMode::kPlanar;
    }
    return Etc2CheckMode::kDifferential;
}

/// The check texture's blocks. Block b (counted along rows from the bottom) is meant to decode in mode b % 5; the
/// bits the mode's texels do not read (T: 63-61 and 58; H: 63, 55-53 and 50; planar: 63, 55, 47-45 and 42) are
/// set to the first pattern that reaches it.
inline Etc2CheckBlocks MakeEtc2CheckBlocks()
{
    auto hashByte = [](uint32_t block, uint32_t byte)
    {
        uint32_t h = block * 0x9e3779b1u ^ (byte + 1u) * 0x85ebca77u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        h *= 0x297a2d39u;
        h ^= h >> 15;
        return static_cast<uint8_t>(h >> 24);
    };
    struct FreeBits
    {
        int count;
        int bits[6];
    };
    constexpr FreeBits kFree[5] = {
        {0, {}}, {0, {}}, {4, {63, 62, 61, 58}}, {5, {63, 55, 54, 53, 50}}, {6, {63, 55, 47, 46, 45, 42}}};
    Etc2CheckBlocks blocks{};
    for (uint32_t block = 0; block < static_cast<uint32_t>(kEtc2CheckBlockCount); ++block)
    {
        uint8_t* data = blocks.data() + block * kEtc2CheckBlockBytes;
        for (uint32_t byte = 0; byte < static_cast<uint32_t>(kEtc2CheckBlockBytes); ++byte)
            data[byte] = hashByte(block, byte);
        data[0] |= 0x80; // alpha base at least 128: the frame keeps most of the colour
        uint8_t* colour = data + 8;
        const auto mode = static_cast<Etc2CheckMode>(block % 5);
        if (mode == Etc2CheckMode::kIndividual)
        {
            colour[3] &= static_cast<uint8_t>(~2u);
            continue;
        }
        colour[3] |= 2;
        if (mode == Etc2CheckMode::kDifferential)
        {
            // Bases from 8 to 23 with differences from 0 to 3 never leave 0..31.
            for (int channel = 0; channel < 3; ++channel)
                colour[channel] = static_cast<uint8_t>(((8 + (colour[channel] >> 4)) << 3) | (colour[channel] & 3));
            continue;
        }
        const FreeBits& free = kFree[static_cast<int>(mode)];
        const uint8_t original[3] = {colour[0], colour[1], colour[2]};
        for (uint32_t pattern = 0; pattern < (1u << free.count); ++pattern)
        {
            for (int i = 0; i < 3; ++i)
                colour[i] = original[i];
            for (int i = 0; i < free.count; ++i)
            {
                const int bit = free.bits[i];
                uint8_t& target = colour[(63 - bit) / 8];
                const auto mask = static_cast<uint8_t>(1u << (bit % 8));
                target = static_cast<uint8_t>((pattern >> i) & 1u ? target | mask : target & ~mask);
            }
            if (ClassifyEtc2ColourBlock(colour) == mode)
                break;
        }
    }
    return blocks;
}
