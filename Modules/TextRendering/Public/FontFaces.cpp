// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Faces of dynamic fonts: the font's own faces from its file, its fallback fonts' faces, installed fonts found
// through the platform, and the built-in font as the last resort.
#include "Modules/TextRendering/Public/FontFaces.h"

#include <map>
#include <set>

#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "PlatformDependent/iPhonePlayer/SystemFont.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

using TextRendering::Font;

namespace
{
// Caches what is known about installed fonts for all Font objects. It holds file paths and face
// indexes, not open faces, so freeing it leaves the faces in the fonts' own caches untouched.
struct SystemFontRegistry
{
    std::map<FontFaceKey, SystemFontEntry> entries;
    // A path stays here even if its file yielded no usable face, so such a file is not opened
    // again for the next family that leads to it.
    std::set<core::string> scannedPaths;
};
SystemFontRegistry* s_SystemFonts = nullptr;

SystemFontRegistry& GetSystemFontRegistry()
{
    if (s_SystemFonts == nullptr)
        s_SystemFonts = KORVA_NEW(SystemFontRegistry, kMemFont)();
    return *s_SystemFonts;
}

// Registers every scalable face of the file under (its family, its style) unless the key is taken.
void ScanFontFile(SystemFontRegistry& registry, const core::string& path)
{
    // Face 0 is opened first just to learn how many faces the file holds. A file that cannot be
    // opened counts as 0 faces, which skips the loop but still records the path as scanned.
    FT_FaceRec_* first = OpenFileFace(path.c_str(), 0);
    const int faceCount = first != nullptr ? GetFaceCount(first) : 0;
    CloseFontFace(first);
    for (int index = 0; index < faceCount; ++index)
    {
        FT_FaceRec_* face = OpenFileFace(path.c_str(), index);
        if (face == nullptr)
            continue;
        const char* family = GetFaceFamilyName(face);
        // The first file to supply a family and style wins, because emplace leaves an existing
        // entry alone. A file with a plain and a bold face of "Foo" adds two keys, with face
        // indexes 0 and 1.
        if (IsFaceScalable(face) && family != nullptr)
            registry.entries.emplace(FontFaceKey{core::string(family), GetFaceStyle(face)}, SystemFontEntry{path, index});
        CloseFontFace(face);
    }
    registry.scannedPaths.insert(path);
}

Font* GetBuiltinFont()
{
    return static_cast<Font*>(GetBuiltinResourceManager().GetResource(TypeOf<Font>(), "Arial.ttf"));
}
} // namespace

// Whichever way this returns, the requested key is in the registry afterwards, as a hit or as a
// miss, so a second request ends at the first lookup. The entry is returned by value, so callers
// hold nothing that ShutdownFontFaceRegistry would free.
SystemFontEntry ResolveSystemFontEntry(const FontFaceKey& key)
{
    SystemFontRegistry& registry = GetSystemFontRegistry();
    const auto known = registry.entries.find(key);
    if (known != registry.entries.end())
        return known->second;

    const SystemFontInfo info =
        FindSystemFont(key.family.c_str(), (key.style & kFontStyleBold) != 0, (key.style & kFontStyleItalic) != 0);
    const SystemFontEntry miss;
    if (info.path.empty())
        return registry.entries.emplace(key, miss).first->second;
    bool scannedNow = false;
    if (registry.scannedPaths.find(info.path) == registry.scannedPaths.end())
    {
        ScanFontFile(registry, info.path);
        scannedNow = true;
    }
    // The platform offered the requested family itself. Had its file been scanned earlier, the
    // lookup at the top would have found the key, so only a scan made just now can have added it.
    // Otherwise the file lacks this style and the key becomes a miss.
    if (info.familyName == key.family)
    {
        if (scannedNow)
        {
            const auto found = registry.entries.find(key);
            if (found != registry.entries.end())
                return found->second;
        }
        return registry.entries.emplace(key, miss).first->second;
    }
    // The platform substituted another family. If "Foo" is requested and it names "Bar" in bold,
    // the entry of ("Bar", bold) is looked up and stored under the "Foo" key as well.
    const FontFaceKey platformKey{info.familyName, (info.bold ? kFontStyleBold : 0) | (info.italic ? kFontStyleItalic : 0)};
    const auto platform = registry.entries.find(platformKey);
    if (platform != registry.entries.end())
    {
        const SystemFontEntry copy = platform->second;
        return registry.entries.emplace(key, copy).first->second;
    }
    // The scan did not produce the face the platform described, so the substitute's key and the
    // requested one are both remembered as misses.
    registry.entries.emplace(platformKey, miss);
    return registry.entries.emplace(key, miss).first->second;
}

void ShutdownFontFaceRegistry()
{
    if (s_SystemFonts != nullptr)
        KORVA_DELETE(s_SystemFonts, kMemFont);
    s_SystemFonts = nullptr;
}

// Works in two independent steps. The font's own file is opened only while the face cache is
// empty, and metrics are looked for only while the ascent is 0. The first face found supplies the
// metrics, with the font's names tried before the default names, and the built-in font's values
// are copied if no name gives a face.
void Font::LoadFacesFromData()
{
    FontImpl& impl = *m_Impl;
    if (!impl.m_FontData.empty() && impl.m_FaceCache.empty())
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(impl.m_FontData.data());
        FT_FaceRec_* face = OpenMemoryFace(bytes, impl.m_FontData.size(), 0);
        if (face == nullptr)
            KORVA_ERROR_OBJECT(GetInstanceID(), "Failed to load font from memory");
        else
        {
            const char* familyName = GetFaceFamilyName(face);
            const core::string family = familyName != nullptr ? familyName : "Unreadeable font name.";
            // With the file's family in front, FindFaceForCharacter tries the font's own face
            // before the other names. The comparison keeps a repeated load from inserting the same
            // name again.
            if (impl.m_FontNames.empty() || impl.m_FontNames[0] != family)
                impl.m_FontNames.insert(impl.m_FontNames.begin(), family);
            const int style = GetFaceStyle(face);
            impl.m_FaceCache[FontFaceKey{family, style}] = face;
            if (style != 0)
            {
                // The plain style gets a face of its own, so that lookups without style find this file too.
                FT_FaceRec_* plain = OpenMemoryFace(bytes, impl.m_FontData.size(), 0);
                auto [slot, inserted] = impl.m_FaceCache.emplace(FontFaceKey{family, 0}, plain);
                if (!inserted)
                    CloseFontFace(plain);
            }
        }
    }

    if (impl.m_Ascent != 0.0f)
        return;
    for (size_t i = 0; i < impl.m_FontNames.size(); ++i)
    {
        const core::string name = impl.m_FontNames[i];
        if (FT_FaceRec_* face = LookupFace(name, 0))
        {
            SetMetricsFromFace(face);
            return;
        }
    }
    for (const core::string& name : GetDefaultFallbackFontNames())
    {
        if (FT_FaceRec_* face = LookupFace(name, 0))
        {
            SetMetricsFromFace(face);
            return;
        }
    }
    const Font* builtin = GetBuiltinFont();
    if (builtin != nullptr && builtin != this)
    {
        impl.m_Ascent = builtin->GetAscent();
        m_LineSpacing = builtin->GetLineSpacing();
    }
}

void Font::SetMetricsFromFace(FT_FaceRec_* face)
{
    float ascent = 0.0f;
    float lineSpacing = 0.0f;
    // If the metrics cannot be read, both fields keep their values. An ascent still at 0 makes the
    // next LoadFacesFromData search again.
    if (GetFaceMetrics(face, m_FontSize, &ascent, &lineSpacing))
    {
        m_Impl->m_Ascent = ascent;
        m_LineSpacing = lineSpacing;
    }
}

// Searches from cheapest to dearest: this font's cache, the caches of its fallback fonts, then the
// installed fonts. Only the last step can open a file.
FT_FaceRec_* Font::LookupFace(const core::string& family, int style)
{
    FontImpl& impl = *m_Impl;
    const FontFaceKey key{family, style};
    const auto cached = impl.m_FaceCache.find(key);
    if (cached != impl.m_FaceCache.end())
        return cached->second;
    for (size_t i = 0; i < impl.m_FallbackFonts.size(); ++i)
    {
        Font* fallback = impl.m_FallbackFonts[i];
        if (fallback == nullptr || fallback == this)
            continue;
        // A fallback's face is returned but not entered in this font's cache. The cache's owner
        // closes its faces on destruction, so a second entry would have the same face closed
        // twice.
        const auto shared = fallback->m_Impl->m_FaceCache.find(key);
        if (shared != fallback->m_Impl->m_FaceCache.end())
            return shared->second;
    }
    const SystemFontEntry entry = ResolveSystemFontEntry(key);
    // A miss needs no entry in the face cache, since the registry already remembers it.
    if (entry.path.empty())
        return nullptr;
    FT_FaceRec_* face = OpenFileFace(entry.path.c_str(), entry.faceIndex);
    // Stored even when null, so a file that fails to open is not tried again on each lookup.
    impl.m_FaceCache[key] = face;
    return face;
}

// The order of names decides which face draws a character: each own name as written, then that
// name without its style suffixes, then the default fallback names. Having the family is not
// enough; the face must contain the glyph.
FT_FaceRec_* Font::FindFaceForCharacter(int code, int style)
{
    const uint32_t character = static_cast<uint32_t>(code);
    auto tryName = [&](const core::string& name, int tryStyle) -> FT_FaceRec_*
    {
        FT_FaceRec_* face = LookupFace(name, tryStyle);
        if (face != nullptr && FaceHasGlyph(face, character))
            return face;
        // A styled face may lack a glyph that the plain face of the same family has, so the plain
        // one is tried before moving to the next name.
        if (tryStyle != 0)
        {
            face = LookupFace(name, 0);
            if (face != nullptr && FaceHasGlyph(face, character))
                return face;
        }
        return nullptr;
    };

    // Copied: looking faces up may insert the face's family name in front of the list.
    const dynamic_array<core::string> names = m_Impl->m_FontNames;
    for (const core::string& name : names)
    {
        if (FT_FaceRec_* face = tryName(name, style))
            return face;
        // "Family Bold Italic" without a face of its own: the family with the styles the suffixes name.
        core::string family = name;
        // For "Foo Bold Italic" and style 0, erasing 5 characters leaves "Foo Italic", erasing 7
        // more leaves "Foo", and the style becomes bold plus italic.
        int familyStyle = style;
        const size_t bold = family.find(" Bold");
        if (bold != core::string::npos)
        {
            family.erase(bold, 5);
            familyStyle |= kFontStyleBold;
        }
        const size_t italic = family.find(" Italic");
        if (italic != core::string::npos)
        {
            family.erase(italic, 7);
            familyStyle |= kFontStyleItalic;
        }
        if (family != name)
        {
            if (FT_FaceRec_* face = tryName(family, familyStyle))
                return face;
        }
    }
    for (const core::string& name : GetDefaultFallbackFontNames())
    {
        if (FT_FaceRec_* face = tryName(name, style))
            return face;
    }
    return nullptr;
}

bool Font::RasterizeGlyph(int code, int size, int style, float scale, GlyphBitmap* out)
{
    *out = GlyphBitmap();
    if (size == 0)
        size = m_FontSize;
    FT_FaceRec_* face = FindFaceForCharacter(code, style);
    if (face == nullptr)
    {
        // The built-in font searches with its own names and fallbacks. When this font is the
        // built-in one, that search has just failed and is not repeated.
        Font* builtin = GetBuiltinFont();
        if (builtin != nullptr && builtin != this)
            face = builtin->FindFaceForCharacter(code, style);
    }
    if (face == nullptr)
        return false;
    return RasterizeFaceGlyph(face, static_cast<uint32_t>(code), size, style, scale, m_Impl->m_FontRenderingMode, out);
}

// Reads this font's cache without opening anything. Null means either that the key was never
// cached or that opening its file failed.
FT_FaceRec_* Font::GetCachedFace(const char* family, int style) const
{
    const auto found = m_Impl->m_FaceCache.find(FontFaceKey{core::string(family), style});
    return found != m_Impl->m_FaceCache.end() ? found->second : nullptr;
}
