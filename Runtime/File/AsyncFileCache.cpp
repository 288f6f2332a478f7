// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/AsyncFileCache.h"

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Logging/LogAssert.h"

// Keeps a fixed set of files open so that repeated reads of one path skip the open call. OpenFile
// searches the slots by path, stamps a hit with the growing use counter, and otherwise reuses the
// slot with the lowest stamp. The returned pointer refers to a slot, so it holds only until a
// later call closes or reuses that slot.
AsyncFileCache::AsyncFileCache(MemLabelId label) : m_Label(label), m_Stamps{}, m_UseCounter(0)
{
    for (core::string& path : m_Paths)
        path = core::string(label);
}

AsyncFileCache::~AsyncFileCache()
{
    CloseAll();
}

File* AsyncFileCache::OpenFile(const AsyncReadCommand& command)
{
    ++m_UseCounter;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Files[slot].IsOpen() && m_Paths[slot] == command.m_Path)
        {
            m_Stamps[slot] = m_UseCounter;
            return &m_Files[slot];
        }
    }

    // The strict comparison lets the lowest index win a tie: stamps 5, 0, 0 choose slot 1.
    int victim = 0;
    for (int slot = 1; slot < kSlotCount; ++slot)
    {
        if (m_Stamps[slot] < m_Stamps[victim])
            victim = slot;
    }
    if (m_Files[victim].IsOpen())
        m_Files[victim].Close();

    if (!m_Files[victim].Open(command.m_Path, kFileModeRead, File::kOpenFlagNone))
    {
        KORVA_ERROR("Could not open file %s for read", command.m_Path.c_str());
        // The victim's old file is already closed, so a failed open must leave the slot marked
        // free.
        m_Stamps[victim] = 0;
        m_Paths[victim].clear();
        return nullptr;
    }
    m_Stamps[victim] = m_UseCounter;
    m_Paths[victim].assign(command.m_Path.c_str(), command.m_Path.size());
    return &m_Files[victim];
}

void AsyncFileCache::CloseFile(const core::string& path)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Files[slot].IsOpen() && m_Paths[slot] == path)
        {
            ReleaseSlot(slot);
            return;
        }
    }
}

void AsyncFileCache::CloseAll()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Files[slot].IsOpen())
            ReleaseSlot(slot);
    }
}

bool AsyncFileCache::IsOpen(const core::string& path) const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Files[slot].IsOpen() && m_Paths[slot] == path)
            return true;
    }
    return false;
}

// Resets file, path and stamp together, which keeps a closed slot first in line for reuse.
void AsyncFileCache::ReleaseSlot(int slot)
{
    m_Files[slot].Close();
    m_Paths[slot].clear();
    m_Stamps[slot] = 0;
}
