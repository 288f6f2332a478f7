// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The text widget over real fonts (the DejaVu files of the build machine and a static font made in code): quads
// from the generated vertices, the pixel-snapping offset, what each setting marks dirty, the string setter, the
// static font's scale, font texture rebuilds during and outside the text's own population, the tracker's
// subscription, the stored settings' clamps and rects that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/TextFontSettings.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace UITests
{
namespace
{
using KorvaEngine::UIVertex;
using KorvaEngine::Vector2;
using KorvaUI::CanvasRebuildRegistry;
using KorvaUI::FontTextureTracker;
using KorvaUI::Text;
using KorvaUI::TextFontSettings;
using KorvaUI::VertexHelper;

// Builds texts over real fonts and owns those fonts with their textures. Tests either call
// Populate to get the vertices directly or RunRebuild to go through the registry, which also
// settles the dirty marks.
class TextTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The font texture grows as glyphs are added, and the tests that watch it grow need a size
        // limit that leaves room for that.
        GetGraphicsCaps().maxTextureSize = 4096;
    }
    void TearDown() override
    {
        // The UI world goes down before the fonts, so the fonts outlive the texts that use them.
        // Within a pair the font goes before the texture it refers to; a static font has no
        // texture recorded.
        UITest::TearDown();
        for (auto& [font, texture] : m_Fonts)
        {
            DestroyTestFont(font);
            if (texture != nullptr)
                DeleteObjectInstance(texture);
        }
        m_Fonts.clear();
    }
    // A dynamic DejaVu font with its own glyph texture.
    KorvaEngine::Font* DynamicFont()
    {
        TextRendering::Font* font = NewDynamicTestFont(kDejaVuSansPath, 16);
        EXPECT_NE(font, nullptr);
        ::Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
        font->SetTexture(texture);
        // The newest font is always last, and tests reach its native side through m_Fonts.back().
        // Creating another font changes what that returns.
        m_Fonts.emplace_back(font, texture);
        return reinterpret_cast<KorvaEngine::Font*>(Wrap(font));
    }
    KorvaEngine::Font* StaticFont()
    {
        TextRendering::Font* font = NewStaticTestFont();
        m_Fonts.emplace_back(font, nullptr);
        return reinterpret_cast<KorvaEngine::Font*>(Wrap(font));
    }
    // Without a canvas each text gets one of its own; pass one to put several texts under the same
    // canvas. The font is set before the content, and both setters leave marks, so a test that
    // checks marks has to run a rebuild first.
    Text* MakeText(KorvaEngine::Font* font, const char* content, GameObject* canvas = nullptr)
    {
        GameObject* object = MakeRect("Text", canvas != nullptr ? canvas : MakeCanvas("Canvas"));
        AddComponentByName(*object, "CanvasRenderer", nullptr);
        Text* text = Add<Text>(*object, KorvaUI::GetUIClasses().text);
        text->set_FontAsset(font);
        text->set_Content(KorvaUI::NewUiText(content));
        return text;
    }
    // Calls the population directly, past the registry, so the text's dirty flags are not settled
    // by it. The vertices are copied out before the helper is disposed.
    static std::vector<UIVertex> Populate(Text* text)
    {
        VertexHelper* helper = VertexHelper::New();
        text->OnPopulateMesh(helper);
        std::vector<UIVertex> vertices(static_cast<size_t>(helper->VertexCount()));
        for (int32_t i = 0; i < helper->VertexCount(); ++i)
            helper->ReadVertex(vertices[static_cast<size_t>(i)], i);
        helper->Dispose();
        return vertices;
    }
    static void RunRebuild() { CanvasRebuildRegistry::Instance()->RunRebuild(); }
    // Notes "clicked" in UITestCalls() whenever the text's layout is marked dirty.
    static void ListenToLayout(Text* text)
    {
        // The shared test listener is reused, so a layout mark shows up as one more entry in
        // UITestCalls(). Tests count these entries and have to clear the list first.
        text->AddLayoutDirtiedHandler(
            VelmirDelegateCreate(VelmirGetBaseClasses().action, nullptr,
                                 KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnClick")));
    }
    static UI::Canvas* NativeCanvas(Text* text) { return static_cast<UI::Canvas*>(text->get_OwningCanvas()->GetCachedPtr()); }

    std::vector<std::pair<TextRendering::Font*, ::Texture2D*>> m_Fonts;
};

TEST_F(TextTest, EveryGeneratedQuadButTheClosingOneIsDrawn)
{
    Text* text = MakeText(DynamicFont(), "Hi!");
    const std::vector<UIVertex> drawn = Populate(text);
    VelmirList* generated = text->get_MeshTextGenerator()->get_verts();
    // Four vertices per character: (3 + 1) * 4 = 16, where the extra four close the text. Stops
    // here on another count, because the loop below indexes the list.
    ASSERT_EQ(generated->_size, 16); // three characters and the closing four
    ASSERT_EQ(drawn.size(), 12u);
    for (int32_t i = 0; i < 12; ++i)
    {
        const auto* source = static_cast<UIVertex*>(VelmirListAddressAt(generated, i));
        // Exact comparison holds because this canvas neither scales nor snaps, so the vertices
        // pass through unchanged.
        EXPECT_EQ(drawn[static_cast<size_t>(i)].position.x, source->position.x) << i;
        EXPECT_EQ(drawn[static_cast<size_t>(i)].position.y, source->position.y) << i;
        EXPECT_EQ(drawn[static_cast<size_t>(i)].uv0.x, source->uv0.x) << i;
    }
    // A count that is not a multiple of four (two more vertices in the generator's cached result) leaves its last
    // partial quad undrawn.
    const UIVertex extra = *static_cast<UIVertex*>(VelmirListAddressAt(generated, 0));
    // These go into the generator's own list, which the next population reuses because no setting
    // has changed. Of 18 vertices 14 remain without the closing four, and those hold three whole
    // quads, so 12 are drawn. The vertex was copied out first, since adding may move the list's
    // storage.
    VelmirListAdd(generated, &extra);
    VelmirListAdd(generated, &extra);
    EXPECT_EQ(Populate(text).size(), 12u);
    // An empty string generates only the closing vertices: nothing is drawn.
    text->set_Content(KorvaUI::NewUiText(""));
    EXPECT_TRUE(Populate(text).empty());
}

TEST_F(TextTest, APixelPerfectCanvasMovesEveryVertexByTheFirstGlyphsSnapOffset)
{
    Text* text = MakeText(DynamicFont(), "Korva");
    // A fractional position puts the glyphs between pixels; on whole pixels the snap offset could
    // be zero and the test would show nothing.
    text->get_OwnRectTransform()->set_anchoredPosition(Vector2{0.3f, 0.45f});
    const std::vector<UIVertex> free = Populate(text);
    // Nothing but the canvas setting changes between the two populations, so every difference in
    // position comes from snapping.
    NativeCanvas(text)->SetPixelPerfect(true);
    const std::vector<UIVertex> snapped = Populate(text);
    ASSERT_EQ(free.size(), snapped.size());
    ASSERT_FALSE(free.empty());
    const float dx = snapped[0].position.x - free[0].position.x;
    const float dy = snapped[0].position.y - free[0].position.y;
    // The squared length must exceed 1e-4, meaning the text moved by more than 0.01 units. Without
    // this the loop would also pass if no snapping took place.
    EXPECT_GT(dx * dx + dy * dy, 1e-4f);
    for (size_t i = 0; i < free.size(); ++i)
    {
        // One offset for the whole text keeps the spacing between glyphs; snapping each vertex by
        // itself would distort it. The tolerance covers the rounding of the subtraction.
        EXPECT_NEAR(snapped[i].position.x - free[i].position.x, dx, 1e-4f) << i;
        EXPECT_NEAR(snapped[i].position.y - free[i].position.y, dy, 1e-4f) << i;
    }
}

TEST_F(TextTest, EachSettingMarksGeometryAndAllButGeometryAlignmentMarkLayout)
{
    Text* text = MakeText(DynamicFont(), "marks");
    ListenToLayout(text);
    struct Case
    {
        const char* name;
        std::function<void(Text*)> change;
        bool marksLayout;
    };
    // Each value differs from the one the text holds, for example 20 against the default size 14,
    // or 5 and 50 against the best-fit limits 10 and 40. An equal value would mark nothing and
    // fail the first half of the loop.
    const Case cases[] = {
        {"PointSize", [](Text* t) { t->set_PointSize(20); }, true},
        {"Style", [](Text* t) { t->set_Style(1); }, true},
        {"BestFit", [](Text* t) { t->set_BestFit(true); }, true},
        {"BestFitMin", [](Text* t) { t->set_BestFitMin(5); }, true},
        {"BestFitMax", [](Text* t) { t->set_BestFitMax(50); }, true},
        {"Anchor", [](Text* t) { t->set_Anchor(4); }, true},
        {"AlignToGeometry", [](Text* t) { t->set_AlignToGeometry(true); }, false},
        {"RichText", [](Text* t) { t->set_RichText(false); }, true},
        {"HorizontalOverflow", [](Text* t) { t->set_HorizontalOverflow(1); }, true},
        {"VerticalOverflow", [](Text* t) { t->set_VerticalOverflow(1); }, true},
        {"LineSpacing", [](Text* t) { t->set_LineSpacing(1.5f); }, true},
    };
    // All cases change the same text and the changes add up, so a new case has to differ from what
    // the cases before it left behind.
    for (const Case& c : cases)
    {
        // The rebuild settles the marks of the previous change. The calls are cleared after it, so
        // that only those caused by the change below are counted.
        RunRebuild();
        UITestCalls().clear();
        c.change(text);
        EXPECT_TRUE(text->m_GeometryDirty) << c.name;
        // Exactly one notification, not at least one: a setter that marked layout twice would fail
        // here.
        EXPECT_EQ(UITestCalls().size(), c.marksLayout ? 1u : 0u) << c.name;
        // The stored value again marks nothing.
        RunRebuild();
        UITestCalls().clear();
        c.change(text);
        EXPECT_FALSE(text->m_GeometryDirty) << c.name;
        EXPECT_TRUE(UITestCalls().empty()) << c.name;
    }
}

TEST_F(TextTest, NullContentEmptiesATextAndMarksOnlyGeometry)
{
    Text* text = MakeText(DynamicFont(), "");
    ListenToLayout(text);
    RunRebuild();
    // Null counts as the empty string, which the text already holds, so this is no change.
    text->set_Content(nullptr);
    EXPECT_FALSE(text->m_GeometryDirty);

    text->set_Content(KorvaUI::NewUiText("Korva"));
    EXPECT_TRUE(text->m_GeometryDirty);
    EXPECT_EQ(UITestCalls().size(), 1u);
    RunRebuild();
    UITestCalls().clear();
    // The setter compares the characters, not the references; otherwise a script that assigns an
    // equal string every frame would cause a rebuild every frame.
    text->set_Content(KorvaUI::NewUiText("Korva")); // the same string in a new object
    EXPECT_FALSE(text->m_GeometryDirty);

    text->set_Content(nullptr);
    // Null is stored as an empty string, so readers of the content need not check for null.
    EXPECT_EQ(VelmirStringToUTF8(text->get_Content()), "");
    EXPECT_TRUE(text->m_GeometryDirty);
    // Emptying a text this way tells no layout listener, while setting a non-empty string did so
    // above. Code that waits for the layout mark will not hear of it.
    EXPECT_TRUE(UITestCalls().empty());
}

TEST_F(TextTest, AStaticFontIsScaledByItsOwnSizeOverThePointSizeAndGetsNoSizes)
{
    Text* text = MakeText(StaticFont(), "static");
    text->set_PointSize(20);
    EXPECT_FLOAT_EQ(text->get_PixelsPerUnit(), 0.5f); // the test font's size is 10
    const KorvaEngine::TextGenerationSettings settings = text->BuildGenerationSettings(Vector2{100.0f, 50.0f});
    // The point size of 20 does not reach the generator for a static font. All three sizes are 0,
    // and the size takes effect through the scale factor alone.
    EXPECT_EQ(settings.fontSize, 0);
    EXPECT_EQ(settings.resizeTextMinSize, 0);
    EXPECT_EQ(settings.resizeTextMaxSize, 0);
    EXPECT_FLOAT_EQ(settings.scaleFactor, 0.5f);

    text->set_FontAsset(DynamicFont());
    EXPECT_FLOAT_EQ(text->get_PixelsPerUnit(), 1.0f); // the canvas's scale
    const KorvaEngine::TextGenerationSettings dynamicSettings = text->BuildGenerationSettings(Vector2{100.0f, 50.0f});
    // With a dynamic font the point size and the best-fit limits, here still their defaults 10 and
    // 40, are passed on.
    EXPECT_EQ(dynamicSettings.fontSize, 20);
    EXPECT_EQ(dynamicSettings.resizeTextMinSize, 10);
    EXPECT_EQ(dynamicSettings.resizeTextMaxSize, 40);
    EXPECT_EQ(dynamicSettings.pivot.x, 0.5f);
    // The extents given by the caller reach the generator unscaled.
    EXPECT_EQ(dynamicSettings.generationExtents.x, 100.0f);
    EXPECT_FALSE(dynamicSettings.generateOutOfBounds);
}

TEST_F(TextTest, AFontRebuildDuringTheTextsOwnPopulationDoesNotRebuildItAgain)
{
    KorvaEngine::Font* font = DynamicFont();
    Text* text = MakeText(font, "first glyphs");
    // The font's first population rebuilds its empty texture while the text lays itself out.
    RunRebuild();
    // A width above 0 shows that the font did rebuild its texture during this pass; without that
    // the two checks below would prove nothing.
    EXPECT_GT(m_Fonts.back().first->GetTextureWidth(), 0u);
    EXPECT_FALSE(text->m_GeometryDirty);
    EXPECT_TRUE(text->get_MeshTextGenerator()->m_HasGenerated);

    // Sets by hand the flag that marks the text as being in its own population, then raises the
    // font's event as the engine would. The result being built must survive, or the text would
    // invalidate itself while it generates.
    text->m_IgnoreFontTextureRebuild = true;
    KorvaEngine::Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_FALSE(text->m_GeometryDirty);
    EXPECT_TRUE(text->get_MeshTextGenerator()->m_HasGenerated);

    // Outside its population the text drops its cached result and is drawn again.
    text->m_IgnoreFontTextureRebuild = false;
    // The same event with the flag off: the cached vertices hold texture coordinates of the old
    // layout, so they have to be generated again.
    KorvaEngine::Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(text->m_GeometryDirty);
    EXPECT_FALSE(text->get_MeshTextGenerator()->m_HasGenerated);
}

// Another text's population grows the shared font texture during the graphic passes: this text is rebuilt at
// once, within the same passes, instead of being marked for a later update. A text that is not usable only
// forgets its cached result.
TEST_F(TextTest, AFontRebuildDuringTheGraphicPassesRebuildsOtherTextsAtOnce)
{
    KorvaEngine::Font* font = DynamicFont();
    GameObject* canvas = MakeCanvas("Canvas");
    // Both texts share one font and one canvas, so both take part in the same passes and a texture
    // that grows for one affects the other.
    Text* grower = MakeText(font, "a", canvas);
    Text* other = MakeText(font, "b", canvas);
    RunRebuild();
    const uint32_t width = m_Fonts.back().first->GetTextureWidth();

    // 36 different characters at size 120 need far more room than the two small glyphs in the
    // texture so far, so it has to grow during the next rebuild.
    grower->set_PointSize(120);
    grower->set_Content(KorvaUI::NewUiText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    RunRebuild();
    ASSERT_GT(m_Fonts.back().first->GetTextureWidth(), width) << "the texture was rebuilt during the passes";
    // No mark is left, and the next check finds a generated result, so this text was already
    // brought up to date for the new texture.
    EXPECT_FALSE(other->m_GeometryDirty);
    EXPECT_TRUE(other->get_MeshTextGenerator()->m_HasGenerated);

    other->set_enabled(false);
    // Called directly because a disabled text is no longer tracked, so the font's event would not
    // reach it.
    other->OnFontTextureRebuilt();
    EXPECT_FALSE(other->get_MeshTextGenerator()->m_HasGenerated);
    EXPECT_FALSE(other->m_GeometryDirty);
}

// The texture drawn: the font material's main texture, else the assigned material's, else the graphic's default.
TEST_F(TextTest, ThePrimaryTextureComesFromTheFontMaterialFirst)
{
    KorvaEngine::Font* font = StaticFont();
    Text* text = MakeText(font, "a");
    auto* shader = static_cast<::Shader*>(
        ::Object::CreateByType(TypeOf<::Shader>(), TypeOf<::Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    std::vector<::Object*> natives{shader};
    // Makes a material whose main texture is the given one and records both for deletion at the
    // end of the test.
    const auto materialOf = [&](::Texture2D* texture)
    {
        ::Material* material = ::Material::CreateMaterial(*shader, 0);
        material->GetSavedProperties().m_TexEnvs[InternPropertyName("_MainTex")].m_Texture = PPtr<::Texture>(texture);
        natives.push_back(material);
        natives.push_back(texture);
        return material;
    };
    ::Texture2D* fontTexture = CreateTexture2D(kMemBaseObject, 0);
    ::Texture2D* assignedTexture = CreateTexture2D(kMemBaseObject, 0);
    ::Material* fontMaterial = materialOf(fontTexture);
    ::Material* assigned = materialOf(assignedTexture);

    // Read before any material is assigned, so it is the graphic's default and can be compared
    // with the result after both have been removed.
    const KorvaEngine::Texture* fallback = text->get_PrimaryTexture();
    text->set_AssignedMaterial(reinterpret_cast<KorvaEngine::Material*>(Wrap(assigned)));
    EXPECT_EQ(text->get_PrimaryTexture(), Wrap(assignedTexture));
    // The assigned material is still in place, so this shows which of the two wins and not merely
    // that the font's material is used.
    m_Fonts.back().first->SetMaterial(fontMaterial);
    EXPECT_EQ(text->get_PrimaryTexture(), Wrap(fontTexture));
    // Both references are dropped before the materials are deleted below, which leaves neither the
    // font nor the text pointing at a deleted one.
    m_Fonts.back().first->SetMaterial(nullptr);
    text->set_AssignedMaterial(nullptr);
    EXPECT_EQ(text->get_PrimaryTexture(), fallback);
    // Deletes in reverse order of creation, so the shader, on which both materials were built,
    // goes last.
    for (auto object = natives.rbegin(); object != natives.rend(); ++object)
        DeleteObjectInstance(*object);
}

TEST_F(TextTest, TheTrackerSubscribesOnceWhileItTracksAnyText)
{
    KorvaEngine::Font* first = DynamicFont();
    KorvaEngine::Font* second = DynamicFont();
    Text* a = MakeText(first, "a");
    // Nobody called Track here: giving an enabled text its font has already tracked it.
    EXPECT_TRUE(FontTextureTracker::IsTracked(first, a));
    // Tracking twice keeps one entry: one untrack leaves nothing.
    FontTextureTracker::Track(a);
    FontTextureTracker::Untrack(a);
    EXPECT_FALSE(FontTextureTracker::IsTracked(first, a));
    EXPECT_EQ(FontTextureTracker::TrackedFontCount(), 0);
    // The last text to leave also removes the handler, so the font event goes back to null instead
    // of keeping an empty subscription.
    EXPECT_EQ(KorvaEngine::Font::textureRebuilt, nullptr);

    FontTextureTracker::Track(a);
    Text* b = MakeText(second, "b");
    EXPECT_EQ(FontTextureTracker::TrackedFontCount(), 2);
    ASSERT_NE(KorvaEngine::Font::textureRebuilt, nullptr);
    // Two fonts are tracked but the handler is added once; one per font would make each rebuild
    // reach the texts twice.
    EXPECT_EQ(VelmirDelegateGetInvocationCount(KorvaEngine::Font::textureRebuilt), 1);
    FontTextureTracker::Untrack(b);
    // The first text is still tracked, so the subscription has to stay.
    EXPECT_NE(KorvaEngine::Font::textureRebuilt, nullptr);

    // A rebuild of a font no tracked text uses does nothing.
    RunRebuild();
    // The second font's only text was untracked above, so this finds no entry for it, and the text
    // that uses the other font must stay unmarked.
    FontTextureTracker::OnFontTextureRebuilt(second);
    EXPECT_FALSE(a->m_GeometryDirty);
    // Moving a text to another font moves its entry; disabling it removes it.
    a->set_FontAsset(second);
    EXPECT_TRUE(FontTextureTracker::IsTracked(second, a));
    EXPECT_FALSE(FontTextureTracker::IsTracked(first, a));
    a->set_enabled(false);
    EXPECT_EQ(FontTextureTracker::TrackedFontCount(), 0);
    EXPECT_EQ(KorvaEngine::Font::textureRebuilt, nullptr);
    // A disabled text takes a font without being tracked; enabling tracks it.
    a->set_FontAsset(first);
    EXPECT_EQ(FontTextureTracker::TrackedFontCount(), 0);
    // The font was taken while the text was disabled, so enabling has to track whichever font the
    // text holds at that moment.
    a->set_enabled(true);
    EXPECT_TRUE(FontTextureTracker::IsTracked(first, a));
}

TEST_F(TextTest, StoredSettingsAreClampedAfterLoading)
{
    struct Case
    {
        int32_t size, minimum, maximum;
        int32_t wantSize, wantMinimum, wantMaximum;
    };
    // The size is clamped to 300 first: 500 becomes 300, the minimum -3 rises to 0 and the maximum
    // 20 rises to 300. In the second case the size 12 pulls the minimum down from 20 and the
    // maximum up from 8. The third is already in order and stays as it is. The result always keeps
    // minimum <= size <= maximum.
    for (const Case& c : {Case{500, -3, 20, 300, 0, 300}, Case{12, 20, 8, 12, 12, 12}, Case{14, 10, 40, 14, 10, 40}})
    {
        // The test writes to this record, so Default() has to return a new one each time. The
        // checks after the loop would fail if it returned a shared one.
        TextFontSettings* settings = TextFontSettings::Default();
        settings->m_FontSize = c.size;
        settings->m_MinSize = c.minimum;
        settings->m_MaxSize = c.maximum;
        settings->OnAfterDeserialize();
        EXPECT_EQ(settings->m_FontSize, c.wantSize) << c.size;
        EXPECT_EQ(settings->m_MinSize, c.wantMinimum) << c.size;
        EXPECT_EQ(settings->m_MaxSize, c.wantMaximum) << c.size;
    }
    TextFontSettings* defaults = TextFontSettings::Default();
    EXPECT_EQ(defaults->m_FontSize, 14);
    EXPECT_TRUE(defaults->m_RichText);
    EXPECT_EQ(defaults->m_LineSpacing, 1.0f);
    EXPECT_EQ(defaults->m_Font, nullptr);
}

TEST_F(TextTest, ARectThatIsNotFiniteDrawsNothingAndIsLoggedOnce)
{
    Text* text = MakeText(DynamicFont(), "NaN");
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // The flag silences repeated messages for a text; without this reset the second bad value
        // would log nothing.
        text->m_NonFiniteRectLogged = false;
        text->get_OwnRectTransform()->set_sizeDelta(Vector2{bad, 20.0f});
        LogCapture log;
        EXPECT_TRUE(Populate(text).empty());
        // A second population with the same bad rect, which must add no further message.
        EXPECT_TRUE(Populate(text).empty());
        const std::string messages = log.Messages();
        EXPECT_NE(messages.find(KorvaUI::kTextNonFiniteRectMessage), std::string::npos) << messages;
        // The first and the last occurrence are at the same position, so the message appears
        // exactly once.
        EXPECT_EQ(messages.find(KorvaUI::kTextNonFiniteRectMessage), messages.rfind(KorvaUI::kTextNonFiniteRectMessage));
    }
    text->get_OwnRectTransform()->set_sizeDelta(Vector2{100.0f, 100.0f});
    // A finite rect is enough to recover: the three characters give 3 * 4 = 12 vertices again,
    // with nothing else to reset.
    EXPECT_EQ(Populate(text).size(), 12u);
}

TEST_F(TextTest, WithoutAFontTheHelperIsLeftAsItWas)
{
    Text* text = MakeText(nullptr, "no font");
    VertexHelper* helper = VertexHelper::New();
    // A vertex put in beforehand shows whether the text clears the helper: it would be gone if the
    // population did so before checking for a font.
    helper->AppendSimpleVertex(KorvaEngine::Vector3{1.0f, 2.0f, 0.0f}, KorvaEngine::Color32(1, 2, 3, 4), Vector2{0.0f, 0.0f});
    text->OnPopulateMesh(helper);
    EXPECT_EQ(helper->VertexCount(), 1);
    helper->Dispose();
}

TEST_F(TextTest, AnchorsMapToTheirPivots)
{
    // The anchors run row by row from the top left: the column is anchor % 3 and the row anchor /
    // 3, counted downwards while y points up. Anchor 5 is column 2 of row 1, which gives (1, 0.5).
    const Vector2 expected[] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
    for (int32_t anchor = 0; anchor < 9; ++anchor)
    {
        EXPECT_EQ(Text::AnchorPivot(anchor).x, expected[anchor].x) << anchor;
        EXPECT_EQ(Text::AnchorPivot(anchor).y, expected[anchor].y) << anchor;
    }
    // Values outside 0 to 8 must not index past the nine pivots; the coordinates read here come
    // back as 0.
    EXPECT_EQ(Text::AnchorPivot(9).x, 0.0f);
    EXPECT_EQ(Text::AnchorPivot(-1).y, 0.0f);
}

TEST_F(TextTest, IdealSizesAreMeasuredWithoutDroppingTheMeshResult)
{
    Text* text = MakeText(DynamicFont(), "Korva");
    // Fills the mesh generator's result first, so the check after the measurements can tell
    // whether they dropped it.
    Populate(text);
    const float width = text->get_idealWidth();
    const float height = text->get_idealHeight();
    EXPECT_GT(width, 10.0f);
    EXPECT_GT(height, 10.0f);
    EXPECT_TRUE(text->get_MeshTextGenerator()->m_HasGenerated);
    text->set_Content(KorvaUI::NewUiText("Korva Korva"));
    // No rebuild runs between the setter and this call, so the size has to be measured from the
    // new content and not returned from an earlier measurement.
    EXPECT_GT(text->get_idealWidth(), width);
}
} // namespace
} // namespace UITests
