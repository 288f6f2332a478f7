// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Serialized forms of the integer vector types, the integer bounds and rectangle, the 8-bit colour as one
// 32-bit word, the layer mask and the interned property name, as managed script fields of those types are
// stored ("int3_storage", "int2_storage", "BoundsInt", "RectInt", "ColorRGBA" version 2, "BitField" version 2,
// "string" with an "id"). Each record has the memory layout of its managed counterpart.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Math/BitField.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

struct Int2Storage
{
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const Int2Storage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("int2_storage"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct Int3Storage
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool operator==(const Int3Storage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("int3_storage"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct BoundsIntStorage
{
    Int3Storage position;
    Int3Storage size;

    bool operator==(const BoundsIntStorage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("BoundsInt"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(size, "m_Size");
    }
};

struct RectIntStorage
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const RectIntStorage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("RectInt"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

/// A managed Color32: the four channel bytes as one 32-bit word "rgba", version 2. A guided read of the other
/// byte order swaps the word back, so the channels keep their places (as for the native 8-bit colour).
struct Color32Storage
{
    uint32_t rgba = 0;

    bool operator==(const Color32Storage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("ColorRGBA"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsJson())
        {
            // JSON: the four channels as numbers 0..255, like the native 8-bit colour.
            uint8_t channels[4];
            std::memcpy(channels, &rgba, sizeof(channels));
            transfer.Transfer(channels[0], "r");
            transfer.Transfer(channels[1], "g");
            transfer.Transfer(channels[2], "b");
            transfer.Transfer(channels[3], "a");
            std::memcpy(&rgba, channels, sizeof(channels));
            return;
        }
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba", kHiddenMetaFlag);
        if constexpr (TransferFunction::IsReadingTypeTree())
            if (transfer.HasFlag(kTransferSwapByteOrder))
                rgba = __builtin_bswap32(rgba);
    }
};

/// A managed LayerMask: "m_Bits", version 2; masks stored at version 1 are upgraded as native bit fields are.
struct LayerMaskStorage
{
    uint32_t bits = 0;

    bool operator==(const LayerMaskStorage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("BitField"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kBitMaskMetaFlag | kHiddenMetaFlag);
        bool storedAtVersion1 = false;
        if constexpr (TransferFunction::IsReadingTypeTree())
            storedAtVersion1 = transfer.IsVersion(1);
        else if constexpr (TransferFunction::IsJson() && TransferFunction::IsReading())
            storedAtVersion1 = transfer.GetVersion() == 1;
        if (storedAtVersion1)
        {
            BitField field;
            field.m_Bits = bits;
            field.UpgradeFromVersion1();
            bits = field.m_Bits;
        }
    }
};

/// A managed PropertyName: the interned name's id, stored as "string" holding "id" and a pad.
struct PropertyNameStorage
{
    int32_t id = 0;

    bool operator==(const PropertyNameStorage&) const = default;
    static const char* GetTypeString() { return CommonTypeName("string"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Align();
    }
};
