// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support for serialized files: test classes with Transfer functions, a byte builder for hand-made
// files of any format version and byte order, and a fixture with a temporary folder, the file system and the
// asynchronous read service.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/BasicString.h"

class BinaryReadTransfer;
class BinaryWriteTransfer;
class SerializedAssetFile;
class TypeTree;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;

// A small persistent class: an int, a float and a string (aligned after).
class SerializedFileTestObject : public Object
{
public:
    explicit SerializedFileTestObject(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<SerializedFileTestObject>(); }
    static const char* GetTypeString() { return "SerializedFileTestObject"; }
    void Reset() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Name, "m_Name");
    }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    int32_t m_Value = 0;
    float m_Scale = 0.0f;
    core::string m_Name;
    TransferFlags m_LastReadFlags = kNoTransferFlags;
    int m_Resets = 0;
};

// Stands for a script behaviour (class ID 114) in the size messages; an int field only.
class SerializedFileTestScript : public Object
{
public:
    explicit SerializedFileTestScript(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<SerializedFileTestScript>(); }
    static const char* GetTypeString() { return "ScriptBehaviour"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Value, "m_Value"); }
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;

    int32_t m_Value = 0;
};

inline constexpr int32_t kTestObjectClassID = 9201;
inline constexpr int32_t kTestReplacementClassID = 9202; // replaces class IDs 9300 and 9301 (attributes)

/// Registers the test classes; called by the test environment before the registry is numbered.
void RegisterSerializedFileTestClasses();

/// The layout the test object's class builds.
void BuildTestObjectTree(TypeTree& tree);

// Fields appended in one byte order; Align counts from the builder's start.
class ByteBuilder
{
public:
    explicit ByteBuilder(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    template <class T> ByteBuilder& Put(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_Bytes.push_back(bytes[m_BigEndian ? sizeof(T) - 1 - i : i]);
        return *this;
    }
    ByteBuilder& Text(const char* text);
    ByteBuilder& Bytes(const std::vector<uint8_t>& bytes);
    ByteBuilder& Words(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Put(a).Put(b).Put(c).Put(d); }
    ByteBuilder& Align();
    ByteBuilder& Zeros(size_t count);
    /// A compact type tree of `tree` in this builder's byte order.
    ByteBuilder& Tree(const TypeTree& tree);

    size_t Size() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

/// A whole file of `version`: the big-endian header, then for version 9 on the metadata and the data, for
/// older versions the data, the endianness byte and the metadata. The data offset (9 on) is right after the
/// metadata unless given.
std::vector<uint8_t> MakeFileBytes(uint32_t version, bool bigEndian, const std::vector<uint8_t>& metadata,
                                   const std::vector<uint8_t>& data, int64_t dataOffset = -1);

/// A temporary folder with the file system and the asynchronous read service running.
class SerializedFileTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    core::string PathOf(const std::string& name) const;
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    /// A new file object opened on `name` as the persistent manager opens files; result in `outResult`.
    SerializedAssetFile* OpenFile(const std::string& name, int* outResult, TransferFlags options = kNoTransferFlags);
    /// OpenFile of bytes written to a file named "file"; the file when it opened, else null (released).
    SerializedAssetFile* OpenBytes(const std::vector<uint8_t>& bytes, int* outResult, TransferFlags options = kNoTransferFlags);

    std::string m_Root;
};
