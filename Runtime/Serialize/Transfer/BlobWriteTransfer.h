// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Writes a tree of structures linked by OffsetPtr fields into one relocatable block of bytes by running
// their Transfer functions. Each structure is laid out into a block of its own at the end of the buffer
// (layout rules in BlobSizeTransfer.h); every OffsetPtr slot receives the distance from itself to the block
// of its pointee, which is appended after the structure holding it:
//
//   struct Root { int8_t a; OffsetPtr<int32_t> p; }
//   offset 0: a, 7 zero bytes | offset 8: p = 8 | offset 16: the int32 | end 20
//
// Blob structures hold only basic values, nested structures and OffsetPtr fields (single pointees, or
// arrays of pointees through TransferOffsetPtrArray); engine containers cannot be written this way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Transfer/BlobSizeTransfer.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Utilities/DynamicArray.h"

/// The target platform code every blob writer passes: the running platform.
inline constexpr int32_t kBlobTargetRunningPlatform = -2;

class BlobWriteTransfer : public TransferBase
{
public:
    /// Appends to `output`, which the caller owns and keeps alive while the transfer runs.
    BlobWriteTransfer(dynamic_array<uint8_t>& output, TransferFlags flags, int32_t targetPlatform);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }

    int32_t GetTargetPlatform() const { return m_TargetPlatform; }

    /// Opens a block of `size` zero bytes at the end of the buffer raised to `alignment` (a power of two);
    /// values are written into the top block from then on.
    void BeginBlock(size_t size, const void* source, size_t alignment);
    /// Closes the top block.
    void EndBlock();
    /// Writes the slot of an OffsetPtr at the top block's cursor: the distance to the end of the buffer
    /// raised to `alignment` when `nonNull` (where the pointee's block will open), else 0.
    void WriteOffsetPtr(bool nonNull, size_t alignment);

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)name;
        (void)metaFlags;
        if constexpr (SerializeTraits<T>::kIsBasicType)
            TransferBasicData(data);
        else
        {
            // A structure reached first, or through an OffsetPtr, opens its own block.
            const bool ownBlock = m_NeedsBlock;
            if (ownBlock)
                BeginBlock(BlobSizeTransfer::GetSize(data), &data, BlobAlignment<T>());
            AlignCursor(BlobAlignment<T>());
            SerializeTraits<T>::Transfer(data, *this);
            AlignCursor(BlobAlignment<T>());
            if (ownBlock)
                EndBlock();
        }
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    /// An OffsetPtr field to one T: the slot, then the pointee in a block of its own.
    template <class T> void Transfer(OffsetPtr<T>& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)name;
        (void)metaFlags;
        const bool ownBlock = BeginSlot(&data);
        WriteOffsetPtr(!data.IsNull(), BlobAlignment<T>());
        if (!data.IsNull())
            Transfer(*data.Get(), "data");
        if (ownBlock)
            EndBlock();
    }

    /// An OffsetPtr field to `count` elements: the slot, then one block holding the elements back to back.
    /// A count of 0 or a null pointer writes a null slot.
    template <class T> void TransferOffsetPtrArray(OffsetPtr<T>& data, uint32_t count, const char* name)
    {
        (void)name;
        const bool ownBlock = BeginSlot(&data);
        const bool nonNull = count != 0 && !data.IsNull();
        WriteOffsetPtr(nonNull, BlobAlignment<T>());
        if (nonNull)
        {
            T* elements = data.Get();
            BeginBlock(static_cast<size_t>(count) * BlobSizeTransfer::GetSize(elements[0]), elements, BlobAlignment<T>());
            for (uint32_t i = 0; i < count; ++i)
                Transfer(elements[i], "data");
            EndBlock();
        }
        if (ownBlock)
            EndBlock();
    }

    /// A basic value of width 1, 2, 4 or 8, aligned to its width in the top block.
    template <class T> void TransferBasicData(T& data)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        const bool ownBlock = m_NeedsBlock;
        if (ownBlock)
            BeginBlock(sizeof(T), &data, sizeof(T));
        AlignCursor(sizeof(T));
        WriteAtCursor(&data, sizeof(T));
        if (ownBlock)
            EndBlock();
    }

    /// Stream alignment has no meaning in memory.
    void Align() {}

private:
    struct Block
    {
        uint64_t offset; // of the block in the buffer
        uint64_t cursor; // bytes of the block already laid out
        const void* source;
        uint64_t size;
    };

    /// Opens a block for a lone OffsetPtr when needed and aligns the cursor for its slot; true when it opened one.
    bool BeginSlot(const void* field);
    void AlignCursor(size_t alignment);
    void WriteAtCursor(const void* source, size_t size);

    dynamic_array<uint8_t>* m_Output;
    int32_t m_TargetPlatform;
    bool m_NeedsBlock = true;
    dynamic_array<Block> m_Blocks; // a stack: values go into the last
};
