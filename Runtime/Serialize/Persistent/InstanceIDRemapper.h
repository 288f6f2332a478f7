// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Ties each persistent object's instance ID to the place it is stored: {file index, local ID}. IDs are handed
// out on first sight and never reused. Objects of serialized files get positive even IDs; objects made at run
// time get negative ones, so the two never meet.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/InstanceID.h"

// Where a persistent object is stored: the persistent manager's file index and the local ID inside that file.
struct GlobalFileReference
{
    int32_t fileIndex = -1;
    int64_t localID = 0;

    friend bool operator==(const GlobalFileReference& a, const GlobalFileReference& b)
    {
        return a.fileIndex == b.fileIndex && a.localID == b.localID;
    }
    friend bool operator<(const GlobalFileReference& a, const GlobalFileReference& b)
    {
        return a.fileIndex != b.fileIndex ? a.fileIndex < b.fileIndex : a.localID < b.localID;
    }
};

// Map nodes of the remapper live under the Serialization label.
template <typename T> struct SerializationMapAllocator
{
    using value_type = T;

    SerializationMapAllocator() = default;
    template <typename U> SerializationMapAllocator(const SerializationMapAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemSerialization, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemSerialization, pointer); }

    template <typename U> bool operator==(const SerializationMapAllocator<U>&) const { return true; }
};

// Not thread-safe: the persistent manager calls it with its file mutex held.
class InstanceIDRemapper
{
public:
    InstanceIDRemapper() = default;
    InstanceIDRemapper(const InstanceIDRemapper&) = delete;
    InstanceIDRemapper& operator=(const InstanceIDRemapper&) = delete;

    /// The ID of `reference`, allocated on first sight (2, 4, 6, ...); 0 for file index -1. For a local ID of the
    /// preallocated range, the range's ID without touching the maps.
    InstanceID GlobalReferenceToInstanceID(const GlobalFileReference& reference);
    /// False (and {-1, 0}) for an ID that neither the maps nor the active range know.
    bool InstanceIDToGlobalReference(InstanceID id, GlobalFileReference* outReference) const;
    /// Forgets the pair of an ID in the maps; IDs of the active range are left alone.
    void RemoveInstanceID(InstanceID id);

    /// Opens a contiguous range for file `fileIndex` whose largest local ID is `highestLocalID`: local ID n of
    /// that file, 0 <= n <= highestLocalID, gets rangeFirst + 2n, and no map pairs are made. False, changing
    /// nothing, when the range would pass the largest instance ID.
    bool PreallocateRange(int32_t fileIndex, int64_t highestLocalID);
    /// Closes the range; IDs handed out since stay above it, so it is never reused.
    void ResetRange();

    InstanceID GetHighestID() const { return m_HighestID; }
    InstanceID GetRangeFirst() const { return m_RangeFirst; }
    InstanceID GetRangeLast() const { return m_RangeLast; }
    int32_t GetRangeFile() const { return m_RangeFile; }
    size_t GetPairCount() const { return m_IDToReference.size(); }

private:
    using ReferenceToIDMap = std::map<GlobalFileReference, InstanceID, std::less<GlobalFileReference>,
                                      SerializationMapAllocator<std::pair<const GlobalFileReference, InstanceID>>>;
    using IDToReferenceMap = std::map<InstanceID, GlobalFileReference, std::less<InstanceID>,
                                      SerializationMapAllocator<std::pair<const InstanceID, GlobalFileReference>>>;

    ReferenceToIDMap m_ReferenceToID;
    IDToReferenceMap m_IDToReference;
    InstanceID m_HighestID = 0;
    InstanceID m_RangeFirst = 0;
    InstanceID m_RangeLast = 0;
    int32_t m_RangeFile = -1;
};
