// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support for the binary forms, type trees and reference remapping of objects: an object's bytes as the binary writer
// produces them, reading bytes back into an object through 256-byte memory blocks (the way duplication does), and a builder for
// the expected little-endian bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;

/// The bytes of the object's binary write entry under `flags`.
std::vector<uint8_t> WriteObjectBytes(Object& object, TransferFlags flags);
/// Runs the object's binary read entry over `bytes`; returns the number of bytes the read consumed.
uint64_t ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags);

// Expected bytes, little-endian, appended in order.
class ExpectedBytes
{
public:
    ExpectedBytes& Int(int32_t value) { return Append(static_cast<uint64_t>(static_cast<uint32_t>(value)), 4); }
    ExpectedBytes& UInt16(uint16_t value) { return Append(value, 2); }
    ExpectedBytes& UInt8(uint8_t value) { return Append(value, 1); }
    ExpectedBytes& Int64(int64_t value) { return Append(static_cast<uint64_t>(value), 8); }
    ExpectedBytes& Float(float value);
    ExpectedBytes& Floats(std::initializer_list<float> values);
    /// int32 length, the characters, zero padding to a multiple of 4 of the whole stream.
    ExpectedBytes& String(const char* text);
    /// A reference without file references: the instance ID, then a path ID of 0.
    ExpectedBytes& Reference(InstanceID id) { return Int(id).Int64(0); }
    ExpectedBytes& Align();

    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    ExpectedBytes& Append(uint64_t value, int width);

    std::vector<uint8_t> m_Bytes;
};

/// The type tree of the object's type-tree build entry under `flags`, one line per node in order:
/// "<depth> <name> <type> <byte size> <meta flags in hex> v<version>".
std::vector<std::string> DescribeTypeTree(Object& object, TransferFlags flags);

// A remapping functor that records every reference it sees (ID and meta flags) and answers from a table
// (unlisted IDs keep their value).
class RecordingRemapFunctor : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) override
    {
        seen.push_back({id, metaFlags});
        for (const auto& [from, to] : remap)
            if (from == id)
                return to;
        return id;
    }

    std::vector<std::pair<InstanceID, InstanceID>> remap;
    std::vector<std::pair<InstanceID, TransferMetaFlags>> seen;
};

/// Runs the object's remapping entry with `functor`.
void RemapObject(Object& object, RecordingRemapFunctor& functor, TransferFlags flags, bool writeBack);
