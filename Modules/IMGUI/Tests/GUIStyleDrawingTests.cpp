// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Drawing through GUI styles with a recording renderer: which state a control draws with, the half alpha of a
// disabled GUI, where image and text go, text clipping at the content rectangle, the clip-texture matrix and
// nothing drawn while the clip rectangle has no area.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Modules/IMGUI/GUIDrawing.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"

namespace
{
// One recorded DrawTexture call. The border widths passed to the renderer are not kept, so no test
// here can check them.
struct GUIStyleDrawingTextureDraw
{
    Rectf rect;
    InstanceID texture;
    ColorRGBA32 color;
};

// Takes the renderer's place: it answers the size and existence queries from its public fields and
// appends what is drawn to its lists. A test therefore fills in the fields first, draws, and then
// reads the lists. Textures and texts go to separate lists, so their order relative to each other
// is not recorded.
class GUIStyleDrawingRecorder : public GUIStyleRenderer
{
public:
    // The ids that count as existing. A style may name a background that is not in this set, which
    // is how the tests provoke the fallback to another state.
    std::set<InstanceID> textures;
    Vector2f textureSize{16.0f, 16.0f};
    Vector2f textSize{0.0f, 0.0f};
    std::vector<GUIStyleDrawingTextureDraw> draws;
    std::vector<Rectf> texts;
    std::vector<Matrix4x4f> clipMatrices;
    // The clip matrix in force when the latest text was drawn. It is kept apart from clipMatrices
    // because a matrix set after the text would hide it there.
    Matrix4x4f clipAtText = Matrix4x4f::identity;
    std::vector<float> textPixelsPerUnit;
    std::vector<ColorRGBA32> textColors;

    bool TextureExists(InstanceID texture) override { return textures.count(texture) != 0; }
    Vector2f TextureSize(InstanceID) override { return textureSize; }
    // Reports textSize whatever the text, style or rectangle, so expected positions do not depend
    // on a font. The scale and colour are recorded here because DrawText does not receive them.
    GUITextLayout LayoutText(const GUIStyle&, const Rectf&, const char16_t*, float, const ColorRGBA32& color,
                             float pixelsPerUnit) override
    {
        textPixelsPerUnit.push_back(pixelsPerUnit);
        textColors.push_back(color);
        return GUITextLayout{true, textSize};
    }
    void DrawTexture(const Rectf& rect, InstanceID texture, const ColorRGBA32& color, const RectOffset&) override
    {
        draws.push_back({rect, texture, color});
    }
    void DrawText(const GUIStyle&, const Rectf& rect) override
    {
        texts.push_back(rect);
        // Reads the last matrix, so a clip matrix must have been set before the first text is
        // drawn.
        clipAtText = clipMatrices.back();
    }
    void SetClipMatrix(const Matrix4x4f& matrix) override { clipMatrices.push_back(matrix); }
};

class GUIStyleDrawingTest : public ::testing::Test
{
protected:
    // The pixel target size is set through a free function and is not a member of the fixture, so
    // it is reset before each test. Begin opens the clip state that TearDown ends with the same
    // event; a test that pushes a clip pops it before then.
    void SetUp() override
    {
        SetGUIPixelTargetSize(Vector2f(0.0f, 0.0f));
        m_State.shared = &m_Shared;
        m_State.clipState.Begin(m_Event);
    }
    void TearDown() override { m_State.clipState.End(m_Event); }

    GUIEventData m_Event;
    GUISharedState m_Shared;
    GUIState m_State;
    GUIStyle m_Style;
    GUIStyleDrawingRecorder m_Renderer;
};
} // namespace

TEST_F(GUIStyleDrawingTest, TheStateFallsBackToNormalWithoutABackground)
{
    m_Style.states[kGUIStyleStateNormal].background.instanceID = 10;
    m_Style.states[kGUIStyleStateHover].background.instanceID = 11;
    m_Style.states[kGUIStyleStateOnNormal].background.instanceID = 14;
    m_Renderer.textures = {10, 14};
    // The hover texture does not exist: a hovered control draws with the normal state.
    EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, false, true, false, false, true), kGUIStyleStateNormal);
    m_Renderer.textures.insert(11);
    EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, false, true, false, false, true), kGUIStyleStateHover);
    // A focused control without a focus background takes the hover one.
    EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, false, false, false, true, true), kGUIStyleStateHover);
    // With the last argument false the hover flag is ignored although texture 11 now exists. The
    // on flag still counts, as the next check shows.
    EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, false, true, false, false, false), kGUIStyleStateNormal);
    EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, true, true, false, false, false), kGUIStyleStateOnNormal);
    // Without texture 14 the on state has no background left, so even a control that is on falls
    // back to the plain normal state.
    m_Renderer.textures.erase(14);
    EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, true, false, false, false, true), kGUIStyleStateNormal);
}

TEST_F(GUIStyleDrawingTest, ActiveBeatsFocusAndFocusBeatsHover)
{
    // Every state gets a background of its own, with the id ten plus its index. No fallback can
    // then interfere, and the cases below test the priority alone.
    for (int base : {kGUIStyleStateNormal, kGUIStyleStateOnNormal})
        for (int state = 0; state < 4; ++state)
            m_Style.states[base + state].background.instanceID = 10 + base + state;
    m_Renderer.textures = {10, 11, 12, 13, 14, 15, 16, 17};
    struct Case
    {
        bool on, hover, active, focus;
        int expected;
    };
    // Active counts only together with hover: active alone gives normal, and active with focus but
    // no hover gives focused. With hover, active wins even over focus.
    const Case cases[] = {
        {false, true, false, false, kGUIStyleStateHover},    {false, true, false, true, kGUIStyleStateFocused},
        {false, true, true, true, kGUIStyleStateActive},     {false, false, true, false, kGUIStyleStateNormal},
        {false, false, true, true, kGUIStyleStateFocused},   {true, true, false, false, kGUIStyleStateOnHover},
        {true, false, false, true, kGUIStyleStateOnFocused}, {true, true, true, false, kGUIStyleStateOnActive},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGUIStyleStateIndex(m_Style, m_Renderer, c.on, c.hover, c.active, c.focus, true), c.expected)
            << "on " << c.on << " hover " << c.hover << " active " << c.active << " focus " << c.focus;
}

TEST_F(GUIStyleDrawingTest, TheBackgroundTakesTheFixedSizeTheOverflowAndTheGUIColours)
{
    m_Style.states[kGUIStyleStateNormal].background.instanceID = 10;
    m_Style.states[kGUIStyleStateNormal].textColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f);
    // These are the overflow widths: left 2, right 3, top 4, bottom 5. The rectangle at (10, 10),
    // 100 by 60 after the fixed width, becomes x 10 - 2 = 8, y 10 - 4 = 6, width 100 + 2 + 3 = 105
    // and height 60 + 4 + 5 = 69.
    m_Style.offsets[3] = RectOffset{2, 3, 4, 5};
    m_Style.fixedWidth = 100.0f;
    m_Style.imagePosition = kGUIImageAbove;
    m_Renderer.textures = {10, 20};
    m_Renderer.textureSize = Vector2f(20.0f, 10.0f);
    m_Renderer.textSize = Vector2f(40.0f, 12.0f);
    m_State.color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    m_State.backgroundColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    m_State.contentColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 0.5f);
    DrawGUIStyle(m_Style, m_State, Rectf(10.0f, 10.0f, 200.0f, 60.0f), {u"Go", 20}, {}, m_Renderer);

    ASSERT_EQ(m_Renderer.draws.size(), 2u);
    // Background: 100 wide from the fixed width, grown by the overflow, first times second colour.
    EXPECT_EQ(m_Renderer.draws[0].rect, Rectf(8.0f, 6.0f, 105.0f, 69.0f));
    // Red is 1 x 0.5 and green 0.5 x 1; each gives 127.5 of 255 and is rounded up to 128.
    EXPECT_EQ(m_Renderer.draws[0].color, ColorRGBA32(128, 128, 255, 255));
    // The image sits centred above the text; image colour first times third, text colour the state's times that.
    EXPECT_EQ(m_Renderer.draws[1].rect, Rectf(20.0f, 10.0f, 20.0f, 10.0f));
    // The content starts at (10, 10), untouched by the overflow. The wider part is the text with
    // 40, so the 20 wide image moves right by (40 - 20) / 2 = 10, and the text follows directly
    // below at y 10 + 10 = 20.
    EXPECT_EQ(m_Renderer.draws[1].color, ColorRGBA32(255, 128, 0, 128));
    ASSERT_EQ(m_Renderer.texts.size(), 1u);
    EXPECT_EQ(m_Renderer.texts[0], Rectf(10.0f, 20.0f, 40.0f, 12.0f));
    ASSERT_EQ(m_Renderer.textColors.size(), 1u);
    // The state's (1, 0, 1, 1) times the image colour (1, 0.5, 0, 0.5) leaves (1, 0, 0, 0.5).
    EXPECT_EQ(m_Renderer.textColors[0], ColorRGBA32(255, 0, 0, 128));
}

TEST_F(GUIStyleDrawingTest, ADisabledGUIDrawsTheNormalStateAtHalfAlpha)
{
    m_Style.states[kGUIStyleStateNormal].background.instanceID = 10;
    m_Style.states[kGUIStyleStateHover].background.instanceID = 11;
    m_Renderer.textures = {10, 11};
    m_State.enabled = false;
    // Hover is passed as true and its texture exists, so only the disabled state can explain the
    // normal background. The content is empty, which leaves a single draw.
    DrawGUIStyle(m_Style, m_State, Rectf(10.0f, 10.0f, 200.0f, 60.0f), {}, {.isHover = true}, m_Renderer);
    ASSERT_EQ(m_Renderer.draws.size(), 1u);
    EXPECT_EQ(m_Renderer.draws[0].texture, 10);
    EXPECT_EQ(m_Renderer.draws[0].color, ColorRGBA32(255, 255, 255, 128));
    EXPECT_EQ(m_Renderer.draws[0].rect, Rectf(10.0f, 10.0f, 200.0f, 60.0f));
}

TEST_F(GUIStyleDrawingTest, AnImageLeftOfATextIsOnePixelApartAndNeverScaledUp)
{
    const GUIContentRects left = CalcGUIContentRects(Rectf(0.0f, 0.0f, 200.0f, 50.0f), Vector2f(20.0f, 20.0f),
                                                     Vector2f(50.0f, 10.0f), kGUIImageLeft, 0, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(left.image, Rectf(0.0f, 0.0f, 20.0f, 20.0f));
    // The text starts at 20 + 1 = 21 and is centred on the image's height: (20 - 10) / 2 = 5.
    EXPECT_EQ(left.text, Rectf(21.0f, 5.0f, 50.0f, 10.0f));
    // The content width is 20 + 50; the pixel between image and text is not counted.
    EXPECT_EQ(left.contentWidth, 70.0f);

    // The scale is the smaller of 100 / 200 and 50 / 200, so the image shrinks to 50 by 50 and is
    // centred at x (100 - 50) / 2 = 25. The 10 by 10 image below already fits, keeps its size and
    // is only centred.
    const GUIContentRects large = CalcGUIContentRects(Rectf(0.0f, 0.0f, 100.0f, 50.0f), Vector2f(200.0f, 200.0f),
                                                      Vector2f(0.0f, 0.0f), kGUIImageOnly, 4, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(large.image, Rectf(25.0f, 0.0f, 50.0f, 50.0f));
    const GUIContentRects small = CalcGUIContentRects(Rectf(0.0f, 0.0f, 100.0f, 50.0f), Vector2f(10.0f, 10.0f),
                                                      Vector2f(0.0f, 0.0f), kGUIImageOnly, 4, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(small.image, Rectf(45.0f, 20.0f, 10.0f, 10.0f));
}

TEST_F(GUIStyleDrawingTest, TheClipMatrixMapsTheRectangleOntoTheInnerTexels)
{
    // This has to be an assertion that stops the test: on failure there may be no matrix for
    // back() to return.
    ASSERT_TRUE(SetGUIClipTextureMatrix(Rectf(20.0f, 10.0f, 100.0f, 50.0f), m_Renderer));
    const Matrix4x4f& m = m_Renderer.clipMatrices.back();
    EXPECT_FLOAT_EQ(m.Get(0, 0), 0.875f / 100.0f);
    // The left edge x = 20 maps to 0.0625 and the right edge x = 120 to 0.0625 + 0.875 = 0.9375,
    // which leaves the same margin on both sides.
    EXPECT_FLOAT_EQ(m.Get(0, 3), 0.0625f - 20.0f * 0.875f / 100.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 0.875f / 50.0f);
    EXPECT_EQ(GetGUICurrentClipRect(), Rectf(20.0f, 10.0f, 100.0f, 50.0f));
}

TEST_F(GUIStyleDrawingTest, TextIsLaidOutAtThePixelsPerPointTimesTheMatrixScale)
{
    const char16_t text[] = u"GUI";
    m_Renderer.textSize = Vector2f(30.0f, 10.0f);
    m_State.pixelsPerPoint = 1.5f;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    m_State.clipState.SetMatrix(m_Event, scale);
    DrawGUIStyle(m_Style, m_State, Rectf(10.0f, 10.0f, 200.0f, 60.0f), {.text = text}, {}, m_Renderer);
    // The scale is 1.5 x 2 = 3. Comparing the whole list also proves that the text was laid out
    // just once.
    EXPECT_EQ(m_Renderer.textPixelsPerUnit, std::vector<float>{3.0f});
    EXPECT_EQ(m_Renderer.texts.size(), 1u);
}

TEST_F(GUIStyleDrawingTest, TextClippingMasksAtTheContentRectangle)
{
    const char16_t text[] = u"wide";
    m_Renderer.textSize = Vector2f(500.0f, 10.0f);
    for (const int clipping : {0, 1})
    {
        m_Style.textClipping = clipping;
        // Only the texts are cleared between the rounds. The older clip matrices may stay, since
        // clipAtText is taken anew with each text.
        m_Renderer.texts.clear();
        DrawGUIStyle(m_Style, m_State, Rectf(40.0f, 0.0f, 100.0f, 20.0f), {.text = text}, {}, m_Renderer);
        ASSERT_EQ(m_Renderer.texts.size(), 1u) << clipping;
        // The 500 wide text is drawn once in both rounds; clipping changes the matrix and not the
        // draw call. With clipping the matrix spans the 100 wide content rectangle, without it the
        // whole base rectangle.
        const float width = clipping == 1 ? 100.0f : kGUIBaseRect.width;
        EXPECT_FLOAT_EQ(m_Renderer.clipAtText.Get(0, 0), 0.875f / width) << clipping;
    }
}

TEST_F(GUIStyleDrawingTest, NothingIsDrawnWhileTheClipRectangleHasNoArea)
{
    m_Style.states[kGUIStyleStateNormal].background.instanceID = 10;
    m_Renderer.textures = {10};
    // The background exists and the text has a size, so the empty clip is the only reason for
    // nothing to be drawn. The same call draws both after the Pop.
    m_Renderer.textSize = Vector2f(30.0f, 10.0f);
    const char16_t text[] = u"abc";
    Vector2f scroll(0.0f, 0.0f);
    // A clip of zero width: its matrix would scale by infinity (NaN at x = 0).
    m_State.clipState.Push(m_Event, Rectf(0.0f, 0.0f, 0.0f, 40.0f), scroll, Vector2f(0.0f, 0.0f), false);
    DrawGUIStyle(m_Style, m_State, Rectf(0.0f, 0.0f, 100.0f, 20.0f), {.text = text}, {}, m_Renderer);
    EXPECT_TRUE(m_Renderer.draws.empty());
    EXPECT_TRUE(m_Renderer.texts.empty());
    // Not even a matrix reaches the renderer, so the width is tested before anything is divided by
    // it.
    EXPECT_TRUE(m_Renderer.clipMatrices.empty());
    EXPECT_FALSE(SetGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 0.0f, 40.0f), m_Renderer));
    m_State.clipState.Pop(m_Event);

    DrawGUIStyle(m_Style, m_State, Rectf(0.0f, 0.0f, 100.0f, 20.0f), {.text = text}, {}, m_Renderer);
    EXPECT_EQ(m_Renderer.draws.size(), 1u);
    EXPECT_EQ(m_Renderer.texts.size(), 1u);
}
