// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The writer of saved frames: frames read back from the display become opaque PNG files ("frame-NNNNN.png",
// numbered in the order they are queued), encoded and written by worker threads so that the frame loop pays only
// for the read-back. What the screen shows is opaque, so the files are 8-bit RGB: the back buffer's alpha is
// dropped. zlib level 1 without row filters: most of a frame is flat colour, which that packs to about twice the
// default's size (some 20 KiB for the game's 750 x 1334 frames) at a sixth of the time; filtering rows costs more
// than it saves there. Each file is written under a temporary name and renamed when whole.
// The owner calls from one thread (the main thread); the workers touch only the frames handed to them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SavedFrameWriter
{
public:
    /// Starts `workerCount` (at least 1) threads writing into `folder`, which must exist; frames count from 0 and
    /// their files are named `prefix` followed by "frame-NNNNN.png".
    SavedFrameWriter(std::string folder, int workerCount, std::string prefix = std::string());
    /// Waits for every queued frame, then stops the threads.
    ~SavedFrameWriter();
    SavedFrameWriter(const SavedFrameWriter&) = delete;
    SavedFrameWriter& operator=(const SavedFrameWriter&) = delete;

    /// A buffer of `size` bytes for the next frame, reused from a written one when there is one.
    std::vector<uint8_t> TakeBuffer(size_t size);
    /// Queues RGBA rows, bottom row first as GL reads them (width * height * 4 bytes), as the file numbered `number`
    /// (-1: the number after the last one queued); waits while as many frames as there are threads are already
    /// waiting, so memory stays bounded.
    void Queue(std::vector<uint8_t> pixels, int width, int height, int number = -1);
    /// Waits until every queued frame is written or has failed.
    void Wait();
    /// Frames written so far.
    int GetWrittenCount() const;
    /// The first failure not taken yet ("<path>: <reason>"), or empty; later failures of the same run are dropped.
    std::string TakeFailure();

private:
    struct Frame
    {
        int index = 0;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;
    };
    void Work();

    const std::string m_Folder;
    const std::string m_Prefix;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Frame> m_Queue;
    std::vector<std::vector<uint8_t>> m_FreeBuffers;
    std::vector<std::thread> m_Threads;
    size_t m_MaxQueued = 1;
    int m_NextIndex = 0;
    int m_Busy = 0;
    int m_Written = 0;
    bool m_Failed = false;
    std::string m_Failure;
    bool m_Stopping = false;
};

/// Encodes RGBA rows given bottom row first (GL's order) as an opaque 8-bit RGB PNG at `path`, top row first, alpha
/// dropped; written to "<path>.partial" and renamed. False with `error` set ("<path>: <reason>") on failure; any
/// thread.
bool WriteOpaquePngFromGLRows(const std::string& path, int width, int height, const uint8_t* pixels, std::string* error);
