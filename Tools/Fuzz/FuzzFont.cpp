// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the font loader of dynamic fonts. The input is a font file opened from memory as a dynamic
// font's own face is; every face it yields is asked for its family, style and metrics, and a few glyphs are
// rasterised in every rendering mode with synthetic bold and italic.
#include <cstdint>

#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    static const bool s_Started = (FreeTypeStartup(), true);
    (void)s_Started;
    if (size > (4 << 20))
        return 0;
    FT_FaceRec_* face = OpenMemoryFace(data, size, 0);
    if (face == nullptr)
        return 0;
    volatile unsigned sink = 0;
    if (const char* family = GetFaceFamilyName(face))
        sink = sink + static_cast<unsigned char>(family[0]);
    sink = sink + static_cast<unsigned>(GetFaceStyle(face) + GetFaceCount(face) + (IsFaceScalable(face) ? 1 : 0));
    float ascent = 0.0f;
    float lineSpacing = 0.0f;
    GetFaceMetrics(face, 16, &ascent, &lineSpacing);
    for (const uint32_t code : {uint32_t('A'), uint32_t('g'), uint32_t(' '), uint32_t(0x4E00)})
    {
        if (!FaceHasGlyph(face, code))
            continue;
        for (const int size : {12, 64})
            for (const int mode : {0, 1, 2})
                for (const int style : {0, 3})
                {
                    GlyphBitmap glyph;
                    if (!RasterizeFaceGlyph(face, code, size, style, 1.0f, mode, &glyph) || glyph.pixels == nullptr)
                        continue;
                    // Every byte the result claims must be readable.
                    for (int y = 0; y < glyph.rows; ++y)
                        for (int x = 0; x < glyph.width; ++x)
                            sink = sink + glyph.pixels[static_cast<size_t>(y) * glyph.pitch + x];
                }
    }
    CloseFontFace(face);
    return 0;
}
