// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: one object read from damaged bytes, through the type-tree-guided read (a stored type tree in
// its compact form, then the object's data; either byte order) or through the binary read.
//
// Input: one mode byte (bit 0: big-endian data, bit 1: binary read of the rest), then for the guided read the
// stored tree (as the serialized file's metadata holds it) directly followed by the object's bytes.
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Tools/Fuzz/FuzzProbe.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Small blocks, so that values and arrays cross block borders.
constexpr uint64_t kBlockSize = 64;

class Blocks
{
public:
    Blocks(const uint8_t* data, size_t size) : m_Bytes(data, data + size)
    {
        for (size_t at = 0; at < m_Bytes.size(); at += kBlockSize)
            m_Blocks.push_back(m_Bytes.data() + at);
        if (m_Blocks.empty())
            m_Blocks.push_back(m_Bytes.data());
    }
    MemoryCacherReadBlocks Provider() const
    {
        return MemoryCacherReadBlocks(m_Blocks.data(), static_cast<int32_t>(m_Bytes.size()), kBlockSize);
    }
    uint64_t Size() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<const uint8_t*> m_Blocks;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const bool bigEndian = (mode & 1) != 0;
    FuzzProbe probe;

    if ((mode & 2) != 0)
    {
        Blocks bytes(input.Rest(), input.RestSize());
        MemoryCacherReadBlocks provider = bytes.Provider();
        BinaryReadTransfer reader;
        reader.GetStream().Init(provider, 0, bytes.Size());
        reader.Transfer(probe, "Base");
        reader.GetStream().End();
        return 0;
    }

    TypeTree tree(kMemTypeTree);
    const uint8_t* cursor = input.Rest();
    if (!tree.ReadBlob(cursor, input.Rest() + input.RestSize(), bigEndian))
        return 0;
    const size_t treeBytes = static_cast<size_t>(cursor - input.Rest());
    Blocks bytes(cursor, input.RestSize() - treeBytes);
    MemoryCacherReadBlocks provider = bytes.Provider();
    TypeTreeReadTransfer reader;
    CacheStreamReader& stream =
        reader.InitRead(tree.Root(), 0, bytes.Size(), bigEndian ? kTransferSwapByteOrder : kNoTransferFlags, kMemDefault);
    stream.Init(provider, 0, bytes.Size());
    reader.Transfer(probe, "Base");
    stream.End();
    return 0;
}
