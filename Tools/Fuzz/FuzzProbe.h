// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object the serialization harnesses read damaged data into: one field of every stored form the transfer
// protocol knows (basic values, strings, engine math types, arrays of basic and compound elements, maps,
// nested structures and raw data), so that each reader's handling of counts, sizes and positions is reached.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

// Defines a compound record and a probe object that holds it both in an array and as a single
// field. Each type lists its fields in one templated Transfer, so the same body serves reading and
// writing, and the transfer type decides the direction. The order of the calls and the Align calls
// between them are part of the stored layout, so a change to either also changes what existing
// data means. Sample fills a probe with small values.
struct FuzzProbeElement
{
    int32_t m_Id = 0;
    float m_Weight = 0;
    core::string m_Label;
    dynamic_array<uint8_t> m_Bytes = dynamic_array<uint8_t>(kMemDynamicArray);

    static const char* GetTypeString() { return "FuzzProbeElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_Bytes, "m_Bytes");
        // The byte array can end at any offset, for example after the five bytes Sample gives it,
        // so the position is realigned before whatever follows, such as the next array element.
        transfer.Align();
    }
};

struct FuzzProbe
{
    int8_t m_Byte = 0;
    bool m_Enabled = false;
    uint16_t m_Short = 0;
    int32_t m_Int = 0;
    uint32_t m_Unsigned = 0;
    int64_t m_Long = 0;
    float m_Float = 0;
    double m_Double = 0;
    core::string m_Name;
    Vector3f m_Position{0, 0, 0};
    // The identity rotation, with w last, rather than all zeros, which would be no rotation at
    // all.
    Quaternionf m_Rotation{0, 0, 0, 1};
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Hash128 m_Hash;
    dynamic_array<int32_t> m_Ints = dynamic_array<int32_t>(kMemDynamicArray);
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemDynamicArray);
    std::vector<core::string> m_Names;
    std::vector<FuzzProbeElement> m_Elements;
    std::map<core::string, int32_t> m_Table;
    std::vector<std::vector<int32_t>> m_Nested;
    FuzzProbeElement m_Single;
    dynamic_array<uint8_t> m_Blob = dynamic_array<uint8_t>(kMemDynamicArray);

    static const char* GetTypeString() { return "FuzzProbe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_Enabled, "m_Enabled", kBoolByteMetaFlag);
        transfer.Transfer(m_Short, "m_Short");
        transfer.Align();
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Unsigned, "m_Unsigned");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Name, "m_Name");
        // Text of any length came before, such as the five characters of "probe", so the position
        // is realigned ahead of the floats.
        transfer.Align();
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Align();
        transfer.Transfer(m_Elements, "m_Elements");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Align();
        transfer.Transfer(m_Nested, "m_Nested");
        transfer.Transfer(m_Single, "m_Single");
        // Decided at compile time: a transfer type without the typeless-data calls skips the blob,
        // and m_Blob stays as it was.
        if constexpr (requires(int32_t size) { transfer.TransferTypelessDataHeader(size, "m_Blob"); })
        {
            // A local count, because the header call takes it by name in both directions: a writer
            // passes in the blob's size, 3 for Sample.
            int32_t size = static_cast<int32_t>(m_Blob.size());
            transfer.TransferTypelessDataHeader(size, "m_Blob");
            // Only a reader resizes. This has to come before data() is taken below, since resizing
            // can move the storage.
            if constexpr (TransferFunction::IsReading())
                m_Blob.resize_initialized(static_cast<size_t>(size));
            transfer.TransferTypelessData(size, m_Blob.data());
        }
    }

    /// A probe with every field set, the seed of the corpora.
    static FuzzProbe Sample()
    {
        FuzzProbe probe;
        probe.m_Byte = -5;
        probe.m_Enabled = true;
        // Above 32767, so a reader that treated it as signed would give -16657 instead of 48879.
        probe.m_Short = 0xBEEF;
        probe.m_Int = -123456;
        probe.m_Unsigned = 0xC0FFEE;
        // Needs more than 32 bits: its low half is zero, so a truncated value would read as 0. The
        // cast comes before the shift because a 32-bit int cannot be shifted by 40.
        probe.m_Long = -(int64_t(1) << 40);
        probe.m_Float = 1.5f;
        probe.m_Double = -2.25;
        probe.m_Name = "probe";
        probe.m_Position = Vector3f(1, 2, 3);
        probe.m_Bounds = AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
        probe.m_Ints = {1, -2, 3};
        probe.m_Floats = {0.5f, 0.25f};
        probe.m_Names = {core::string("a"), core::string("bc")};
        FuzzProbeElement element;
        element.m_Id = 7;
        element.m_Weight = 0.75f;
        element.m_Label = "element";
        element.m_Bytes = {1, 2, 3, 4, 5};
        probe.m_Elements = {element, element};
        probe.m_Table = {{core::string("one"), 1}, {core::string("two"), 2}};
        // The empty middle list puts a zero count between two filled ones.
        probe.m_Nested = {{1, 2}, {}, {3}};
        probe.m_Single = element;
        probe.m_Blob = {9, 8, 7};
        return probe;
    }
};
