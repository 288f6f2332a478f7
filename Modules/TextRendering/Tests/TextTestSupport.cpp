// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/Tests/TextTestSupport.h"

#include <fstream>
#include <iterator>

#include "Runtime/BaseClasses/Object.h"

using TextRendering::Font;

// Builds the fonts the text tests lay out, either from numbers written here or from the bytes of a
// font file. NewTestFont makes the registered, reset object, and the static and dynamic variants
// fill it in. The caller owns the result and ends it with DestroyTestFont.
std::vector<char> ReadTestFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Font* NewTestFont()
{
    Font* font = KORVA_NEW(Font, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(font);
    font->Reset();
    return font;
}

void DestroyTestFont(Font* font)
{
    DeleteObjectInstance(font);
}

Font* NewStaticTestFont()
{
    Font* font = NewTestFont();
    font->SetFontSize(10);
    font->SetAscent(8.0f);
    font->SetDescent(-2.0f);
    font->SetLineSpacing(12.0f);
    dynamic_array<CharacterInfo>& rects = font->GetCharacterRects();
    CharacterInfo space;
    space.index = ' ';
    space.advance = kTestSpaceAdvance;
    rects.push_back(space);
    for (int code = 33; code <= 126; ++code)
    {
        CharacterInfo glyph;
        glyph.index = static_cast<uint32_t>(code);
        // Each glyph has its own column, so uv.x tells the character: 'A' (65) starts at 65 / 128
        // = 0.5078125.
        glyph.uv = Rectf(static_cast<float>(code) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
        // The negative height runs downwards: from y 7 to 7 - 9 = -2, the font's descent.
        glyph.vert = Rectf(1, 7, 4, -9);
        glyph.advance = code == 'W' ? kTestWideAdvance : kTestGlyphAdvance;
        rects.push_back(glyph);
    }
    font->BuildGlyphLookup();
    return font;
}

Font* NewDynamicTestFont(const char* path, int fontSize)
{
    const std::vector<char> bytes = ReadTestFile(path);
    // Leaving before the font is made means there is nothing to destroy on this path.
    if (bytes.empty())
        return nullptr;
    Font* font = NewTestFont();
    font->SetConvertCase(kFontConvertDynamic);
    font->SetFontSize(fontSize);
    font->GetFontData().assign(bytes.data(), bytes.data() + bytes.size());
    font->LoadFacesFromData();
    return font;
}
