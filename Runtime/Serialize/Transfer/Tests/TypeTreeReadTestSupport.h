// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support for the type-tree read: stored objects (a tree built from a live object plus the bytes the
// binary writer makes of it), hand-made stored trees, big-endian byte strings, and the reader over them.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

struct Type;

/// Stands in for the type registry's class-ID lookup: a distinct, never dereferenced address per class ID.
const Type* TestTypeForClassID(int32_t classID);

/// The runtime initialisation (common strings) and the basic conversions, as the persistent manager's
/// creation registers them in the running engine.
class TypeTreeReadTest : public testing::Test
{
protected:
    void SetUp() override;
};

/// A stored layout and its data: the tree the build transfer makes of `source` and the bytes the binary
/// writer writes of it, as the object's root field "Base".
class StoredObject
{
public:
    template <class T> explicit StoredObject(T& source)
    {
        TypeTreeBuildTransfer build(m_Tree, kNoTransferFlags, &source, static_cast<int32_t>(sizeof(T)));
        build.Transfer(source, "Base");
        BlockMemoryCacheWriter memory(kMemSerialization);
        BinaryWriteTransfer writer;
        writer.GetStream().Init(memory);
        writer.Transfer(source, "Base");
        writer.GetStream().Finish();
        m_Bytes = WrittenBytes(memory);
    }

    TypeTree& Tree() { return m_Tree; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    TypeTree m_Tree{kMemTypeTree};
    std::vector<uint8_t> m_Bytes;
};

/// Builds stored trees node by node, for layouts the build transfer does not make.
class TreeMaker
{
public:
    /// A tree whose root is named "Base" with type `rootType`.
    explicit TreeMaker(const char* rootType);
    /// Appends a child of `parent` (depth-first order is the caller's job).
    TypeTreeIterator Add(TypeTreeIterator parent, const char* name, const char* type, int32_t byteSize,
                         TransferMetaFlags metaFlags = kNoMetaFlags, bool isArray = false);
    TypeTreeIterator Root() const { return m_Tree.Root(); }
    TypeTree& Tree() { return m_Tree; }

private:
    TypeTree m_Tree{kMemTypeTree};
};

/// Bytes in the other byte order than this machine's, the way a big-endian file stores them.
class BigEndianBytes
{
public:
    template <class T> BigEndianBytes& Put(T value)
    {
        value = SwapByteOrder(value);
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    /// Count, characters, zero padding to a multiple of 4.
    BigEndianBytes& PutString(const char* text);
    BigEndianBytes& PutRaw(const std::vector<uint8_t>& bytes);
    BigEndianBytes& Align();
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

/// A type-tree read of `bytes` laid out by `root`, the object's data starting at `basePosition`, through
/// blocks of 32 bytes (so values cross block borders).
class StoredReader
{
public:
    StoredReader(TypeTreeIterator root, std::vector<uint8_t> bytes, TransferFlags flags = kNoTransferFlags,
                 uint64_t basePosition = 0);
    ~StoredReader();
    TypeTreeReadTransfer& operator*() { return m_Transfer; }
    TypeTreeReadTransfer* operator->() { return &m_Transfer; }
    /// Closes the stream and returns the position it ended at.
    uint64_t End();

private:
    BlockedBytes m_Source;
    TypeTreeReadTransfer m_Transfer;
    bool m_Open = true;
};

/// Reads `target` as the root field of the stored data.
template <class T>
void ReadStored(TypeTreeIterator root, const std::vector<uint8_t>& bytes, T& target, TransferFlags flags = kNoTransferFlags)
{
    StoredReader reader(root, bytes, flags);
    reader->Transfer(target, "Base");
}
