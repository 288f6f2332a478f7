// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The add-component menu entries of the UI components: each class carries its menu path and its place in the menu;
// the stored fields of the layout, raycaster and toggle classes keep their order (stored data is read in it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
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
        // The iterator starts null and carries the position between calls; a null attribute ends
        // the walk. The class is compared before an instance is made, so attributes of other kinds
        // are never built.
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
        // The same walk as in MenuOf, stopping at the first match. Just m_Type0 is read, so
        // further types named by the same attribute do not show in the result.
        while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
            if (VelmirAttributeGetClass(attribute) == KorvaEngine::GetCoreModuleClasses().requiredComponents)
                return static_cast<KorvaEngine::RequiredComponents*>(VelmirAttributeCreateInstance(attribute, nullptr))->m_Type0;
        return nullptr;
    }
    // The field's attribute of `attributeClass`, made by its initializer; null when the field has none.
    static VelmirObject* FieldAttributeOf(const char* className, const char* fieldName, VelmirClass* attributeClass)
    {
        // An unknown field name leaves this null, and the loop below then ends at once. Null
        // therefore means either that the field has no such attribute or that the class has no
        // such field.
        const VelmirField* field = VelmirClassGetFieldFromName(UITestClass(KorvaUI::kUINamespace, className), fieldName);
        void* iterator = nullptr;
        while (const VelmirAttribute* attribute = field != nullptr ? VelmirFieldGetAttributes(field, &iterator) : nullptr)
            if (VelmirAttributeGetClass(attribute) == attributeClass)
                return VelmirAttributeCreateInstance(attribute, nullptr);
        return nullptr;
    }
    // The names of the fields the class itself declares that go into stored data, in declaration order: public
    // or marked for serialization, neither static nor marked not to serialize.
    static std::vector<std::string> StoredFieldsOf(const char* className)
    {
        std::vector<std::string> names;
        void* iterator = nullptr;
        // The position is held in `iterator`, not in the class, so looking the class up again on
        // each turn does not restart the walk.
        while (VelmirField* field = VelmirClassGetFields(UITestClass(KorvaUI::kUINamespace, className), &iterator))
        {
            const uint32_t flags = VelmirFieldGetFlags(field);
            // Either flag is enough to drop the field. This test comes before the access test, so
            // a public field marked not to serialize is left out as well.
            if ((flags & (kVelmirFieldAttributeStatic | kVelmirFieldAttributeNotSerialized)) != 0)
                continue;
            // The access level is a value under a mask, not a flag of its own, so it is masked and
            // then compared whole. A field that is not public gets in only through its
            // serializeField attribute.
            if ((flags & kVelmirFieldAttributeAccessMask) == kVelmirFieldAttributePublic ||
                VelmirFieldHasAttribute(field, KorvaEngine::GetCoreModuleClasses().serializeField))
                names.emplace_back(VelmirFieldGetName(field));
        }
        return names;
    }
};

TEST_F(ComponentMenuTest, EachWidgetHasItsPathAndPlaceInTheMenu)
{
    // Places need not be unique: Mask and RectMask2D share 13, InputField and Toggle share 31, and
    // the Event entries all have 0. What is checked is the number each class carries, not a sorted
    // menu.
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
        {"GraphicRaycaster", "Event/Graphic Raycaster", 0},
        {"LayoutElement", "Layout/Layout Element", 140},
        {"HorizontalLayoutGroup", "Layout/Horizontal Layout Group", 150},
        {"VerticalLayoutGroup", "Layout/Vertical Layout Group", 151},
        {"GridLayoutGroup", "Layout/Grid Layout Group", 152},
        {"Toggle", "UI/Toggle", 31},
        {"ToggleGroup", "UI/Toggle Group", 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        KorvaEngine::ComponentMenuPath* menu = MenuOf(c.className);
        // Fatal because the next lines read through `menu`. A class without the attribute ends the
        // test here, and the rows after it are not checked.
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
        // Both sides are type objects compared by address, so the attribute must hold the very
        // object the runtime gives for that class. A class with no requirement gives null, which
        // fails its own row and lets the later rows run.
        EXPECT_EQ(RequiredOf(row.className), VelmirTypeGetObject(VelmirClassGetType(row.required)));
    }
}

TEST_F(ComponentMenuTest, StoredFieldsKeepTheirOrder)
{
    using Names = std::vector<std::string>;
    // The names are listed as declared, so public fields such as ignoreReversedGraphics stand
    // among the m_ ones. An empty list, as for HorizontalLayoutGroup, says that the class declares
    // no stored field of its own; fields of its bases are not counted.
    const struct
    {
        const char* className;
        Names fields;
    } cases[] = {
        {"LayoutElement",
         {"m_ExcludeFromLayout", "m_MinimumWidth", "m_MinimumHeight", "m_IdealWidth", "m_IdealHeight", "m_StretchWidth",
          "m_StretchHeight", "m_SourcePriority"}},
        {"LayoutGroupBase", {"m_Margins", "m_ChildPlacement"}},
        {"LinearLayoutGroup", {"m_Gap", "m_ExpandWidth", "m_ExpandHeight", "m_SizeChildWidth", "m_SizeChildHeight"}},
        {"HorizontalLayoutGroup", {}},
        {"GridLayoutGroup", {"m_FirstCorner", "m_FillAxis", "m_CellExtent", "m_CellGap", "m_CountRule", "m_FixedCount"}},
        {"GraphicRaycaster", {"ignoreReversedGraphics", "blockingObjects", "m_BlockerLayers"}},
        {"Toggle", {"m_FadeKind", "m_CheckGraphic", "m_OwnerGroup", "onValueChanged", "m_IsChecked"}},
        {"ToggleGroup", {"m_AllowNoneOn"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        // Vector equality covers names, count and order together. Swapping m_Gap and
        // m_ExpandWidth, renaming one or adding a stored field fails the row, so a deliberate
        // change to a class has to be made in the table too.
        EXPECT_EQ(StoredFieldsOf(c.className), c.fields);
    }
}

TEST_F(ComponentMenuTest, FieldsCarryTheirInspectorTooltipsAndEditingRanges)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const struct
    {
        const char* className;
        const char* field;
        // The text is compared in full, so any rewording of a tooltip has to be repeated here.
        const char* hint; // null: the field has no tooltip
    } hints[] = {
        {"CanvasScaler", "scaleMode", "Determines how UI elements in the Canvas are scaled."},
        {"CanvasScaler", "referencePixelsPerUnit",
         "If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover one unit in the UI."},
        {"CanvasScaler", "scaleFactor", "Scales all UI elements in the Canvas by this factor."},
        {"CanvasScaler", "referenceResolution",
         "The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, and "
         "if it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode."},
        {"CanvasScaler", "screenMatchMode",
         "A mode used to scale the canvas area if the aspect ratio of the current resolution doesn't fit the reference "
         "resolution."},
        {"CanvasScaler", "widthHeightBalance",
         "Determines if the scaling is using the width or height as reference, or a mix in between."},
        {"CanvasScaler", "physicalUnit", "The physical unit to specify positions and sizes in."},
        {"CanvasScaler", "fallbackScreenDpi", "The DPI to assume if the screen DPI is not known."},
        {"CanvasScaler", "defaultSpriteDpi",
         "The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that matches the 'Reference Pixels "
         "Per Unit' setting."},
        {"CanvasScaler", "dynamicPixelsPerUnit",
         "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text."},
        {"CanvasScaler", "appliedScaleFactor", nullptr},
        {"Selectable", "m_IsInteractable", "Can the Selectable be interacted with?"},
        {"Toggle", "m_IsChecked", "Is the toggle currently on or off?"},
    };
    for (const auto& row : hints)
    {
        SCOPED_TRACE(row.field);
        // The cast is right because c.hintAttribute is the class searched for; the two must be
        // changed together.
        auto* hint = static_cast<KorvaEngine::HintAttribute*>(FieldAttributeOf(row.className, row.field, c.hintAttribute));
        // A row without a hint checks that the tooltip is absent and moves on, since the code
        // below reads through the pointer.
        if (row.hint == nullptr)
        {
            EXPECT_EQ(hint, nullptr);
            continue;
        }
        // Fatal for the same reason: a missing tooltip would otherwise be read through null.
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(VelmirStringToUTF8(hint->hint), row.hint);
    }

    // Each row gives the lowest and the highest value that the range attribute allows for editing.
    const struct
    {
        const char* className;
        const char* field;
        float min, max;
    } ranges[] = {
        {"CanvasScaler", "widthHeightBalance", 0.0f, 1.0f},
        {"TransitionColors", "colorMultiplier", 1.0f, 5.0f},
    };
    for (const auto& row : ranges)
    {
        SCOPED_TRACE(row.field);
        auto* range = static_cast<KorvaEngine::RangeAttribute*>(FieldAttributeOf(row.className, row.field, c.rangeAttribute));
        ASSERT_NE(range, nullptr);
        // Exact comparison is enough: 0, 1 and 5 are whole numbers that a float holds without
        // rounding, and nothing is computed from them.
        EXPECT_EQ(range->min, row.min);
        EXPECT_EQ(range->max, row.max);
    }
    // The table of hints shows that scaleFactor exists and carries a tooltip. Null here therefore
    // means that it has no range, and that FieldAttributeOf passes over attributes of another
    // class instead of returning the first it meets.
    EXPECT_EQ(FieldAttributeOf("CanvasScaler", "scaleFactor", c.rangeAttribute), nullptr);
}
} // namespace
} // namespace UITests
