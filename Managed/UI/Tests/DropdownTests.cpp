// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dropdown over a real template (template, viewport, content, one toggle row) under an overlay canvas: the
// index rules, an empty list, choosing the chosen row, rows named in option order, the blocker below the list,
// the list flipped when it would leave the canvas, and a close while the dropdown is inactive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Dropdown.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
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
        NativeRect(content)->SetSizeDelta(Vector2f(0.0f, 28.0f));
        GameObject* item = MakeRect("Item", content);
        NativeRect(item)->SetAnchorMin(Vector2f(0.0f, 0.5f));
        NativeRect(item)->SetAnchorMax(Vector2f(1.0f, 0.5f));
        NativeRect(item)->SetSizeDelta(Vector2f(0.0f, 20.0f));
        Add<KorvaUI::Toggle>(*item, KorvaUI::GetUILayoutClasses().toggle);
        auto* dropdown = Add<Dropdown>(*root, KorvaUI::GetUILayoutClasses().dropdown);
        dropdown->set_listTemplate(ScriptRect(templ));
        templ->Deactivate(kDeactivateNormal);
        for (int i = 0; i < optionCount; ++i)
            UiListAddObject(dropdown->get_options(),
                            KorvaUI::DropdownOption::New(VelmirStringNew(("Choice " + std::to_string(i)).c_str()), nullptr));
        dropdown->valueChanged->AddListener(UITestIntListener());
        m_Dropdown = root;
        return dropdown;
    }
    static void UiListAddObject(VelmirList* list, VelmirObject* item) { KorvaUI::UiListAddObject(list, item); }
    static KorvaEngine::RectTransform* ListRect(Dropdown* dropdown)
    {
        return static_cast<KorvaEngine::RectTransform*>(dropdown->listObject->get_transform());
    }
    GameObject* m_Canvas = nullptr;
    GameObject* m_Dropdown = nullptr;
};

TEST_F(DropdownTest, SelectedIndexClampsAndReportsOnlyChanges)
{
    Dropdown* dropdown = MakeDropdown(0.0f, 3);
    UITestCalls().clear();
    dropdown->set_selectedIndex(7);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    dropdown->set_selectedIndex(2);
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"int:2"});
}

TEST_F(DropdownTest, EmptyListSizesItsContentFromTheRowOffsets)
{
    Dropdown* dropdown = MakeDropdown(300.0f, 0);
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
    EXPECT_EQ(blockerCanvas->get_sortingOrder(), 29999);

    UITestCalls().clear();
    auto* chosen = static_cast<DropdownRow*>(KorvaUI::UiListItem(dropdown->rows, 1));
    chosen->toggle->HandlePointerClick(KorvaUI::PointerEvent::New(KorvaUI::EventSystem::get_current()));
    EXPECT_TRUE(chosen->toggle->get_isChecked());
    EXPECT_TRUE(UITestCalls().empty()); // no value event
    EXPECT_EQ(dropdown->get_selectedIndex(), 1);
    EXPECT_EQ(dropdown->blocker, nullptr);
}

TEST_F(DropdownTest, ListLeavingTheCanvasFlipsUpward)
{
    Dropdown* low = MakeDropdown(-380.0f, 2);
    low->Open();
    EXPECT_EQ(ListRect(low)->get_pivot().y, 0.0f);
    Dropdown* high = MakeDropdown(300.0f, 2);
    high->Open();
    EXPECT_EQ(ListRect(high)->get_pivot().y, 1.0f);
}

TEST_F(DropdownTest, CloseWhileInactiveDisposesAtOnceSoItOpensAgain)
{
    Dropdown* dropdown = MakeDropdown(300.0f, 2);
    dropdown->Open();
    KorvaEngine::GameObject* first = dropdown->listObject;
    ASSERT_TRUE(KorvaUI::IsAlive(first));
    m_Dropdown->Deactivate(kDeactivateNormal);
    dropdown->Close();
    EXPECT_EQ(dropdown->listObject, nullptr);
    EXPECT_EQ(dropdown->rows->_size, 0);
    m_Dropdown->Activate();
    dropdown->Open();
    ASSERT_NE(dropdown->listObject, nullptr);
    EXPECT_NE(dropdown->listObject, first);
}
} // namespace
} // namespace UITests
