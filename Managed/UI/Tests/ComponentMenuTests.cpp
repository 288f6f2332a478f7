// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The add-component menu entries of the UI components: each class carries its menu path and its place in the menu.
#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace UITests
{
namespace
{
class ComponentMenuTest : public UITest
{
protected:
    // The class's menu-path attribute, made by its initializer; null when the class has none.
    static KorvaEngine::ComponentMenuPath* MenuOf(const char* className)
    {
        VelmirClass* klass = UITestClass(KorvaUI::kUINamespace, className);
        void* iterator = nullptr;
        while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
            if (VelmirAttributeGetClass(attribute) == KorvaEngine::GetCoreModuleClasses().componentMenuPath)
                return static_cast<KorvaEngine::ComponentMenuPath*>(VelmirAttributeCreateInstance(attribute, nullptr));
        return nullptr;
    }
    /// The first component type a class requires on its object, or null.
    static VelmirObject* RequiredOf(const char* className)
    {
        VelmirClass* klass = UITestClass(KorvaUI::kUINamespace, className);
        void* iterator = nullptr;
        while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
            if (VelmirAttributeGetClass(attribute) == KorvaEngine::GetCoreModuleClasses().requiredComponents)
                return static_cast<KorvaEngine::RequiredComponents*>(VelmirAttributeCreateInstance(attribute, nullptr))->m_Type0;
        return nullptr;
    }
};

TEST_F(ComponentMenuTest, EachWidgetHasItsPathAndPlaceInTheMenu)
{
    const struct
    {
        const char* className;
        const char* path;
        int32_t order;
    } cases[] = {
        {"Text", "UI/Text", 10},
        {"RawImage", "UI/Raw Image", 12},
        {"Mask", "UI/Mask", 13},
        {"RectMask2D", "UI/Rect Mask 2D", 13},
        {"Button", "UI/Button", 30},
        {"InputField", "UI/Input Field", 31},
        {"Dropdown", "UI/Dropdown", 35},
        {"ScrollRect", "UI/Scroll Rect", 37},
        {"CanvasScaler", "Layout/Canvas Scaler", 101},
        {"ContentSizeFitter", "Layout/Content Size Fitter", 141},
        {"AspectRatioFitter", "Layout/Aspect Ratio Fitter", 142},
        {"EventTrigger", "Event/Event Trigger", 0},
        {"PhysicsRaycaster", "Event/Physics Raycaster", 0},
        {"Physics2DRaycaster", "Event/Physics 2D Raycaster", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        KorvaEngine::ComponentMenuPath* menu = MenuOf(c.className);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(VelmirStringToUTF8(menu->m_ComponentMenu), c.path);
        EXPECT_EQ(menu->m_Ordering, c.order);
    }
}

TEST_F(ComponentMenuTest, ScalersFittersAndPhysicsRaycastersRequireTheComponentTheyWorkOn)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const struct
    {
        const char* className;
        VelmirClass* required;
    } cases[] = {
        {"CanvasScaler", KorvaEngine::GetUIModuleClasses().canvas},
        {"ContentSizeFitter", c.rectTransform},
        {"AspectRatioFitter", c.rectTransform},
        {"PhysicsRaycaster", c.camera},
        {"Physics2DRaycaster", c.camera},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.className);
        EXPECT_EQ(RequiredOf(row.className), VelmirTypeGetObject(VelmirClassGetType(row.required)));
    }
}
} // namespace
} // namespace UITests
