// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Ten open files, reused by path and replaced least recently used first. Not locked: its owner holds
// a mutex around every call.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/File.h"

struct AsyncReadCommand;

class AsyncFileCache
{
public:
    static constexpr int kSlotCount = 10;

    explicit AsyncFileCache(MemLabelId label);
    /// Closes every open slot.
    ~AsyncFileCache();
    AsyncFileCache(const AsyncFileCache&) = delete;
    AsyncFileCache& operator=(const AsyncFileCache&) = delete;

    /// The open File of the command's path, opening it (for reading) in a free or the least recently
    /// used slot. Null, with "Could not open file %s for read" logged, when it cannot be opened.
    File* OpenFile(const AsyncReadCommand& command);
    /// Closes the first slot holding the path, if any.
    void CloseFile(const core::string& path);
    void CloseAll();
    bool IsOpen(const core::string& path) const;

private:
    void ReleaseSlot(int slot);

    MemLabelId m_Label;
    File m_Files[kSlotCount];
    core::string m_Paths[kSlotCount]; // path the slot has open; empty when free
    uint32_t m_Stamps[kSlotCount];    // counter value of the last use; 0 when free, so free slots go first
    uint32_t m_UseCounter;            // grows by one on every lookup
};
