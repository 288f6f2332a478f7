// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/SavedFrameWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// libpng reports errors by long jump; the message is kept here for the caller.
struct SavedFramePngErrors
{
    // Empty means libpng reported nothing; EncodeSavedFramePng then fills in its own reason.
    char message[256] = "";
};

// libpng requires that its error handler does not return, so this copies the message, cut to 255
// characters, and jumps to the setjmp in EncodeSavedFramePng.
void SavedFramePngError(png_structp png, png_const_charp message)
{
    auto* errors = static_cast<SavedFramePngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof(errors->message), "%s", message);
    png_longjmp(png, 1);
}

// Installed because libpng prints warnings to stderr when it is given no handler.
void SavedFramePngWarning(png_structp, png_const_charp) {}

// Only plain data lives in this frame: the long jump skips destructors. False with `errors` filled on failure.
bool EncodeSavedFramePng(std::FILE* file, int width, int height, png_bytep* rows, SavedFramePngErrors* errors)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, SavedFramePngError, SavedFramePngWarning);
    if (png == nullptr)
    {
        std::snprintf(errors->message, sizeof(errors->message), "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // The long jump lands here with a nonzero value, so an error in a libpng call below takes the
    // same cleanup as a failed info allocation.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0)
    {
        if (errors->message[0] == '\0')
            std::snprintf(errors->message, sizeof(errors->message), "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER); // the rows carry a fourth byte, alpha, which is not written
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool WriteOpaquePngFromGLRows(const std::string& path, int width, int height, const uint8_t* pixels, std::string* error)
{
    const auto fail = [&](const std::string& reason)
    {
        if (error != nullptr)
            *error = path + ": " + reason;
        return false;
    };
    if (width <= 0 || height <= 0 || pixels == nullptr)
        return fail("no pixels");
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // GL's first row is the bottom one, PNG's the top. With width 2 and height 3 a row is 8 bytes
    // and the pointers go to offsets 16, 8 and 0, so the image is flipped without copying pixels.
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<size_t>(height - 1 - y) * rowBytes);

    // Beside the target, so that the rename stays on one file system, where POSIX replaces an
    // existing file in one step.
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return fail(std::strerror(errno));
    SavedFramePngErrors errors;
    const bool encoded = EncodeSavedFramePng(file, width, height, rows.data(), &errors);
    int writeError = 0;
    // Buffered bytes may reach the disk only at the flush, so a full disk can show after an encode
    // that succeeded. ferror also catches an earlier failed write, and EIO stands in when errno
    // holds nothing.
    if (std::fflush(file) != 0 || std::ferror(file) != 0)
        writeError = errno != 0 ? errno : EIO;
    // Runs after a failed encode too, so the file is closed before it is removed or renamed; an
    // error already found is kept.
    if (std::fclose(file) != 0 && writeError == 0)
        writeError = errno;
    if (!encoded || writeError != 0)
    {
        std::remove(partial.c_str());
        return fail(!encoded ? errors.message : std::strerror(writeError));
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0)
    {
        // Taken before the remove, which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(partial.c_str());
        return fail(reason);
    }
    return true;
}

SavedFrameWriter::SavedFrameWriter(std::string folder, int workerCount, std::string prefix)
    : m_Folder(std::move(folder)), m_Prefix(std::move(prefix))
{
    const int count = workerCount > 0 ? workerCount : 1;
    // One waiting frame per worker: with 2 workers, 2 frames can wait while 2 more are being
    // written, and the next Queue call blocks.
    m_MaxQueued = static_cast<size_t>(count);
    for (int i = 0; i < count; ++i)
        m_Threads.emplace_back(&SavedFrameWriter::Work, this);
}

SavedFrameWriter::~SavedFrameWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

std::vector<uint8_t> SavedFrameWriter::TakeBuffer(size_t size)
{
    std::vector<uint8_t> buffer;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_FreeBuffers.empty())
        {
            buffer = std::move(m_FreeBuffers.back());
            m_FreeBuffers.pop_back();
        }
    }
    // A reused buffer keeps its old pixels, as resize zero-fills only the bytes it adds; the
    // caller must overwrite the whole frame.
    buffer.resize(size);
    return buffer;
}

void SavedFrameWriter::Queue(std::vector<uint8_t> pixels, int width, int height, int number)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Queue.size() < m_MaxQueued; });
    Frame frame;
    // An explicit number also moves the counter: queuing -1, 10 and -1 on a new writer numbers the
    // frames 0, 10 and 11.
    frame.index = number >= 0 ? number : m_NextIndex;
    m_NextIndex = frame.index + 1;
    frame.width = width;
    frame.height = height;
    frame.pixels = std::move(pixels);
    m_Queue.push_back(std::move(frame));
    lock.unlock();
    // Workers, Queue and Wait all sleep on this one condition variable, so everyone is woken: a
    // single wake-up could go to a waiter whose condition is still false and leave the frame
    // lying.
    m_Changed.notify_all();
}

void SavedFrameWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Queue.empty() && m_Busy == 0; });
}

int SavedFrameWriter::GetWrittenCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Written;
}

std::string SavedFrameWriter::TakeFailure()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::exchange(m_Failure, std::string());
}

void SavedFrameWriter::Work()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // Stopping waits for the queue to run dry: every frame queued is written.
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_Stopping; });
        if (m_Queue.empty())
            return;
        Frame frame = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Raised under the same lock as the pop, so Wait cannot find the queue empty and nobody
        // busy while this frame is still unwritten.
        ++m_Busy;
        lock.unlock();
        m_Changed.notify_all(); // a place in the queue is free

        char name[32];
        // Five digits are a minimum: index 7 gives frame-00007.png and 123456 keeps its six
        // digits. The longest int still fits the array.
        std::snprintf(name, sizeof(name), "frame-%05d.png", frame.index);
        std::string error;
        const std::string path = m_Folder + "/" + m_Prefix + name;
        const bool written = WriteOpaquePngFromGLRows(path, frame.width, frame.height, frame.pixels.data(), &error);

        lock.lock();
        --m_Busy;
        if (written)
            ++m_Written;
        else if (!m_Failed)
        {
            // Stays set after TakeFailure empties the text, so only the writer's first failure is
            // ever recorded.
            m_Failed = true;
            m_Failure = error;
        }
        // The pixels go back for TakeBuffer to reuse whether or not the write succeeded.
        m_FreeBuffers.push_back(std::move(frame.pixels));
        m_Changed.notify_all();
    }
}
