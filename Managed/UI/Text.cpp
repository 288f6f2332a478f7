// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Text.h"

#include <cmath>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::Font;
using KorvaEngine::TextGenerationSettings;
using KorvaEngine::TextGenerator;
using KorvaEngine::UIVertex;
using KorvaEngine::Vector2;

namespace
{
// The engine's built-in font resource.
constexpr char kTextBuiltinFontName[] = "Arial.ttf";
// Managed get_Content method, looked up once at the end of RegisterUITextClasses and used by
// CallContent. It is null until that registration has run.
const VelmirMethod* s_TextContentMethod = nullptr;

// Null and zero length count as the same empty text, so set_Content does not treat a change
// between them as a change.
bool TextIsEmpty(const VelmirString* text)
{
    return text == nullptr || VelmirStringGetLength(text) == 0;
}

// Compares UTF-16 code units exactly, with no culture or case rules. Both strings must be
// non-null, which set_Content checks first. The byte count is twice the length: three characters
// compare six bytes.
bool TextSameString(const VelmirString* a, const VelmirString* b)
{
    const int32_t length = VelmirStringGetLength(a);
    return length == VelmirStringGetLength(b) &&
           std::memcmp(VelmirStringGetChars(a), VelmirStringGetChars(b), sizeof(char16_t) * static_cast<size_t>(length)) == 0;
}

// Allocation and construction are separate steps here: the object is created first and its
// constructor is then called with the capacity.
TextGenerator* TextNewGenerator(int32_t capacity)
{
    auto* generator = static_cast<TextGenerator*>(VelmirObjectNew(KorvaEngine::GetTextRenderingModuleClasses().textGenerator));
    generator->_ctor(capacity);
    return generator;
}

// Clears the text's population flag on every way out of the population, a managed exception included.
struct TextPopulationScope
{
    // Held by reference, so the owning text must outlive the scope. The destructor writes false
    // rather than the earlier value, so two scopes on one flag must not nest: the inner one would
    // clear it too early.
    bool& flag;
    explicit TextPopulationScope(bool& f) : flag(f) { flag = true; }
    ~TextPopulationScope() { flag = false; }
};
} // namespace

// The base part is constructed first. The content starts as an empty string rather than null.
void Text::Construct()
{
    MaskableUiGraphic::Construct();
    m_FontSettings = TextFontSettings::Default();
    m_Content = VelmirStringNew("");
    // Four slots hold one quad. OnPopulateMesh fills them by corner number 0 to 3 and reuses the
    // array for each quad, which avoids an allocation per glyph.
    m_QuadScratch = VelmirArrayNew(KorvaEngine::GetTextRenderingModuleClasses().uiVertex, 4);
    m_LegacyMeshPath = false;
}

// Setters go through here and not through the field, so the record exists before a reference into
// it is taken.
TextFontSettings* Text::Settings()
{
    // Stored data without the record still gets a usable one.
    if (m_FontSettings == nullptr)
        m_FontSettings = TextFontSettings::Default();
    return m_FontSettings;
}

// Created on first use and sized from the content of that moment; text of 12 characters asks for a
// capacity of 12. Empty or null content falls back to the default capacity. Later content changes
// do not recreate it.
TextGenerator* Text::get_MeshTextGenerator()
{
    if (m_MeshTextGenerator == nullptr)
    {
        const int32_t length = m_Content != nullptr ? VelmirStringGetLength(m_Content) : 0;
        m_MeshTextGenerator = TextNewGenerator(length != 0 ? length : TextGenerator::kDefaultInitialCapacity);
    }
    return m_MeshTextGenerator;
}

// Measuring has a generator of its own, so asking for a preferred size does not replace the
// vertices or the cached state of the mesh generator.
TextGenerator* Text::get_LayoutTextGenerator()
{
    if (m_LayoutTextGenerator == nullptr)
        m_LayoutTextGenerator = TextNewGenerator(TextGenerator::kDefaultInitialCapacity);
    return m_LayoutTextGenerator;
}

// Setting the same font again does nothing, so tracking and dirty state stay as they are.
void Text::set_FontAsset(Font* value)
{
    if (SameObject(Settings()->m_Font, value))
        return;
    // Untracking comes before the field changes, while the text still refers to the old font, and
    // tracking comes after, when it refers to the new one. Swapping the order would pair the
    // tracker calls with the wrong font.
    FontTextureTracker::Untrack(this);
    m_FontSettings->m_Font = value;
    // Only enabled texts are tracked (enabling tracks, disabling untracks): a disabled text destroyed later would
    // otherwise stay in the tracker.
    if (CallIsActive(this))
        FontTextureTracker::Track(this);
    CallMarkAllDirty();
}

// Shared body of the simple setters. The field is a reference into the settings record, so
// assigning it changes the stored setting. An equal value returns early and causes no rebuild.
// Geometry is marked on every real change, layout only when the caller says that the setting can
// alter the measured size.
template <typename T> void Text::ChangeSetting(T& field, T value, bool marksLayout)
{
    if (field == value)
        return;
    field = value;
    CallMarkGeometryDirty();
    if (marksLayout)
        CallMarkLayoutDirty();
}

void Text::set_PointSize(int32_t value)
{
    ChangeSetting(Settings()->m_FontSize, value, true);
}
void Text::set_Style(int32_t value)
{
    ChangeSetting(Settings()->m_FontStyle, value, true);
}
void Text::set_BestFit(bool value)
{
    ChangeSetting(Settings()->m_BestFit, value, true);
}
void Text::set_BestFitMin(int32_t value)
{
    ChangeSetting(Settings()->m_MinSize, value, true);
}
void Text::set_BestFitMax(int32_t value)
{
    ChangeSetting(Settings()->m_MaxSize, value, true);
}
void Text::set_Anchor(int32_t value)
{
    ChangeSetting(Settings()->m_Alignment, value, true);
}
void Text::set_AlignToGeometry(bool value)
{
    // The one setting passed with false: changing it redraws the glyphs but does not ask for a new
    // layout.
    ChangeSetting(Settings()->m_AlignByGeometry, value, false);
}
void Text::set_RichText(bool value)
{
    ChangeSetting(Settings()->m_RichText, value, true);
}
void Text::set_HorizontalOverflow(int32_t value)
{
    ChangeSetting(Settings()->m_HorizontalOverflow, value, true);
}
void Text::set_VerticalOverflow(int32_t value)
{
    ChangeSetting(Settings()->m_VerticalOverflow, value, true);
}
void Text::set_LineSpacing(float value)
{
    ChangeSetting(Settings()->m_LineSpacing, value, true);
}

// Empty input is stored as an empty string, so null never reaches the field through this setter.
// Text equal to the current content returns before anything is marked dirty, even when it is a
// different string object.
void Text::set_Content(VelmirString* value)
{
    if (TextIsEmpty(value))
    {
        if (TextIsEmpty(m_Content))
            return;
        m_Content = VelmirStringNew("");
        CallMarkGeometryDirty();
        return;
    }
    if (m_Content != nullptr && TextSameString(m_Content, value))
        return;
    m_Content = value;
    CallMarkGeometryDirty();
    CallMarkLayoutDirty();
}

// Gives the number of generated pixels per local unit. OnPopulateMesh and the ideal sizes divide
// by it to get back to units. Without a live canvas the ratio is 1.
float Text::get_PixelsPerUnit()
{
    KorvaEngine::Canvas* canvas = get_OwningCanvas();
    if (!IsAlive(canvas))
        return 1.0f;
    // A dynamic font is generated at the requested size, so only the canvas scale matters. A
    // missing font takes the same path.
    Font* font = get_FontAsset();
    if (!IsAlive(font) || font->get_dynamic())
        return canvas->get_scaleFactor();
    const int32_t pointSize = get_PointSize();
    const int32_t fontSize = font->get_fontSize();
    // Guards the division below and keeps the ratio positive, since callers divide by the result.
    if (pointSize < 1 || fontSize < 1)
        return 1.0f;
    // A fixed-size font is scaled by this ratio instead: a font of size 16 shown at point size 32
    // gives 0.5, and dividing by 0.5 doubles the generated positions.
    return static_cast<float>(fontSize) / static_cast<float>(pointSize);
}

// Looks for the glyph texture first in the font's material, then in the assigned material, then in
// the base class. A font whose material or texture is not alive falls through to the next source.
// The assigned material's texture is returned without a check of its own.
KorvaEngine::Texture* Text::get_PrimaryTexture()
{
    Font* font = get_FontAsset();
    if (IsAlive(font))
    {
        auto* material = static_cast<KorvaEngine::Material*>(font->get_material());
        if (IsAlive(material) && IsAlive(material->get_mainTexture()))
            return material->get_mainTexture();
    }
    if (IsAlive(m_AssignedMaterial))
        return m_AssignedMaterial->get_mainTexture();
    return UiGraphic::get_PrimaryTexture();
}

// Without a live font the rebuild is skipped altogether, so the geometry built earlier is left as
// it was.
void Text::RebuildGeometry()
{
    if (!IsAlive(get_FontAsset()))
        return;
    UiGraphic::RebuildGeometry();
}

// Called when the glyph texture has changed, which makes previously generated uv coordinates
// stale. Destroyed texts are ignored, and so is a text that is populating at this moment, because
// its own generation triggered the change.
void Text::OnFontTextureRebuilt()
{
    if (CallIsDestroyed(this) || m_IgnoreFontTextureRebuild)
        return;
    // Invalidated before the active check, so an inactive text also regenerates its glyphs the
    // next time it populates.
    get_MeshTextGenerator()->Invalidate();
    if (!CallIsActive(this))
        return;
    // During a registry rebuild the geometry is rebuilt at once; at other times the text is marked
    // dirty and waits for the next rebuild.
    if (CanvasRebuildRegistry::IsRebuildingGraphics() || CanvasRebuildRegistry::IsRebuildingLayout())
        CallRebuildGeometry();
    else
        CallMarkAllDirty();
}

// Uses the setter rather than the field, so font tracking and the dirty marks follow as for any
// other font.
void Text::UseBuiltinFont()
{
    VelmirObject* fontType = VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetTextRenderingModuleClasses().font));
    set_FontAsset(
        static_cast<Font*>(KorvaEngine::Resources::GetBuiltinResource(fontType, VelmirStringNew(kTextBuiltinFontName))));
}

// Collects the settings for one generation, for drawing as well as for measuring; only the extents
// differ between the callers.
TextGenerationSettings Text::BuildGenerationSettings(Vector2 extents)
{
    TextGenerationSettings settings{};
    Font* font = get_FontAsset();
    // The sizes are filled in for a live dynamic font only. For other fonts they stay 0 from the
    // initializer, and the requested size takes effect through get_PixelsPerUnit.
    if (IsAlive(font) && font->get_dynamic())
    {
        settings.fontSize = get_PointSize();
        settings.resizeTextMinSize = get_BestFitMin();
        settings.resizeTextMaxSize = get_BestFitMax();
    }
    settings.textAnchor = get_Anchor();
    settings.alignByGeometry = get_AlignToGeometry();
    settings.scaleFactor = get_PixelsPerUnit();
    settings.color = CallTintColor();
    settings.font = font;
    // The pivot belongs to the rect transform, so generated positions are relative to the same
    // origin as the rect.
    settings.pivot = get_OwnRectTransform()->get_pivot();
    settings.richText = get_RichText();
    settings.lineSpacing = get_LineSpacing();
    settings.fontStyle = get_Style();
    settings.resizeTextForBestFit = get_BestFit();
    settings.updateBounds = false;
    settings.horizontalOverflow = get_HorizontalOverflow();
    settings.verticalOverflow = get_VerticalOverflow();
    settings.generationExtents = extents;
    return settings;
}

// Anchors 0 to 8 run row by row from the top left, three to a row. The remainder by 3 picks the
// column and the quotient the row, counted down from 1. Anchor 5 gives x = 2 * 0.5 = 1 and y = 1 -
// 1 * 0.5 = 0.5, the middle right. Values outside the range give (0, 0), the same as anchor 6.
Vector2 Text::AnchorPivot(int32_t anchor)
{
    if (anchor < 0 || anchor > 8)
        return Vector2{0.0f, 0.0f};
    return Vector2{static_cast<float>(anchor % 3) * 0.5f, 1.0f - static_cast<float>(anchor / 3) * 0.5f};
}

void Text::OnEnable()
{
    MaskableUiGraphic::OnEnable();
    // A disabled text is not tracked and can miss texture rebuilds, so whatever was generated
    // before is discarded here.
    get_MeshTextGenerator()->Invalidate();
    FontTextureTracker::Track(this);
}

// Untracks before the base class disables the graphic, the reverse of the order in OnEnable.
void Text::OnDisable()
{
    FontTextureTracker::Untrack(this);
    MaskableUiGraphic::OnDisable();
}

// Generates glyph quads for the current rect and copies them, scaled and pixel-aligned, into the
// helper. Without a live font the helper is left untouched; with an unusable rect or no generated
// vertices it is left empty.
void Text::OnPopulateMesh(VertexHelper* helper)
{
    if (!IsAlive(get_FontAsset()))
        return;
    const KorvaEngine::Rect area = get_OwnRectTransform()->get_rect();
    // An infinite or NaN size cannot be laid out. The helper is emptied so that no old geometry is
    // drawn, and the error is logged once per text rather than at every rebuild.
    if (!std::isfinite(area.m_Width) || !std::isfinite(area.m_Height))
    {
        helper->ClearAll();
        if (!m_NonFiniteRectLogged)
            LogUiError(kTextNonFiniteRectMessage, this);
        m_NonFiniteRectLogged = true;
        return;
    }
    VelmirList* vertices = nullptr;
    {
        // The glyph texture may be rebuilt while this text lays itself out: its own result stays valid.
        TextPopulationScope populating(m_IgnoreFontTextureRebuild);
        // The full rect size is passed as the extents, so wrapping and overflow are worked out
        // against the area that is really available.
        const TextGenerationSettings settings = BuildGenerationSettings(Vector2{area.m_Width, area.m_Height});
        TextGenerator* generator = get_MeshTextGenerator();
        generator->PopulateWithErrors(CallContent(), settings, get_gameObject());
        vertices = generator->get_verts();
    }
    // Cleared after the generation has finished: a managed exception raised while populating
    // leaves the helper's content as it was.
    helper->ClearAll();
    const int32_t generated = vertices != nullptr ? vertices->_size : 0;
    if (generated == 0)
        return;
    // Turns generated pixels into local units. With 2 pixels per unit the factor is 0.5, so a
    // generated x of 20 becomes 10.
    const float unitsPerPixel = 1.0f / get_PixelsPerUnit();
    const auto vertexAt = [vertices](int32_t i) { return static_cast<UIVertex*>(VelmirListAddressAt(vertices, i)); };
    // The closing four vertices of a generation are never drawn.
    const int32_t vertexCount = generated - 4;
    // Only the first vertex is snapped to the pixel grid. The distance it moves is then applied to
    // every vertex, so the text shifts as a whole and the spacing between glyphs does not change.
    const Vector2 first{vertexAt(0)->position.x * unitsPerPixel, vertexAt(0)->position.y * unitsPerPixel};
    const Vector2 snapped = SnapPointToPixels(first);
    const Vector2 offset{snapped.x - first.x, snapped.y - first.y};
    const bool shifts = !Vector2::op_Equality(offset, Vector2{0.0f, 0.0f});
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        // The low two bits count 0, 1, 2, 3 and start over, which gives the slot within the
        // current quad.
        const int32_t corner = i & 3;
        auto* vertex =
            static_cast<UIVertex*>(VelmirArrayAddressAt(m_QuadScratch, sizeof(UIVertex), static_cast<uintptr_t>(corner)));
        *vertex = *vertexAt(i);
        vertex->position.x *= unitsPerPixel;
        vertex->position.y *= unitsPerPixel;
        vertex->position.z *= unitsPerPixel;
        if (shifts)
        {
            // Added after scaling, because the offset was computed in local units.
            vertex->position.x += offset.x;
            vertex->position.y += offset.y;
        }
        // The quad is complete at the fourth corner. The next vertex overwrites slot 0, so the
        // helper must have copied the records by the time AppendQuad returns.
        if (corner == 3)
            helper->AppendQuad(m_QuadScratch);
    }
}

// Measured with zero extents, so the current rect has no influence on the result. The generator
// answers in pixels: 120 at 2 pixels per unit gives 60 units.
float Text::get_idealWidth()
{
    return get_LayoutTextGenerator()->GetPreferredWidth(m_Content, BuildGenerationSettings(Vector2{0.0f, 0.0f})) /
           get_PixelsPerUnit();
}

float Text::get_idealHeight()
{
    // The height depends on where lines wrap, so it is measured at the current snapped width. The
    // width has to be settled before this value is meaningful. The zero height extent keeps the
    // current rect height out of the result.
    const float width = GetPixelSnappedRect().m_Width;
    return get_LayoutTextGenerator()->GetPreferredHeight(m_Content, BuildGenerationSettings(Vector2{width, 0.0f})) /
           get_PixelsPerUnit();
}

// Fetches the content through the registered get_Content method instead of the field. That method
// is registered as virtual, so OnPopulateMesh asks for the text through the managed accessor.
VelmirString* Text::CallContent()
{
    return static_cast<VelmirString*>(CallManaged(s_TextContentMethod, this));
}

// Describes Text to the runtime. The core and text rendering classes must be registered before it,
// and so must the base graphic, the font settings and the vertex helper, because their class
// handles are read here.
void RegisterUITextClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const TextRenderingModuleClasses& t = GetTextRenderingModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* fontType = VelmirClassGetType(t.font);
    const VelmirType* generatorType = VelmirClassGetType(t.textGenerator);
    const VelmirType* settingsType = VelmirClassGetType(t.textGenerationSettings);

    // The instance size comes from the C++ type, so the runtime allocates room for the fields
    // whose member pointers are registered below.
    u.text = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "Text", .parent = u.maskableUiGraphic, .size = sizeof(Text)});
    using T = Text;
    // Protected virtual methods that replace a base version, such as OnEnable and OnPopulateMesh.
    constexpr uint32_t kProtectedOverride =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kOverride = kCoreMethod | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder textBuilder(u.text);
    // Names here are the managed names. Properties refer to their accessors by these strings, so
    // renaming a method means changing its property entry too, and for get_Content also the lookup
    // at the end. A null setter name makes the property read-only.
    textBuilder.Field("m_FontSettings", VelmirClassGetType(u.textFontSettings), &T::m_FontSettings, kStored)
        .Attribute(c.serializeField)
        .Field("m_Content", stringType, &T::m_Content, kVelmirFieldAttributeFamily)
        .Attribute(c.serializeField)
        .Field("m_MeshTextGenerator", generatorType, &T::m_MeshTextGenerator, kTransient)
        .Field("m_LayoutTextGenerator", generatorType, &T::m_LayoutTextGenerator, kTransient)
        .Field("m_IgnoreFontTextureRebuild", boolType, &T::m_IgnoreFontTextureRebuild, kTransient)
        .Field("m_QuadScratch", VelmirClassGetType(VelmirArrayClassGet(t.uiVertex, 1)), &T::m_QuadScratch, kTransient)
        .Field("m_NonFiniteRectLogged", boolType, &T::m_NonFiniteRectLogged, kTransient)
        .Method<&T::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&T::get_MeshTextGenerator>("get_MeshTextGenerator", generatorType, {}, kAccessor)
        .Method<&T::get_LayoutTextGenerator>("get_LayoutTextGenerator", generatorType, {}, kAccessor)
        .Method<&T::get_FontAsset>("get_FontAsset", fontType, {}, kAccessor)
        .Method<&T::set_FontAsset>("set_FontAsset", voidType, {{fontType, "value"}}, kAccessor)
        .Method<&T::get_PointSize>("get_PointSize", intType, {}, kAccessor)
        .Method<&T::set_PointSize>("set_PointSize", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_Style>("get_Style", intType, {}, kAccessor)
        .Method<&T::set_Style>("set_Style", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_BestFit>("get_BestFit", boolType, {}, kAccessor)
        .Method<&T::set_BestFit>("set_BestFit", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&T::get_BestFitMin>("get_BestFitMin", intType, {}, kAccessor)
        .Method<&T::set_BestFitMin>("set_BestFitMin", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_BestFitMax>("get_BestFitMax", intType, {}, kAccessor)
        .Method<&T::set_BestFitMax>("set_BestFitMax", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_Anchor>("get_Anchor", intType, {}, kAccessor)
        .Method<&T::set_Anchor>("set_Anchor", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_AlignToGeometry>("get_AlignToGeometry", boolType, {}, kAccessor)
        .Method<&T::set_AlignToGeometry>("set_AlignToGeometry", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&T::get_RichText>("get_RichText", boolType, {}, kAccessor)
        .Method<&T::set_RichText>("set_RichText", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&T::get_HorizontalOverflow>("get_HorizontalOverflow", intType, {}, kAccessor)
        .Method<&T::set_HorizontalOverflow>("set_HorizontalOverflow", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_VerticalOverflow>("get_VerticalOverflow", intType, {}, kAccessor)
        .Method<&T::set_VerticalOverflow>("set_VerticalOverflow", voidType, {{intType, "value"}}, kAccessor)
        .Method<&T::get_LineSpacing>("get_LineSpacing", floatType, {}, kAccessor)
        .Method<&T::set_LineSpacing>("set_LineSpacing", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&T::get_Content>("get_Content", stringType, {}, kVirtualAccessor)
        .Method<&T::set_Content>("set_Content", voidType, {{stringType, "value"}}, kVirtualAccessor)
        .Method<&T::get_PixelsPerUnit>("get_PixelsPerUnit", floatType, {}, kAccessor)
        .Method<&T::get_PrimaryTexture>("get_PrimaryTexture", VelmirClassGetType(c.texture), {}, kVirtualAccessor)
        .Method<&T::RebuildGeometry>("RebuildGeometry", voidType, {}, kProtectedOverride)
        .Method<&T::OnFontTextureRebuilt>("OnFontTextureRebuilt", voidType, {}, kCoreMethod)
        .Method<&T::UseBuiltinFont>("UseBuiltinFont", voidType, {}, kCoreMethod)
        .Method<&T::BuildGenerationSettings>("BuildGenerationSettings", settingsType, {{v2, "extents"}}, kCoreMethod)
        .Method<&T::AnchorPivot>("AnchorPivot", v2, {{intType, "anchor"}}, kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&T::OnEnable>("OnEnable", voidType, {}, kProtectedOverride)
        .Method<&T::OnDisable>("OnDisable", voidType, {}, kProtectedOverride)
        .Method<&T::OnPopulateMesh>("OnPopulateMesh", voidType, {{VelmirClassGetType(u.vertexHelper), "toFill"}},
                                    kProtectedOverride)
        .Method<&T::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kOverride)
        .Method<&T::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kOverride)
        .Method<&T::get_minimumWidth>("get_minimumWidth", floatType, {}, kVirtualAccessor)
        .Method<&T::get_minimumHeight>("get_minimumHeight", floatType, {}, kVirtualAccessor)
        .Method<&T::get_idealWidth>("get_idealWidth", floatType, {}, kVirtualAccessor)
        .Method<&T::get_idealHeight>("get_idealHeight", floatType, {}, kVirtualAccessor)
        .Method<&T::get_stretchWidth>("get_stretchWidth", floatType, {}, kVirtualAccessor)
        .Method<&T::get_stretchHeight>("get_stretchHeight", floatType, {}, kVirtualAccessor)
        .Method<&T::get_sourcePriority>("get_sourcePriority", intType, {}, kVirtualAccessor)
        .Property("MeshTextGenerator", "get_MeshTextGenerator", nullptr)
        .Property("LayoutTextGenerator", "get_LayoutTextGenerator", nullptr)
        .Property("FontAsset", "get_FontAsset", "set_FontAsset")
        .Property("PointSize", "get_PointSize", "set_PointSize")
        .Property("Style", "get_Style", "set_Style")
        .Property("BestFit", "get_BestFit", "set_BestFit")
        .Property("BestFitMin", "get_BestFitMin", "set_BestFitMin")
        .Property("BestFitMax", "get_BestFitMax", "set_BestFitMax")
        .Property("Anchor", "get_Anchor", "set_Anchor")
        .Property("AlignToGeometry", "get_AlignToGeometry", "set_AlignToGeometry")
        .Property("RichText", "get_RichText", "set_RichText")
        .Property("HorizontalOverflow", "get_HorizontalOverflow", "set_HorizontalOverflow")
        .Property("VerticalOverflow", "get_VerticalOverflow", "set_VerticalOverflow")
        .Property("LineSpacing", "get_LineSpacing", "set_LineSpacing")
        .Property("Content", "get_Content", "set_Content")
        .Property("PixelsPerUnit", "get_PixelsPerUnit", nullptr);
    // Adds the shared size properties and declares the sizeSource interface, whose measuring
    // methods were registered as virtual above.
    AddUiProperties(textBuilder, kSizeSourceProperties)
        .Implements(GetUILayoutClasses().sizeSource)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kTextMenuPath, kTextMenuOrder>);
    // Has to come after the builder has added get_Content, since the lookup goes by name with zero
    // parameters.
    s_TextContentMethod = FindUiMethod(u.text, "get_Content", 0);
}
} // namespace KorvaUI
