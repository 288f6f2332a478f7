// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/CoreScriptingClasses.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingManagerTests
{
namespace
{
// Counts matches of `part` in `text`, resuming one character past the last match, so overlapping
// ones count too: "aa" occurs twice in "aaa". An empty `part` matches at each position including
// the end, giving 3 for "ab", and the loop still stops there.
size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A manager whose assemblies are loaded and reachable through the class lookups, tables not yet built.
class CoreScriptingClassesTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        UseStandardAssemblyList(*m_Manager);
        // Messages from loading go to this capture, which ends with SetUp, so a capture opened by
        // a test holds just what that test caused.
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
};
} // namespace

TEST(CoreScriptingClasses, SlotsFollowTheRecordInOrderWithTheListedLookupKinds)
{
    const CoreScriptingSlot* slots = GetCoreScriptingSlots();
    // Indexed by the slot's kind, so the four lookup kinds have to be the values 0 to 3.
    int counts[4] = {};
    // Used for the addresses of its members; the values in it are not read.
    CoreScriptingClasses record{};
    const char* base = reinterpret_cast<const char*>(&record);
    for (int i = 0; i < kCoreScriptingClassSlotCount; ++i)
    {
        SCOPED_TRACE(slots[i].className);
        ++counts[slots[i].kind];
        // The kind decides which member pointer of the slot is meaningful: `methodSlot` for the
        // two method kinds, `classSlot` for the two class kinds.
        const bool isMethod = slots[i].kind == kCoreRequiredMethod || slots[i].kind == kCoreOptionalMethod;
        EXPECT_EQ(isMethod, slots[i].methodName != nullptr);
        const char* member = isMethod ? reinterpret_cast<const char*>(&(record.*slots[i].methodSlot))
                                      : reinterpret_cast<const char*>(&(record.*slots[i].classSlot));
        // Slot i must lie i pointers into the record, for example slot 3 at byte 24 with 8-byte
        // pointers. A member added to the record without a table row at the same position shifts
        // the ones behind it and fails here.
        EXPECT_EQ(member - base, static_cast<ptrdiff_t>(i * sizeof(void*)));
    }
    // What the engine's core module leaves out is optional (162 classes and 19 methods of the full list).
    EXPECT_EQ(counts[kCoreRequiredClass], 18);
    EXPECT_EQ(counts[kCoreOptionalClass], 240);
    EXPECT_EQ(counts[kCoreRequiredMethod], 38);
    EXPECT_EQ(counts[kCoreOptionalMethod], 22);
}

TEST_F(CoreScriptingClassesTest, MissingRequiredSlotsLogOncePerBuildAndOptionalOnesStaySilent)
{
    LogCapture log;
    // Called directly, with the capture already open, so the lookups run now and their messages
    // are seen whether or not a record existed before.
    BuildCoreScriptingClasses();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // A required method that is not found leaves its slot null and logs one error; code that uses
    // the slot has to expect null.
    EXPECT_EQ(core.applicationCallLogCallback, nullptr);
    EXPECT_EQ(CountOccurrences(log.Text(),
                               "Unable to find method CallLogCallback in [KorvaEngine.CoreModule.dll]KorvaEngine.Application"),
              1u);
    EXPECT_EQ(core.allocator, nullptr);
    EXPECT_EQ(core.deallocateOnJobCompletionAttribute, nullptr);
    // The newline ties the match to a name that ends its line; a longer name that merely contains
    // this word does not count.
    EXPECT_FALSE(log.Contains("Allocator\n"));
    EXPECT_FALSE(log.Contains("DeallocateOnJobCompletionAttribute"));
    EXPECT_FALSE(log.Contains("AppendDiagnosticSwitchToList"));
    EXPECT_EQ(CountOccurrences(log.Text(), "Unable to find type [KorvaEngine.CoreModule.dll]KorvaEngine.iOS.LocalNotification"),
              1u);
    EXPECT_EQ(core.localNotification, nullptr);
    // Present ones are filled, whether class or method.
    EXPECT_NE(core.object, nullptr);
    EXPECT_NE(core.transform, nullptr);
    EXPECT_NE(core.applicationInternalApplicationWantsToQuit, nullptr);
    // Comparing the name shows that the slot received its own method, which a plain null check
    // would not.
    EXPECT_STREQ(VelmirMethodGetName(core.stackTraceUtilitySetProjectFolder), "SetProjectFolder");
}

// The scripting manager's start reads the core table before its class-table set-up: the set-up keeps the record,
// so what is missing is reported once.
TEST_F(CoreScriptingClassesTest, AStartBuildsTheCoreTableOnce)
{
    CommonScriptingClasses& common = m_Manager->GetCommonClasses();
    // The record is destroyed first, so that the build happens inside the capture opened below.
    TearDownScriptingClasses(common);
    LogCapture log;
    // This access builds the record and logs the missing slots; the set-up that follows must find
    // it and leave it alone.
    const CoreScriptingClasses* built = &GetCoreScriptingClasses();
    SetUpScriptingClasses(common);
    EXPECT_EQ(GetCoreScriptingClassesPtr(), built);
    // A rebuilt record could land at the same address, so the pointer comparison is backed by the
    // message count: a second build would make it 2.
    EXPECT_EQ(CountOccurrences(log.Text(),
                               "Unable to find method CallLogCallback in [KorvaEngine.CoreModule.dll]KorvaEngine.Application"),
              1u)
        << log.Text();
    // Shows that the set-up did its own work and did not stop at the existing core record.
    EXPECT_NE(common.korvaEngineImage, nullptr);
}

TEST_F(CoreScriptingClassesTest, TearDownDestroysTheRecordAndTheNextUseBuildsAFreshOne)
{
    // Record and common classes must exist beforehand, or the null checks after the tear-down
    // would prove nothing.
    ASSERT_NE(GetCoreScriptingClassesPtr(), nullptr);
    CommonScriptingClasses& common = m_Manager->GetCommonClasses();
    ASSERT_NE(common.int32, nullptr);
    TearDownScriptingClasses(common);
    // The pointer getter reports the record without building one, while GetCoreScriptingClasses
    // builds it on demand. This check therefore has to come before the call to the latter below.
    EXPECT_EQ(GetCoreScriptingClassesPtr(), nullptr);
    EXPECT_EQ(common.int32, nullptr);
    EXPECT_EQ(common.korvaEngineImage, nullptr);

    LogCapture log;
    EXPECT_NE(GetCoreScriptingClasses().object, nullptr);
    EXPECT_NE(GetCoreScriptingClassesPtr(), nullptr);
}

TEST_F(CoreScriptingClassesTest, PlayerLoopClassesAreFoundByPhaseAndStepName)
{
    VelmirClass* phase = GetCoreScriptingClasses().playerLoopEarlyUpdate;
    VelmirClass* step = GetCoreScriptingClasses().playerLoopEarlyUpdateClearLines;
    ASSERT_NE(phase, nullptr);
    ASSERT_NE(step, nullptr);
    // The step class is nested in its phase class, which is what the "phase/step" lookup names
    // reflect.
    EXPECT_EQ(VelmirClassGetDeclaringType(step), phase);
    EXPECT_EQ(FindCorePlayerLoopClass("EarlyUpdate"), phase);
    EXPECT_EQ(FindCorePlayerLoopClass("EarlyUpdate/ClearLines"), step);
    // The step exists under EarlyUpdate, so a lookup that ignored the phase part would wrongly
    // find it here.
    EXPECT_EQ(FindCorePlayerLoopClass("FixedUpdate/ClearLines"), nullptr);
    // "Object" has a slot in the core table but is no player loop class, so the search must not
    // reach beyond the player loop slots.
    EXPECT_EQ(FindCorePlayerLoopClass("Object"), nullptr);

    // The player loop reads its step classes through the core table.
    ScriptingClassPtr steps[kDefaultPlayerLoopStepTypeCount] = {};
    // Steps whose class is missing stay null; index i means the same step here and in
    // GetDefaultPlayerLoopStepName.
    FillDefaultPlayerLoopStepTypes(steps);
    int found = 0;
    for (int i = 0; i < kDefaultPlayerLoopStepTypeCount; ++i)
        if (steps[i] != nullptr)
        {
            ++found;
            EXPECT_STREQ(GetDefaultPlayerLoopStepName(i), "EarlyUpdate/ClearLines");
        }
    // Without this count the loop would also pass when no step had been filled.
    EXPECT_EQ(found, 1);
}
} // namespace ScriptingManagerTests
