// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The libraries report errors by long jumps: every function below that calls into them arms its jump first and
// keeps everything a jump could skip in members (freed by Release), never in locals with destructors.
#include "Runtime/Graphics/Textures/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

// Decodes PNG and JPEG data in two steps that must run in order. Start or StartFromMemory stores
// the read callback and runs ReadHeader, which opens the library, checks the header and sets the
// width and height; the caller sizes its memory from these and then calls Decode to fill it.
// Library state and read position stay in the decoder between the steps, so the source has to
// remain readable until Decode is done. On failure both decoders release the library state and
// mark themselves failed, after which Decode does nothing.
void ImageDecoder::Start(void* readContext, ReadFunction read)
{
    m_ReadContext = readContext;
    m_Read = read;
    ReadHeader();
}

// The bytes are not copied, so they must outlive Decode. Null bytes count as empty data: the first
// read comes back short and the header step fails.
void ImageDecoder::StartFromMemory(const uint8_t* bytes, size_t length)
{
    m_Source.next = bytes;
    m_Source.remaining = bytes != nullptr ? length : 0;
    Start(&m_Source, &ReadFromMemory);
}

size_t ImageDecoder::ReadFromMemory(void* context, void* destination, size_t count)
{
    MemorySource* source = static_cast<MemorySource*>(context);
    const size_t n = count < source->remaining ? count : source->remaining;
    if (n != 0)
        std::memcpy(destination, source->next, n);
    source->next += n;
    source->remaining -= n;
    return n;
}

// PNG.

namespace
{
[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message)
{
    KORVA_ERROR("PNG data could not be decoded: %s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp, png_const_charp) {}

// libpng has no notion of a short read, so one is raised as an error; png_error does not return
// but jumps to the setjmp armed by ReadHeader or Decode.
void PngReadHandler(png_structp png, png_bytep data, size_t length)
{
    const ImageDecoder::ReadSource* source = static_cast<const ImageDecoder::ReadSource*>(png_get_io_ptr(png));
    if (source->read(source->context, data, length) != length)
        png_error(png, "Read Error");
}
} // namespace

PngDecoder::~PngDecoder()
{
    Release();
}

void PngDecoder::Release()
{
    std::free(m_Rows);
    m_Rows = nullptr;
    if (m_Png != nullptr)
    {
        png_structp png = static_cast<png_structp>(m_Png);
        png_infop info = static_cast<png_infop>(m_Info);
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::ReadHeader()
{
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngErrorHandler, &PngWarningHandler);
    if (m_Png == nullptr)
    {
        Fail();
        return;
    }
    m_Info = png_create_info_struct(static_cast<png_structp>(m_Png));
    if (m_Info == nullptr)
    {
        Release();
        Fail();
        return;
    }
    if (setjmp(png_jmpbuf(static_cast<png_structp>(m_Png))))
    {
        Release();
        Fail();
        return;
    }
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    // A member, not a local: libpng keeps this pointer and reads through it again during Decode,
    // when this frame is gone.
    m_PngSource = {m_ReadContext, m_Read};
    png_set_read_fn(png, &m_PngSource, &PngReadHandler);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
    {
        Release();
        Fail();
        return;
    }
    // The rows (each with its filter byte) are deflate data, which packs at most 1032 bytes into one. An image from
    // memory whose header claims more rows than the rest of its bytes could hold is refused here, before a caller
    // sizes pixel memory from its header.
    if (m_ReadContext == &m_Source)
    {
        // Only a memory source knows how much is left. A 1000 x 1000 header with 8-bit RGBA gives
        // 1000 * (4000 + 1) = 4001000 bytes, and 4001000 / 1032 = 3876, so fewer than 3876
        // remaining bytes refuse it.
        constexpr uint64_t kMaxDeflateRatio = 1032;
        const uint64_t rowBytes = png_get_rowbytes(png, info);
        const uint64_t minimumInflated = static_cast<uint64_t>(height) * (rowBytes + 1);
        if (minimumInflated / kMaxDeflateRatio > m_Source.remaining)
        {
            KORVA_ERROR("PNG data could not be decoded: the header claims %ux%u pixels, more than its %zu bytes of "
                        "image data can hold",
                        static_cast<unsigned>(width), static_cast<unsigned>(height), m_Source.remaining);
            Release();
            Fail();
            return;
        }
    }
    m_Width = static_cast<int>(width);
    m_Height = static_cast<int>(height);
}

void PngDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertical, TextureFormat format)
{
    if (m_Failed || m_Png == nullptr || pixels == nullptr)
        return;
    // Armed again because the jump set in ReadHeader points into a frame that has returned;
    // jumping there would be undefined behaviour.
    if (setjmp(png_jmpbuf(static_cast<png_structp>(m_Png))))
    {
        Release();
        Fail();
        return;
    }
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // A tRNS chunk counts as alpha because it is expanded to a full channel further down; the
    // layout chosen below must then place that channel instead of adding an opaque one.
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;
    switch (format)
    {
    case kTexFormatBGRA32:
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        else
            png_set_swap_alpha(png);
        break;
    case kTexFormatRGBA32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    default:
        KORVA_ERROR("PNG data cannot be decoded into texture format %d", format);
        Release();
        Fail();
        return;
    }
    // Brings samples to one byte: 16-bit ones keep their high byte (0xABCD becomes 0xAB), and 1, 2
    // and 4-bit ones are spread to a byte each.
    png_set_strip_16(png);
    png_set_packing(png);
    if (!m_StrictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Packing alone would leave 2-bit grey values at 0 to 3; this scales them to the full range,
    // so 2 becomes 170.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    // Applied only when the file states a gamma. With 0.45455 the exponent is 1 / (2.0 * 0.45455)
    // = 1.1, so a sample of 128 becomes about 119.
    if (png_get_gAMA(png, info, &fileGamma) != 0 && fileGamma > 0.0)
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    // Fixes the transformations chosen above, so it has to follow them; from here png_get_rowbytes
    // reports the converted row size, which the check below relies on.
    png_read_update_info(png, info);
    // Every target is four bytes per texel; anything else would write past the rows the caller gave.
    const size_t decodedRowBytes = png_get_rowbytes(png, info);
    if (decodedRowBytes != static_cast<size_t>(m_Width) * 4 || decodedRowBytes > static_cast<size_t>(rowBytes))
    {
        KORVA_ERROR("PNG data decodes to an unexpected row size (%zu bytes)", decodedRowBytes);
        Release();
        Fail();
        return;
    }
    // Held in a member so that Release can free it if png_read_rows jumps out.
    m_Rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(m_Height)));
    if (m_Rows == nullptr)
    {
        Release();
        Fail();
        return;
    }
    // Flipping is done in the pointers alone: with three rows, file row 0 goes to pixels + 2 *
    // rowBytes.
    for (int i = 0; i < m_Height; ++i)
        m_Rows[i] = pixels + static_cast<ptrdiff_t>(rowBytes) * (flipVertical ? m_Height - 1 - i : i);
    // Interlaced files take seven passes over the same rows, each adding pixels to what the
    // earlier ones left, so the whole row table is passed every time.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_Rows, nullptr, static_cast<png_uint_32>(m_Height));
    png_read_end(png, nullptr);
    std::free(m_Rows);
    m_Rows = nullptr;
}

// JPEG.

namespace
{
constexpr size_t kJpegBufferSize = 65536;

// `manager` must stay first: the library holds only a pointer to it, and JpegErrorExit casts that
// pointer back to this struct to find `jump`.
struct JpegErrorManager
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JpegSourceManager
{
    jpeg_source_mgr manager;
    void* context;
    ImageDecoder::ReadFunction read;
    JOCTET* buffer; // kJpegBufferSize + 2 bytes, from the library's permanent pool
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    KORVA_ERROR("JPEG data could not be decoded: %s", message);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings (corrupt but decodable data, a missing end marker): reported, decoding goes on.
void JpegOutputMessage(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    KORVA_WARNING("JPEG data: %s", message);
}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// A short read ends the data with an end-of-image marker, so truncated files decode to their end.
boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    JpegSourceManager* source = reinterpret_cast<JpegSourceManager*>(info->src);
    size_t count = source->read(source->context, source->buffer, kJpegBufferSize);
    // The buffer's two spare bytes make room for the marker: a read of 65535 bytes puts it at
    // 65535 and 65536. Even an empty read yields two bytes, so the library is never handed an
    // empty buffer.
    if (count < kJpegBufferSize)
    {
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

// Skips may run past the buffer: with 100 bytes left and 300 to skip, 200 remain after the refill
// and the pointer moves on by those. Past the end of data the loop still finishes, as each refill
// brings at least two bytes.
void JpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    size_t remaining = static_cast<size_t>(count);
    while (remaining > source->bytes_in_buffer)
    {
        remaining -= source->bytes_in_buffer;
        JpegFillInputBuffer(info);
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}
} // namespace

struct JpegDecoder::State
{
    jpeg_decompress_struct info;
    JpegErrorManager error;
    bool created;
};

JpegDecoder::~JpegDecoder()
{
    Release();
}

void JpegDecoder::Release()
{
    if (m_State == nullptr)
        return;
    // Destroying also frees the permanent pool, and with it the source manager and its buffer, so
    // they need no freeing of their own. `created` is still false if jpeg_create_decompress itself
    // failed.
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->info);
    delete m_State;
    m_State = nullptr;
}

void JpegDecoder::ReadHeader()
{
    m_State = new State();
    std::memset(static_cast<void*>(m_State), 0, sizeof(State));
    jpeg_decompress_struct& info = m_State->info;
    // Fills in the default handlers, so the two replacements have to come after it, and all of it
    // before jpeg_create_decompress, which can already report errors.
    info.err = jpeg_std_error(&m_State->error.manager);
    m_State->error.manager.error_exit = &JpegErrorExit;
    m_State->error.manager.output_message = &JpegOutputMessage;
    if (setjmp(m_State->error.jump))
    {
        Release();
        Fail();
        return;
    }
    jpeg_create_decompress(&m_State->info);
    m_State->created = true;
    JpegSourceManager* source = static_cast<JpegSourceManager*>((*m_State->info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&m_State->info), JPOOL_PERMANENT, sizeof(JpegSourceManager)));
    source->buffer = static_cast<JOCTET*>(
        (*m_State->info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&m_State->info), JPOOL_PERMANENT, kJpegBufferSize + 2));
    source->context = m_ReadContext;
    source->read = m_Read;
    source->manager.init_source = &JpegInitSource;
    source->manager.fill_input_buffer = &JpegFillInputBuffer;
    source->manager.skip_input_data = &JpegSkipInputData;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &JpegTermSource;
    m_State->info.src = &source->manager;
    JpegFillInputBuffer(&m_State->info);
    if (jpeg_read_header(&m_State->info, TRUE) != JPEG_HEADER_OK || m_State->info.image_height == 0 ||
        m_State->info.image_width == 0)
    {
        Release();
        Fail();
        return;
    }
    m_Width = static_cast<int>(m_State->info.image_width);
    m_Height = static_cast<int>(m_State->info.image_height);
}

void JpegDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertical, TextureFormat format)
{
    if (m_Failed || m_State == nullptr || pixels == nullptr)
        return;
    if (setjmp(m_State->error.jump))
    {
        Release();
        Fail();
        return;
    }
    jpeg_decompress_struct& info = m_State->info;
    int components = 0;
    // The output colour space has to be set after jpeg_read_header, which writes a default, and
    // before jpeg_start_decompress, which acts on it. The four-byte spaces are libjpeg-turbo
    // extensions that fill the alpha byte with 0xFF.
    switch (format)
    {
    case kTexFormatRGB24:
        info.out_color_space = JCS_RGB, components = 3;
        break;
    case kTexFormatRGBA32:
        info.out_color_space = JCS_EXT_RGBA, components = 4;
        break;
    case kTexFormatARGB32:
        info.out_color_space = JCS_EXT_ARGB, components = 4;
        break;
    case kTexFormatBGR24:
        info.out_color_space = JCS_EXT_BGR, components = 3;
        break;
    case kTexFormatBGRA32:
        info.out_color_space = JCS_EXT_BGRA, components = 4;
        break;
    default:
        KORVA_ERROR("JPEG data cannot be decoded into texture format %d", format);
        Release();
        Fail();
        return;
    }
    jpeg_start_decompress(&info);
    // The 64-bit product keeps a wide image from overflowing int. For 301 pixels of RGB24 it is
    // 903, so rows padded to 904 pass.
    if (static_cast<int>(info.output_width) != m_Width || static_cast<int>(info.output_height) != m_Height ||
        info.output_components != components || static_cast<int64_t>(m_Width) * components > rowBytes)
    {
        KORVA_ERROR("JPEG data decodes to an unexpected layout");
        Release();
        Fail();
        return;
    }
    while (info.output_scanline < info.output_height)
    {
        const int line = static_cast<int>(info.output_scanline);
        JSAMPROW row = pixels + static_cast<ptrdiff_t>(rowBytes) * (flipVertical ? m_Height - 1 - line : line);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
        {
            Release();
            Fail();
            return;
        }
    }
    jpeg_finish_decompress(&info);
    // Drops `info` with the state, so it must not be touched after this; a further Decode call
    // returns at once with nothing written.
    Release();
}
