// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

InstanceID InstanceIDRemapper::GlobalReferenceToInstanceID(const GlobalFileReference& reference)
{
    if (reference.fileIndex == -1)
        return kInstanceIDNone;
    // Only local IDs the range was opened for take range IDs (PreallocateRange made sure those fit). Another local
    // ID of that file (a reference to an object the file does not list, or a damaged one) would land below the
    // range, on IDs handed out before, or above it, on IDs handed out next: it gets an ID of its own instead.
    if (m_RangeFile != -1 && reference.fileIndex == m_RangeFile && reference.localID >= 0 &&
        reference.localID <= (static_cast<int64_t>(m_RangeLast) - m_RangeFirst) / 2)
        return static_cast<InstanceID>(m_RangeFirst + 2 * reference.localID);

    const auto found = m_ReferenceToID.find(reference);
    if (found != m_ReferenceToID.end())
        return found->second;

    m_HighestID += 2;
    const InstanceID id = m_HighestID;
    m_ReferenceToID.emplace(reference, id);
    m_IDToReference.emplace(id, reference);
    return id;
}

bool InstanceIDRemapper::InstanceIDToGlobalReference(InstanceID id, GlobalFileReference* outReference) const
{
    if (m_RangeFile != -1 && m_RangeFirst <= id && id <= m_RangeLast)
    {
        outReference->fileIndex = m_RangeFile;
        outReference->localID = static_cast<int64_t>((id - m_RangeFirst) / 2);
        return true;
    }
    const auto found = m_IDToReference.find(id);
    if (found != m_IDToReference.end())
    {
        *outReference = found->second;
        return true;
    }
    *outReference = GlobalFileReference();
    return false;
}

void InstanceIDRemapper::RemoveInstanceID(InstanceID id)
{
    const auto found = m_IDToReference.find(id);
    if (found == m_IDToReference.end())
        return;
    m_ReferenceToID.erase(found->second);
    m_IDToReference.erase(found);
}

bool InstanceIDRemapper::PreallocateRange(int32_t fileIndex, int64_t highestLocalID)
{
    const int64_t highest = highestLocalID > 0 ? highestLocalID : 0;
    const int64_t first = static_cast<int64_t>(m_HighestID) + 2;
    constexpr int64_t kLargestID = std::numeric_limits<InstanceID>::max() - 1;
    if (highest > (kLargestID - first) / 2)
        return false;
    m_RangeFirst = static_cast<InstanceID>(first);
    m_RangeLast = static_cast<InstanceID>(first + 2 * highest);
    m_HighestID = m_RangeLast;
    m_RangeFile = fileIndex;
    return true;
}

void InstanceIDRemapper::ResetRange()
{
    m_RangeFirst = 0;
    m_RangeLast = 0;
    m_RangeFile = -1;
}
