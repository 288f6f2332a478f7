// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/Public/FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Null means there is no library, and the face openers and the rasteriser test exactly that before
// they do any work.
FT_Library s_Library = nullptr;
// FreeType calls back through this record for each allocation and release, so it has to outlive
// the library built on it.
FT_Memory s_Memory = nullptr;
bool s_LibraryCreated = false;
// Bitmaps that are not 8-bit grey are converted here; reused for every glyph.
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapInitialized = false;

// A failed allocation comes back as null, which FreeType turns into an error code, so running out
// of memory surfaces as a failed FreeType call.
void* FreeTypeAllocate(FT_Memory, long size)
{
    return AllocateMemory(static_cast<size_t>(size), 16, kMemFont, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    KORVA_FREE(kMemFont, block);
}

// A glyph spans at most this many times its pixel size, plus a margin, in either direction. Real glyphs stay
// within a few ems; a damaged outline or bitmap can claim millions of pixels, and rasterising, emboldening or
// converting that would take seconds and memory for nothing.
constexpr double kFreeTypeMaxGlyphSpanInSizes = 8.0;
constexpr double kFreeTypeGlyphSpanMargin = 64.0;

// Both directions share one limit that grows with the size: at 16 pixels it is 8 × 16 + 64 = 192.
// The margin keeps the limit usable at tiny sizes, where eight times the size is only a few
// pixels.
bool FreeTypeGlyphSpanIsSane(double width, double height, float pixelSize)
{
    const double limit = kFreeTypeMaxGlyphSpanInSizes * pixelSize + kFreeTypeGlyphSpanMargin;
    return width <= limit && height <= limit;
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocateMemory(block, static_cast<size_t>(newSize), 16, kMemFont, kAllocateOptionReturnNullOnFailure, __FILE__,
                            __LINE__);
}
} // namespace

void FreeTypeStartup()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (s_LibraryCreated)
        return;
    s_Memory = static_cast<FT_Memory>(
        AllocateMemory(sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__));
    FT_Error error = 0;
    if (s_Memory == nullptr)
    {
        KORVA_ERROR("FT_Init_FreeType: cannot allocate memory manager");
        // Any nonzero code works here. It makes the check below log as well, so a failed
        // allocation leaves two messages.
        error = FT_Err_Out_Of_Memory; // 7
    }
    else
    {
        s_Memory->user = nullptr;
        s_Memory->alloc = &FreeTypeAllocate;
        s_Memory->free = &FreeTypeFree;
        s_Memory->realloc = &FreeTypeReallocate;
        error = FT_New_Library(s_Memory, &s_Library);
        if (error != 0)
        {
            // With no library to use it, the record is released here and both pointers return to
            // null, the state the other functions read as "no library".
            KORVA_FREE(kMemFont, s_Memory);
            s_Memory = nullptr;
            s_Library = nullptr;
        }
        else
            FT_Add_Default_Modules(s_Library);
    }
    if (error != 0)
        KORVA_ERROR("Could not initialize FreeType");
    // Set after a failure too, so further calls return early and do not retry until
    // FreeTypeShutdown clears the flag.
    s_LibraryCreated = true;
}

// Tears down in reverse order of use: the bitmap needs the library to release its buffer, and the
// library needs the memory record to release itself. Close open faces beforehand, because
// FT_Done_Library destroys those that remain and their pointers then dangle. Afterwards
// FreeTypeStartup can run again.
void FreeTypeShutdown()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (s_ConversionBitmapInitialized && s_Library != nullptr)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapInitialized = false;
    if (s_Library != nullptr)
        FT_Done_Library(s_Library);
    s_Library = nullptr;
    if (s_Memory != nullptr)
        KORVA_FREE(kMemFont, s_Memory);
    s_Memory = nullptr;
    s_LibraryCreated = false;
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return s_Library;
}

FT_FaceRec_* OpenMemoryFace(const uint8_t* data, size_t size, int faceIndex)
{
    KORVA_ASSERT_MAIN_THREAD();
    // The upper bound keeps the cast to FT_Long from turning negative where long has 32 bits.
    if (s_Library == nullptr || data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(s_Library, data, static_cast<FT_Long>(size), faceIndex, &face) != 0)
        return nullptr;
    return face;
}

FT_FaceRec_* OpenFileFace(const char* path, int faceIndex)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (s_Library == nullptr || path == nullptr || path[0] == '\0')
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(s_Library, path, faceIndex, &face) != 0)
        return nullptr;
    return face;
}

void CloseFontFace(FT_FaceRec_* face)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (face != nullptr)
        FT_Done_Face(face);
}

// The bits combine, so a bold italic face gives 3. The face must not be null.
int GetFaceStyle(const FT_FaceRec_* face)
{
    int style = 0;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= 2;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= 1;
    return style;
}

// The string belongs to the face and is gone once CloseFontFace has run.
const char* GetFaceFamilyName(const FT_FaceRec_* face)
{
    return face->family_name;
}

// Counts the faces in the whole file, so for a collection the usable face indices run from 0 to
// one less than this.
int GetFaceCount(const FT_FaceRec_* face)
{
    return static_cast<int>(face->num_faces);
}

bool IsFaceScalable(const FT_FaceRec_* face)
{
    return FT_IS_SCALABLE(face);
}

bool FaceHasGlyph(FT_FaceRec_* face, uint32_t code)
{
    return FT_Get_Char_Index(face, code) != 0;
}

bool GetFaceMetrics(FT_FaceRec_* face, int pixelSize, float* outAscent, float* outLineSpacing)
{
    // Bitmap-only faces have no units per em; dividing by it would be meaningless.
    if (face->units_per_EM == 0 || face->size == nullptr)
        return false;
    // A negative size is raised to 0 first, as the unsigned cast would make it huge. The height of
    // 0 means "same as the width". The call changes the face's current size, which is why
    // RasterizeFaceGlyph sets its own each time.
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::max(pixelSize, 0)), 0) != 0)
        return false;
    // Read back after the size is set. With 2048 units per em, an ascender of 1536 and 32 pixels
    // per em, the ascent is 1536 × 32 / 2048 = 24; results are not rounded.
    const float pixelsPerEm = static_cast<float>(face->size->metrics.y_ppem);
    const float unitsPerEm = static_cast<float>(face->units_per_EM);
    *outAscent = static_cast<float>(face->ascender) * pixelsPerEm / unitsPerEm;
    *outLineSpacing = static_cast<float>(face->height) * pixelsPerEm / unitsPerEm;
    return true;
}

int32_t FontRenderingModeLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        // This target also selects one-bit rendering, so RasterizeFaceGlyph has to convert the
        // result to grey.
        return FT_LOAD_TARGET_MONO;
    default:
        KORVA_ERROR("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

bool RasterizeFaceGlyph(FT_FaceRec_* face, uint32_t code, int size, int style, float scale, int renderingMode, GlyphBitmap* out)
{
    *out = GlyphBitmap();
    // A non-positive or non-finite scale or size gives no glyph rather than a division by zero.
    const float pixelSize = static_cast<float>(size) * scale;
    // The negated comparisons also reject NaN. The scale is tested by itself because it is a
    // divisor later, and two negative factors would give a positive pixel size.
    if (face == nullptr || s_Library == nullptr || !(scale > 0.0f) || !(pixelSize > 0.0f) || !std::isfinite(pixelSize) ||
        pixelSize > 65536.0f)
        return false;

    // 16.16 fixed point, so 0x10000 is 1.
    FT_Matrix shear = {0x10000, 0, 0, 0x10000};
    // 0x4000 is a quarter: a point 16 pixels above the baseline moves 4 pixels right. A face that
    // is already italic is not slanted twice.
    if ((style & 2) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0)
        shear.xy = 0x4000;
    // The transform stays on the face between calls, so it is set even when it is the identity;
    // otherwise an upright glyph would inherit an earlier slant.
    FT_Set_Transform(face, &shear, nullptr);
    // At 72 dpi a point is a pixel, and the size is in 1/64 units: size 16 at scale 1.5 is 24
    // pixels, passed as 1536.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixelSize * 64.0f), 72, 72) != 0)
        return false;

    const FT_UInt glyphIndex = FT_Get_Char_Index(face, code);
    if (glyphIndex == 0)
        return false;
    const FT_Int32 loadFlags = FontRenderingModeLoadFlags(renderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // Measured before any pixel is made: the outline's control box (26.6 units), or the embedded bitmap.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        const double width = (static_cast<double>(box.xMax) - static_cast<double>(box.xMin)) / 64.0;
        const double height = (static_cast<double>(box.yMax) - static_cast<double>(box.yMin)) / 64.0;
        if (!FreeTypeGlyphSpanIsSane(width, height, pixelSize))
        {
            KORVA_ERROR("The glyph of character %u spans %.0f x %.0f pixels at size %.0f: the font data is damaged; "
                        "it is not drawn",
                        code, width, height, pixelSize);
            return false;
        }
    }
    else if (slot->format == FT_GLYPH_FORMAT_BITMAP && !FreeTypeGlyphSpanIsSane(slot->bitmap.width, slot->bitmap.rows, pixelSize))
    {
        KORVA_ERROR("The glyph of character %u spans %u x %u pixels at size %.0f: the font data is damaged; it is not drawn",
                    code, slot->bitmap.width, slot->bitmap.rows, pixelSize);
        return false;
    }
    // An embedded bitmap already has its pixels and skips rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((loadFlags >> 16) & 15)) != 0)
        return false;

    float boldRaise = 0.0f;
    if ((style & 1) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0)
    {
        // A 110-pixel glyph thickens by 2 pixels; below 55 pixels the minimum of 1 applies.
        const float strength = std::max(pixelSize / 55.0f, 1.0f);
        const FT_Pos strength26 = static_cast<FT_Pos>(strength * 64.0f);
        // The slot's bitmap may belong to the face; emboldening reallocates it, so the slot must own it first.
        if (FT_GlyphSlot_Own_Bitmap(slot) != 0 || FT_Bitmap_Embolden(s_Library, &slot->bitmap, strength26, strength26) != 0)
            return false;
        boldRaise = strength;
    }

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->num_grays != 256)
    {
        if (!s_ConversionBitmapInitialized)
        {
            // Done once only, as initialising again would drop the buffer kept from earlier
            // glyphs.
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapInitialized = true;
        }
        // Rows are padded to a multiple of 4 bytes, so a row 5 pixels wide takes 8; readers must
        // step by pitch, not width.
        if (FT_Bitmap_Convert(s_Library, bitmap, &s_ConversionBitmap, 4) != 0)
            return false;
        const int levels = s_ConversionBitmap.num_grays;
        if (levels != 256 && levels > 1)
        {
            const size_t byteCount = static_cast<size_t>(std::abs(s_ConversionBitmap.pitch)) * s_ConversionBitmap.rows;
            // Stretches the top level to 255: with two levels 1 becomes 255, with sixteen 7
            // becomes 7 × 255 / 15 = 119.
            for (size_t i = 0; i < byteCount; ++i)
                s_ConversionBitmap.buffer[i] = static_cast<uint8_t>(s_ConversionBitmap.buffer[i] * 255 / (levels - 1));
        }
        bitmap = &s_ConversionBitmap;
    }

    out->width = static_cast<int>(bitmap->width);
    out->rows = static_cast<int>(bitmap->rows);
    out->pitch = std::abs(bitmap->pitch);
    // Y points up from the baseline, hence the negative height. At scale 2, a top of 12 and 10
    // rows give top 6 and height -5.
    out->vert = Rectf(static_cast<float>(slot->bitmap_left) / scale, (static_cast<float>(slot->bitmap_top) + boldRaise) / scale,
                      static_cast<float>(out->width) / scale, -static_cast<float>(out->rows) / scale);
    // The advance is in 1/64 pixel: 640 at scale 2 gives 5. Synthetic bold changes the bitmap only
    // and leaves this value alone.
    out->advance = static_cast<float>(slot->advance.x) / 64.0f / scale;
    // A glyph without pixels still succeeds with its advance, so callers must test the pointer
    // before reading.
    if (out->width * out->rows != 0)
        out->pixels = bitmap->buffer;
    return true;
}
