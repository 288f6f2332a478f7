// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas scaler's rules (screen-relative match modes, physical units, the setters' floors) and its canvas
// pushes, and the aspect-ratio and content-size fitters over real rects.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/CanvasScaler.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/LayoutFitters.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace UITests
{
namespace
{
using KorvaEngine::Vector2;
using KorvaUI::AspectRatioFitter;
using KorvaUI::CanvasScaler;
using KorvaUI::ContentSizeFitter;

// One row of the match table: the screen and reference sizes, the rule and the factor it should
// give. The balance matters only to the log blend, where 0 takes the width's ratio and 1 the
// height's.
struct MatchCase
{
    Vector2 screen;
    Vector2 reference;
    int32_t mode;
    float balance;
    float expected;
};

TEST(CanvasScalerRules, ScreenRelativeMatchModes)
{
    // At 1600 x 1200 against 800 x 600 both ratios are 2, so mode and balance make no difference.
    // At 2000 x 600 against 1000 x 600 the width's ratio is 2 and the height's 1. Halfway the
    // blend gives the square root of 2 and not 1.5, because it averages logarithms. Balances of
    // 1.5 and -1 act like 1 and 0, and the unknown mode 7 gives 0.
    const std::vector<MatchCase> cases = {
        {{1600, 1200}, {800, 600}, KorvaUI::kMatchLogBlend, 0.0f, 2.0f},
        {{1600, 1200}, {800, 600}, KorvaUI::kMatchLogBlend, 0.7f, 2.0f},
        {{1600, 1200}, {800, 600}, KorvaUI::kMatchSmallerRatio, 0.0f, 2.0f},
        {{1600, 1200}, {800, 600}, KorvaUI::kMatchLargerRatio, 0.0f, 2.0f},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchLogBlend, 0.0f, 2.0f},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchLogBlend, 1.0f, 1.0f},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchLogBlend, 0.5f, std::sqrt(2.0f)},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchLogBlend, 1.5f, 1.0f},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchLogBlend, -1.0f, 2.0f},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchSmallerRatio, 0.0f, 1.0f},
        {{2000, 600}, {1000, 600}, KorvaUI::kMatchLargerRatio, 0.0f, 2.0f},
        {{2000, 600}, {1000, 600}, 7, 0.0f, 0.0f},
    };
    for (const MatchCase& row : cases)
        EXPECT_NEAR(CanvasScaler::ScreenRelativeFactor(row.screen, row.reference, row.mode, row.balance), row.expected, 1e-5f)
            << row.mode << " " << row.balance;
}

// The tests compare two views of the same result: the scaler's applied fields, which hold what it
// believes it pushed last, and the native canvas, which shows what really arrived. NativeCanvas
// reads the second, so a push that was skipped can be told from one that was made.
class CanvasScalerTest : public LayoutTest
{
protected:
    CanvasScaler* AddScaler(GameObject* canvas) { return Add<CanvasScaler>(*canvas, KorvaUI::GetUILayoutClasses().canvasScaler); }
    static UI::Canvas* NativeCanvas(GameObject* object)
    {
        return static_cast<UI::Canvas*>(object->FindComponentOfType(TypeOf<UI::Canvas>()));
    }
};

TEST_F(CanvasScalerTest, SettersKeepTheirFloors)
{
    CanvasScaler* scaler = AddScaler(MakeCanvas("Canvas"));
    // Either zero, the negative one included, becomes the positive floor.
    scaler->set_referenceResolution(Vector2{0.0f, -0.0f});
    EXPECT_EQ(scaler->referenceResolution.x, 1e-5f);
    EXPECT_EQ(scaler->referenceResolution.y, 1e-5f);
    // A value too close to zero is moved out to the floor on its own side, so the sign is kept.
    // The screen size is divided by these numbers, which therefore must not be zero.
    scaler->set_referenceResolution(Vector2{-1e-6f, 600.0f});
    EXPECT_EQ(scaler->referenceResolution.x, -1e-5f);
    EXPECT_EQ(scaler->referenceResolution.y, 600.0f);
    scaler->set_scaleFactor(0.0f);
    EXPECT_EQ(scaler->scaleFactor, 0.01f);
    scaler->set_defaultSpriteDpi(0.0f);
    EXPECT_EQ(scaler->defaultSpriteDpi, 1.0f);
}

TEST_F(CanvasScalerTest, PhysicalUnitsUseTheScreenDpiOrTheFallback)
{
    EXPECT_EQ(CanvasScaler::UnitsPerInch(KorvaUI::kUnitCentimeters), 2.54f);
    EXPECT_EQ(CanvasScaler::UnitsPerInch(KorvaUI::kUnitMillimeters), 25.4f);
    EXPECT_EQ(CanvasScaler::UnitsPerInch(KorvaUI::kUnitInches), 1.0f);
    EXPECT_EQ(CanvasScaler::UnitsPerInch(KorvaUI::kUnitPicas), 6.0f);
    // An unknown unit counts as inches.
    EXPECT_EQ(CanvasScaler::UnitsPerInch(9), 1.0f);
    GameObject* canvas = MakeCanvas("Canvas");
    CanvasScaler* scaler = AddScaler(canvas);
    scaler->scaleMode = KorvaUI::kScalePhysicalUnitScale;
    // The test screen reports no dpi: the fallback 96 in points.
    scaler->Handle();
    EXPECT_NEAR(scaler->appliedScaleFactor, 96.0f / 72.0f, 1e-6f);
    // 75 is 100 * 72 / 96: the reference pixels are brought from the sprite's dpi to 72 points per
    // inch.
    EXPECT_EQ(scaler->appliedReferencePixelsPerUnit, 75.0f);
    // The field is written directly, without a setter, so Handle has to be called for it to take
    // effect. The new factor is 326 / 72 = 4.5278.
    scaler->fallbackScreenDpi = 326.0f;
    scaler->Handle();
    EXPECT_NEAR(scaler->appliedScaleFactor, 4.5278f, 1e-4f);
    EXPECT_NEAR(NativeCanvas(canvas)->GetScaleFactor(), 4.5278f, 1e-4f);
}

TEST_F(CanvasScalerTest, ScreenRelativeScalePushesIntoTheRootCanvasOnly)
{
    GameObject* canvas = MakeCanvas("Canvas");
    CanvasScaler* scaler = AddScaler(canvas);
    scaler->scaleMode = KorvaUI::kScaleScreenRelativeScale;
    scaler->set_referenceResolution(Vector2{500.0f, 400.0f}); // the test screen is 1000 x 800
    // Both ratios are 2, 1000 / 500 and 800 / 400, so the result does not depend on the match
    // mode.
    scaler->Update();
    EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), 2.0f);

    GameObject* nested = MakeCanvas("Nested", canvas);
    // The 3 is neither the untouched factor 1 nor the 2 the rule would give, so any push into the
    // nested canvas would show.
    NativeCanvas(nested)->SetScaleFactor(3.0f);
    CanvasScaler* inner = AddScaler(nested);
    inner->scaleMode = KorvaUI::kScaleScreenRelativeScale;
    // The nested canvas is not a root, so the update ends without a push, and the applied factor
    // keeps its starting value of 1.
    inner->Update();
    EXPECT_EQ(inner->appliedScaleFactor, 1.0f);
    EXPECT_EQ(NativeCanvas(nested)->GetScaleFactor(), 3.0f);
}

TEST_F(CanvasScalerTest, UnchangedResultsMakeNoCallIntoTheCanvas)
{
    GameObject* canvas = MakeCanvas("Canvas");
    // These values are set on the canvas without the scaler's knowledge. They differ from what the
    // scaler would push, so even one call would overwrite them visibly.
    NativeCanvas(canvas)->SetScaleFactor(3.0f);
    NativeCanvas(canvas)->SetReferencePixelsPerUnit(50.0f);
    // The fixed rule gives 1 and 100, what the scaler last pushed as far as it knows: nothing reaches the canvas.
    AddScaler(canvas);
    EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), 3.0f);
    EXPECT_EQ(NativeCanvas(canvas)->GetReferencePixelsPerUnit(), 50.0f);
}

TEST_F(CanvasScalerTest, WorldSpaceUsesTheDynamicPixelsAndDisablingRestoresTheCanvas)
{
    GameObject* canvas = MakeCanvas("Canvas");
    // Mode 2 is the world-space mode. In it the two per-unit values below are pushed as they
    // stand, without looking at the screen.
    NativeCanvas(canvas)->SetRenderMode(2);
    CanvasScaler* scaler = AddScaler(canvas);
    scaler->scaleMode = KorvaUI::kScaleScreenRelativeScale; // world space ignores the mode
    scaler->dynamicPixelsPerUnit = 3.0f;
    scaler->referencePixelsPerUnit = 40.0f;
    scaler->Update();
    EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), 3.0f);
    EXPECT_EQ(NativeCanvas(canvas)->GetReferencePixelsPerUnit(), 40.0f);
    // Disabling pushes 1 and 100 and records them in the applied fields too. If the fields kept 3
    // and 40, a later enabling would take those for already pushed and skip the call.
    scaler->set_enabled(false);
    EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), 1.0f);
    EXPECT_EQ(NativeCanvas(canvas)->GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(scaler->appliedScaleFactor, 1.0f);
    EXPECT_EQ(scaler->appliedReferencePixelsPerUnit, 100.0f);
}

TEST_F(CanvasScalerTest, AnUnknownScaleModeChangesNothing)
{
    GameObject* canvas = MakeCanvas("Canvas");
    CanvasScaler* scaler = AddScaler(canvas);
    scaler->scaleMode = 7;
    // A factor of 4 would reach the canvas if an unknown mode were treated as the fixed one. The
    // switch to that mode below shows that the value was there all along.
    scaler->scaleFactor = 4.0f;
    scaler->Update();
    EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), 1.0f);
    EXPECT_EQ(scaler->appliedScaleFactor, 1.0f);
    scaler->scaleMode = KorvaUI::kScaleFixedPixelScale;
    scaler->Update();
    EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), 4.0f);
}

// The rendering size of every display but the placeholder: 2000 x 1600, twice the test screen.
void SecondDisplayRenderingSize(void* handle, int32_t* outWidth, int32_t* outHeight)
{
    *outWidth = handle != nullptr ? 2000 : 0;
    *outHeight = handle != nullptr ? 1600 : 0;
}

TEST_F(CanvasScalerTest, ACanvasOnAnotherDisplayScalesToThatDisplay)
{
    // Bindings keep the function they found: forget it on the way in and out, so that no other test sees this one.
    const char* const extentCall = "KorvaEngine.Display::GetRenderingExtImpl";
    // The destructor restores the displays however the test ends, also when an exception leaves it
    // early.
    struct RestoreDisplays
    {
        const char* call;
        const void* engineExtent;
        ~RestoreDisplays()
        {
            // First the test's display list is dropped, then the engine's function is registered
            // again, and the resolved bindings are forgotten last, so that the next call looks up
            // the restored function.
            KorvaEngine::Display::Reset();
            // The lookup may have found no function, and then there is none to register again.
            if (engineExtent != nullptr)
                VelmirAddInternalCall(call, engineExtent);
            KorvaEngine::ForgetResolvedBindings();
        }
    } restore{extentCall, VelmirLookupInternalCall(extentCall)};
    // The engine's function was looked up for `restore` before this line replaces it. In the
    // opposite order the test's own function would be saved and put back.
    VelmirAddInternalCall(extentCall, reinterpret_cast<const void*>(&SecondDisplayRenderingSize));
    KorvaEngine::ForgetResolvedBindings();
    // Slot 0 holds the main display and slot 1 a new one. The new display's handle is just a
    // number other than null: SecondDisplayRenderingSize compares it with null and never follows
    // it.
    VelmirArray* displays = VelmirArrayNew(KorvaEngine::GetCoreModuleClasses().display, 2);
    *static_cast<KorvaEngine::Display**>(VelmirArrayAddressAt(displays, sizeof(void*), 0)) = KorvaEngine::Display::get_main();
    *static_cast<KorvaEngine::Display**>(VelmirArrayAddressAt(displays, sizeof(void*), 1)) =
        KorvaEngine::Display::New(reinterpret_cast<void*>(uintptr_t{1}));
    KorvaEngine::Display::s_Displays = displays;

    GameObject* canvas = MakeCanvas("Canvas");
    CanvasScaler* scaler = AddScaler(canvas);
    scaler->scaleMode = KorvaUI::kScaleScreenRelativeScale;
    scaler->set_referenceResolution(Vector2{500.0f, 400.0f});
    // The second display gives 2000 / 500 = 4 and the screen 1000 / 500 = 2. The second display
    // comes first, so the 2 that follows is a real change and not a value left from before.
    const struct
    {
        int8_t display;
        float scale;
    } cases[] = {{1, 4.0f}, {0, 2.0f}, {2, 2.0f}}; // display 0 and one beyond the list use the screen (1000 x 800)
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.display);
        NativeCanvas(canvas)->SetTargetDisplay(row.display);
        scaler->Update();
        EXPECT_EQ(NativeCanvas(canvas)->GetScaleFactor(), row.scale);
    }
}

// MakeAspectChild builds a new parent and child on each call and points m_Parent and m_Child at
// them, so the tests that loop start every row from an untouched 300 x 50 child. The fitter is
// enabled when it is added, so its setters resize the child at once.
class FitterTest : public LayoutTest
{
protected:
    AspectRatioFitter* MakeAspectChild(float parentWidth, float parentHeight)
    {
        m_Parent = MakeSizedRect("Parent", nullptr, parentWidth, parentHeight);
        m_Child = MakeSizedRect("Child", m_Parent, 300.0f, 50.0f);
        return Add<AspectRatioFitter>(*m_Child, KorvaUI::GetUILayoutClasses().aspectRatioFitter);
    }
    GameObject* m_Parent = nullptr;
    GameObject* m_Child = nullptr;
};

// One row of the parent-driven modes. The size delta is the child's size minus the parent's, as
// the child's anchors are stretched over the parent.
struct AspectCase
{
    float parentWidth;
    float parentHeight;
    float ratio;
    int32_t mode;
    Vector2f sizeDelta;
};

TEST_F(FitterTest, FitInsideAndCoverParent)
{
    // In a 1000 x 500 parent a square fits inside as 500 x 500, a delta of -500 in width, and
    // covers as 1000 x 1000, a delta of 500 in height. In 400 x 800 a ratio of 2 gives 400 x 200
    // inside, so -600 in height, and 1600 x 800 when covering, so 1200 in width.
    const std::vector<AspectCase> cases = {
        {1000, 500, 1.0f, KorvaUI::kAspectFitInside, {-500, 0}},
        {1000, 500, 1.0f, KorvaUI::kAspectCoverParent, {0, 500}},
        {400, 800, 2.0f, KorvaUI::kAspectFitInside, {0, -600}},
        {400, 800, 2.0f, KorvaUI::kAspectCoverParent, {1200, 0}},
    };
    for (const AspectCase& row : cases)
    {
        AspectRatioFitter* fitter = MakeAspectChild(row.parentWidth, row.parentHeight);
        fitter->set_aspectRatio(row.ratio);
        fitter->set_aspectMode(row.mode);
        EXPECT_EQ(NativeRect(m_Child)->GetSizeDelta(), row.sizeDelta) << row.parentWidth << " " << row.mode;
        const Vector2f size = Size(m_Child);
        EXPECT_EQ(size.x / size.y, row.ratio);
    }
}

TEST_F(FitterTest, WidthDrivesHeightAndEqualValuesDoNothing)
{
    AspectRatioFitter* fitter = MakeAspectChild(1000.0f, 1000.0f);
    fitter->set_aspectRatio(1.5f);
    fitter->set_aspectMode(KorvaUI::kAspectWidthDrivesHeight);
    // The width stays, and the height becomes 300 / 1.5 = 200.
    EXPECT_EQ(Size(m_Child), Vector2f(300.0f, 200.0f));
    // Resized while disabled; enabling defers the update to the next frame, and the same ratio updates nothing.
    fitter->set_enabled(false);
    // A height of 10 does not match the ratio, so as long as it stays, no update has run.
    NativeRect(m_Child)->SetSizeDelta(Vector2f(300.0f, 10.0f));
    fitter->set_enabled(true);
    fitter->set_aspectRatio(1.5f);
    EXPECT_EQ(Size(m_Child).y, 10.0f);
    // The deferred update runs here and brings back 300 / 1.5 = 200.
    fitter->Update();
    EXPECT_EQ(Size(m_Child).y, 200.0f);
}

TEST_F(FitterTest, OneSideDrivesTheOtherAndModeNoneLeavesTheRect)
{
    // With a ratio of 2 the width gives a height of 300 / 2 = 150, and the height a width of 50 *
    // 2 = 100. An unknown mode behaves like none.
    const struct
    {
        int32_t mode;
        Vector2f size;
    } cases[] = {
        {KorvaUI::kAspectWidthDrivesHeight, {300.0f, 150.0f}},
        {KorvaUI::kAspectHeightDrivesWidth, {100.0f, 50.0f}},
        {KorvaUI::kAspectNone, {300.0f, 50.0f}},
        {9, {300.0f, 50.0f}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.mode);
        AspectRatioFitter* fitter = MakeAspectChild(1000.0f, 1000.0f); // the child is 300 x 50
        fitter->set_aspectRatio(2.0f);
        fitter->set_aspectMode(row.mode);
        EXPECT_EQ(Size(m_Child), row.size);
    }
}

TEST_F(FitterTest, ParentThatIsNoRectCountsAsZero)
{
    // This parent has a plain transform and no rect. Its size is taken as zero, and fitting inside
    // it leaves the child a delta of zero on both axes.
    GameObject* plain = Make("Plain");
    GameObject* child = MakeRect("Child", plain);
    auto* fitter = Add<AspectRatioFitter>(*child, KorvaUI::GetUILayoutClasses().aspectRatioFitter);
    fitter->set_aspectMode(KorvaUI::kAspectFitInside);
    EXPECT_EQ(NativeRect(child)->GetSizeDelta(), Vector2f(0.0f, 0.0f));
}

TEST_F(FitterTest, ContentSizeFitterFollowsTheQueryAndLeavesFreeAxesAlone)
{
    GameObject* object = MakeSizedRect("Content", nullptr, 123.0f, 45.0f);
    // The first number is the minimum width used below and the last the ideal height. The others
    // differ from both, so picking the wrong one would fail.
    AddSizeSource(object, 1, 0, {30.0f, 80.0f, -1.0f, 20.0f, 60.0f});
    auto* fitter = Add<ContentSizeFitter>(*object, KorvaUI::GetUILayoutClasses().contentSizeFitter);
    // Before a fit is chosen both axes are free, and a rebuild leaves the size at 123 x 45.
    KorvaUI::LayoutRebuildTask::RebuildNow(ScriptRect(object));
    EXPECT_EQ(Size(object), Vector2f(123.0f, 45.0f));
    fitter->set_horizontalFit(KorvaUI::kFitUseMinimum);
    fitter->set_verticalFit(KorvaUI::kFitUseIdeal);
    KorvaUI::LayoutRebuildTask::RebuildNow(ScriptRect(object));
    EXPECT_EQ(Size(object), Vector2f(30.0f, 60.0f));
}

TEST_F(FitterTest, AnActiveContentSizeFitterQueuesItsRectForTheNextRebuild)
{
    GameObject* object = MakeSizedRect("Content", nullptr, 123.0f, 45.0f);
    AddSizeSource(object, 1, 0, {30.0f, 80.0f, -1.0f, 20.0f, 60.0f});
    auto* fitter = Add<ContentSizeFitter>(*object, KorvaUI::GetUILayoutClasses().contentSizeFitter);
    // Empties the queue filled while the objects were set up, so that the size change below is due
    // to the setter alone.
    KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild();
    // A setter of the enabled fitter queues the rect; the frame's rebuild sizes it.
    fitter->set_verticalFit(KorvaUI::kFitUseIdeal);
    EXPECT_EQ(Size(object), Vector2f(123.0f, 45.0f));
    KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild();
    // The vertical axis takes the ideal 60, while the horizontal one is still free and keeps 123.
    EXPECT_EQ(Size(object), Vector2f(123.0f, 60.0f));
}
} // namespace
} // namespace UITests
