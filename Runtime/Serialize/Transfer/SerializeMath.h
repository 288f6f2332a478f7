// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How the value types of the math, geometry and hashing libraries are transferred. They describe the same
// fields under every kind:
//
//   Vector2f     "x", "y"                 float          8 bytes   node flagged kFlowStyleMetaFlag
//   Vector3f     "x", "y", "z"            float         12 bytes   node flagged kFlowStyleMetaFlag
//   Quaternionf  "x", "y", "z", "w"       float         16 bytes   node flagged kFlowStyleMetaFlag
//   AABB         "m_Center", "m_Extent"   Vector3f      24 bytes
//   Hash128      "bytes[0]" .. "bytes[15]" UInt8        16 bytes, in memory order, no padding
#pragma once

#include <cstdint>
#include <iterator>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/Hash128.h"

template <> struct SerializeTraits<Vector2f>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("Vector2f");
        return name;
    }
    template <class TransferFunction> static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template <> struct SerializeTraits<Vector3f>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("Vector3f");
        return name;
    }
    template <class TransferFunction> static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template <> struct SerializeTraits<Quaternionf>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("Quaternionf");
        return name;
    }
    template <class TransferFunction> static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <> struct SerializeTraits<AABB>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("AABB");
        return name;
    }
    template <class TransferFunction> static void Transfer(AABB& data, TransferFunction& transfer)
    {
        // The guided read takes the members whatever vector type name they were stored under.
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            transfer.TransferAnyStoredType(data.m_Center, "m_Center");
            transfer.TransferAnyStoredType(data.m_Extent, "m_Extent");
        }
        else
        {
            transfer.Transfer(data.m_Center, "m_Center");
            transfer.Transfer(data.m_Extent, "m_Extent");
        }
    }
};

// Plain float vectors and boxes are stored as they lie in memory: the binary reader copies them in one piece.
template <> struct StoredAsInMemory<Vector2f> : std::true_type
{
};
template <> struct StoredAsInMemory<Vector3f> : std::true_type
{
};
template <> struct StoredAsInMemory<Quaternionf> : std::true_type
{
};
template <> struct StoredAsInMemory<AABB> : std::true_type
{
};
static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16 && sizeof(AABB) == 24);

template <> struct SerializeTraits<Hash128>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("Hash128");
        return name;
    }
    template <class TransferFunction> static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static constexpr const char* kByteNames[] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                                     "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                                     "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        static_assert(std::size(kByteNames) == sizeof(Hash128));
        // Each byte in place, so type trees record its own offset inside the hash.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(data.u64);
        for (int i = 0; i < static_cast<int>(sizeof(Hash128)); ++i)
            transfer.Transfer(bytes[i], kByteNames[i]);
    }
};
