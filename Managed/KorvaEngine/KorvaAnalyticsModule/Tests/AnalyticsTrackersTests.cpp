// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The analytics event tracker: the trigger's combinations and repetition limit, the rule operators on numbers,
// the payload's checks of names and required parameters, and members read by name from a scene object.
#include "Managed/KorvaEngine/KorvaAnalyticsModule/AnalyticsTrackers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace AnalyticsTrackersTests
{
namespace
{
using namespace KorvaEngine::Analytics;
using CoreModuleTests::CatchManaged;

// A scene object whose members the rules read.
struct Probe : KorvaEngine::Object
{
    // Rules find this member through the name registered in LoadTrackerTestTypes, not through its
    // C++ name.
    double distance;
    VelmirString* label;
    // Registered as the getter of the property "twice". No field has that name, so reading it
    // exercises the step from fields to properties.
    double get_twice() { return distance * 2.0; }
};
// Set when "TrackerTests.dll" is loaded; not usable before SetUp has opened that assembly.
VelmirClass* s_Probe = nullptr;

// The tracker's component stands alone: no game object.
VelmirObject* TrackerNoGameObject(VelmirObject*)
{
    return nullptr;
}

// No analytics service: sends answer "not initialised".
void* TrackerNoHandler(VelmirObject*)
{
    return nullptr;
}

void LoadTrackerTestTypes(VelmirImage* image)
{
    // The parent is taken from the core module's classes, so the core module must be loaded before
    // this loader runs. The size covers the inherited part of the wrapper as well as the members
    // of Probe.
    s_Probe = VelmirImageAddClass(image, {.nameSpace = "TrackerTests",
                                          .name = "Probe",
                                          .parent = KorvaEngine::GetCoreModuleClasses().object,
                                          .size = sizeof(Probe)});
    // The property names its getter by text, so the method "get_twice" is registered ahead of it.
    // The null setter makes the property read-only.
    VelmirClassBuilder(s_Probe)
        .Field("distance", VelmirCorlibType(kVelmirCorlibDouble), &Probe::distance)
        .Field("label", VelmirCorlibType(kVelmirCorlibString), &Probe::label)
        .Method<&Probe::get_twice>("get_twice", VelmirCorlibType(kVelmirCorlibDouble), {})
        .Property("twice", "get_twice", nullptr);
}

class AnalyticsTrackersTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        KorvaEngine::RegisterKorvaAnalyticsModuleAssembly();
        if (!registered)
        {
            VelmirRegisterAssembly("TrackerTests.dll", &LoadTrackerTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kKorvaAnalyticsModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "TrackerTests.dll"), nullptr);
        // This must follow the opening of the test assembly, which is what fills s_Probe.
        m_Probe = static_cast<Probe*>(NewLiveWrapper(s_Probe));
        VelmirAddInternalCall("KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Create",
                              reinterpret_cast<const void*>(&TrackerNoHandler));
        VelmirAddInternalCall("KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&TrackerNoGameObject));
    }
    const KorvaEngine::KorvaAnalyticsModuleClasses& Classes() { return KorvaEngine::GetKorvaAnalyticsModuleClasses(); }
    // Allocates without running a constructor. Types that own a list or other objects, such as the
    // trigger and the payload, need Construct before those are touched.
    template <class T> T* New(VelmirClass* klass) { return static_cast<T*>(VelmirObjectNew(klass)); }
    // The value is held as text beside the name of its type: Fixed("System.Double", "0.3") is
    // compared as the number 0.3. Kind 1 selects this fixed text. A null text leaves the value
    // unset.
    ValueSource* Fixed(const char* declared, const char* text)
    {
        ValueSource* value = New<ValueSource>(Classes().valueSource);
        value->m_Kind = 1;
        value->m_DeclaredType = VelmirStringNew(declared);
        value->m_FixedValue = text != nullptr ? VelmirStringNew(text) : nullptr;
        return value;
    }
    // The path is resolved when a rule is tested, not here, so a test may change m_Probe->distance
    // after building its rules.
    TrackedProperty* Member(const char* path)
    {
        TrackedProperty* property = New<TrackedProperty>(Classes().trackedProperty);
        property->m_Target = m_Probe;
        property->m_Path = VelmirStringNew(path);
        return property;
    }
    // In these tests operator 0 is equal, 1 is not equal, 6 is strictly between and 7 is between
    // with both ends included. The range operators need c as their upper bound; for the others
    // m_Value2 stays null.
    TrackerRule* Rule(int32_t op, const char* a, const char* c = nullptr)
    {
        TrackerRule* rule = New<TrackerRule>(Classes().trackerRule);
        rule->m_Target = Member("distance");
        rule->m_Operator = op;
        rule->m_Value = Fixed("System.Double", a);
        rule->m_Value2 = c != nullptr ? Fixed("System.Double", c) : nullptr;
        return rule;
    }
    // Rules are switched on here; with m_ApplyRules false, neither the rules nor the repetition
    // limit would have an effect.
    TrackerTrigger* Trigger(int32_t combination, std::initializer_list<TrackerRule*> rules)
    {
        TrackerTrigger* trigger = New<TrackerTrigger>(Classes().trackerTrigger);
        trigger->Construct();
        trigger->m_ApplyRules = true;
        trigger->m_Combination = combination;
        // VelmirListAdd takes the address of the element. The element is itself a reference, so it
        // gets the address of the pointer, not the object.
        for (TrackerRule* rule : rules)
            VelmirListAdd(trigger->m_Rules, &rule);
        return trigger;
    }
    // Requirement 1 marks the parameter as required. Required parameters that share a group are
    // judged together, while a null group means that the parameter must be valid by itself.
    EventParameter* Parameter(const char* name, int32_t requirement, const char* group, ValueSource* value)
    {
        EventParameter* parameter = New<EventParameter>(Classes().eventParameter);
        parameter->m_Name = VelmirStringNew(name);
        parameter->m_Requirement = requirement;
        parameter->m_Group = group != nullptr ? VelmirStringNew(group) : nullptr;
        parameter->m_Value = value;
        return parameter;
    }

    Probe* m_Probe = nullptr;
};

TEST_F(AnalyticsTrackersTest, BothTrackersHaveTheirPathInTheComponentMenu)
{
    const std::pair<VelmirClass*, const char*> cases[] = {
        {Classes().analyticsEventTracker, "Analytics/Analytics Event Tracker"},
        {Classes().analyticsTracker, "Analytics/AnalyticsTracker"},
    };
    for (const auto& [klass, path] : cases)
    {
        SCOPED_TRACE(path);
        std::string found;
        void* iterator = nullptr;
        // The attribute data has to be turned into an instance before its path can be read. A
        // class without the menu attribute leaves the text empty and fails the comparison.
        while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
            if (VelmirAttributeGetClass(attribute) == KorvaEngine::GetCoreModuleClasses().componentMenuPath)
                found = VelmirStringToUTF8(
                    static_cast<KorvaEngine::ComponentMenuPath*>(VelmirAttributeCreateInstance(attribute, nullptr))
                        ->m_ComponentMenu);
        EXPECT_EQ(found, path);
    }
}

TEST_F(AnalyticsTrackersTest, TriggerCombinationsOverEmptyRulesAndWithoutRules)
{
    // Combination 1 fails on an empty rule list, as checked below, so passing here shows that the
    // rules were skipped. Three passes under a limit of 1, with the count still 0, show that the
    // limit is skipped as well.
    TrackerTrigger* plain = Trigger(1, {});
    plain->m_ApplyRules = false;
    plain->m_RepetitionLimit = 1;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(plain->Test(nullptr));
    EXPECT_EQ(plain->m_RepetitionCount, 0);
    EXPECT_TRUE(Trigger(0, {})->Test(nullptr));
    EXPECT_FALSE(Trigger(1, {})->Test(nullptr));
    EXPECT_TRUE(Trigger(2, {})->Test(nullptr));
    EXPECT_FALSE(Trigger(3, {})->Test(nullptr));
}

TEST_F(AnalyticsTrackersTest, NumbersCompareWithinTheToleranceAndRanges)
{
    // In doubles this sum is 0.30000000000000004, which is not the same number as 0.3. Equality
    // has to allow for the tiny difference, and inequality has to refuse it by the same tolerance.
    m_Probe->distance = 0.1 + 0.2;
    EXPECT_TRUE(Rule(0, "0.3")->Test());
    EXPECT_FALSE(Rule(1, "0.3")->Test());
    const struct
    {
        double x;
        bool strictly;
        bool inclusive;
    } cases[] = {{1.0, false, true}, {2.0, true, true}, {3.0, false, true}, {4.0, false, false}};
    // With the bounds 1 and 3, the value 2 passes both operators, the ends 1 and 3 pass only
    // operator 7, and 4 passes neither.
    for (const auto& c : cases)
    {
        m_Probe->distance = c.x;
        EXPECT_EQ(Rule(6, "1", "3")->Test(), c.strictly) << c.x;
        EXPECT_EQ(Rule(7, "1", "3")->Test(), c.inclusive) << c.x;
    }
    // Properties are read when no field has the name.
    TrackerRule* twice = Rule(0, "8");
    // The distance is still 4.0 from the last case above, so "twice" reads 8. Changing the order
    // of the cases changes this expected value too.
    twice->m_Target = Member("twice");
    EXPECT_TRUE(twice->Test());
}

TEST_F(AnalyticsTrackersTest, AnIncompleteRuleWarnsAndFailsWhileTheOthersAreTested)
{
    m_Probe->distance = 5.0;
    // Its value would match the distance, so the missing target is the one reason for this rule to
    // fail.
    TrackerRule* missing = Rule(0, "5");
    missing->m_Target = nullptr;
    // Combination 1 passes when one rule passes. The incomplete rule counts as failed instead of
    // ending the test, and the second rule then carries the result.
    TrackerTrigger* trigger = Trigger(1, {missing, Rule(0, "5")});
    EXPECT_TRUE(trigger->Test(nullptr));
    // One line in all: the complete rule logs nothing. The text says "rule 1" for the first entry
    // of the list, so rules are numbered from one.
    ASSERT_EQ(CoreModuleTests::RecordedManagedLog().size(), 1u);
    EXPECT_EQ(CoreModuleTests::RecordedManagedLog()[0].type, 2);
    EXPECT_EQ(CoreModuleTests::RecordedManagedLog()[0].text,
              "Analytics event tracker rule 1 was not tested: the tracked property or its value is missing");
}

TEST_F(AnalyticsTrackersTest, TheRepetitionLimitRefusesTheThirdPassingAttempt)
{
    m_Probe->distance = 5.0;
    TrackerTrigger* trigger = Trigger(0, {Rule(0, "5")});
    // With a limit of 2 the count goes to 1, then 2, and the third attempt is refused although its
    // rule still holds. The refused attempt is not counted, so the count stays at 2.
    trigger->m_RepetitionLimit = 2;
    EXPECT_TRUE(trigger->Test(nullptr));
    EXPECT_TRUE(trigger->Test(nullptr));
    EXPECT_FALSE(trigger->Test(nullptr));
    EXPECT_EQ(trigger->m_RepetitionCount, 2);
}

TEST_F(AnalyticsTrackersTest, ThePayloadChecksNamesAndRequiredParameters)
{
    EventPayload* payload = New<EventPayload>(Classes().eventPayload);
    payload->Construct();
    auto add = [&](EventParameter* parameter) { VelmirListAdd(payload->m_Parameters, &parameter); };
    // A required group passes with one valid member; an ungrouped required text that is empty blocks.
    add(Parameter("a", 1, "g", Fixed("System.String", "")));
    // The empty text of "a" is invalid, but "x" in the same group is valid, so the group as a
    // whole is satisfied.
    add(Parameter("b", 1, "g", Fixed("System.String", "x")));
    EXPECT_TRUE(payload->IsRequiredDataValid());
    add(Parameter("c", 1, nullptr, Fixed("System.String", "")));
    EXPECT_FALSE(payload->IsRequiredDataValid());

    EventPayload* unnamed = New<EventPayload>(Classes().eventPayload);
    unnamed->Construct();
    // The value is valid and the parameter is not required, which leaves the empty parameter name
    // as the cause of the failure.
    EventParameter* parameter = Parameter("", 0, nullptr, Fixed("System.Int32", "3"));
    VelmirListAdd(unnamed->m_Parameters, &parameter);
    EXPECT_FALSE(unnamed->IsCustomDataValid());
    // Send checks the event name too, so it is filled in here to let the call get as far as the
    // parameters.
    unnamed->m_Name = VelmirStringNew("jump");
    std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { unnamed->Send(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, TrackerTexts::kInvalidCustomData);

    // This payload has no parameters that could be at fault, so the exception comes from the
    // absent event name alone.
    EventPayload* nameless = New<EventPayload>(Classes().eventPayload);
    nameless->Construct();
    raised = CatchManaged([&] { nameless->Send(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, TrackerTexts::kNoEventName);
}
TEST_F(AnalyticsTrackersTest, TheTimerWaitsThenAttemptsUntilTheLimitRefuses)
{
    AnalyticsEventTracker* tracker = static_cast<AnalyticsEventTracker*>(NewLiveWrapper(Classes().analyticsEventTracker));
    // Construct creates the trigger with its rule list and the payload, all of which are used
    // directly below.
    tracker->Construct();
    m_Probe->distance = 5.0;
    // The passing rule is needed for the limit to matter: a trigger that does not apply its rules
    // does not count repetitions.
    TrackerRule* rule = Rule(0, "5");
    VelmirListAdd(tracker->m_Trigger->m_Rules, &rule);
    tracker->m_Trigger->m_ApplyRules = true;
    tracker->m_Trigger->m_Kind = 2;
    tracker->m_Trigger->m_InitialDelay = 2.0f;
    tracker->m_Trigger->m_RepeatDelay = 0.0f;
    tracker->m_Trigger->m_RepetitionLimit = 1;
    // The spaces around the name are deliberate input: the log line below says 'tick', so the name
    // is trimmed before it is sent.
    tracker->m_EventPayload->m_Name = VelmirStringNew(" tick ");
    TrackerTimer* timer = tracker->TimedTrigger();

    // The first step yields the initial delay as a WaitForSeconds object. The log is still empty,
    // so no attempt is made before that wait.
    ASSERT_TRUE(timer->MoveNext());
    ASSERT_NE(timer->get_Current(), nullptr);
    EXPECT_EQ(VelmirObjectGetClass(timer->get_Current()), KorvaEngine::GetCoreModuleClasses().waitForSeconds);
    EXPECT_TRUE(CoreModuleTests::RecordedManagedLog().empty());

    ASSERT_TRUE(timer->MoveNext());           // the attempt passes and sends: no service, so the warning
    EXPECT_EQ(timer->get_Current(), nullptr); // one frame
    ASSERT_EQ(CoreModuleTests::RecordedManagedLog().size(), 1u);
    EXPECT_EQ(CoreModuleTests::RecordedManagedLog()[0].text, "The analytics event 'tick' was not sent (1).");

    // MoveNext still answers true, so a refusal does not end the timer. The count stays at 1 and
    // the log keeps its single line.
    ASSERT_TRUE(timer->MoveNext()); // the limit refuses the next attempt: nothing more is sent
    EXPECT_EQ(CoreModuleTests::RecordedManagedLog().size(), 1u);
    EXPECT_EQ(tracker->m_Trigger->m_RepetitionCount, 1);
}

TEST_F(AnalyticsTrackersTest, TheOlderTrackerSendsTheCurrentMemberTexts)
{
    AnalyticsTracker* tracker = static_cast<AnalyticsTracker*>(NewLiveWrapper(Classes().analyticsTracker));
    tracker->Construct();
    // A fixed value that is not null switches the entry to that value; otherwise the text comes
    // from the member named by path on the target.
    auto field = [&](const char* name, KorvaEngine::Object* target, const char* path, VelmirObject* fixed)
    {
        TrackedField* entry = New<TrackedField>(Classes().trackedField);
        entry->m_Name = VelmirStringNew(name);
        entry->m_Target = target;
        entry->m_Path = path != nullptr ? VelmirStringNew(path) : nullptr;
        entry->m_UseFixedValue = fixed != nullptr;
        entry->m_FixedValue = fixed;
        VelmirListAdd(tracker->m_Fields, &entry);
        return entry;
    };
    m_Probe->distance = 5.0;
    const int32_t three = 3;
    // The boxed integer becomes the text "3", and the double 5.0 read from the probe becomes "5",
    // without decimals.
    field("level", nullptr, nullptr, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &three));
    field("distance", m_Probe, "distance", nullptr);
    // This entry is left out of the dictionary altogether instead of being stored with an empty
    // text, so two entries are expected from three fields.
    field("skipped", nullptr, "distance", nullptr); // no live target and no fixed value
    tracker->BuildParameters();
    VelmirDictionary* parameters = tracker->m_Parameters;
    std::vector<std::string> entries;
    // The dictionary's storage is read directly. Slots 0 to _count - 1 are in insertion order, as
    // nothing was removed, and each holds a reference, hence the pointer-sized elements.
    for (int32_t i = 0; i < parameters->_count; ++i)
        entries.push_back(
            VelmirStringToUTF8(*static_cast<VelmirString**>(VelmirArrayAddressAt(parameters->_keys, sizeof(void*), i))) + "=" +
            VelmirStringToUTF8(*static_cast<VelmirString**>(VelmirArrayAddressAt(parameters->_values, sizeof(void*), i))));
    EXPECT_EQ(entries, (std::vector<std::string>{"level=3", "distance=5"}));

    // A path part that names no member gives null, which the parameter text cannot take.
    field("broken", m_Probe, "nothing", nullptr);
    // This build goes over "level" and "distance" a second time, so names left from the first
    // build must not raise a duplicate key error in place of the expected exception. Unlike
    // "skipped", the broken field has a live target, so it is not passed over.
    std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { tracker->BuildParameters(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
}
} // namespace
} // namespace AnalyticsTrackersTests
