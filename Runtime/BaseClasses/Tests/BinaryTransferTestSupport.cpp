// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// Block size for reading only; WriteObjectBytes takes the block size from the writer it reads
// back.
constexpr uint64_t kTestBlockSize = 256;
}

// Lets the object write itself into block memory, then joins the blocks into one contiguous
// vector. The stream is finished before the length is asked for, so that the copy covers the whole
// output.
std::vector<uint8_t> WriteObjectBytes(Object& object, TransferFlags flags)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer(flags);
    transfer.GetStream().Init(memory);
    object.TransferVirtual(transfer);
    transfer.GetStream().Finish();
    std::vector<uint8_t> bytes(memory.GetLength());
    MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    reader.ReadDirect(bytes.data(), 0, bytes.size());
    return bytes;
}

uint64_t ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    // Copies into whole blocks so that every block the reader locks is fully addressable.
    const size_t blockCount = (bytes.size() + kTestBlockSize - 1) / kTestBlockSize + 1;
    // The count is rounded up plus one spare block: 300 bytes give 555 / 256 + 1 = 3 blocks, 256
    // bytes give 2 and an empty input still gives 1. The bytes past the input are zero.
    std::vector<uint8_t> storage(blockCount * kTestBlockSize, 0);
    // An empty vector may return a null data pointer, which memcpy does not accept even for a size
    // of 0.
    if (!bytes.empty())
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    std::vector<const uint8_t*> blocks;
    for (size_t i = 0; i < blockCount; ++i)
        blocks.push_back(storage.data() + i * kTestBlockSize);
    // The provider is told the real length, not the padded one. The blocks point into `storage`,
    // which therefore has to stay alive and unresized until the read is over.
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kTestBlockSize);
    BinaryReadTransfer transfer(flags, object.GetMemoryLabel());
    transfer.GetStream().Init(provider, 0, bytes.size());
    object.TransferVirtual(transfer);
    return transfer.GetStream().End();
}

ExpectedBytes& ExpectedBytes::Float(float value)
{
    // Keeps the exact bit pattern: 1.0f is 0x3F800000 and is appended as 00 00 80 3F.
    return Append(std::bit_cast<uint32_t>(value), 4);
}

ExpectedBytes& ExpectedBytes::Floats(std::initializer_list<float> values)
{
    for (float value : values)
        Float(value);
    return *this;
}

// The terminating zero is not written. After a single UInt8, "abc" needs no padding, since 1 + 4 +
// 3 = 8; at the start of the stream it gets one zero byte, since 4 + 3 = 7.
ExpectedBytes& ExpectedBytes::String(const char* text)
{
    const size_t length = std::strlen(text);
    Int(static_cast<int32_t>(length));
    m_Bytes.insert(m_Bytes.end(), text, text + length);
    return Align();
}

ExpectedBytes& ExpectedBytes::Align()
{
    // A stream that is empty or already at a multiple of 4 stays as it is.
    while (m_Bytes.size() % 4 != 0)
        m_Bytes.push_back(0);
    return *this;
}

// Lowest byte first, whatever the byte order of the host: 0x1234 with width 2 becomes 34 12. Bits
// above `width` bytes are dropped, and a width above 8 would shift past the 64-bit value.
ExpectedBytes& ExpectedBytes::Append(uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        m_Bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

std::vector<std::string> DescribeTypeTree(Object& object, TransferFlags flags)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer transfer(tree, flags, &object, object.GetType()->size);
    object.TransferVirtual(transfer);
    std::vector<std::string> lines;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = node.GetNode();
        char line[256];
        // snprintf cuts a line at 255 characters, so an overlong name or type shortens the
        // description instead of overrunning the buffer.
        std::snprintf(line, sizeof(line), "%d %s %s %d %x v%d", record.m_Depth, node.Name(), node.Type(), record.m_ByteSize,
                      static_cast<unsigned>(record.m_MetaFlag), record.m_Version);
        lines.push_back(line);
    }
    return lines;
}

void RemapObject(Object& object, RecordingRemapFunctor& functor, TransferFlags flags, bool writeBack)
{
    PPtrRemapTransfer transfer(flags, writeBack);
    // The functor has to be in place before the object's entry runs. It belongs to the caller, so
    // the references it recorded can be read after the local transfer is gone.
    transfer.SetGenerateIDFunctor(&functor);
    object.TransferVirtual(transfer);
}
