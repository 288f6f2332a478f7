// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Data sources of a video: `VideoDataFileProvider` reads a byte range of a file (a clip stored inside a larger
// file). Positions are relative to the start of the range. One thread at a time (the media loader guards its
// provider with its own lock).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    virtual bool Init(const core::string& path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t count, void* buffer) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t count, void* buffer) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    /// Closes and frees the file.
    ~VideoDataFileProvider() override;

    /// Opens `path` for reading: the range starts at min(offset, length) and holds `size` bytes when that fits
    /// the rest, otherwise the rest (size 0: to the end). False (nothing open) when the file cannot be opened.
    bool Init(const core::string& path, uint64_t offset, uint64_t size) override;
    /// Reads at the current position, at most to the end of the range; 0 without a file.
    uint64_t Read(uint64_t count, void* buffer) override;
    /// Reads at `position`, at most to the end of the range; 0 at or past the end or without a file.
    uint64_t ReadAt(uint64_t position, uint64_t count, void* buffer) override;
    /// Moves to `position`, clamped to the size; false without a file.
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;

private:
    void CloseFile();

    File* m_File;        // owned, label Video; null when none
    core::string m_Path; // label Video
    uint64_t m_Size;
    uint64_t m_Offset;
};
