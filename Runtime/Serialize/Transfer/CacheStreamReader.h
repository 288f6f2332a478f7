// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The read cursor of all binary serialization. It sees its provider as equal-sized blocks and keeps exactly
// one of them locked between Init and End. A value that lies inside the locked block is copied with one
// bounds test; values that cross a block border, or lie outside the block, take the slow path.
//
// The stream is opened on a range [first, end) of the provider. The first request that leaves that range or
// the provider's length logs the corrupted-file error and sets the out-of-range flag for the reader's life;
// from then on every read that needs the slow path yields zero bytes and leaves the cursor where it is.
//
//     block i-1              block i (locked)                       block i+1
//   ... ----|[begin ........ cursor ........ end)------------------|---- ...
//           position = (cursor - begin) + i * block size
//
// A reader that refuses a stored count or length stops the object (StopObject): nothing after such a field can
// be trusted to lie where the layout says, so every later read leaves its destination and the cursor as they are,
// and the object's remaining fields keep their defaults.
//
// The cursor may point outside the locked block (after an absolute read, Align or a direct bulk read); the
// next access outside it goes through the slow path, which locks the right block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

class ResourceImage;

inline constexpr int kResourceImageSlotCount = 3;

class CacheStreamReader
{
public:
    CacheStreamReader() = default;
    CacheStreamReader(const CacheStreamReader&) = delete;
    CacheStreamReader& operator=(const CacheStreamReader&) = delete;

    /// Opens the stream on [position, position + size) of `provider` (borrowed until End) and locks the block
    /// holding `position`; the locked block's end is lowered to the range end when that lies inside it.
    void Init(CacheReaderBase& provider, uint64_t position, uint64_t size);
    /// Init again, after End, on the provider of the last Init (which must still live), without asking it for
    /// its block size and length again: a reader going through a file object by object opens its stream once.
    /// With blocks resident in memory, a range inside the last block locked (the one the last End let go) takes
    /// it up again here: one subtraction and two compares, then the cursor and the range are set.
    void Reopen(uint64_t position, uint64_t size)
    {
        const uint64_t offset = position - m_LastBlockStart; // wraps to a huge offset before the block
        if (m_BlockIndex != -1 || offset >= m_LastBlockBytes || size > m_LastBlockBytes - offset) [[unlikely]]
        {
            ReopenLocking(position, size);
            return;
        }
        // The whole range lies in the block's valid bytes (so inside the provider): as ReopenLocking would set it.
        m_FirstPosition = position;
        m_EndPosition = position + size;
        m_RangeLimit = m_EndPosition;
        m_OutOfRange = false;
        m_Stopped = false;
        m_BlockIndex = m_LastBlockIndex;
        m_BlockStart = m_LastBlockStart;
        m_BlockBegin = m_LastBlockBegin;
        m_Cursor = m_LastBlockBegin + offset;
        m_BlockEnd = m_Cursor + size;
    }
    /// Unlocks the block and returns the position reached; the object reader compares it with the stored size.
    uint64_t End()
    {
        // Past either end of the range (one compare: before the first position the difference wraps): the error
        // path, which knows that a stopped read has nothing to add. A range that begins past its limit was refused
        // when it was opened, so its end has nothing to add either.
        const uint64_t position = GetPosition();
        if (position - m_FirstPosition > m_RangeLimit - m_FirstPosition) [[unlikely]]
            ValidateEnd(position);
        if (m_ResidentBlocks == nullptr)
            m_Provider->UnlockBlock(m_BlockIndex);
        m_BlockIndex = -1;
        m_BlockStart = 0 - m_BlockSize; // block -1's: a closed stream's position lies past every provider
        m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
        return position;
    }

    /// Reads one value of 1, 2, 4 or 8 bytes at the cursor. Past the opened range: zeros after the error.
    template <class T> void Read(T& value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_Cursor >= m_BlockBegin && m_BlockEnd - m_Cursor >= static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            ReadAcrossBlocks(&value, sizeof(T));
        }
    }
    /// Moves the cursor to the absolute `position`, validated as SetPosition does, then reads at the cursor.
    /// A position outside the opened range reads zeros after the corrupted-file error.
    template <class T> void Read(T& value, uint64_t position)
    {
        if (!IsInRange(position, sizeof(T)))
        {
            RefuseRead(&value, position, sizeof(T));
            return;
        }
        SetPosition(position);
        Read(value);
    }

    /// Copies `size` bytes at the cursor; whole blocks go to the provider in one direct read. Nothing for a size
    /// of 0 (the destination may then be null).
    void ReadRaw(void* destination, uint64_t size)
    {
        if (size == 0)
            return;
        if (CursorInBlock() && static_cast<uint64_t>(m_BlockEnd - m_Cursor) >= size)
        {
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
            return;
        }
        ReadRawAcrossBlocks(destination, size);
    }
    /// The bytes a reader may copy without a bounds test: from the cursor to the end of the opened range in the
    /// locked block (empty when the cursor lies outside the block, the stream is stopped or closed). A reader that
    /// keeps the cursor in a local across a run of values takes it here and hands every advance back through
    /// SetCursorInWindow before anything else uses the stream.
    const uint8_t* GetCursor() const { return m_Cursor; }
    const uint8_t* GetWindowEnd() const { return CursorInBlock() ? m_BlockEnd : m_Cursor; }
    void SetCursorInWindow(const uint8_t* cursor) { m_Cursor = cursor; }

    void Skip(uint64_t count);
    /// Moves to the next multiple of 4 of the stream position (block sizes are multiples of 4). No bounds test.
    void Align();
    void SetPosition(uint64_t position);
    uint64_t GetPosition() const { return static_cast<uint64_t>(m_Cursor - m_BlockBegin) + m_BlockStart; }

    bool IsOutOfRange() const { return m_OutOfRange; }
    /// Between Init (or Reopen) and End.
    bool IsOpen() const { return m_BlockIndex != -1; }
    /// The path ID of the object being read, named by StopObject's error; none (the default) until set.
    void SetObjectPathID(int64_t pathID)
    {
        m_ObjectPathID = pathID;
        m_HasObjectPathID = true;
    }
    /// Logs `refusal` (what was refused and where) with the object's path ID and `field`, then stops the read of
    /// the object: later reads, skips and moves do nothing. Logs once; a stopped stream stays stopped until Init.
    void StopObject(const char* refusal, const char* field);
    bool IsStopped() const { return m_Stopped; }
    /// The object's data did not read as stored: a count or length was refused or a read left the range.
    bool IsDamaged() const { return m_Stopped || m_OutOfRange; }
    /// Bytes between the cursor and the end of the opened range (or of the provider, when that comes first);
    /// 0 once the cursor is outside the range. Readers limit stored counts and lengths by it before resizing.
    uint64_t GetBytesLeft() const;
    CacheReaderBase* GetProvider() const { return m_Provider; }

    /// The companion resource images of the file being read (each may be null; borrowed).
    void SetResourceImages(ResourceImage* const images[kResourceImageSlotCount]);
    ResourceImage* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }

private:
    bool CursorInBlock() const { return m_Cursor >= m_BlockBegin && m_Cursor <= m_BlockEnd; }
    void LockBlock(int32_t index);
    void UnlockBlock();
    // The slow paths, kept out of the readers' way (cold: the fast path falls through).
    [[gnu::cold]] void ReadAcrossBlocks(void* destination, uint64_t length);
    [[gnu::cold]] void ReadRawAcrossBlocks(void* destination, uint64_t size);
    int32_t BlockIndexOf(uint64_t position) const
    {
        return static_cast<int32_t>(m_BlockShift >= 0 ? position >> m_BlockShift : position / m_BlockSize);
    }
    void CopyFromLockedBlock(uint8_t* destination, uint64_t position, uint64_t length) const;
    void ValidateRange(uint64_t position, uint64_t length);
    /// [position, position + length) lies inside the opened range and the provider (no sum can wrap).
    bool IsInRange(uint64_t position, uint64_t length) const
    {
        if (m_Stopped)
            return false;
        return position >= m_FirstPosition && length <= m_RangeLimit && position <= m_RangeLimit - length;
    }
    void ReopenLocking(uint64_t position, uint64_t size);
    /// The corrupted-file error for a stream ended outside its range.
    [[gnu::cold]] void ValidateEnd(uint64_t position);
    /// Zeros for a request outside the range, after the range test has logged it; the cursor stays.
    void RefuseRead(void* destination, uint64_t position, uint64_t length);

    const uint8_t* m_Cursor = nullptr;
    const uint8_t* m_BlockBegin = nullptr;
    const uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Provider = nullptr;
    int32_t m_BlockIndex = -1; // -1 while no block is locked
    uint64_t m_BlockStart = 0; // the locked block's first position: m_BlockIndex times the block size
    // Resident blocks only: the last block locked (after End, the one End let go), its address, first position
    // and valid bytes (0 when there is none, or blocks are locked through the provider).
    int32_t m_LastBlockIndex = -1;
    const uint8_t* m_LastBlockBegin = nullptr;
    uint64_t m_LastBlockStart = 0;
    uint64_t m_LastBlockBytes = 0;
    uint64_t m_BlockSize = 0;
    int m_BlockShift = -1; // log2 of the block size, or -1 when it is no power of two
    uint64_t m_ProviderLength = 0;
    const uint8_t* const* m_ResidentBlocks = nullptr; // the provider's blocks when they need no locking
    uint64_t m_FirstPosition = 0;
    uint64_t m_EndPosition = 0;
    uint64_t m_RangeLimit = 0; // the lower of the range end and the provider's length
    bool m_OutOfRange = false;
    bool m_Stopped = false;
    bool m_HasObjectPathID = false;
    int64_t m_ObjectPathID = 0;
    ResourceImage* m_ResourceImages[kResourceImageSlotCount] = {};
};
