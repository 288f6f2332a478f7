// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The font asset (class ID 128). A static font is a prepared texture plus a stored table of character
// rectangles and kerning pairs; a dynamic font (m_ConvertCase -2) keeps the font file and rasterises glyphs on
// demand through FreeType (FontFaces.cpp). The text generators ask it for glyph rectangles, advances, kerning and
// line metrics. Everything beyond the fields stored before the implementation lives in the owned FontImpl.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;
class Texture;
class Texture2D;
struct FontImpl;
struct GlyphBitmap;
struct FT_FaceRec_;
namespace TextRendering
{
struct RichTextTag;
}

inline constexpr int kFontClassID = 128;
/// Sizes that scale a font's metrics or select its glyphs are capped here (pixels).
inline constexpr int kMaxFontSize = 500;

// Style bits everywhere in the text system (fonts, generators, rich-text tags).
enum FontStyleBits : int
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
};

// m_ConvertCase values.
enum FontConvertCase : int
{
    kFontConvertNone = 0,
    kFontConvertUpperCase = 1,
    kFontConvertLowerCase = 2,
    kFontConvertDynamic = -2,
};

// Bits the glyph lookups OR into a caller's error word when a static font drops an override.
enum FontErrorBits : uint32_t
{
    kFontErrorSizeDropped = 1,
    kFontErrorStyleDropped = 2,
};

// One glyph: stored for static fonts, added as rasterised for dynamic ones.
struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu; // character code after case conversion minus m_AsciiStartOffset; all ones = unassigned
    Rectf uv{0, 0, 0, 0};         // texture rectangle in 0..1; packed dynamic glyphs have a negative height
    Rectf vert{0, 0, 0, 0};       // relative to the pen, layout units: x, y is the top-left corner, height < 0
    float advance = 0.0f;
    int size = 0; // pixel size; 0 in stored static data (then the font's m_FontSize)
    int style = 0;
    float scale = 1.0f;
    int lastUsedFrame = 0;
    bool flipped = false; // stored transposed in the texture

    static const char* GetTypeString() { return "CharacterInfo"; }
    /// Version 2: index, uv, vert, advance, flipped, align. Older records take the advance from vert.width.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What a glyph lookup answers; all zero and not flipped on a miss.
struct GlyphRects
{
    Rectf vert{0, 0, 0, 0};
    Rectf uv{0, 0, 0, 0};
    bool flipped = false;
};

using KerningMap = std::map<std::pair<uint16_t, uint16_t>, float>;

namespace TextRendering
{
class Font : public NamedObject
{
public:
    explicit Font(MemLabelId label);
    ~Font() override;

    const Type* GetType() const override { return TypeOf<Font>(); }
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Texture and material.
    /// m_Texture when it resolves; else the "_MainTex" texture of the default material; else 0.
    InstanceID GetTextureID() const;
    /// The object of GetTextureID, or null.
    Texture* GetTexture() const;
    InstanceID GetMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }
    void SetTexture(Texture* texture);
    void SetMaterial(Material* material);

    bool IsDynamic() const;
    /// Dynamic fonts: the low byte is 32 or more (no face consulted). Static fonts: the glyph at the font's size.
    bool HasCharacter(int code);
    /// The character code after case conversion, minus m_AsciiStartOffset.
    int CharacterIndex(int code) const;

    // Glyph lookups. `errorBits` may be null; static fonts OR FontErrorBits into it for dropped overrides.
    /// Rectangles of the glyph; zero rectangles and not flipped when it is not in the lookup.
    GlyphRects FindGlyph(int code, int size, int style, uint32_t* errorBits, float scale) const;
    /// Whether the glyph is in the lookup; a hit is stamped with the current frame.
    bool HasGlyph(int code, int size, int style, uint32_t* errorBits, float scale);
    /// The glyph's advance times m_Tracking, 0 when it is not in the lookup.
    float GlyphAdvance(int code, int size, int style, uint32_t* errorBits, float scale) const;
    /// Rebuilds the sorted glyph lookup from m_CharacterRects (the first of equal keys wins).
    void BuildGlyphLookup();
    /// Appends to m_CharacterRects and inserts into the lookup unless the key is present.
    void AddGlyph(const CharacterInfo& glyph);
    /// Makes the glyphs of `codes` available before a layout (FontTexture.cpp). Static fonts: true. Dynamic
    /// fonts rasterise and pack every missing glyph (codes below 32 never), growing and rebuilding the texture
    /// when it is full; a call that rebuilt empties the text-mesh cache and notifies scripts once, at its end.
    /// False when the texture cannot hold the glyphs (logged) or the font has no Texture2D.
    bool CacheCharacters(const uint16_t* codes, int count, int size, int style,
                         const dynamic_array<TextRendering::RichTextTag>* tags, float scale);

    // Dynamic font texture (FontTexture.cpp).
    /// The object of GetTextureID when it is a Texture2D, else null. All glyph writes go through it.
    Texture2D* GetTexture2D() const;
    /// Rasterises one glyph and packs it into the texture; false when it does not fit or the texture is not
    /// ready (never rebuilt, or the last rebuild failed).
    bool PackGlyph(int code, int size, int style, float scale);
    /// Empties the glyph records and re-initialises the texture at the size fields. Static fonts: true. Logs and
    /// fails when the size exceeds min(device maximum, 4096) (both fields are then set to it), or without a
    /// Texture2D.
    bool RebuildTexture();
    /// Doubles the shorter side (the height when square) and widens the cells for glyphs of `glyphPixels`.
    void GrowTexture(int glyphPixels);
    /// Empties the text-mesh cache, so texts are laid out again with the new texture coordinates.
    void RefreshTextMeshes();
    /// Tells scripts that the texture was rebuilt (the hook installed by the script module; none: nothing).
    void NotifyTextureRebuilt();
    unsigned GetTextureWidth() const;
    unsigned GetTextureHeight() const;
    unsigned GetCellSize() const;
    unsigned GetCellIndex() const;

    // Faces (FontFaces.cpp).
    /// Opens the font's own faces from m_FontData and sets the ascent and line spacing when m_Ascent is 0.
    void LoadFacesFromData();
    /// The first face, of the font's names, then the default fallback names, that has a glyph for `code`; null
    /// when none has. The face belongs to a font's face cache.
    FT_FaceRec_* FindFaceForCharacter(int code, int style);
    /// The coverage bitmap, vertex rectangle and advance of one glyph; false (and a zero result) when no face has
    /// the character or FreeType fails. The pixels stay valid until the next rasterisation.
    bool RasterizeGlyph(int code, int size, int style, float scale, GlyphBitmap* out);
    /// The face cached under (family, style), null when absent or remembered as failed. For tests and tools.
    FT_FaceRec_* GetCachedFace(const char* family, int style) const;

    // Fields.
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int value) { m_FontSize = value; }
    float GetAscent() const;
    void SetAscent(float value);
    float GetDescent() const;
    void SetDescent(float value);
    float GetTracking() const;
    int GetAsciiStartOffset() const;
    void SetAsciiStartOffset(int value);
    int GetConvertCase() const;
    void SetConvertCase(int value);
    int GetCharacterSpacing() const;
    int GetCharacterPadding() const;
    void SetCharacterPadding(int value);
    float GetPixelScale() const;
    bool GetUseLegacyBoundsCalculation() const;
    void SetUseLegacyBoundsCalculation(bool value);
    bool GetShouldRoundAdvanceValue() const;
    int GetFontRenderingMode() const;
    void SetFontRenderingMode(int mode);
    unsigned GetDefaultStyle() const;
    const KerningMap& GetKerningValues() const;
    KerningMap& GetKerningValues();
    dynamic_array<CharacterInfo>& GetCharacterRects();
    const dynamic_array<CharacterInfo>& GetGlyphLookup() const;
    dynamic_array<core::string>& GetFontNames();
    dynamic_array<PPtr<Font>>& GetFallbackFonts();
    dynamic_array<char>& GetFontData();

private:
    struct LookupKey;
    bool MakeLookupKey(int code, int size, int style, uint32_t* errorBits, float scale, LookupKey* outKey) const;
    const CharacterInfo* FindInLookup(const LookupKey& key) const;
    void AddGlyphToLookup(const CharacterInfo& glyph);
    template <class TransferFunction> void ReadGridFont(TransferFunction& transfer);
    FT_FaceRec_* LookupFace(const core::string& family, int style);
    void SetMetricsFromFace(FT_FaceRec_* face);

    float m_LineSpacing;
    int m_FontSize;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    FontImpl* m_Impl; // owned, under the font's label
};
} // namespace TextRendering

/// Rebuilds every loaded font's texture, then empties the text-mesh cache (the graphics device's re-creation
/// callback). Main thread.
void RebuildAllFontTextures();

/// Where a dynamic font takes its glyph bitmaps from: Font::RasterizeGlyph unless replaced (tools and tests hand
/// the packer synthetic bitmaps). Null restores the default. Main thread.
using FontGlyphSource = bool (*)(TextRendering::Font& font, int code, int size, int style, float scale, GlyphBitmap* out);
void SetFontGlyphSource(FontGlyphSource source);

/// Called by Font::NotifyTextureRebuilt; the script module installs the call into script code. Null: none.
using FontTextureRebuiltHook = void (*)(TextRendering::Font& font);
void SetFontTextureRebuiltHook(FontTextureRebuiltHook hook);

/// Registers Font with its start-up (FreeType, the old "width" field name of CharacterInfo) and shutdown
/// functions. Main thread, before the registry is numbered.
void RegisterTextRenderingClasses();
