// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fast reading kind: reads an object's fields in declaration order, without names, types or versions,
// exactly in the binary forms the transfer protocol fixes. Used when the stored layout is the running one.
// The caller opens GetStream() on the object's byte range, runs the object's transfer and closes the stream;
// a read past the range yields zeros after the stream's corrupted-file message. A refused count or length stops
// the object (CacheStreamReader::StopObject): the fields after it keep their values. One thread at a time.
//
// The reader keeps the stream's cursor and the end of the bytes it may read without a bounds test (the stream's
// window) in members of its own and reads a run of fields with them alone, one compare a field. The stream's own
// cursor is left behind while the reader holds a window; GetStream() hands the cursor back and lets the window go,
// so whoever uses the stream after (or between) reads reaches it through GetStream(), and the next read takes the
// window again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "Runtime/Serialize/Transfer/BinaryTransferCommon.h"
#include "Runtime/Serialize/Transfer/CacheStreamReader.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

struct StreamingInfo;

class BinaryReadTransfer : public TransferBase
{
public:
    explicit BinaryReadTransfer(TransferFlags flags = kNoTransferFlags, MemLabelId memoryLabel = kMemDefault)
        : TransferBase(flags, memoryLabel), m_Stream(m_OwnStream.emplace())
    {
    }
    /// Reads through `stream` (borrowed) instead of a stream of its own: a reader that keeps one stream for all
    /// the objects of a file opens it once and reopens it on each object's range. Takes the window of a stream
    /// that is already open on the object (opened first, the object's first field is read without a call); one
    /// opened afterwards is seen at the first read. After the reads, the stream is current through GetStream().
    BinaryReadTransfer(CacheStreamReader& stream, TransferFlags flags, MemLabelId memoryLabel)
        : TransferBase(flags, memoryLabel), m_Stream(stream)
    {
        TakeWindow();
    }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }

    /// The stream, with the cursor the reads have reached; the next read takes the window again, since the caller
    /// may move the stream.
    CacheStreamReader& GetStream()
    {
        if (m_WindowEnd != nullptr)
            m_Stream.SetCursorInWindow(m_Cursor);
        m_Cursor = m_WindowEnd = nullptr;
        return m_Stream;
    }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags = kNoMetaFlags)
    {
        NoteField<T>(name);
        TransferValue(data);
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags = kNoMetaFlags)
    {
        NoteField<T>(name);
        TransferValue(data);
    }

    template <class T> void TransferBasicData(T& data)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        static_assert(std::is_trivially_copyable_v<T>);
        if (!ReadInWindow(&data, sizeof(T)))
            ReadOutsideWindow<sizeof(T), false>(&data);
    }
    /// Any non-zero stored byte reads as true.
    void TransferBasicData(bool& data)
    {
        uint8_t stored = 0;
        TransferBasicData(stored);
        data = stored != 0;
    }

    /// int32 count, resize (new elements zeroed), then the elements in place; bulk elements in one copy. A refused
    /// count empties the container and stops the object; on a stopped stream the container is left as it is.
    template <class C> void TransferSTLStyleArray(C& container, TransferMetaFlags)
    {
        using Element = typename C::value_type;
        if (m_Stream.IsStopped())
            return;
        const int32_t count = ReadCount(kIsStoredAsInMemory<Element> ? sizeof(Element) : kMinStoredElementBytes<Element>);
        if (!ResizeForBinaryRead(container, static_cast<size_t>(count)))
            return;
        if constexpr (kIsBulkBinaryElement<Element> || kIsStoredAsInMemory<Element>)
        {
            if (count != 0)
                ReadRaw(WritableElements(container), static_cast<uint64_t>(count) * sizeof(Element));
        }
        else
        {
            for (Element& element : container)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }

    /// int32 count; the map is cleared and each pair ("first", then "second") inserted as soon as it is read.
    /// On a stopped stream the map is left as it is.
    template <class M> void TransferSTLStyleMap(M& map, TransferMetaFlags)
    {
        using Key = typename M::key_type;
        using Value = typename M::mapped_type;
        if (m_Stream.IsStopped())
            return;
        const int32_t count = ReadCount(kMinStoredElementBytes<Key> + kMinStoredElementBytes<Value>);
        map.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Key key{};
            Value value{};
            TransferValue(key);
            TransferValue(value);
            map.emplace(std::move(key), std::move(value));
        }
    }

    void Align()
    {
        GetStream().Align();
        TakeWindow();
    }
    void ReadRaw(void* destination, size_t size)
    {
        if (size != 0 && !ReadInWindow(destination, size))
            ReadRawOutsideWindow(destination, size);
    }

    /// Reads the int32 byte count of a raw data block.
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags);
    /// Reads `size` bytes into `data`, or skips them when `data` is null; then aligns.
    void TransferTypelessData(int32_t size, void* data);
    /// offset (u32), size (u32), the path as a string, aligned.
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

private:
    /// A value stored as it lies in memory is copied in one piece (past the range: all of it zeros, after the
    /// stream's error); any other goes field by field.
    template <class T> void TransferValue(T& data)
    {
        if constexpr (kIsStoredAsInMemory<T>)
        {
            static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0);
            if (!ReadInWindow(&data, sizeof(T)))
                ReadOutsideWindow<sizeof(T), true>(&data);
        }
        else
        {
            SerializeTraits<T>::Transfer(data, *this);
        }
    }

    /// Remembers the name of a field whose read may refuse a count. A basic value or one stored as in memory reads
    /// none, so its name is not kept: that store would be most of the cost of reading a small field.
    template <class T> void NoteField(const char* name)
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType && !kIsStoredAsInMemory<T>)
            m_FieldName = name;
    }

    /// Copies `size` bytes at the cursor when they lie in the window (without one, both ends are null and none
    /// do). The cursor is read once and its advance computed before the copy: read again after it, it would wait
    /// for the copy's store, which may alias it for the compiler.
    bool ReadInWindow(void* destination, size_t size)
    {
        const uint8_t* const cursor = m_Cursor;
        if (reinterpret_cast<uintptr_t>(cursor) + size > reinterpret_cast<uintptr_t>(m_WindowEnd))
            return false;
        std::memcpy(destination, cursor, size);
        m_Cursor = cursor + size;
        return true;
    }
    void TakeWindow()
    {
        m_Cursor = m_Stream.GetCursor();
        m_WindowEnd = m_Stream.GetWindowEnd();
    }
    /// `kSize` bytes past the window: the cursor goes back to the stream and the window is taken again (the stream
    /// may have been opened or moved since) and holds them at an object's first read; else the stream reads them, as
    /// a value of 1, 2, 4 or 8 bytes or as raw bytes (zeros past the range, nothing once stopped). Out of line, so
    /// that every field's read stays small.
    template <size_t kSize, bool kRaw> [[gnu::noinline, gnu::cold]] void ReadOutsideWindow(void* destination)
    {
        CacheStreamReader& stream = GetStream();
        TakeWindow();
        if (ReadInWindow(destination, kSize))
            return;
        if constexpr (kRaw)
            stream.ReadRaw(destination, kSize);
        else
            ReadValueThroughStream(destination, kSize);
        TakeWindow();
    }
    void ReadValueThroughStream(void* destination, size_t size);
    void ReadRawOutsideWindow(void* destination, size_t size);

    /// An element count. A negative count, or one whose elements (at least `elementBytes` each) cannot fit in
    /// the bytes left in the range, is corrupt data: read as 0, and the object's read stops there.
    int32_t ReadCount(size_t elementBytes);

    std::optional<CacheStreamReader> m_OwnStream; // none when the stream is borrowed
    CacheStreamReader& m_Stream;                  // the own one or the borrowed one
    const char* m_FieldName = nullptr;            // the field named when its count is refused (NoteField)
    const uint8_t* m_Cursor = nullptr;            // the read cursor while the window is held (the stream's lags)
    const uint8_t* m_WindowEnd = nullptr;         // the window's end; null when none is held
};
