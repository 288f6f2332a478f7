// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The event trigger: stored entries wired to the dispatched events of its object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventTrigger.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace UITests
{
namespace
{
using Calls = std::vector<std::string>;

// Sends events to an EventTrigger and checks that only entries with the matching kind run, then
// checks that renamed stored fields can still be found under their old names. Entry() builds an
// entry with one listener, a test places entries in the trigger's list, and the event arrives
// through EventDispatch or by a direct Execute on the trigger. Listeners write "first" or "second"
// to the shared call log, which shows both the entries that ran and their order. The field name
// test needs no trigger and only queries the conversion registry.
class EventTriggerTest : public UITest
{
protected:
    KorvaUI::TriggerEntry* Entry(int32_t kind, const char* listener)
    {
        auto* entry = static_cast<KorvaUI::TriggerEntry*>(VelmirObjectNew(KorvaUI::GetUIClasses().triggerEntry));
        // Construct sets the kind to click and creates the callback. It must run before the next
        // two lines, which replace that kind and add to that callback.
        entry->Construct();
        entry->kindId = kind;
        entry->action->AddListener(UITestTriggerListener(listener));
        return entry;
    }
};

TEST_F(EventTriggerTest, EntriesOfTheDeliveredKindRunInListOrder)
{
    GameObject* object = Make("Trigger");
    auto* trigger = Add<KorvaUI::EventTrigger>(*object, KorvaUI::GetUIClasses().eventTrigger);
    const int32_t click = static_cast<int32_t>(KorvaUI::HandlerKind::PointerClick);
    const int32_t down = static_cast<int32_t>(KorvaUI::HandlerKind::PointerDown);
    // The entry that logs "second" is listed first, so the expected log follows the list and
    // nothing else. The down entry between the two click entries would add another "second" if it
    // ran.
    KorvaUI::UiListAddObject(trigger->get_triggers(), Entry(click, "OnSecondTrigger"));
    KorvaUI::UiListAddObject(trigger->get_triggers(), Entry(down, "OnSecondTrigger"));
    KorvaUI::UiListAddObject(trigger->get_triggers(), Entry(click, "OnFirstTrigger"));
    auto* target = reinterpret_cast<KorvaEngine::GameObject*>(Wrap(object));
    EXPECT_TRUE(KorvaUI::EventDispatch::Execute<KorvaUI::PointerClickHandler>(target, KorvaUI::PointerEvent::New(nullptr)));
    EXPECT_EQ(UITestCalls(), (Calls{"second", "first"}));
    // A new entry starts as a click entry with an empty callback.
    auto* fresh = static_cast<KorvaUI::TriggerEntry*>(VelmirObjectNew(KorvaUI::GetUIClasses().triggerEntry));
    fresh->Construct();
    EXPECT_EQ(fresh->kindId, click);
    EXPECT_NE(fresh->action, nullptr);
}

TEST_F(EventTriggerTest, EachHandlerKindRunsOnlyTheEntriesOfItsOwnIdentifier)
{
    GameObject* object = Make("Trigger");
    auto* trigger = Add<KorvaUI::EventTrigger>(*object, KorvaUI::GetUIClasses().eventTrigger);
    auto* target = reinterpret_cast<KorvaEngine::GameObject*>(Wrap(object));
    // The loop visits each kind from 0 to kHandlerKindCount - 1, so a new kind inside that range
    // is tested without a change here.
    for (int32_t kind = 0; kind < KorvaUI::kHandlerKindCount; ++kind)
    {
        const auto handler = static_cast<KorvaUI::HandlerKind>(kind);
        SCOPED_TRACE(KorvaUI::EventDispatch::KindName(handler));
        // The neighbouring identifier is never delivered by this kind's handler.
        VelmirList* entries = KorvaUI::NewUiList(KorvaUI::GetUIClasses().triggerEntry);
        // The modulo wraps the last kind round to 0, so it has a neighbour too. This entry stands
        // before the matching one, and a loose match would log "second" first.
        KorvaUI::UiListAddObject(entries, Entry((kind + 1) % KorvaUI::kHandlerKindCount, "OnSecondTrigger"));
        KorvaUI::UiListAddObject(entries, Entry(kind, "OnFirstTrigger"));
        // Replacing the whole list drops the entries of the previous kind, which would otherwise
        // build up over the loop.
        trigger->set_triggers(entries);
        // The log is shared by all passes, so it is emptied before each delivery.
        UITestCalls().clear();
        // Move gets an axis record, and a pointer record serves the other kinds. The cast gives
        // both branches the common base type that the conditional operator needs.
        KorvaUI::UiEvent* record = handler == KorvaUI::HandlerKind::Move
                                       ? static_cast<KorvaUI::UiEvent*>(VelmirObjectNew(KorvaUI::GetUIClasses().axisEvent))
                                       : KorvaUI::PointerEvent::New(nullptr);
        EXPECT_TRUE(KorvaUI::EventDispatch::Execute(target, record, handler));
        EXPECT_EQ(UITestCalls(), (Calls{"first"}));
    }
}

TEST_F(EventTriggerTest, AListNeverSetIsCreatedEmptyOnAccess)
{
    auto* trigger = Add<KorvaUI::EventTrigger>(*Make("Trigger"), KorvaUI::GetUIClasses().eventTrigger);
    // The field is cleared directly to get the state of a trigger whose list was never set.
    trigger->m_Triggers = nullptr;
    trigger->Execute(static_cast<int32_t>(KorvaUI::HandlerKind::Submit), KorvaUI::PointerEvent::New(nullptr));
    // The raw field is checked before the getter is called, because the getter could create the
    // list itself and hide whether Execute had done so.
    ASSERT_NE(trigger->m_Triggers, nullptr);
    EXPECT_EQ(trigger->get_triggers()->_size, 0);
    EXPECT_TRUE(UITestCalls().empty());
}

TEST_F(EventTriggerTest, StoredFieldsKeepReadingTheirFormerKeys)
{
    struct Case
    {
        const char* className;
        const char* field;
        const char* formerKey;
    };
    // The two input modules share a field name but have different former keys, so the lookup has
    // to take the class into account as well as the field.
    const Case cases[] = {
        {"EventTrigger", "m_Triggers", "delegates"},
        {"EventSystem", "m_InitialSelection", "m_Selected"},
        {"StandaloneInputModule", "m_ForceModuleActive", "m_AllowActivationOnMobileDevice"},
        {"TouchInputModule", "m_ForceModuleActive", "m_AllowActivationOnStandalone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        const auto rows = FindFieldNameConversions(c.className, c.field);
        // Exactly one row is required, and the check is fatal because rows[0] is read next.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_STREQ(rows[0].oldName, c.formerKey);
    }
}
} // namespace
} // namespace UITests
