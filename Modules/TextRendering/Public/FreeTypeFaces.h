// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process's FreeType library and the face-level calls the font code makes: opening faces from memory or
// files, their family, style and metrics, and rasterising one glyph into 8-bit coverage (synthetic bold and
// italic, monochrome conversion). Knows nothing of Font objects, so the loader can be fuzzed on its own.
// Main thread only: the library and the conversion bitmap are process-wide and unlocked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/BasicString.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

// A face of a font's face cache and of the installed-font registry: family name, then style bits.
struct FontFaceKey
{
    core::string family;
    int style = 0; // 1 bold, 2 italic

    bool operator<(const FontFaceKey& other) const
    {
        const int order = family.compare(other.family); // byte-wise
        return order != 0 ? order < 0 : style < other.style;
    }
};

// One rasterised glyph. `pixels` is null when there is nothing to draw; it points into FreeType's glyph slot or
// the process-wide conversion bitmap and stays valid until the next rasterisation.
struct GlyphBitmap
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert{0, 0, 0, 0}; // left, top (raised by synthetic bold), width, -rows; all divided by the scale
    float advance = 0.0f;   // horizontal advance in layout units
};

/// Creates the library over the engine's allocator (label "Font", alignment 16) with the default modules. Logs
/// "FT_Init_FreeType: cannot allocate memory manager" or "Could not initialize FreeType" on failure; either way
/// the library counts as started. Main thread, once.
void FreeTypeStartup();
/// Releases the conversion bitmap, the library and its allocator record. Main thread.
void FreeTypeShutdown();
/// The library, or null before start-up or after a failed one.
FT_LibraryRec_* GetFreeTypeLibrary();

/// Opens face `faceIndex` of a font file held in memory; null on any FreeType error or without a library. The
/// bytes must outlive the face. Close with CloseFontFace.
FT_FaceRec_* OpenMemoryFace(const uint8_t* data, size_t size, int faceIndex);
/// Opens face `faceIndex` of the font file at `path`; null on error.
FT_FaceRec_* OpenFileFace(const char* path, int faceIndex);
/// Accepts null.
void CloseFontFace(FT_FaceRec_* face);

/// FreeType's style flags as style bits (italic -> 2, bold -> 1).
int GetFaceStyle(const FT_FaceRec_* face);
/// The family name, or null when the face has none.
const char* GetFaceFamilyName(const FT_FaceRec_* face);
int GetFaceCount(const FT_FaceRec_* face);
bool IsFaceScalable(const FT_FaceRec_* face);
/// FreeType maps `code` to a glyph other than 0.
bool FaceHasGlyph(FT_FaceRec_* face, uint32_t code);
/// Ascent and line height in pixels at `pixelSize`: ascender and height × vertical pixels per em ÷ units per em.
/// False (outputs untouched) when the size cannot be set or the face has no units per em.
bool GetFaceMetrics(FT_FaceRec_* face, int pixelSize, float* outAscent, float* outLineSpacing);

/// The FreeType load flags of a font rendering mode (0..3); other modes log "Unknown font rendering mode." and
/// take no hinting. The render mode is bits 16..19 of the flags.
int32_t FontRenderingModeLoadFlags(int renderingMode);
/// Rasterises `code` of `face` at `size` × `scale` pixels (72 dpi) with synthetic italic (a shear when the style
/// asks for italic and the face is not italic) and synthetic bold (emboldened by max(size × scale ÷ 55, 1)
/// pixels, the top raised as much); non-grey bitmaps are converted to 256-level coverage. False with a zero
/// result when the face has no such glyph or FreeType fails.
bool RasterizeFaceGlyph(FT_FaceRec_* face, uint32_t code, int size, int style, float scale, int renderingMode, GlyphBitmap* out);
