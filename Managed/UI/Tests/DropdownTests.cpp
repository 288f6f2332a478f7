// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dropdown over a real template (template, viewport, content, one toggle row) under an overlay canvas: the
// index rules, an empty list, choosing the chosen row, rows named in option order, the blocker below the list,
// the list flipped when it would leave the canvas, template problems, the rows' keyboard links, the blocker and the
// fade, and a close while the dropdown is inactive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/Dropdown.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace UITests
{
namespace
{
using KorvaUI::Dropdown;
using KorvaUI::DropdownRow;

class DropdownTest : public LayoutTest
{
protected:
    // The event system is added first because the click tests build their pointer events from
    // EventSystem::get_current(). The canvas size fixes the edges that the flip test relies on:
    // 800 high is 400 either way from the centre.
    void SetUp() override
    {
        LayoutTest::SetUp();
        Add<KorvaUI::EventSystem>(*Make("EventSystem"), KorvaUI::GetUIClasses().eventSystem);
        m_Canvas = MakeCanvas("Canvas");
        NativeRect(m_Canvas)->SetSizeDelta(Vector2f(1000.0f, 800.0f));
    }
    // A 160 x 30 dropdown at `y` from the canvas centre with a 150-high template hanging below it.
    Dropdown* MakeDropdown(float y, int optionCount)
    {
        GameObject* root = MakeSizedRect("Dropdown", m_Canvas, 160.0f, 30.0f);
        NativeRect(root)->SetAnchoredPosition(Vector2f(0.0f, y));
        GameObject* templ = MakeRect("Template", root);
        UI::RectTransform* t = NativeRect(templ);
        // The same geometry as the factory's dropdown: anchored along the root's bottom edge with
        // the pivot on top, so y = 2 puts the top 2 units inside the root.
        t->SetAnchorMin(Vector2f(0.0f, 0.0f));
        t->SetAnchorMax(Vector2f(1.0f, 0.0f));
        t->SetPivot(Vector2f(0.5f, 1.0f));
        t->SetAnchoredPosition(Vector2f(0.0f, 2.0f));
        t->SetSizeDelta(Vector2f(0.0f, 150.0f));
        GameObject* viewport = MakeRect("Viewport", templ);
        NativeRect(viewport)->SetAnchorMin(Vector2f(0.0f, 0.0f));
        NativeRect(viewport)->SetAnchorMax(Vector2f(1.0f, 1.0f));
        NativeRect(viewport)->SetSizeDelta(Vector2f(0.0f, 0.0f));
        GameObject* content = MakeRect("Content", viewport);
        NativeRect(content)->SetAnchorMin(Vector2f(0.0f, 1.0f));
        NativeRect(content)->SetAnchorMax(Vector2f(1.0f, 1.0f));
        NativeRect(content)->SetPivot(Vector2f(0.5f, 1.0f));
        NativeRect(content)->SetAnchoredPosition(Vector2f(0.0f, 0.0f));
        // With the 20 high row in its middle, the content of 28 leaves 4 units above and 4 below.
        NativeRect(content)->SetSizeDelta(Vector2f(0.0f, 28.0f));
        GameObject* item = MakeRect("Item", content);
        // Kept so that a test can put a text inside the row or destroy the row to spoil the
        // template.
        m_Item = item;
        NativeRect(item)->SetAnchorMin(Vector2f(0.0f, 0.5f));
        NativeRect(item)->SetAnchorMax(Vector2f(1.0f, 0.5f));
        NativeRect(item)->SetSizeDelta(Vector2f(0.0f, 20.0f));
        Add<KorvaUI::Toggle>(*item, KorvaUI::GetUILayoutClasses().toggle);
        auto* dropdown = Add<Dropdown>(*root, KorvaUI::GetUILayoutClasses().dropdown);
        dropdown->set_listTemplate(ScriptRect(templ));
        // Switched off only after the row's toggle is in place and the template is assigned, so
        // each test starts with a complete, hidden template.
        templ->Deactivate(kDeactivateNormal);
        // Options go straight into the list, named Choice 0, Choice 1 and so on; a count of 0
        // leaves the list empty.
        for (int i = 0; i < optionCount; ++i)
            UiListAddObject(dropdown->get_options(),
                            KorvaUI::DropdownOption::New(VelmirStringNew(("Choice " + std::to_string(i)).c_str()), nullptr));
        // Attached after the options are in, so the recorded calls come from what the test does
        // next.
        dropdown->valueChanged->AddListener(UITestIntListener());
        // These members follow the latest call. A test that makes two dropdowns has to keep its
        // own pointer to the first.
        m_Dropdown = root;
        m_Template = templ;
        return dropdown;
    }
    static void UiListAddObject(VelmirList* list, VelmirObject* item) { KorvaUI::UiListAddObject(list, item); }
    // Needs an open list: listObject is read without a check and is null once the list is gone.
    static KorvaEngine::RectTransform* ListRect(Dropdown* dropdown)
    {
        return static_cast<KorvaEngine::RectTransform*>(dropdown->listObject->get_transform());
    }
    GameObject* m_Canvas = nullptr;
    GameObject* m_Dropdown = nullptr;
    GameObject* m_Template = nullptr;
    GameObject* m_Item = nullptr; // the template's row toggle
    template <class T> static T* On(KorvaEngine::GameObject* object, VelmirClass* klass)
    {
        // The cast is unchecked, so T has to match `klass`.
        return static_cast<T*>(object->GetComponent(VelmirTypeGetObject(VelmirClassGetType(klass))));
    }
};

TEST_F(DropdownTest, SelectedIndexClampsAndReportsOnlyChanges)
{
    Dropdown* dropdown = MakeDropdown(0.0f, 3);
    // The record of calls is shared, so it is emptied before the step under test.
    UITestCalls().clear();
    // With three options 7 is clamped to 2 and reported as int:2. Setting 2 again changes nothing,
    // so the record must still hold that single entry.
    dropdown->set_selectedIndex(7);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    dropdown->set_selectedIndex(2);
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"int:2"});
}

TEST_F(DropdownTest, EmptyListSizesItsContentFromTheRowOffsets)
{
    Dropdown* dropdown = MakeDropdown(300.0f, 0);
    // Having no options does not stop the list from opening; it has an empty `rows` list, not a
    // null one.
    dropdown->Open();
    ASSERT_TRUE(KorvaUI::IsAlive(dropdown->listObject));
    EXPECT_EQ(dropdown->rows->_size, 0);
    // Content 28 high, the row 20 high at its middle: offsets 4 and -4 on y, so the size delta y is 8.
    KorvaEngine::Transform* content = ListRect(dropdown)->GetChild(0)->GetChild(0);
    EXPECT_NEAR(static_cast<KorvaEngine::RectTransform*>(content)->get_sizeDelta().y, 8.0f, 1e-4f);
}

TEST_F(DropdownTest, RowsAreNamedInOptionOrderAndChoosingTheChosenRowCloses)
{
    Dropdown* dropdown = MakeDropdown(300.0f, 3);
    // Set before opening, so that row 1 is already on when it is clicked below.
    dropdown->set_selectedIndex(1);
    dropdown->Open();
    ASSERT_EQ(dropdown->rows->_size, 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* row = static_cast<DropdownRow*>(KorvaUI::UiListItem(dropdown->rows, i));
        EXPECT_EQ(VelmirStringToUTF8(row->get_gameObject()->get_name()),
                  "Option " + std::to_string(i) + ": Choice " + std::to_string(i));
    }
    // The blocker sits one sorting order below the list's canvas.
    auto* blockerCanvas = static_cast<KorvaEngine::Canvas*>(
        dropdown->blocker->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetUIModuleClasses().canvas))));
    // This puts the list's canvas at 30000.
    EXPECT_EQ(blockerCanvas->get_sortingOrder(), 29999);

    UITestCalls().clear();
    auto* chosen = static_cast<DropdownRow*>(KorvaUI::UiListItem(dropdown->rows, 1));
    // The handler is called directly, so no raycast takes part. A click on a row that is already
    // on must leave it on and still close the list.
    chosen->toggle->HandlePointerClick(KorvaUI::PointerEvent::New(KorvaUI::EventSystem::get_current()));
    EXPECT_TRUE(chosen->toggle->get_isChecked());
    EXPECT_TRUE(UITestCalls().empty()); // no value event
    EXPECT_EQ(dropdown->get_selectedIndex(), 1);
    // The blocker is gone as soon as the choice is made, without waiting for a frame.
    EXPECT_EQ(dropdown->blocker, nullptr);
}

TEST_F(DropdownTest, ListLeavingTheCanvasFlipsUpward)
{
    // Taking the root's pivot as its middle, its bottom edge is at -380 - 15 = -395 and the list
    // would start at -393. Only 7 units remain above the canvas edge at -400, so the list turns
    // upward and its pivot y becomes 0.
    Dropdown* low = MakeDropdown(-380.0f, 2);
    low->Open();
    EXPECT_EQ(ListRect(low)->get_pivot().y, 0.0f);
    // Here the list starts at 300 - 15 + 2 = 287, and even the full 150 would end at 137, well
    // inside the canvas. The pivot keeps the template's 1.
    Dropdown* high = MakeDropdown(300.0f, 2);
    high->Open();
    EXPECT_EQ(ListRect(high)->get_pivot().y, 1.0f);
}

TEST_F(DropdownTest, TemplateProblemsAreLoggedAndKeepTheListShutUntilMended)
{
    enum Problem
    {
        kNoTemplate,
        kToggleOnTheTemplate,
        kToggleUnderAPlainTransform,
        kRowTextOutsideTheToggle,
        kRowImageOutsideTheToggle,
    };
    const struct
    {
        Problem problem;
        const char* message;
    } cases[] = {
        {kNoTemplate, KorvaUI::kDropdownNoTemplateText},
        {kToggleOnTheTemplate, KorvaUI::kDropdownNoRowToggleText},
        {kToggleUnderAPlainTransform, KorvaUI::kDropdownRowParentText},
        {kRowTextOutsideTheToggle, KorvaUI::kDropdownRowTextPlaceText},
        {kRowImageOutsideTheToggle, KorvaUI::kDropdownRowImagePlaceText},
    };
    // Each pass spoils a fresh dropdown in one way and destroys it at the end, so no problem
    // carries over to the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        Dropdown* dropdown = MakeDropdown(300.0f, 2);
        GameObject* templObject = m_Template;
        switch (c.problem)
        {
        case kNoTemplate:
            dropdown->set_listTemplate(nullptr);
            break;
        case kToggleOnTheTemplate:
            // The proper row goes first; otherwise its toggle would still be found and the
            // template would be sound.
            Destroy(m_Item);
            Add<KorvaUI::Toggle>(*templObject, KorvaUI::GetUILayoutClasses().toggle);
            break;
        case kToggleUnderAPlainTransform:
            Destroy(m_Item);
            // The row has a rect of its own, but its parent is made by Make with a plain
            // transform, and that parent is what the check refuses.
            Add<KorvaUI::Toggle>(*MakeRect("Row", Make("Plain", templObject)), KorvaUI::GetUILayoutClasses().toggle);
            break;
        case kRowTextOutsideTheToggle:
            // The caption hangs under the dropdown itself, beside the template, so it is no
            // descendant of the row's toggle.
            dropdown->set_rowText(Add<KorvaUI::Text>(*MakeRect("Caption", m_Dropdown), KorvaUI::GetUIClasses().text));
            break;
        case kRowImageOutsideTheToggle:
            dropdown->set_rowImage(Add<KorvaUI::Image>(*MakeRect("Picture", m_Dropdown), KorvaUI::GetUIClasses().imageClass));
            break;
        }
        // Capture begins after the template has been spoiled, so the message found must come from
        // Open.
        LogCapture log;
        dropdown->Open();
        EXPECT_TRUE(log.Contains(c.message)) << log.Messages();
        EXPECT_FALSE(dropdown->templateIsValid);
        EXPECT_EQ(dropdown->listObject, nullptr);
        // A refused template must be left inactive, so it does not show up on the canvas.
        EXPECT_FALSE(templObject->IsSelfActive());
        if (c.problem == kRowTextOutsideTheToggle)
        {
            // Mended, the next Open prepares the template again and opens.
            dropdown->set_rowText(nullptr);
            dropdown->Open();
            EXPECT_TRUE(dropdown->templateIsValid);
            EXPECT_TRUE(KorvaUI::IsAlive(dropdown->listObject));
        }
        Destroy(m_Dropdown);
    }
}

TEST_F(DropdownTest, OpenLinksTheRowsForTheKeyboardAndTheBlockerClosesTheListAfterItsFade)
{
    Dropdown* dropdown = MakeDropdown(300.0f, 3);
    // Placed under the row's toggle, as the template check demands, so that each row can show the
    // text of its option.
    auto* rowCaption = Add<KorvaUI::Text>(*MakeRect("Label", m_Item), KorvaUI::GetUIClasses().text);
    dropdown->set_rowText(rowCaption);
    dropdown->set_selectedIndex(2);
    // Runs a frame at time 1.0 before opening, which gives the fade a known start for the steps
    // below.
    Frame(1.0);
    dropdown->Open();
    ASSERT_EQ(dropdown->rows->_size, 3);
    // Looks the row up on every call, so it is valid only while the list is open.
    auto row = [&](int32_t i) { return static_cast<DropdownRow*>(KorvaUI::UiListItem(dropdown->rows, i)); };
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(VelmirStringToUTF8(row(i)->text->get_Content()), "Choice " + std::to_string(i));
        EXPECT_EQ(row(i)->toggle->get_isChecked(), i == 2);
        const KorvaUI::Navigation links = row(i)->toggle->get_navigation();
        EXPECT_EQ(links.m_NavMode, KorvaUI::kNavigationExplicitTargets);
        // The links do not wrap round: the first row has nothing before it and the last nothing
        // after it. Row 1 has row 0 for up and left, and row 2 for down and right.
        KorvaUI::Selectable* before = i > 0 ? row(i - 1)->toggle : nullptr;
        KorvaUI::Selectable* after = i < 2 ? row(i + 1)->toggle : nullptr;
        EXPECT_EQ(links.m_SelectOnUp, before);
        EXPECT_EQ(links.m_LeftNeighbour, before);
        EXPECT_EQ(links.m_DownNeighbour, after);
        EXPECT_EQ(links.m_RightNeighbour, after);
    }
    // The first option at the top: row 0 highest above the content's bottom.
    EXPECT_GT(row(0)->rectTransform->get_anchoredPosition().y, row(2)->rectTransform->get_anchoredPosition().y);

    // The list fades in over 0.15 s of real time; the blocker covers its canvas, clear, and a click on it closes.
    auto* group = On<KorvaEngine::CanvasGroup>(dropdown->listObject, KorvaEngine::GetUIModuleClasses().canvasGroup);
    double now = 1.0;
    // Five steps of 0.05 make 0.25 s, safely past the 0.15 s fade.
    for (int i = 0; i < 5; ++i)
        Frame(now += 0.05);
    EXPECT_EQ(group->get_alpha(), 1.0f);
    auto* shield = static_cast<KorvaEngine::RectTransform*>(dropdown->blocker->get_transform());
    EXPECT_EQ(shield->get_anchorMin().x, 0.0f);
    EXPECT_EQ(shield->get_anchorMax().y, 1.0f);
    EXPECT_EQ(shield->get_sizeDelta().x, 0.0f);
    EXPECT_EQ(On<KorvaUI::Image>(dropdown->blocker, KorvaUI::GetUIClasses().imageClass)->get_TintColor().a, 0.0f);
    // The click goes straight to the button's handler. The blocker disappears at once, while the
    // list stays for its fade.
    On<KorvaUI::Button>(dropdown->blocker, KorvaUI::GetUIClasses().button)
        ->HandlePointerClick(KorvaUI::PointerEvent::New(KorvaUI::EventSystem::get_current()));
    EXPECT_EQ(dropdown->blocker, nullptr);
    // One step of 0.05 is a third of the fade, so the list is still there but no longer opaque.
    Frame(now += 0.05);
    ASSERT_TRUE(KorvaUI::IsAlive(dropdown->listObject)); // fading out
    EXPECT_LT(group->get_alpha(), 1.0f);
    // Another 0.25 s takes the fade past its end; only then are the list and its rows gone. The
    // selection stays at 2, because closing through the blocker chooses nothing.
    for (int i = 0; i < 5; ++i)
        Frame(now += 0.05);
    EXPECT_EQ(dropdown->listObject, nullptr);
    EXPECT_EQ(dropdown->rows->_size, 0);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
}

TEST_F(DropdownTest, CloseWhileInactiveDisposesAtOnceSoItOpensAgain)
{
    Dropdown* dropdown = MakeDropdown(300.0f, 2);
    dropdown->Open();
    // Kept for the comparison at the end; it must not be read through once the list is disposed
    // of.
    KorvaEngine::GameObject* first = dropdown->listObject;
    ASSERT_TRUE(KorvaUI::IsAlive(first));
    m_Dropdown->Deactivate(kDeactivateNormal);
    // No Frame follows before the checks, so Close itself must have removed the list and emptied
    // the rows. A list left waiting for its fade would fail here.
    dropdown->Close();
    EXPECT_EQ(dropdown->listObject, nullptr);
    EXPECT_EQ(dropdown->rows->_size, 0);
    m_Dropdown->Activate();
    dropdown->Open();
    ASSERT_NE(dropdown->listObject, nullptr);
    // Opening again makes a new list object instead of bringing back the old one.
    EXPECT_NE(dropdown->listObject, first);
}
} // namespace
} // namespace UITests
