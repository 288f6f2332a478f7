// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reads a settings object from data stored under another layout: `stored` (an object, or a stand-in whose own
// Transfer function describes an older layout, root type name and version included); its type tree and bytes are made by the
// build and binary write transfers, then the target's type-tree read entry reads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

template <class Stored> void ReadFromStoredLayout(Stored& stored, Object& target)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &stored, static_cast<int32_t>(sizeof(Stored)));
    if constexpr (std::is_base_of_v<Object, Stored>)
        TransferObjectAsRoot(stored, build);
    else
        build.Transfer(stored, "Base");

    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    if constexpr (std::is_base_of_v<Object, Stored>)
        TransferObjectAsRoot(stored, writer);
    else
        writer.Transfer(stored, "Base");
    writer.GetStream().Finish();
    const uint64_t size = memory.GetLength();

    // Whole blocks, so that every block the reader locks is addressable.
    const uint64_t blockSize = memory.GetBlockSize();
    const size_t blockCount = static_cast<size_t>(size / blockSize) + 1;
    std::vector<uint8_t> storage(blockCount * blockSize, 0);
    MemoryCacherReadBlocks written(memory.GetBlocks(), static_cast<int32_t>(size), blockSize);
    written.ReadDirect(storage.data(), 0, size);
    std::vector<const uint8_t*> blocks;
    for (size_t i = 0; i < blockCount; ++i)
        blocks.push_back(storage.data() + i * blockSize);
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(size), blockSize);

    TypeTreeReadTransfer reader;
    CacheStreamReader& stream = reader.InitRead(tree.Root(), 0, size, kNoTransferFlags, target.GetMemoryLabel());
    stream.Init(provider, 0, size);
    target.TransferVirtual(reader);
    stream.End();
}
