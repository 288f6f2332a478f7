// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// PNG and JPEG decoding over libpng and libjpeg-turbo, from a read function (usually the memory source below).
// A decoder reads the header when started; any library error marks it failed (width and height 0), after which it
// ignores decode requests. Library errors come back through the libraries' long jumps and are reported as errors
// through the log, never thrown. Each decoder belongs to one thread for its lifetime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"

class ImageDecoder
{
public:
    /// Delivers up to `count` bytes into `destination`; returns how many it delivered.
    using ReadFunction = size_t (*)(void* context, void* destination, size_t count);

    struct ReadSource
    {
        void* context = nullptr;
        ReadFunction read = nullptr;
    };

    struct MemorySource
    {
        const uint8_t* next = nullptr;
        size_t remaining = 0;
    };

    ImageDecoder() = default;
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    /// Stores the source and reads the header.
    void Start(void* readContext, ReadFunction read);
    /// Start over `length` bytes at `bytes` (which must outlive the decoder).
    void StartFromMemory(const uint8_t* bytes, size_t length);
    /// Decodes the whole image into `pixels` (rows `rowBytes` apart, at least width x bytes per pixel), row 0 of
    /// the file last when `flipVertical`. Fails the decoder for targets it cannot produce.
    virtual void Decode(uint8_t* pixels, int rowBytes, bool flipVertical, TextureFormat format) = 0;

    bool IsFailed() const { return m_Failed; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    /// The read function over a MemorySource.
    static size_t ReadFromMemory(void* context, void* destination, size_t count);

protected:
    virtual void ReadHeader() = 0;
    void Fail()
    {
        m_Failed = true;
        m_Width = m_Height = 0;
    }

    bool m_Failed = false;
    int m_Width = 0;
    int m_Height = 0;
    void* m_ReadContext = nullptr;
    ReadFunction m_Read = nullptr;
    MemorySource m_Source;
};

class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    /// Targets: BGRA32 (14), ARGB32 (5) and RGBA32 (4).
    void Decode(uint8_t* pixels, int rowBytes, bool flipVertical, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    void Release();

    void* m_Png = nullptr;      // png_structp
    void* m_Info = nullptr;     // png_infop
    uint8_t** m_Rows = nullptr; // row pointers of the current decode (malloc; survives the library's long jump)
    ReadSource m_PngSource;     // libpng's read context
    bool m_StrictCRC = false;
};

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    /// Targets: RGB24 (3), RGBA32 (4), ARGB32 (5), BGR24 (8) and BGRA32 (14).
    void Decode(uint8_t* pixels, int rowBytes, bool flipVertical, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    void Release();

    struct State;
    State* m_State = nullptr; // the decompression object and its error manager
};
