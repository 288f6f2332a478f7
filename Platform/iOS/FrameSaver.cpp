// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/FrameSaver.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/iOS/SavedFrameWriter.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::string s_FrameSaverFolder;
// Live while frames are saved; its threads encode the frames.
std::unique_ptr<SavedFrameWriter> s_FrameSaverWriter;
// The other displays' writers by display index, one thread each.
std::map<int, std::unique_ptr<SavedFrameWriter>> s_FrameSaverDisplayWriters;
bool s_FrameSaverFailureReported = false;
// With a selection only the presents of selected frames are saved, each under its frame's number.
bool s_FrameSaverSelectedOnly = false;
// Written where selections apply (the thread that presents, through a forwarder), read at the present.
std::atomic<int> s_FrameSaverSelectedNumber{-1};
std::atomic<SavedFrameSelectionForwarder> s_FrameSaverSelectionForwarder{nullptr};

bool FrameSaverMakeFolders(const std::string& folder)
{
    std::string path;
    for (size_t i = 0; i <= folder.size(); ++i)
    {
        if (i == folder.size() || folder[i] == '/')
        {
            if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < folder.size())
            path += folder[i];
    }
    return true;
}

void FrameSaverReportFailure(const std::string& error)
{
    if (error.empty() || s_FrameSaverFailureReported)
        return;
    s_FrameSaverFailureReported = true;
    KORVA_ERROR("Saving frames to '%s' failed: %s", s_FrameSaverFolder.c_str(), error.c_str());
}

// Half the processors, at most three: the frame loop and the driver's own threads keep the rest.
int FrameSaverThreadCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors / 2, 1u, 3u));
}

// Waits for the frames still being written, reports a failure among them and stops the writers.
void FrameSaverStopWriter()
{
    for (auto& display : s_FrameSaverDisplayWriters)
    {
        display.second->Wait();
        FrameSaverReportFailure(display.second->TakeFailure());
    }
    s_FrameSaverDisplayWriters.clear();
    if (s_FrameSaverWriter == nullptr)
        return;
    s_FrameSaverWriter->Wait();
    FrameSaverReportFailure(s_FrameSaverWriter->TakeFailure());
    s_FrameSaverWriter.reset();
}

// Reads a present into a buffer of `writer` and queues it; false when the frame could not be read.
void FrameSaverQueue(SavedFrameWriter& writer, int width, int height, FrameSaverReadFunction read, void* userData, int number)
{
    FrameSaverReportFailure(writer.TakeFailure());
    std::vector<uint8_t> pixels = writer.TakeBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!read(pixels.data(), width, height, userData))
    {
        FrameSaverReportFailure("the frame could not be read");
        return;
    }
    writer.Queue(std::move(pixels), width, height, number);
}
} // namespace

void SetFrameSavingFolder(const std::string& folder)
{
    FrameSaverStopWriter();
    s_FrameSaverFolder = folder;
    // Stopping keeps the last folder's failure, if any, for HasFrameSavingFailed.
    if (!folder.empty())
        s_FrameSaverFailureReported = false;
}

void SetFrameSavingSelectedOnly(bool selectedOnly)
{
    s_FrameSaverSelectedOnly = selectedOnly;
    s_FrameSaverSelectedNumber = -1;
}

void SelectSavedFrame(int number)
{
    if (const SavedFrameSelectionForwarder forward = s_FrameSaverSelectionForwarder.load())
        forward(number);
    else
        ApplySavedFrameSelection(number);
}

void SetSavedFrameSelectionForwarder(SavedFrameSelectionForwarder forward)
{
    s_FrameSaverSelectionForwarder.store(forward);
}

void ApplySavedFrameSelection(int number)
{
    s_FrameSaverSelectedNumber.store(number);
}

bool IsNextFrameSaved()
{
    return !s_FrameSaverFolder.empty() && (!s_FrameSaverSelectedOnly || s_FrameSaverSelectedNumber >= 0);
}

bool HasFrameSavingFailed()
{
    return s_FrameSaverFailureReported;
}

int GetSavedFrameCount()
{
    if (s_FrameSaverWriter == nullptr)
        return 0;
    s_FrameSaverWriter->Wait();
    FrameSaverReportFailure(s_FrameSaverWriter->TakeFailure());
    return s_FrameSaverWriter->GetWrittenCount();
}

void SaveDisplayFrame(int width, int height, FrameSaverReadFunction read, void* userData)
{
    if (!IsNextFrameSaved() || width <= 0 || height <= 0)
        return;
    const int number = s_FrameSaverSelectedOnly ? s_FrameSaverSelectedNumber.load() : -1;
    s_FrameSaverSelectedNumber.store(-1);
    if (s_FrameSaverWriter == nullptr)
    {
        if (!FrameSaverMakeFolders(s_FrameSaverFolder))
        {
            FrameSaverReportFailure("cannot create the folder");
            return;
        }
        s_FrameSaverWriter = std::make_unique<SavedFrameWriter>(s_FrameSaverFolder, FrameSaverThreadCount());
    }
    FrameSaverQueue(*s_FrameSaverWriter, width, height, read, userData, number);
}

void SaveOtherDisplayFrame(int displayIndex, int width, int height, FrameSaverReadFunction read, void* userData)
{
    if (s_FrameSaverFolder.empty() || s_FrameSaverSelectedOnly || displayIndex < 1 || width <= 0 || height <= 0)
        return;
    std::unique_ptr<SavedFrameWriter>& writer = s_FrameSaverDisplayWriters[displayIndex];
    if (writer == nullptr)
    {
        if (!FrameSaverMakeFolders(s_FrameSaverFolder))
        {
            s_FrameSaverDisplayWriters.erase(displayIndex);
            FrameSaverReportFailure("cannot create the folder");
            return;
        }
        writer = std::make_unique<SavedFrameWriter>(s_FrameSaverFolder, 1, "display-" + std::to_string(displayIndex) + "-");
    }
    FrameSaverQueue(*writer, width, height, read, userData, -1);
}

int GetSavedDisplayFrameCount(int displayIndex)
{
    auto found = s_FrameSaverDisplayWriters.find(displayIndex);
    if (found == s_FrameSaverDisplayWriters.end())
        return 0;
    found->second->Wait();
    FrameSaverReportFailure(found->second->TakeFailure());
    return found->second->GetWrittenCount();
}
