// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/Public/Font.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/TextRendering/Public/FontFaces.h"
#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"

using TextRendering::Font;

namespace
{
// Old grid fonts are refused above this many cells: damaged data must not allocate without bound.
constexpr int64_t kMaxGridFontCells = 65536;

int CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Float to int, truncated toward zero; NaN and values beyond int's range (damaged data) give 0 or the bound.
int TruncateToInt(float value)
{
    // NaN is the one value that differs from itself. It is caught first because both range tests
    // below are false for it, and the cast would then be undefined.
    if (!(value == value))
        return 0;
    // This is the largest float below 2^31; INT32_MAX itself would round up to 2^31 as a float.
    // Inside the bounds the fraction is dropped: 13.9 gives 13 and -2.7 gives -2.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(value);
}
} // namespace

// Size, style, scale and lastUsedFrame are not transferred, so a newly constructed glyph keeps its
// defaults for them; BuildGlyphLookup later turns size 0 into the font's size.
template <class TransferFunction> void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
}

struct Font::LookupKey
{
    uint32_t index;
    int size;
    int style;
    float scale;
};

namespace
{
// Index ascending, size ascending, style descending (unsigned), scale ascending.
bool KeyLess(uint32_t index, int size, int style, float scale, const CharacterInfo& glyph)
{
    if (index != glyph.index)
        return index < glyph.index;
    if (size != glyph.size)
        return size < glyph.size;
    // Larger styles come first: bold italic (3), italic (2), bold (1), normal (0). The binary
    // searches rely on this order, so insertion and lookup must share it.
    if (style != glyph.style)
        return static_cast<unsigned>(style) > static_cast<unsigned>(glyph.style);
    return scale < glyph.scale;
}

bool GlyphLess(const CharacterInfo& a, const CharacterInfo& b)
{
    return KeyLess(a.index, a.size, a.style, a.scale, b);
}
} // namespace

bool FontGlyphKeyOrder::operator()(const CharacterInfo& a, const CharacterInfo& b) const
{
    return GlyphLess(a, b);
}

namespace
{

// Compares just the key fields, not rectangles or frame stamps. Scale must match exactly, so a
// request has to pass the same float the glyph was stored with.
bool SameKey(const CharacterInfo& a, const CharacterInfo& b)
{
    return a.index == b.index && a.size == b.size && a.style == b.style && a.scale == b.scale;
}
} // namespace

FontImpl::FontImpl(MemLabelId label, Font* owner)
    : m_CharacterRects(label), m_GlyphLookup(label), m_Owner(owner), m_FontData(label), m_FontNames(kMemFont),
      m_FallbackFonts(label)
{
}

FontImpl::~FontImpl()
{
    ReleaseFaces();
}

// Closes each cached face, then empties the map, so no closed pointer stays in the cache and a
// second call finds nothing to close.
void FontImpl::ReleaseFaces()
{
    for (auto& [key, face] : m_FaceCache)
        CloseFontFace(face);
    m_FaceCache.clear();
}

Font::Font(MemLabelId label)
    : NamedObject(label), m_LineSpacing(0.1f), m_FontSize(0), m_Impl(KORVA_NEW(FontImpl, label)(label, this))
{
}

Font::~Font()
{
    KORVA_DELETE(m_Impl, GetMemoryLabel());
}

// Tracking 1 is the neutral factor in GlyphAdvance, and conversion 0 makes the font static. Fields
// not assigned here, such as the font size, keep their values.
void Font::Reset()
{
    NamedObject::Reset();
    m_Impl->m_Tracking = 1.0f;
    m_Impl->m_AsciiStartOffset = 0;
    m_Impl->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    NamedObject::Transfer(transfer);
    FontImpl& impl = *m_Impl;
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Version 1 stored the line spacing 1 lower, so a stored 0.1 becomes 1.1. This must
        // precede the descent fallback below, which subtracts the line spacing.
        if (transfer.IsVersion(1))
            m_LineSpacing += 1.0f;
    }
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // The size is an int in memory but a float in the data; the temporary carries it, and only
    // reading transfers copy it back.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    if constexpr (TransferFunction::IsReading())
        m_FontSize = TruncateToInt(fontSize);
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Align();
    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    // Has to be transferred before the character table: IsDynamic reads this field to decide
    // whether the table is written empty or dropped after reading.
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
    if constexpr (TransferFunction::IsWriting())
    {
        // A dynamic font's glyphs are rasterised again after loading; only static tables are stored.
        if (IsDynamic())
        {
            dynamic_array<CharacterInfo> empty(kMemTempAlloc);
            transfer.Transfer(empty, "m_CharacterRects");
        }
        else
            transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
        if constexpr (TransferFunction::IsReading())
        {
            if (IsDynamic())
                impl.m_CharacterRects.clear_dealloc();
        }
    }
    transfer.Align();
    transfer.Transfer(impl.m_KerningValues, "m_KerningValues");
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Open faces point into the font data: close them before the bytes are replaced.
        impl.ReleaseFaces();
    }
    transfer.Transfer(impl.m_FontData, "m_FontData");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(impl.m_Ascent, "m_Ascent");
    // Type-tree data up to version 4 gets its descent from the ascent and line spacing instead:
    // ascent 13 with spacing 16 gives -3, below the baseline.
    bool descentStored = true;
    if constexpr (TransferFunction::IsReadingTypeTree())
        descentStored = !transfer.IsVersionAtMost(4);
    if (descentStored)
        transfer.Transfer(impl.m_Descent, "m_Descent");
    else
        impl.m_Descent = impl.m_Ascent - m_LineSpacing;
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle");
    transfer.Transfer(impl.m_FontNames, "m_FontNames");
    transfer.Align();
    transfer.Transfer(impl.m_FallbackFonts, "m_FallbackFonts");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Comes after the start offset, character table and pixel scale, because ReadGridFont uses
        // the offset, appends to the table and replaces the scale.
        if (transfer.IsVersionAtMost(3))
            ReadGridFont(transfer);
    }
    transfer.Transfer(impl.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation");
    transfer.Transfer(impl.m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue");
}

// Turns a grid of equal cells into ordinary character records measured in cell units, which
// AwakeAfterLoad converts to pixels. A non-grid font or a refused grid leaves the table and scale
// unchanged.
template <class TransferFunction> void Font::ReadGridFont(TransferFunction& transfer)
{
    FontImpl& impl = *m_Impl;
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int columns = 0;
    int rows = 0;
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    std::vector<std::pair<int, float>> perCharacter;
    transfer.Transfer(perCharacter, "m_PerCharacterKerning");
    // The product is formed in 64 bits so that large counts cannot overflow before the comparison.
    // A 256 by 256 grid is exactly 65536 cells and passes; after this check the int product and
    // 16-bit casts are in range.
    if (columns <= 0 || rows <= 0 || static_cast<int64_t>(columns) * rows > kMaxGridFontCells)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Font '%s': grid of %d x %d cells is not supported", GetName(), columns, rows);
        return;
    }
    impl.m_PixelScale = -static_cast<float>(columns);
    const int cells = columns * rows;
    for (int i = 0; i < cells; ++i)
    {
        CharacterInfo glyph;
        // The cell number serves directly as the lookup index, since CharacterIndex subtracts the
        // start offset from a requested code: with offset 32, code 65 is cell 33.
        glyph.index = static_cast<uint32_t>(i);
        const int column = static_cast<uint16_t>(i % columns);
        const int row = static_cast<uint16_t>(i / columns);
        // Row 0 is the top of the image while v grows upward, hence the subtraction from 1. In a
        // 16 by 16 grid, cell 33 is column 1, row 2, so x = 0.0625 and y = 1 - 3/16 = 0.8125.
        glyph.uv =
            Rectf(static_cast<float>(column) / columns, 1.0f - static_cast<float>(row + 1) / rows, 1.0f / columns, 1.0f / rows);
        glyph.vert = Rectf(0, 0, 1, -1);
        glyph.advance = 1.0f;
        for (const std::pair<int, float>& entry : perCharacter)
        {
            if (entry.first - impl.m_AsciiStartOffset == i)
                glyph.advance = entry.second;
        }
        impl.m_CharacterRects.push_back(glyph);
    }
}

void Font::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Font::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
// Lists the references by hand instead of calling Font::Transfer, so a reference field added there
// has to be added here too or remapping will miss it.
void Font::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Only the references: the material, the texture and the fallback fonts.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Impl->m_FallbackFonts, "m_FallbackFonts");
}
void Font::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Font::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

template void Font::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void Font::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void Font::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void Font::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

void Font::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    FontImpl& impl = *m_Impl;
    // The branch replaces the negative scale with a positive one, so a second awake does not
    // convert the glyphs again.
    if (impl.m_PixelScale < 0.0f)
    {
        // Legacy data: the scale was stored as a negative cell count (grid fonts) or texture width.
        const Texture* texture = GetTexture();
        float scale = 1.0f;
        // The width test also prevents a division by zero; without a texture the scale stays 1.
        // For 16 columns on a 256-pixel texture it is 0.0625: glyphs become 16 by -16, an advance
        // of 1 becomes 16 and a line spacing of 1.1 becomes 17.6.
        if (texture != nullptr && texture->GetDataWidth() > 0)
            scale = -impl.m_PixelScale / static_cast<float>(texture->GetDataWidth());
        impl.m_PixelScale = scale;
        for (CharacterInfo& glyph : impl.m_CharacterRects)
        {
            glyph.vert = Rectf(0, 0, 1.0f / scale, -1.0f / scale);
            glyph.advance /= scale;
        }
        m_LineSpacing /= scale;
    }
    // Follows the conversion because the lookup holds copies of the records; building it earlier
    // would keep the unscaled rectangles.
    BuildGlyphLookup();
    if (IsDynamic())
    {
        if (impl.m_FontNames.empty())
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "Font does not contain font names!");
            impl.m_FontNames.emplace_back("Arial");
        }
        LoadFacesFromData();
        RebuildTexture();
        // For a dynamic font, mode 0 both notifies here and clears the text-mesh cache below, mode
        // 1 only notifies, and mode 2 only clears.
        if (awakeMode == 0 || (awakeMode & 1) != 0)
            NotifyTextureRebuilt();
    }
    // Text laid out with the font's former glyphs must be laid out again.
    if ((awakeMode & 1) == 0)
        TextRendering::ClearTextMeshCache();
}

InstanceID Font::GetTextureID() const
{
    // A nonzero ID is not enough, since the object it names may not resolve; the material is
    // consulted in that case too.
    if (m_Texture.GetInstanceID() != kInstanceIDNone && static_cast<Texture*>(m_Texture) != nullptr)
        return m_Texture.GetInstanceID();
    if (m_DefaultMaterial.GetInstanceID() != kInstanceIDNone)
    {
        if (Material* material = m_DefaultMaterial)
        {
            const KorvaPropertySheet& saved = material->GetSavedProperties();
            const auto found = saved.m_TexEnvs.find(InternPropertyName("_MainTex"));
            return found != saved.m_TexEnvs.end() ? found->second.m_Texture.GetInstanceID() : kInstanceIDNone;
        }
    }
    return kInstanceIDNone;
}

Texture* Font::GetTexture() const
{
    const InstanceID id = GetTextureID();
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

void Font::SetTexture(Texture* texture)
{
    m_Texture = texture;
}
void Font::SetMaterial(Material* material)
{
    m_DefaultMaterial = material;
}

bool Font::IsDynamic() const
{
    return m_Impl->m_ConvertCase == kFontConvertDynamic;
}

bool Font::HasCharacter(int code)
{
    if (IsDynamic())
        return (code & 0xFF) >= 32;
    // Size 0 selects the font's own size, and 1 is the default scale that loaded glyphs keep,
    // because scale is not serialised. A hit also stamps the glyph, so this method is not const.
    return HasGlyph(code, 0, 0, nullptr, 1.0f);
}

// Case conversion keeps the low byte alone and reads it as signed, so 0xE9 becomes -23. The other
// modes, dynamic included, keep the whole code. With upper-case conversion and start offset 32,
// 'a' (97) becomes 65 and the result is 33.
int Font::CharacterIndex(int code) const
{
    const int lowByte = code & 0xFF;
    switch (m_Impl->m_ConvertCase)
    {
    case kFontConvertLowerCase:
        code = static_cast<int8_t>(lowByte);
        if (lowByte >= 'A' && lowByte <= 'Z')
            code += 32;
        break;
    case kFontConvertUpperCase:
        code = static_cast<int8_t>(lowByte);
        if (lowByte >= 'a' && lowByte <= 'z')
            code -= 32;
        break;
    default:
        break;
    }
    return code - m_Impl->m_AsciiStartOffset;
}

bool Font::MakeLookupKey(int code, int size, int style, uint32_t* errorBits, float scale, LookupKey* outKey) const
{
    // A code below the start offset gives a negative index that wraps: code 10 with offset 32
    // becomes 4294967274, which is found only if a glyph carries that index.
    outKey->index = static_cast<uint32_t>(CharacterIndex(code));
    if (size == 0)
        size = m_FontSize;
    size = std::min(size, kMaxFontSize);
    // A static font of size 16 asked for size 24 in bold sets both bits (1 | 2 = 3) and is
    // searched with size 16, style 0. The scale is passed on unchanged, so it still has to match.
    if (!IsDynamic())
    {
        // A static font has one size and no styles. The request is reported through the error word and then
        // answered at the font's own size, so the text still shows (only the size override is lost).
        if (size != m_FontSize)
        {
            size = std::min(m_FontSize, kMaxFontSize);
            if (errorBits != nullptr)
                *errorBits |= kFontErrorSizeDropped;
        }
        if (style != 0)
        {
            style = 0;
            if (errorBits != nullptr)
                *errorBits |= kFontErrorStyleDropped;
        }
    }
    outKey->size = size;
    outKey->style = style;
    outKey->scale = scale;
    return true;
}

// The result points into the lookup array, so inserting a glyph or rebuilding the lookup can
// invalidate it; use it at once. Null means the exact key is absent.
const CharacterInfo* Font::FindInLookup(const LookupKey& key) const
{
    CharacterInfo probe;
    probe.index = key.index;
    probe.size = key.size;
    probe.style = key.style;
    probe.scale = key.scale;
    const dynamic_array<CharacterInfo>& lookup = m_Impl->m_GlyphLookup;
    const CharacterInfo* found = std::lower_bound(lookup.begin(), lookup.end(), probe, &GlyphLess);
    return found != lookup.end() && SameKey(*found, probe) ? found : nullptr;
}

GlyphRects Font::FindGlyph(int code, int size, int style, uint32_t* errorBits, float scale) const
{
    GlyphRects result;
    LookupKey key;
    MakeLookupKey(code, size, style, errorBits, scale, &key);
    if (const CharacterInfo* glyph = FindInLookup(key))
    {
        result.vert = glyph->vert;
        result.uv = glyph->uv;
        result.flipped = glyph->flipped;
    }
    return result;
}

bool Font::HasGlyph(int code, int size, int style, uint32_t* errorBits, float scale)
{
    LookupKey key;
    MakeLookupKey(code, size, style, errorBits, scale, &key);
    CharacterInfo* glyph = const_cast<CharacterInfo*>(FindInLookup(key));
    if (glyph == nullptr)
        return false;
    // The stamp is not part of the key, so writing through the const_cast leaves the sort order
    // intact. It lands on the lookup's copy, not on the record in m_CharacterRects.
    glyph->lastUsedFrame = CurrentFrame();
    return true;
}

float Font::GlyphAdvance(int code, int size, int style, uint32_t* errorBits, float scale) const
{
    LookupKey key;
    MakeLookupKey(code, size, style, errorBits, scale, &key);
    const CharacterInfo* glyph = FindInLookup(key);
    // Tracking multiplies the advance: 8 with tracking 1.25 gives 10. Kerning and character
    // spacing are not applied here.
    return glyph != nullptr ? glyph->advance * m_Impl->m_Tracking : 0.0f;
}

void Font::BuildGlyphLookup()
{
    FontImpl& impl = *m_Impl;
    impl.m_GlyphLookup.clear();
    for (size_t i = 0; i < impl.m_CharacterRects.size(); ++i)
    {
        CharacterInfo& glyph = impl.m_CharacterRects[i];
        // Gaps are filled in the table's own records before they are copied: an unassigned index
        // becomes the position in the table, and size 0 becomes the font's size. Once filled, a
        // size does not follow later SetFontSize calls.
        if (glyph.index == 0xFFFFFFFFu)
            glyph.index = static_cast<uint32_t>(i);
        if (glyph.size == 0)
            glyph.size = m_FontSize;
        AddGlyphToLookup(glyph);
    }
}

void Font::AddGlyphToLookup(const CharacterInfo& glyph)
{
    dynamic_array<CharacterInfo>& lookup = m_Impl->m_GlyphLookup;
    CharacterInfo* position = std::lower_bound(lookup.begin(), lookup.end(), glyph, &GlyphLess);
    if (position != lookup.end() && SameKey(*position, glyph))
        return; // the first of equal keys wins
    lookup.insert(position, glyph);
}

// The table grows even when the key already exists, while the lookup then keeps its earlier
// record.
void Font::AddGlyph(const CharacterInfo& glyph)
{
    m_Impl->m_CharacterRects.push_back(glyph);
    AddGlyphToLookup(glyph);
}

float Font::GetAscent() const
{
    return m_Impl->m_Ascent;
}
void Font::SetAscent(float value)
{
    m_Impl->m_Ascent = value;
}
float Font::GetDescent() const
{
    return m_Impl->m_Descent;
}
void Font::SetDescent(float value)
{
    m_Impl->m_Descent = value;
}
float Font::GetTracking() const
{
    return m_Impl->m_Tracking;
}
int Font::GetAsciiStartOffset() const
{
    return m_Impl->m_AsciiStartOffset;
}
// Affects how later requests map to indices; glyphs already in the table and lookup keep the
// indices they have.
void Font::SetAsciiStartOffset(int value)
{
    m_Impl->m_AsciiStartOffset = value;
}
int Font::GetConvertCase() const
{
    return m_Impl->m_ConvertCase;
}
// Changes the field alone: kFontConvertDynamic makes IsDynamic true, but loading faces and
// rebuilding the texture are left to AwakeAfterLoad.
void Font::SetConvertCase(int value)
{
    m_Impl->m_ConvertCase = value;
}
int Font::GetCharacterSpacing() const
{
    return m_Impl->m_CharacterSpacing;
}
int Font::GetCharacterPadding() const
{
    return m_Impl->m_CharacterPadding;
}
void Font::SetCharacterPadding(int value)
{
    m_Impl->m_CharacterPadding = value;
}
float Font::GetPixelScale() const
{
    return m_Impl->m_PixelScale;
}
bool Font::GetUseLegacyBoundsCalculation() const
{
    return m_Impl->m_UseLegacyBoundsCalculation;
}
void Font::SetUseLegacyBoundsCalculation(bool value)
{
    m_Impl->m_UseLegacyBoundsCalculation = value;
}
bool Font::GetShouldRoundAdvanceValue() const
{
    return m_Impl->m_ShouldRoundAdvanceValue;
}
int Font::GetFontRenderingMode() const
{
    return m_Impl->m_FontRenderingMode;
}
void Font::SetFontRenderingMode(int mode)
{
    m_Impl->m_FontRenderingMode = mode;
}
unsigned Font::GetDefaultStyle() const
{
    return m_Impl->m_DefaultStyle;
}
const KerningMap& Font::GetKerningValues() const
{
    return m_Impl->m_KerningValues;
}
KerningMap& Font::GetKerningValues()
{
    return m_Impl->m_KerningValues;
}
// Edits made through this reference do not reach the lookup until BuildGlyphLookup runs, since the
// lookup has its own copies.
dynamic_array<CharacterInfo>& Font::GetCharacterRects()
{
    return m_Impl->m_CharacterRects;
}
const dynamic_array<CharacterInfo>& Font::GetGlyphLookup() const
{
    return m_Impl->m_GlyphLookup;
}
dynamic_array<core::string>& Font::GetFontNames()
{
    return m_Impl->m_FontNames;
}
dynamic_array<PPtr<Font>>& Font::GetFallbackFonts()
{
    return m_Impl->m_FallbackFonts;
}
dynamic_array<char>& Font::GetFontData()
{
    return m_Impl->m_FontData;
}

namespace
{
void StartupTextRendering()
{
    FreeTypeStartup();
    RegisterFieldNameConversion("CharacterInfo", "width", "advance");
}

void ShutdownTextRendering()
{
    // FreeType faces belong to a library instance, so the face registry is shut down before the
    // library itself.
    ShutdownFontFaceRegistry();
    FreeTypeShutdown();
    ClearDefaultFallbackFontNames();
}
} // namespace

void RegisterTextRenderingClasses()
{
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<Font, NamedObject>(kFontClassID, "Font", "TextRendering", "TextRendering", kTypeConcrete);
    record.initializeClass = &StartupTextRendering;
    record.cleanupClass = &ShutdownTextRendering;
    GetTypeRegistry().RegisterType(record);
    TextRendering::RegisterTextRenderingModule();
}
