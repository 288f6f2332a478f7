// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GUI layer's hit test over a stand-in of the engine's binding.
#include "Managed/KorvaEngine/CoreModule/GUILayer.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::GUILayer;
using KorvaEngine::Object;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

// Replaces the engine's hit test with a function that notes the layer and position it was given
// and returns an answer chosen by the test. The three statics carry this exchange: a test sets
// s_HitAnswer, calls HitTest and then reads the other two. SetUp resets them and registers the
// replacement before each test.
GUILayer* s_HitLayer = nullptr;
Vector2 s_HitPosition;
Object* s_HitAnswer = nullptr;

// The binding takes a pointer to a two-component position while HitTest takes a Vector3, so z has
// to be dropped on the way. The value is copied, because the pointer need not outlive the call.
Object* GUILayerHitTestStandIn(GUILayer* self, const Vector2* position)
{
    s_HitLayer = self;
    s_HitPosition = *position;
    return s_HitAnswer;
}

class GUILayerTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        s_HitLayer = nullptr;
        // A start value that none of the tests passes in, so a position that was never handed over
        // cannot look like a match.
        s_HitPosition = Vector2(-1.0f, -1.0f);
        s_HitAnswer = nullptr;
        VelmirAddInternalCall("KorvaEngine.GUILayer::HitTest_Injected", reinterpret_cast<const void*>(&GUILayerHitTestStandIn));
    }
};
} // namespace

TEST_F(GUILayerTest, IsACameraBehaviourTheEngineFindsByName)
{
    VelmirClass* layer = GetCoreModuleClasses().guiLayer;
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(VelmirClassGetNamespace(layer), "KorvaEngine");
    EXPECT_STREQ(VelmirClassGetName(layer), "GUILayer");
    EXPECT_TRUE(VelmirClassIsSubclassOf(layer, GetCoreModuleClasses().behaviour, false));
}

TEST_F(GUILayerTest, HitTestHandsTheBindingXAndYAndAnswersItsElement)
{
    auto* layer = static_cast<GUILayer*>(NewLiveWrapper(GetCoreModuleClasses().guiLayer));
    Object* element = NewLiveWrapper(GetCoreModuleClasses().behaviour);
    s_HitAnswer = element;
    // Through the registered method, as script code calls it.
    Vector3 position{12.5f, 40.0f, 99.0f};
    // Vector3 is a value type, so the invocation expects the address of the value.
    void* arguments[] = {&position};
    VelmirException* exception = nullptr;
    VelmirObject* hit =
        VelmirRuntimeInvoke(FindMethod(GetCoreModuleClasses().guiLayer, "HitTest", 1), layer, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // The same pointer has to come back, not merely an equal object.
    EXPECT_EQ(hit, element);
    EXPECT_EQ(s_HitLayer, layer);
    EXPECT_EQ(s_HitPosition.x, 12.5f);
    EXPECT_EQ(s_HitPosition.y, 40.0f);

    s_HitAnswer = nullptr;
    // Called directly this time. A null answer from the binding is a normal result and is returned
    // as it is.
    EXPECT_EQ(layer->HitTest(Vector3{1.0f, 2.0f, 3.0f}), nullptr) << "nothing under the point";
    EXPECT_EQ(s_HitPosition.x, 1.0f);
    EXPECT_EQ(s_HitPosition.y, 2.0f);
}
} // namespace CoreModuleTests
