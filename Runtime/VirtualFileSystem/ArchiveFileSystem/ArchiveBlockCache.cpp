// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The read paths of ArchiveStorageReader and its block cache.
//
// A read walks the blocks that hold the requested range. A block read from its first to its last byte
// is decoded straight into the caller's buffer; any other piece is copied out of a CachedBlock:
// - a block that is not streamed is decoded whole once, then shared by any number of readers;
// - a streamed block is decoded in windows of kStreamStepSize bytes, each continuing where the previous
//   ended, and its record serves one reader at a time.
// Free records are reused least recently used first; the array grows only when every record is in use.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/MultiBlocksMemoryFileData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFieldReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/CachedBlock.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

namespace
{
// Output bytes per window of a streamed block, and the most stored bytes read at once for it.
constexpr uint32_t kStreamStepSize = 65536;
constexpr double kBusyPollSeconds = 0.01;
// Stored positions 0 to 4 of a shifted legacy stream are its LZMA properties; the 8-byte size follows.
constexpr uint64_t kLegacyPropertiesSize = 5;
constexpr uint64_t kLegacySizeFieldBytes = 8;

enum DecodeResult : int
{
    kDecodeReadFailed = -2,
    kDecodeFailed = -1,
    kDecodeDone = 0,
    kDecodeIncomplete = 1, // stored data ended, or the decoder made no progress
};
} // namespace

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::ScopedLock lock(m_CacheMutex);
    return m_CachedBlocks.size();
}

bool ArchiveStorageReader::FindBlock(uint64_t offset, uint32_t* outBlock) const
{
    const dynamic_array<uint64_t>& offsets = m_UncompressedOffsets;
    if (m_Blocks.empty() || offsets.size() != m_Blocks.size() + 1 || offset >= offsets.back())
        return false;
    const uint64_t* following = std::upper_bound(offsets.begin(), offsets.end(), offset);
    *outBlock = static_cast<uint32_t>(following - offsets.begin() - 1);
    return true;
}

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount)
{
    *outCount = 0;
    uint32_t first = 0;
    if (!FindBlock(offset, &first))
        return false;

    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    for (uint32_t block = first; block < m_Blocks.size() && copied < size; ++block)
    {
        const uint32_t blockSize = m_Blocks[block].m_UncompressedSize;
        const uint32_t start = block == first ? static_cast<uint32_t>(offset - m_UncompressedOffsets[block]) : 0;
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(size - copied, blockSize - start));
        uint64_t count = 0;
        bool read = start == 0 && length == blockSize ? ReadWholeBlock(block, out + copied, &count)
                                                      : ReadPartialBlock(block, start, length, out + copied, &count);
        if (!read)
            return false;
        copied += count;
        // A short piece ends the read: the next block's bytes belong after the missing ones.
        if (count < length)
            break;
    }

    if (copied > 0 && !IsDirectoryComplete())
        FeedLegacyDirectory(offset, buffer, copied);
    *outCount = copied;
    return true;
}

bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount)
{
    *outCount = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (m_LegacyShift && position < kLegacyPropertiesSize)
    {
        // The property bytes are where they are; everything after them lies past the dropped size field.
        uint64_t head = std::min(size, kLegacyPropertiesSize - position);
        uint64_t count = 0;
        {
            Mutex::ScopedLock lock(m_FileMutex);
            if (!m_File.ReadAt(m_DataStart + position, head, out, count))
                return false;
        }
        *outCount = count;
        if (count < head)
            return true;
        out += count;
        size -= count;
        position += count;
    }
    if (m_LegacyShift)
        position += kLegacySizeFieldBytes;
    if (size == 0)
        return true;
    uint64_t count = 0;
    {
        Mutex::ScopedLock lock(m_FileMutex);
        if (!m_File.ReadAt(m_DataStart + position, size, out, count))
            return false;
    }
    *outCount += count;
    return true;
}

bool ArchiveStorageReader::ReadWholeBlock(uint32_t block, void* buffer, uint64_t* outCount)
{
    *outCount = 0;
    const ArchiveBlock& info = m_Blocks[block];
    // A stored block's bytes end at its stored size, whatever its record claims to decode to.
    if (info.GetCompression() == kCompressionNone)
        return ReadRaw(m_CompressedOffsets[block], std::min(info.m_UncompressedSize, info.m_CompressedSize), buffer, outCount);

    // A temporary record whose window is the caller's buffer: decoded in place, never shared.
    CachedBlock record(m_Label);
    record.m_Busy.store(1, std::memory_order_relaxed);
    {
        Mutex::ScopedLock lock(m_CacheMutex);
        BindCachedBlock(record, block);
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    record.m_Decoded.assign_external(bytes, bytes + info.m_UncompressedSize);
    record.m_Decoded.clear();

    int result = info.IsStreamed() ? DecodeStreamStep(record, info.m_UncompressedSize) : DecodeWholeBlock(record);
    if (result == kDecodeDone)
        *outCount = info.m_UncompressedSize;
    else if (result == kDecodeIncomplete && info.IsStreamed())
        *outCount = record.m_Decoded.size(); // a stream decodes in order: what it produced is valid
    {
        Mutex::ScopedLock lock(m_CacheMutex);
        BindCachedBlock(record, CachedBlock::kNoBlock); // frees the streaming state
    }
    return result >= 0;
}

bool ArchiveStorageReader::ReadPartialBlock(uint32_t block, uint32_t start, uint32_t length, void* buffer, uint64_t* outCount)
{
    *outCount = 0;
    const ArchiveBlock& info = m_Blocks[block];
    if (info.GetCompression() == kCompressionNone)
    {
        uint32_t stored = start < info.m_CompressedSize ? info.m_CompressedSize - start : 0;
        return ReadRaw(m_CompressedOffsets[block] + start, std::min(length, stored), buffer, outCount);
    }

    int result = kDecodeDone;
    CachedBlock* record = FindCachedBlock(block, start);
    if (record == nullptr)
        record = AcquireCachedBlock(block, &result);
    if (record == nullptr)
        return result >= 0;

    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    while (copied < length)
    {
        const uint32_t wanted = start + copied;
        const uint32_t windowStart = record->m_WindowStart;
        const uint32_t windowEnd = windowStart + static_cast<uint32_t>(record->m_Decoded.size());
        if (wanted >= windowStart && wanted < windowEnd)
        {
            uint32_t count = std::min(length - copied, windowEnd - wanted);
            std::memcpy(out + copied, record->m_Decoded.data() + (wanted - windowStart), count);
            copied += count;
            continue;
        }
        // Only a streamed record, which this reader holds alone, moves its window.
        if (!info.IsStreamed())
            break;
        result = DecodeStreamStep(*record, kStreamStepSize);
        if (result != kDecodeDone || record->m_Decoded.empty())
            break;
    }
    ReleaseCachedBlock(*record);
    *outCount = copied;
    return result >= 0;
}

CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t start)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    m_CacheMutex.Lock();
    for (CachedBlock* record : m_CachedBlocks)
    {
        if (record->m_BlockIndex != block)
            continue;
        if (!streamed)
        {
            // Counted before the mutex is released, so that no victim choice takes the record while
            // this reader waits for its decode to finish.
            record->m_RefCount.fetch_add(1, std::memory_order_acq_rel);
            m_CacheMutex.Unlock();
            while (record->IsBusy())
                CurrentThreadSleep(kBusyPollSeconds);
            m_CacheMutex.Lock();
            if (record->m_BlockIndex != block)
            {
                // Its decode failed and it was unbound.
                record->m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
                m_CacheMutex.Unlock();
                return nullptr;
            }
            record->m_Stamp = m_StampCounter++;
            m_CacheMutex.Unlock();
            return record;
        }
        if (!record->TryMarkBusy())
            continue;
        const uint32_t windowEnd = record->m_WindowStart + static_cast<uint32_t>(record->m_Decoded.size());
        if (start >= record->m_WindowStart && start <= windowEnd)
        {
            record->m_RefCount.fetch_add(1, std::memory_order_acq_rel);
            record->m_Stamp = m_StampCounter++;
            m_CacheMutex.Unlock();
            return record; // stays busy: this reader uses it alone
        }
        record->ClearBusy();
    }
    m_CacheMutex.Unlock();
    return nullptr;
}

CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, int* outResult)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    CachedBlock* record = nullptr;
    {
        Mutex::ScopedLock lock(m_CacheMutex);
        // The least recently used record that nobody uses; on equal stamps the earlier one.
        for (CachedBlock* candidate : m_CachedBlocks)
        {
            if (!candidate->TryMarkBusy())
                continue;
            if (candidate->m_RefCount.load(std::memory_order_acquire) == 0 &&
                (record == nullptr || candidate->m_Stamp < record->m_Stamp))
            {
                if (record != nullptr)
                    record->ClearBusy();
                record = candidate;
            }
            else
            {
                candidate->ClearBusy();
            }
        }
        if (record == nullptr)
        {
            record = KORVA_NEW(CachedBlock, m_Label)(m_Label);
            record->m_Busy.store(1, std::memory_order_relaxed);
            record->m_Stamp = m_StampCounter++;
            m_CachedBlocks.push_back(record);
        }
        BindCachedBlock(*record, block);
        record->m_RefCount.store(1, std::memory_order_release);
    }

    // Compressed bytes can only describe so much output (LZ4 at most 255 bytes per input byte, LZMA a few
    // thousand): a larger stated size is damage, refused before anything (buffer or decoder dictionary) is set
    // up for it, whole or streamed.
    // Only the stored bytes the file really holds count: a damaged compressed size must not widen the bound.
    const ArchiveBlock& info = m_Blocks[block];
    uint64_t fileSize = 0;
    {
        Mutex::ScopedLock lock(m_FileMutex);
        fileSize = m_FileOpen ? m_File.Size() : 0;
    }
    const uint64_t blockStart = m_DataStart + m_CompressedOffsets[block];
    const uint64_t storedBytes = std::min<uint64_t>(info.m_CompressedSize, blockStart < fileSize ? fileSize - blockStart : 0);
    const bool plausible = info.m_CompressedSize == info.m_UncompressedSize ||
                           info.m_UncompressedSize <= MaxDecodedSize(info.GetCompression(), storedBytes);
    if (!plausible)
        KORVA_ERROR("Archive block %u states %u bytes from %u compressed ones; the archive is damaged", block,
                    info.m_UncompressedSize, info.m_CompressedSize);
    int result = !plausible ? kDecodeFailed : streamed ? DecodeStreamStep(*record, kStreamStepSize) : DecodeWholeBlock(*record);
    *outResult = result;
    if (result < 0 || (result == kDecodeIncomplete && !streamed))
    {
        Mutex::ScopedLock lock(m_CacheMutex);
        BindCachedBlock(*record, CachedBlock::kNoBlock);
        record->m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
        record->ClearBusy();
        return nullptr;
    }
    if (!streamed)
        record->ClearBusy(); // decoded: from now on shared
    return record;
}

void ArchiveStorageReader::BindCachedBlock(CachedBlock& record, uint32_t block)
{
    const bool hadBlock = record.m_BlockIndex != CachedBlock::kNoBlock;
    const int oldCode = hadBlock ? m_Blocks[record.m_BlockIndex].GetCompression() : kCompressionNone;
    const bool streams =
        block != CachedBlock::kNoBlock && m_Blocks[block].IsStreamed() && m_Blocks[block].GetCompression() != kCompressionNone;
    const int newCode = streams ? m_Blocks[block].GetCompression() : kCompressionNone;

    // A state is kept only for another streamed block of the same code, where it is reset below.
    if (record.m_StreamState != nullptr && !(streams && newCode == oldCode))
    {
        if (IDecompressor* decoder = GetDecoder(oldCode))
            decoder->DestroyStreamState(record.m_StreamState);
        record.m_StreamState = nullptr;
    }
    record.m_BlockIndex = block;
    record.m_WindowStart = 0;
    record.m_Decoded.clear();
    if (streams)
    {
        // A decoder that cannot stream (LZ4) leaves no state: decoding the block then fails.
        if (IDecompressor* decoder = GetDecoder(newCode))
        {
            if (decoder->CreateStreamState(record.m_StreamState))
                decoder->SetStreamBlockSize(record.m_StreamState, m_Blocks[block].m_UncompressedSize);
        }
    }
    record.m_Input.clear();
    record.m_InputPosition = 0;
    record.m_CompressedRead = 0;
    record.m_Stamp = m_StampCounter++;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock& record)
{
    const bool streamed = m_Blocks[record.m_BlockIndex].IsStreamed();
    record.m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        record.ClearBusy();
}

int ArchiveStorageReader::DecodeWholeBlock(CachedBlock& record)
{
    const uint32_t block = record.m_BlockIndex;
    const ArchiveBlock& info = m_Blocks[block];
    IDecompressor* decoder = GetDecoder(info.GetCompression());
    if (decoder == nullptr)
        return kDecodeFailed;

    // Stored bytes that run past the end of the file cannot all arrive: say so before allocating.
    uint64_t fileSize = 0;
    {
        Mutex::ScopedLock lock(m_FileMutex);
        fileSize = m_FileOpen ? m_File.Size() : 0;
    }
    const uint64_t storedEnd =
        m_DataStart + m_CompressedOffsets[block] + info.m_CompressedSize + (m_LegacyShift ? kLegacySizeFieldBytes : 0);
    if (storedEnd > fileSize)
        return kDecodeIncomplete;

    record.m_Decoded.resize_uninitialized(info.m_UncompressedSize);
    if (record.m_Decoded.size() != info.m_UncompressedSize)
        return kDecodeFailed; // no memory for it (reported by the memory manager)
    record.m_WindowStart = 0;
    uint64_t count = 0;
    if (info.m_CompressedSize == info.m_UncompressedSize)
    {
        if (!ReadRaw(m_CompressedOffsets[block], info.m_CompressedSize, record.m_Decoded.data(), &count))
            return kDecodeReadFailed;
        return count < info.m_CompressedSize ? kDecodeIncomplete : kDecodeDone;
    }

    record.m_Input.resize_uninitialized(info.m_CompressedSize);
    record.m_InputPosition = 0;
    if (record.m_Input.size() != info.m_CompressedSize)
        return kDecodeFailed;
    if (!ReadRaw(m_CompressedOffsets[block], info.m_CompressedSize, record.m_Input.data(), &count))
        return kDecodeReadFailed;
    if (count < info.m_CompressedSize)
        return kDecodeIncomplete;
    size_t inputLength = info.m_CompressedSize;
    size_t outputLength = info.m_UncompressedSize;
    bool decoded = decoder->Decompress(record.m_Input.data(), inputLength, record.m_Decoded.data(), outputLength);
    record.m_Input.clear();
    if (!decoded || outputLength != info.m_UncompressedSize)
        return kDecodeFailed;
    return kDecodeDone;
}

int ArchiveStorageReader::DecodeStreamStep(CachedBlock& record, uint32_t step)
{
    const uint32_t block = record.m_BlockIndex;
    const ArchiveBlock& info = m_Blocks[block];
    const uint32_t windowStart = record.m_WindowStart + static_cast<uint32_t>(record.m_Decoded.size());
    const uint32_t length = std::min(step, info.m_UncompressedSize - windowStart);
    record.m_WindowStart = windowStart;
    record.m_Decoded.resize_uninitialized(length);
    if (length == 0)
        return kDecodeDone;

    IDecompressor* decoder = GetDecoder(info.GetCompression());
    int result = decoder != nullptr ? kDecodeDone : kDecodeFailed;
    uint32_t produced = 0;
    while (result == kDecodeDone && produced < length)
    {
        if (record.m_InputPosition >= record.m_Input.size() && record.m_CompressedRead < info.m_CompressedSize)
        {
            uint32_t want = std::min(step, info.m_CompressedSize - record.m_CompressedRead);
            record.m_Input.resize_uninitialized(want);
            uint64_t count = 0;
            if (!ReadRaw(m_CompressedOffsets[block] + record.m_CompressedRead, want, record.m_Input.data(), &count))
            {
                record.m_Input.clear();
                record.m_InputPosition = 0;
                result = kDecodeReadFailed;
                break;
            }
            record.m_Input.resize_uninitialized(static_cast<size_t>(count));
            record.m_InputPosition = 0;
            record.m_CompressedRead += static_cast<uint32_t>(count);
        }
        size_t inputLength = record.m_Input.size() - record.m_InputPosition;
        // Once every stored byte is in, the last window is decoded even without new input: the decoder
        // may still hold output of what it consumed.
        const bool finish = record.m_CompressedRead == info.m_CompressedSize && windowStart + length == info.m_UncompressedSize;
        if (inputLength == 0 && !finish)
        {
            result = kDecodeIncomplete;
            break;
        }
        size_t outputLength = length - produced;
        if (!decoder->DecompressStream(record.m_StreamState, record.m_Input.data() + record.m_InputPosition, inputLength,
                                       record.m_Decoded.data() + produced, outputLength, finish))
        {
            result = kDecodeFailed;
            break;
        }
        if (inputLength == 0 && outputLength == 0)
        {
            result = kDecodeIncomplete;
            break;
        }
        record.m_InputPosition += static_cast<uint32_t>(inputLength);
        produced += static_cast<uint32_t>(outputLength);
    }
    record.m_Decoded.resize_uninitialized(produced);
    return result;
}

IDecompressor* ArchiveStorageReader::GetDecoder(int code)
{
    if (code < 0 || code >= kDecoderTableSize)
        return nullptr;
    Mutex::ScopedLock lock(m_CacheMutex);
    if (m_Decoders[code] == nullptr)
        m_Decoders[code] = CreateDecompressor(code, m_Label);
    return m_Decoders[code];
}

void ArchiveStorageReader::FreeCachedBlocks(bool all)
{
    Mutex::ScopedLock lock(m_CacheMutex);
    size_t kept = 0;
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
    {
        CachedBlock* record = m_CachedBlocks[i];
        if (!all && (record->m_RefCount.load(std::memory_order_acquire) != 0 || !record->TryMarkBusy()))
        {
            m_CachedBlocks[kept++] = record;
            continue;
        }
        DestroyCachedBlock(record);
    }
    m_CachedBlocks.resize_uninitialized(kept);
}

void ArchiveStorageReader::DestroyCachedBlock(CachedBlock* record)
{
    BindCachedBlock(*record, CachedBlock::kNoBlock);
    KORVA_DELETE(record, m_Label);
}

void ArchiveStorageReader::FeedLegacyDirectory(uint64_t position, const void* bytes, uint64_t count)
{
    Mutex::ScopedLock lock(m_CacheMutex);
    if (IsDirectoryComplete())
        return;
    if (position == 0 && m_LegacyDirectory == nullptr)
    {
        ArchiveFieldReader reader(bytes, static_cast<size_t>(count));
        if (ReadLegacyDirectory(reader))
            return;
    }
    if (m_LegacyDirectory == nullptr)
        m_LegacyDirectory = KORVA_NEW(MultiBlocksMemoryFileData, m_Label)(m_Label, MultiBlocksMemoryFileData::kDefaultBlockSize);
    // Only bytes that continue the gathered ones: a gap would read as zeros, which look like an empty
    // directory.
    if (position != m_LegacyDirectory->Size())
        return;
    m_LegacyDirectory->Write(position, count, bytes);

    const uint64_t gathered = m_LegacyDirectory->Size();
    void* data = nullptr;
    bool complete = false;
    if (m_LegacyDirectory->LockData(data) && data != nullptr)
    {
        ArchiveFieldReader reader(data, static_cast<size_t>(gathered));
        complete = ReadLegacyDirectory(reader);
    }
    m_LegacyDirectory->UnlockData(data);
    if (complete)
    {
        m_LegacyDirectory->Release();
        m_LegacyDirectory = nullptr;
    }
}
