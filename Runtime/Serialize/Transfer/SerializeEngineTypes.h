// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Serialized forms of the core library's value types: Vector4f, Rectf, Matrix4x4f, the two colours, Gradient,
// Keyframe and the float AnimationCurve, GUID, BitField, StreamedResource and interned names. The core library
// sits below the transfer library, so these descriptions live here as SerializeTraits specialisations rather
// than as member functions of the types.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/File/StreamedResource.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/InternedString.h"

// The type name of a compound value type, handed out through the common-strings block when it is listed there.
#define KORVA_VALUE_TYPE_NAME(TypeName)                                                                                          \
    static constexpr bool kIsBasicType = false;                                                                                  \
    static const char* GetTypeString()                                                                                           \
    {                                                                                                                            \
        static const char* const name = CommonTypeName(TypeName);                                                                \
        return name;                                                                                                             \
    }

template <> struct SerializeTraits<Vector4f>
{
    KORVA_VALUE_TYPE_NAME("Vector4f")
    template <class TransferFunction> static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <> struct SerializeTraits<Rectf>
{
    KORVA_VALUE_TYPE_NAME("Rectf")
    // Version 2 is declared only; older rectangles read field by field like current ones.
    template <class TransferFunction> static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template <> struct SerializeTraits<Matrix4x4f>
{
    KORVA_VALUE_TYPE_NAME("Matrix4x4f")
    // Row by row ("e01" is row 0, column 1), although memory runs column by column.
    template <class TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        for (const Matrix4x4f::SerializedField& field : Matrix4x4f::kSerializedFields)
            transfer.Transfer(data[field.index], field.name);
    }
};

template <> struct SerializeTraits<ColorRGBAf>
{
    KORVA_VALUE_TYPE_NAME("ColorRGBA")
    template <class TransferFunction> static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(data.r, "r", kHiddenMetaFlag);
        transfer.Transfer(data.g, "g", kHiddenMetaFlag);
        transfer.Transfer(data.b, "b", kHiddenMetaFlag);
        transfer.Transfer(data.a, "a", kHiddenMetaFlag);
    }
};

// Stored as they lie in memory: the binary reader copies them in one piece.
template <> struct StoredAsInMemory<Vector4f> : std::true_type
{
};
template <> struct StoredAsInMemory<ColorRGBAf> : std::true_type
{
};
static_assert(sizeof(Vector4f) == 16 && sizeof(ColorRGBAf) == 16);

template <> struct SerializeTraits<ColorRGBA32>
{
    KORVA_VALUE_TYPE_NAME("ColorRGBA")
    // One 32-bit field whose bytes are r, g, b, a as they lie in the file. A reader that swaps 32-bit values of
    // the other byte order swaps this one back, so the channels keep their places. JSON has the four channels
    // as numbers 0..255 instead (a read clamps a number to that range).
    template <class TransferFunction> static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsJson())
        {
            transfer.Transfer(data.r, "r");
            transfer.Transfer(data.g, "g");
            transfer.Transfer(data.b, "b");
            transfer.Transfer(data.a, "a");
            return;
        }
        transfer.SetVersion(2);
        uint32_t rgba;
        std::memcpy(&rgba, &data, sizeof(rgba));
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::IsReading())
        {
            if constexpr (TransferFunction::IsReadingTypeTree())
                if (transfer.HasFlag(kTransferSwapByteOrder))
                    rgba = __builtin_bswap32(rgba);
            std::memcpy(&data, &rgba, sizeof(rgba));
        }
    }
};

namespace SerializeEngineTypesDetail
{
inline constexpr const char* kGradientKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                                      "key4", "key5", "key6", "key7"};
inline constexpr const char* kGradientColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                            "ctime4", "ctime5", "ctime6", "ctime7"};
inline constexpr const char* kGradientAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                            "atime4", "atime5", "atime6", "atime7"};
inline constexpr const char* kGUIDWordNames[4] = {"data[0]", "data[1]", "data[2]", "data[3]"};
} // namespace SerializeEngineTypesDetail

template <> struct SerializeTraits<Gradient>
{
    KORVA_VALUE_TYPE_NAME("Gradient")
    // Keys, colour times, alpha times, then m_Mode before the two counts (the serialized order differs from
    // the memory order). Version 1 stored the keys as 8-bit colours.
    template <class TransferFunction> static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        using namespace SerializeEngineTypesDetail;
        transfer.SetVersion(2);
        bool keysAre8Bit = false;
        if constexpr (TransferFunction::IsReadingTypeTree())
            keysAre8Bit = transfer.IsVersionAtMost(1);
        else if constexpr (TransferFunction::IsJson() && TransferFunction::IsReading())
            keysAre8Bit = transfer.GetVersion() < 2;
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            if (keysAre8Bit)
            {
                ColorRGBA32 key(data.m_Keys[i]);
                transfer.Transfer(key, kGradientKeyNames[i], kHiddenMetaFlag);
                if (transfer.DidReadLastField())
                    data.m_Keys[i] = ColorRGBAf(key);
            }
            else
            {
                transfer.Transfer(data.m_Keys[i], kGradientKeyNames[i], kHiddenMetaFlag);
            }
        }
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kGradientColorTimeNames[i], kHiddenMetaFlag);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kGradientAlphaTimeNames[i], kHiddenMetaFlag);
        transfer.Transfer(data.m_Mode, "m_Mode", kHiddenMetaFlag);
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys", kHiddenMetaFlag);
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys", kHiddenMetaFlag);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            data.RepairColorKeys();
            data.RepairAlphaKeys();
        }
    }
};

template <> struct SerializeTraits<Keyframe>
{
    KORVA_VALUE_TYPE_NAME("Keyframe")
    template <class TransferFunction> static void Transfer(Keyframe& data, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
        transfer.Transfer(data.weightedMode, "weightedMode");
        transfer.Transfer(data.inWeight, "inWeight");
        transfer.Transfer(data.outWeight, "outWeight");
    }
};

// Only the float curve is serialized. Keys read from data are neither validated nor sorted.
template <> struct SerializeTraits<AnimationCurve>
{
    KORVA_VALUE_TYPE_NAME("AnimationCurve")
    template <class TransferFunction> static void Transfer(AnimationCurve& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Curve, "m_Curve", kHiddenMetaFlag);
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity", kHiddenMetaFlag);
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity", kHiddenMetaFlag);
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder", kHiddenMetaFlag);
        if constexpr (TransferFunction::IsReading())
            data.InvalidateCache();
    }
};

template <> struct SerializeTraits<GUID>
{
    KORVA_VALUE_TYPE_NAME("GUID")
    template <class TransferFunction> static void Transfer(GUID& data, TransferFunction& transfer)
    {
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.data[i], SerializeEngineTypesDetail::kGUIDWordNames[i]);
    }
};

template <> struct SerializeTraits<BitField>
{
    KORVA_VALUE_TYPE_NAME("BitField")
    // Masks stored at version 1 with bit 5 set get bits 16..31 as well; the upgrade applies to the value kept
    // when the stored data lacks the field too.
    template <class TransferFunction> static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(BitField::kVersion);
        if constexpr (TransferFunction::IsJson())
            transfer.Transfer(data.m_Bits, "m_Bits", kBitMaskMetaFlag | kHiddenMetaFlag);
        else
            transfer.Transfer(data.m_Bits, "m_Bits");
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            if (transfer.IsVersion(1))
                data.UpgradeFromVersion1();
        }
        else if constexpr (TransferFunction::IsJson() && TransferFunction::IsReading())
        {
            if (transfer.GetVersion() == 1)
                data.UpgradeFromVersion1();
        }
    }
};

template <> struct SerializeTraits<StreamedResource>
{
    KORVA_VALUE_TYPE_NAME("StreamedResource")
    template <class TransferFunction> static void Transfer(StreamedResource& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Source, "m_Source", kHiddenMetaFlag);
        transfer.Transfer(data.m_Offset, "m_Offset", kHiddenMetaFlag);
        transfer.Transfer(data.m_Size, "m_Size", kHiddenMetaFlag);
    }
};

// An interned name takes the form of a string; readers intern the text under the String label.
template <> struct SerializeTraits<InternedString>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return SerializeTraits<core::string>::GetTypeString(); }
    template <class TransferFunction> static void Transfer(InternedString& data, TransferFunction& transfer)
    {
        core::string text(kMemString);
        if constexpr (TransferFunction::IsWriting())
            text.assign(data.c_str());
        SerializeTraits<core::string>::Transfer(text, transfer);
        // An empty name is the shared empty text: interning it would allocate a block for nothing.
        if constexpr (TransferFunction::IsReading())
        {
            if (text.empty())
                data.Reset();
            else
                data.Assign(text.c_str(), kMemString);
        }
    }
};

#undef KORVA_VALUE_TYPE_NAME
