// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The default control factory's dropdown recipe: its rects, the inactive template, the layers an attachment
// hands down, and the styled colours; the slider, scroll view and input field recipes wire their parts; the button,
// toggle, panel and text recipes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/ControlFactory.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/Dropdown.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/InputField.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Masking.h"
#include "Managed/UI/ScrollView.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/ValueControls.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace UITests
{
namespace
{
using KorvaEngine::Vector2;
using KorvaUI::DefaultControlFactory;

class ControlFactoryTest : public LayoutTest
{
protected:
    // The factory's objects are destroyed with the test's.
    KorvaEngine::GameObject* Keep(KorvaEngine::GameObject* object)
    {
        // m_Objects holds native instance ids, so the managed object is followed to its native one
        // first. It must still have that native side when it is passed in. The argument is
        // returned so that a factory call can be wrapped in place.
        m_Objects.push_back(static_cast<GameObject*>(object->GetCachedPtr())->GetInstanceID());
        return object;
    }
    // Searches depth first from the root itself, parents before children and children in index
    // order. The first match wins when a name occurs twice; null means that no object has the
    // name. Inactive objects are found too, which the dropdown tests need for the template.
    static KorvaEngine::RectTransform* Find(KorvaEngine::GameObject* root, const std::string& name)
    {
        // A lambda held in `auto` could not call itself by name, so it goes through a
        // std::function captured by reference. That reference is good only during this call, so
        // the function must not be stored.
        std::function<KorvaEngine::Transform*(KorvaEngine::Transform*)> search =
            [&](KorvaEngine::Transform* t) -> KorvaEngine::Transform*
        {
            if (VelmirStringToUTF8(t->get_gameObject()->get_name()) == name)
                return t;
            for (int32_t i = 0; i < t->get_childCount(); ++i)
                if (KorvaEngine::Transform* found = search(t->GetChild(i)))
                    return found;
            return nullptr;
        };
        // The cast is unchecked: the name must belong to an object whose transform is a
        // RectTransform.
        return static_cast<KorvaEngine::RectTransform*>(search(root->get_transform()));
    }
    // True only if the object and all its descendants have the layer; the walk stops at the first
    // that differs.
    static bool AllOnLayer(KorvaEngine::Transform* t, int32_t layer)
    {
        if (t->get_gameObject()->get_layer() != layer)
            return false;
        for (int32_t i = 0; i < t->get_childCount(); ++i)
            if (!AllOnLayer(t->GetChild(i), layer))
                return false;
        return true;
    }
    // T and `klass` must name the same component, because the result is cast without a check.
    template <class T> static T* On(KorvaEngine::GameObject* object, VelmirClass* klass)
    {
        return static_cast<T*>(object->GetComponent(VelmirTypeGetObject(VelmirClassGetType(klass))));
    }
    static void ExpectTextStyle(KorvaUI::Text* text, const char* content)
    {
        EXPECT_EQ(VelmirStringToUTF8(text->get_Content()), content);
        // 50 / 255 is about 0.196. Red stands for the colour here; green and blue are not
        // compared.
        EXPECT_FLOAT_EQ(text->get_TintColor().r, 50.0f / 255.0f);
        EXPECT_FLOAT_EQ(text->get_TintColor().a, 1.0f);
    }
    static void ExpectVector(Vector2 actual, Vector2 expected, const char* what)
    {
        // The tolerance leaves room for rounding in offsets and positions that are worked out from
        // anchors, pivot and size. `what` names the vector in the failure message.
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    }
};

TEST_F(ControlFactoryTest, DropdownRecipe)
{
    KorvaEngine::GameObject* root = Keep(DefaultControlFactory::MakeDropdown(KorvaUI::Resources{}));
    // The root starts on layer 0, so the 5 found at the end can only have come from AttachTo.
    EXPECT_EQ(root->get_layer(), 0);
    ExpectVector(static_cast<KorvaEngine::RectTransform*>(root->get_transform())->get_sizeDelta(), {160.0f, 30.0f}, "root");
    KorvaEngine::RectTransform* label = Find(root, KorvaUI::kFactoryLabelName);
    // Offsets are measured from the anchors: 10 to -25 across and 6 to -7 up give a size delta of
    // (-35, -13). If the anchors span the 160 x 30 root, the label is 125 x 17.
    ExpectVector(label->get_offsetMin(), {10.0f, 6.0f}, "label min");
    ExpectVector(label->get_offsetMax(), {-25.0f, -7.0f}, "label max");
    KorvaEngine::RectTransform* arrow = Find(root, KorvaUI::kFactoryArrowName);
    // Anchored to the middle of the right edge. With a centred pivot the 20 wide arrow at -15
    // covers the strip from 25 to 5 units inside that edge, which begins where the label's right
    // offset of -25 ends.
    ExpectVector(arrow->get_anchorMin(), {1.0f, 0.5f}, "arrow anchors");
    ExpectVector(arrow->get_anchoredPosition(), {-15.0f, 0.0f}, "arrow position");
    ExpectVector(arrow->get_sizeDelta(), {20.0f, 20.0f}, "arrow size");
    KorvaEngine::RectTransform* listTemplate = Find(root, KorvaUI::kFactoryTemplateName);
    // The anchors lie on the root's bottom edge and the pivot on the template's top. At y = 2 the
    // template overlaps the root by 2, and its height of 150 reaches 148 below the root.
    ExpectVector(listTemplate->get_anchorMax(), {1.0f, 0.0f}, "template anchors");
    ExpectVector(listTemplate->get_pivot(), {0.5f, 1.0f}, "template pivot");
    ExpectVector(listTemplate->get_anchoredPosition(), {0.0f, 2.0f}, "template position");
    ExpectVector(listTemplate->get_sizeDelta(), {0.0f, 150.0f}, "template size");
    // Reads the object's own flag, so the result does not depend on whether its parents are
    // active.
    EXPECT_FALSE(listTemplate->get_gameObject()->get_activeSelf());
    // A negative size delta makes the viewport 18 narrower than the span of its anchors.
    ExpectVector(Find(root, KorvaUI::kFactoryViewportName)->get_sizeDelta(), {-18.0f, 0.0f}, "viewport size");
    // The content is 28 high and the row 20, which leaves 8 units of margin around the rows.
    ExpectVector(Find(root, KorvaUI::kFactoryContentName)->get_sizeDelta(), {0.0f, 28.0f}, "content size");
    ExpectVector(Find(root, KorvaUI::kFactoryRowName)->get_sizeDelta(), {0.0f, 20.0f}, "row size");
    ExpectVector(Find(root, KorvaUI::kFactoryRowCheckName)->get_anchoredPosition(), {10.0f, 0.0f}, "row check");
    ExpectVector(Find(root, KorvaUI::kFactoryRowLabelName)->get_offsetMin(), {20.0f, 1.0f}, "row label");
    KorvaEngine::RectTransform* bar = Find(root, KorvaUI::kFactoryListBarName);
    ExpectVector(bar->get_anchorMin(), {1.0f, 0.0f}, "bar anchors");
    ExpectVector(bar->get_pivot(), {1.0f, 1.0f}, "bar pivot");
    // No height beyond the anchors, so the bar is exactly as tall as their span.
    EXPECT_EQ(bar->get_sizeDelta().y, 0.0f);

    auto* dropdown = static_cast<KorvaUI::Dropdown*>(
        root->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUILayoutClasses().dropdown))));
    EXPECT_EQ(dropdown->OptionCount(), 3);
    const KorvaUI::TransitionColors colors = dropdown->get_colors();
    const KorvaUI::TransitionColors defaults = KorvaUI::TransitionColors::Default();
    // Normal colour, multiplier and fade must come through from the defaults unchanged, hence the
    // exact comparison. The three colours after them are the styled ones, each checked by one
    // channel.
    EXPECT_EQ(colors.normalColor.r, defaults.normalColor.r);
    EXPECT_EQ(colors.normalColor.a, defaults.normalColor.a);
    EXPECT_EQ(colors.colorMultiplier, defaults.colorMultiplier);
    EXPECT_EQ(colors.fadeDuration, defaults.fadeDuration);
    EXPECT_NEAR(colors.highlightedColor.g, 0.882f, 1e-6f);
    EXPECT_NEAR(colors.pressedColor.b, 0.698f, 1e-6f);
    EXPECT_NEAR(colors.disabledColor.r, 0.521f, 1e-6f);

    // Attached under a parent, every object takes the parent's layer.
    KorvaEngine::GameObject* parent = Keep(KorvaUI::NewRectObject("Parent"));
    // The layer is set before the attachment, because attaching is the step that hands it down.
    parent->set_layer(5);
    DefaultControlFactory::AttachTo(root, parent);
    EXPECT_TRUE(AllOnLayer(root->get_transform(), 5));
}

TEST_F(ControlFactoryTest, SliderAndScrollViewWireTheirParts)
{
    KorvaEngine::GameObject* sliderRoot = Keep(DefaultControlFactory::MakeSlider(KorvaUI::Resources{}));
    auto* slider = static_cast<KorvaUI::Slider*>(
        sliderRoot->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUILayoutClasses().slider))));
    // The control must refer to its own children; a recipe that built the parts without assigning
    // them would fail here.
    EXPECT_TRUE(KorvaUI::SameObject(slider->get_fillBarRect(), Find(sliderRoot, KorvaUI::kFactoryFillName)));
    EXPECT_TRUE(KorvaUI::SameObject(slider->get_knobRect(), Find(sliderRoot, KorvaUI::kFactoryHandleName)));

    KorvaEngine::GameObject* viewRoot = Keep(DefaultControlFactory::MakeScrollView(KorvaUI::Resources{}));
    auto* view = static_cast<KorvaUI::ScrollRect*>(
        viewRoot->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUILayoutClasses().scrollRect))));
    EXPECT_TRUE(KorvaUI::SameObject(view->get_ScrolledContent(), Find(viewRoot, KorvaUI::kFactoryContentName)));
    EXPECT_TRUE(KorvaUI::IsAlive(view->get_HorizontalBar()));
    // Direction and mode are read through the view, so the bar it refers to is the one checked,
    // not merely one that exists among the children.
    EXPECT_EQ(view->get_VerticalBar()->get_barDirection(), KorvaUI::kTowardsTop);
    EXPECT_EQ(view->get_VerticalBarMode(), KorvaUI::kBarHideAndGrowViewport);
}

TEST_F(ControlFactoryTest, InputFieldRecipe)
{
    KorvaEngine::GameObject* root = Keep(DefaultControlFactory::MakeInputField(KorvaUI::Resources{}));
    ExpectVector(static_cast<KorvaEngine::RectTransform*>(root->get_transform())->get_sizeDelta(), {160.0f, 30.0f}, "root");
    // Fatal because both children are fetched by index below. Their order is part of the recipe:
    // the hint first, the entered text second.
    ASSERT_EQ(root->get_transform()->get_childCount(), 2);
    KorvaEngine::RectTransform* hintRect = Find(root, KorvaUI::kFactoryPlaceholderName);
    KorvaEngine::RectTransform* entryRect = Find(root, KorvaUI::kFactoryEnteredTextName);
    EXPECT_TRUE(KorvaUI::SameObject(root->get_transform()->GetChild(0), hintRect));
    EXPECT_TRUE(KorvaUI::SameObject(root->get_transform()->GetChild(1), entryRect));
    for (KorvaEngine::RectTransform* rect : {hintRect, entryRect})
    {
        ExpectVector(rect->get_anchorMin(), {0.0f, 0.0f}, "anchors");
        ExpectVector(rect->get_anchorMax(), {1.0f, 1.0f}, "anchors");
        // Both texts get the same rect, so the hint lies exactly where the typed text will appear.
        // Inside the 160 x 30 root that is 160 - 10 - 10 = 140 wide and 30 - 6 - 7 = 17 high.
        ExpectVector(rect->get_offsetMin(), {10.0f, 6.0f}, "offset min");
        ExpectVector(rect->get_offsetMax(), {-10.0f, -7.0f}, "offset max");
    }
    auto* field = static_cast<KorvaUI::InputField*>(
        root->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUILayoutClasses().inputField))));
    ASSERT_NE(field, nullptr);
    // The field may refer to its parts by a wider type; the casts rely on the recipe using a Text
    // for both.
    auto* entry = static_cast<KorvaUI::Text*>(field->get_textLabel());
    auto* hint = static_cast<KorvaUI::Text*>(field->get_hintGraphic());
    // The field refers to components while Find gives transforms, so the two are compared by the
    // object they sit on.
    EXPECT_TRUE(KorvaUI::SameObject(entry->get_gameObject(), entryRect->get_gameObject()));
    EXPECT_TRUE(KorvaUI::SameObject(hint->get_gameObject(), hintRect->get_gameObject()));
    EXPECT_EQ(VelmirStringToUTF8(entry->get_Content()), "");
    EXPECT_FALSE(entry->get_RichText());
    EXPECT_EQ(VelmirStringToUTF8(hint->get_Content()), KorvaUI::kFactoryPlaceholderText);
    EXPECT_EQ(hint->get_Style(), 2);
    // Checked as a ratio, so restyling the entered text does not break it as long as the hint
    // follows: an entry alpha of 1 asks for 0.5 here. The red channel must be equal.
    EXPECT_FLOAT_EQ(hint->get_TintColor().a, entry->get_TintColor().a * 0.5f);
    EXPECT_FLOAT_EQ(hint->get_TintColor().r, entry->get_TintColor().r);
    EXPECT_EQ(entry->get_HorizontalOverflow(), 1); // one line: no wrapping
    EXPECT_NEAR(field->get_colors().highlightedColor.g, 0.882f, 1e-6f);
    // Left unset by the recipe, the selectable finds the body image on its own object.
    EXPECT_TRUE(KorvaUI::SameObject(field->get_highlightGraphic()->get_gameObject(), root));
}

TEST_F(ControlFactoryTest, ViewportsMaskWithTheirGraphicHidden)
{
    KorvaEngine::GameObject* dropdownRoot = Keep(DefaultControlFactory::MakeDropdown(KorvaUI::Resources{}));
    KorvaEngine::GameObject* viewRoot = Keep(DefaultControlFactory::MakeScrollView(KorvaUI::Resources{}));
    VelmirObject* maskType = VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUIClasses().mask));
    VelmirObject* imageType = VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUIClasses().imageClass));
    // The dropdown's list and the scroll view must build their viewports the same way, so both run
    // through one set of checks.
    for (KorvaEngine::GameObject* root : {dropdownRoot, viewRoot})
    {
        KorvaEngine::GameObject* viewport = Find(root, KorvaUI::kFactoryViewportName)->get_gameObject();
        auto* mask = static_cast<KorvaUI::Mask*>(viewport->GetComponent(maskType));
        ASSERT_TRUE(KorvaUI::IsAlive(mask));
        // The graphic is not drawn, yet the image checked below must still be there: a mask takes
        // its shape from the graphic on its own object.
        EXPECT_FALSE(mask->get_DrawMaskGraphic());
        auto* image = static_cast<KorvaUI::Image*>(viewport->GetComponent(imageType));
        ASSERT_TRUE(KorvaUI::IsAlive(image));
        EXPECT_EQ(image->get_DrawMode(), KorvaUI::kImageDrawNineSliced);
    }
}
TEST_F(ControlFactoryTest, ButtonTogglePanelAndTextRecipes)
{
    const KorvaUI::UIClasses& ui = KorvaUI::GetUIClasses();
    KorvaEngine::GameObject* button = Keep(DefaultControlFactory::MakeButton(KorvaUI::Resources{}));
    ExpectVector(static_cast<KorvaEngine::RectTransform*>(button->get_transform())->get_sizeDelta(), {160.0f, 30.0f}, "button");
    auto* body = On<KorvaUI::Image>(button, ui.imageClass);
    EXPECT_EQ(body->get_DrawMode(), KorvaUI::kImageDrawNineSliced);
    EXPECT_EQ(body->get_TintColor().a, 1.0f);
    // The same styled pressed colour as on the dropdown, this time sampled by its red channel.
    EXPECT_NEAR(On<KorvaUI::Button>(button, ui.button)->get_colors().pressedColor.r, 0.698f, 1e-6f);
    KorvaEngine::RectTransform* caption = Find(button, KorvaUI::kFactoryCaptionName);
    auto* captionText = On<KorvaUI::Text>(caption->get_gameObject(), ui.text);
    ExpectTextStyle(captionText, KorvaUI::kFactoryButtonCaption);
    EXPECT_EQ(captionText->get_Anchor(), 4);
    ExpectVector(caption->get_anchorMax(), {1.0f, 1.0f}, "caption anchors");
    // With a size delta of zero the caption is exactly as large as the span of its anchors and
    // follows the button when that is resized.
    ExpectVector(caption->get_sizeDelta(), {0.0f, 0.0f}, "caption size");

    KorvaEngine::GameObject* toggleRoot = Keep(DefaultControlFactory::MakeToggle(KorvaUI::Resources{}));
    ExpectVector(static_cast<KorvaEngine::RectTransform*>(toggleRoot->get_transform())->get_sizeDelta(), {160.0f, 20.0f},
                 "toggle");
    auto* toggle = On<KorvaUI::Toggle>(toggleRoot, KorvaUI::GetUILayoutClasses().toggle);
    EXPECT_TRUE(toggle->get_isChecked());
    KorvaEngine::RectTransform* box = Find(toggleRoot, KorvaUI::kFactoryBoxName);
    KorvaEngine::RectTransform* check = Find(toggleRoot, KorvaUI::kFactoryCheckName);
    // The mark is a child of the box, so its centred anchors below refer to the box and not to the
    // toggle's root.
    EXPECT_TRUE(KorvaUI::SameObject(check->get_parent(), box));
    ExpectVector(box->get_anchorMin(), {0.0f, 1.0f}, "box anchors");
    // Measured from the top left corner: 10 to the right and 10 down, which is half way down the
    // 20 high root.
    ExpectVector(box->get_anchoredPosition(), {10.0f, -10.0f}, "box position");
    ExpectVector(check->get_anchorMin(), {0.5f, 0.5f}, "check anchors");
    ExpectVector(check->get_sizeDelta(), {20.0f, 20.0f}, "check size");
    // The two graphics have different jobs and must not be swapped: the mark shows the checked
    // state, while the box takes the highlight.
    EXPECT_TRUE(KorvaUI::SameObject(toggle->m_CheckGraphic->get_gameObject(), check->get_gameObject()));
    EXPECT_TRUE(KorvaUI::SameObject(toggle->get_highlightGraphic()->get_gameObject(), box->get_gameObject()));
    KorvaEngine::RectTransform* label = Find(toggleRoot, KorvaUI::kFactoryLabelName);
    ExpectTextStyle(On<KorvaUI::Text>(label->get_gameObject(), ui.text), KorvaUI::kFactoryToggleLabel);
    // The label leaves 23 units on the left for the box and 5 on the right. If its anchors span
    // the 160 x 20 root it is 132 wide and 17 high.
    ExpectVector(label->get_offsetMin(), {23.0f, 1.0f}, "label min");
    ExpectVector(label->get_offsetMax(), {-5.0f, -2.0f}, "label max");

    KorvaEngine::GameObject* panel = Keep(DefaultControlFactory::MakePanel(KorvaUI::Resources{}));
    auto* panelRect = static_cast<KorvaEngine::RectTransform*>(panel->get_transform());
    ExpectVector(panelRect->get_anchorMax(), {1.0f, 1.0f}, "panel anchors");
    // As with the caption, the zero size delta makes the panel exactly fill the span of its
    // anchors.
    ExpectVector(panelRect->get_sizeDelta(), {0.0f, 0.0f}, "panel size");
    EXPECT_FLOAT_EQ(On<KorvaUI::Image>(panel, ui.imageClass)->get_TintColor().a, 0.392f);

    KorvaEngine::GameObject* text = Keep(DefaultControlFactory::MakeText(KorvaUI::Resources{}));
    ExpectTextStyle(On<KorvaUI::Text>(text, ui.text), KorvaUI::kFactoryPlainText);

    // The dropdown's list scrolls only vertically, clamped, its bar 3 units into the viewport; its caption shows the
    // first option.
    KorvaEngine::GameObject* dropdownRoot = Keep(DefaultControlFactory::MakeDropdown(KorvaUI::Resources{}));
    // The scroll component sits on the template object itself, not on the viewport or the content
    // below it.
    auto* list = On<KorvaUI::ScrollRect>(Find(dropdownRoot, KorvaUI::kFactoryTemplateName)->get_gameObject(),
                                         KorvaUI::GetUILayoutClasses().scrollRect);
    EXPECT_FALSE(list->m_AllowHorizontal);
    EXPECT_EQ(list->m_EdgeBehaviour, KorvaUI::kEdgeHard);
    // The gap is measured outwards from the viewport, so the overlap is a negative number.
    EXPECT_EQ(list->get_VerticalBarGap(), -3.0f);
    EXPECT_EQ(VelmirStringToUTF8(
                  On<KorvaUI::Text>(Find(dropdownRoot, KorvaUI::kFactoryLabelName)->get_gameObject(), ui.text)->get_Content()),
              KorvaUI::kFactoryOptionTexts[0]);
}
} // namespace
} // namespace UITests
