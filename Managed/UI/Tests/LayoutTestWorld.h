// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test components and a fixture for the layout tests: a scripted size source with settable sizes and priority,
// and arrangers of the three kinds (plain, container, self), all noting their pass calls in UITestCalls()
// ("<id>:cw", "<id>:ch", "<id>:aw", "<id>:ah"). The fixture reads placements back from the native rects.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Runtime/Math/Vector2.h"

struct VelmirImage;

namespace KorvaEngine
{
struct RectTransform;
}
namespace UI
{
class RectTransform;
}

namespace UITests
{
// "Korva.UI.Tests.TestSizeSource".
struct TestSizeSource : KorvaEngine::ScriptBehaviour
{
    int32_t m_Id;
    float m_Sizes[6]; // minimum, ideal, stretch width; minimum, ideal, stretch height
    int32_t m_Priority;

    void ComputeWidthInputs();
    void ComputeHeightInputs();
    float get_minimumWidth() { return m_Sizes[0]; }
    float get_idealWidth() { return m_Sizes[1]; }
    float get_stretchWidth() { return m_Sizes[2]; }
    float get_minimumHeight() { return m_Sizes[3]; }
    float get_idealHeight() { return m_Sizes[4]; }
    float get_stretchHeight() { return m_Sizes[5]; }
    int32_t get_sourcePriority() { return m_Priority; }
};

// "Korva.UI.Tests.TestArranger", "TestContainer" and "TestSelfArranger".
struct TestArranger : KorvaEngine::ScriptBehaviour
{
    int32_t m_Id;

    void ArrangeWidths();
    void ArrangeHeights();
};

// "Korva.UI.Tests.ControlListener": a static bool listener noting "true" or "false" in UITestCalls().
struct ControlListener
{
    static void OnBool(bool value);
    /// Notes "int:N".
    static void OnInt(int32_t value);
};
/// A run-time listener for a dropdown's event (EventAction`1<int>).
VelmirDelegate* UITestIntListener();
/// A run-time listener for a toggle's event (EventAction`1<bool>).
VelmirDelegate* UITestBoolListener();

void RegisterLayoutTestClasses(VelmirImage* image);

class LayoutTest : public UITest
{
protected:
    void SetUp() override;
    /// A rect under `parent` (a root when null) of the given size, pivot (0.5, 0.5).
    GameObject* MakeSizedRect(const char* name, GameObject* parent, float width, float height);
    static UI::RectTransform* NativeRect(GameObject* object);
    static KorvaEngine::RectTransform* ScriptRect(GameObject* object);
    /// The rect's left edge measured from its parent's left edge, and its top edge from the parent's top edge
    /// (for rects anchored at the parent's left and top edges).
    static float LeftInset(GameObject* object);
    static float TopInset(GameObject* object);
    static Vector2f Size(GameObject* object);
    TestSizeSource* AddSizeSource(GameObject* object, int32_t id, int32_t priority, std::initializer_list<float> sizes);
    TestArranger* AddArranger(GameObject* object, const char* className, int32_t id);
};
} // namespace UITests
