// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handle of a scheduled job group, and the job function types. Light: include it wherever fences are stored.
#pragma once

#include <cstdint>

struct JobGroup;

using JobFunc = void(void* userData);
using JobForEachFunc = void(void* userData, unsigned index);

// A scheduled group and the version it had when scheduled. An empty fence is always complete; a fence whose group
// has completed stays complete even after the group is recycled for other work, because the group's version moves on.
struct JobFence
{
    JobGroup* m_Group = nullptr;
    uint32_t m_Version = 0;

    bool HasGroup() const { return m_Group != nullptr; }
    void Clear()
    {
        m_Group = nullptr;
        m_Version = 0;
    }
    bool operator==(const JobFence& other) const = default;
};
static_assert(sizeof(JobFence) == 16);

/// Waits until the fence's group is complete, running queued jobs meanwhile, then clears the fence. Only the main
/// thread sleeps while it waits; other threads (workers inside jobs among them) keep their core and help. Any thread.
void SyncFence(JobFence& fence);
/// SyncFence without clearing the fence; any thread.
void SyncFenceNoClear(const JobFence& fence);
/// True for an empty fence or once its group has completed; any thread.
bool IsFenceDone(const JobFence& fence);
