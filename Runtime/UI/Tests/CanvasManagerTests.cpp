// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas manager's list: insertion, sorting, render order, display sizes.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
// Runs the canvas manager's list through insertion, sorting, display size lookup and the
// will-render step. The tests share the manager that GetCanvasManagerPtr returns, so those that
// create objects destroy them again, and the first one checks that the list ends empty. Expected
// orders are written as object names and compared with the names read from the list. For display
// sizes, two free functions and a static count take the place of real displays.
UI::Canvas* MakeOrderedCanvas(const char* name, int16_t order)
{
    UI::Canvas* canvas = CreateTestCanvas(name, UI::kRenderModeScreenSpaceOverlay);
    canvas->SetSortingOrder(order);
    return canvas;
}

// Copies the names in list order, so a whole expected order is compared at once and a mismatch
// prints readable names.
std::vector<std::string> ListedNames()
{
    std::vector<std::string> names;
    for (UI::Canvas* canvas : UI::GetCanvasManagerPtr()->GetCanvases())
        names.push_back(canvas->GetGameObject().GetName());
    return names;
}

// Static because the display query is given the addresses of free functions, which have no object
// to keep a count in.
int s_DisplayCount = 0;
int CanvasTestDisplayCount()
{
    return s_DisplayCount;
}
// Each index gets a size of its own: 2 gives 200 x 20. No range is checked here, so index 3 would
// give 300 x 30; the test therefore shows that the limit comes from the manager.
bool CanvasTestDisplaySize(int index, int32_t* outWidth, int32_t* outHeight)
{
    *outWidth = 100 * index;
    *outHeight = 10 * index;
    return true;
}
} // namespace

TEST(CanvasManager, AddCanvasPlacesOverlayCanvasesByOrderAndAppendsOthers)
{
    UI::CanvasManager& manager = *UI::GetCanvasManagerPtr();
    UI::Canvas* zero = MakeOrderedCanvas("Zero", 0);
    UI::Canvas* ten = MakeOrderedCanvas("Ten", 10);
    UI::Canvas* world = CreateTestCanvas("World", UI::kRenderModeWorldSpace);
    // Re-listed by hand so that the order of insertion is the test's.
    for (UI::Canvas* canvas : {zero, ten, world})
        manager.RemoveCanvas(canvas);
    manager.AddCanvas(zero);
    manager.AddCanvas(ten);
    // Made after Zero and Ten are listed, so its order of 5 has to place it between them and not
    // at the end.
    UI::Canvas* five = MakeOrderedCanvas("Five", 5);
    manager.RemoveCanvas(five);
    manager.AddCanvas(five);
    manager.AddCanvas(world);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Zero", "Five", "Ten", "World"}));
    // Adding a canvas that is already listed must not list it twice; the count stays at four.
    manager.AddCanvas(five);
    EXPECT_EQ(ListedNames().size(), 4u);

    // Unlisted: the list's length.
    manager.RemoveCanvas(world);
    // The list is now Zero, Five, Ten: the removed canvas gets the length, 3, while Ten gets its
    // index, 2.
    EXPECT_EQ(manager.GetRenderOrder(world), 3);
    EXPECT_EQ(manager.GetRenderOrder(ten), 2);
    for (UI::Canvas* canvas : {zero, ten, five, world})
        DestroyUITestObject(canvas->GetGameObjectPtr());
    EXPECT_TRUE(manager.GetCanvases().empty());
}

TEST(CanvasManager, SortCanvasesFollowsModePlaneDistanceOrderAndInstanceID)
{
    UI::CanvasManager& manager = *UI::GetCanvasManagerPtr();
    Camera* camera = CreateUITestCamera("Camera");
    // The canvases are created in mixed order, so the expected result can't come from creation
    // order alone.
    UI::Canvas* worldA = CreateTestCanvas("WorldA", UI::kRenderModeWorldSpace);
    UI::Canvas* near = CreateTestCanvas("Near", UI::kRenderModeScreenSpaceCamera);
    near->SetWorldCamera(camera);
    near->SetPlaneDistance(10.0f);
    UI::Canvas* far = CreateTestCanvas("Far", UI::kRenderModeScreenSpaceCamera);
    far->SetWorldCamera(camera);
    far->SetPlaneDistance(50.0f);
    UI::Canvas* overlayHigh = MakeOrderedCanvas("OverlayHigh", 4);
    // This canvas and the next share order -2, which leaves only the instance ID to separate them.
    UI::Canvas* overlayLowB = MakeOrderedCanvas("OverlayLowB", -2);
    UI::Canvas* overlayLowA = MakeOrderedCanvas("OverlayLowA", -2);
    UI::Canvas* worldB = CreateTestCanvas("WorldB", UI::kRenderModeWorldSpace);
    manager.SortCanvases();
    // Mode first; larger plane distance first; order; the smaller instance ID first.
    const bool lowAFirst = overlayLowA->GetInstanceID() < overlayLowB->GetInstanceID();
    // The expected order is worked out from the real IDs, so the test doesn't rely on IDs rising
    // with creation.
    const bool worldAFirst = worldA->GetInstanceID() < worldB->GetInstanceID();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{lowAFirst ? "OverlayLowA" : "OverlayLowB",
                                                       lowAFirst ? "OverlayLowB" : "OverlayLowA", "OverlayHigh", "Far", "Near",
                                                       worldAFirst ? "WorldA" : "WorldB", worldAFirst ? "WorldB" : "WorldA"}));
    for (UI::Canvas* canvas : {worldA, near, far, overlayHigh, overlayLowB, overlayLowA, worldB})
        DestroyUITestObject(canvas->GetGameObjectPtr());
    // The camera goes last, because Near and Far were given it as their world camera.
    DestroyUITestObject(camera->GetGameObjectPtr());
}

TEST(CanvasManager, DisplaySizeUsesTheDisplayListOnlyForSecondaryDisplays)
{
    // The manager is handed the address of this local, so the query has to be reset before the
    // test returns.
    const UI::CanvasDisplayQuery query = {&CanvasTestDisplayCount, &CanvasTestDisplaySize};
    UI::CanvasManager::SetDisplayQuery(&query);
    // With a count of 3, indices 1 and 2 are the secondary displays and 3 is the first one past
    // the end.
    s_DisplayCount = 3;
    const UI::CanvasManager& manager = *UI::GetCanvasManagerPtr();
    struct Case
    {
        int index;
        Vector2f expected;
    };
    const Case cases[] = {
        {0, Vector2f(1024, 768)},                                                    // display 0 is the screen
        {1, Vector2f(100, 10)},    {2, Vector2f(200, 20)}, {3, Vector2f(1024, 768)}, // beyond the count
        {-1, Vector2f(1024, 768)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(manager.GetCanvasDisplaySize(c.index).x, c.expected.x);
        EXPECT_EQ(manager.GetCanvasDisplaySize(c.index).y, c.expected.y);
    }
    UI::CanvasManager::SetDisplayQuery(nullptr);
    // Index 1 gave a width of 100 with the query set; without a query it falls back to the screen.
    EXPECT_EQ(manager.GetCanvasDisplaySize(1).x, 1024.0f);
}

// The loop's second canvas hook: every listed canvas and its child canvases gather and synchronise.
TEST(CanvasManager, WillRenderStepUpdatesEveryListedCanvasTree)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(CreateUITestObject("Image", nested->GetGameObjectPtr()));
    EXPECT_EQ(renderer->GetAbsoluteDepth(), -1);
    // Called through the loop's callback and not on the manager, so the hook's registration is
    // tested as well.
    PlayerLoopCallbacks::Get().canvasAfterBeforeRendering();
    EXPECT_EQ(renderer->GetAbsoluteDepth(), 0);
    EXPECT_EQ(renderer->GetDirtyFlags(), 0);
    // The second pass has to copy a change made after the first gathering, not just fill a new
    // element.
    renderer->SetColor(ColorRGBAf(0, 0, 1, 1));
    PlayerLoopCallbacks::Get().canvasAfterBeforeRendering();
    EXPECT_EQ(renderer->GetDirtyFlags(), 0);
    const UI::CanvasElementHandle& handle = renderer->GetMainElement();
    EXPECT_EQ(handle.owner->elements[handle.elementIndex].color.b, 1.0f);
    DestroyUITestObject(root->GetGameObjectPtr());
}
