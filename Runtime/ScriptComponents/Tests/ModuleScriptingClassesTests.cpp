// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingManagerTests
{
namespace
{
// What the managed GUIUtility.EndGUIFromException of the test module does.
enum class EndGUIAnswer
{
    kTrue,
    kFalse,
    // Throws a managed exception instead of giving an answer.
    kRaise,
};
// The mirror's functions are static, so a test steers them through this variable; SetUp puts it
// back to kTrue.
EndGUIAnswer s_EndGUIAnswer = EndGUIAnswer::kTrue;
int s_BeginGUICalls = 0;

// Native functions that act as the bodies of the test module's managed methods; LoadIMGUIModule
// binds them by name.
struct GUIUtilityMirror
{
    static bool EndGUIFromException(VelmirObject*)
    {
        if (s_EndGUIAnswer == EndGUIAnswer::kRaise)
            RaiseArgumentException("EndGUIFromException failed");
        return s_EndGUIAnswer == EndGUIAnswer::kTrue;
    }
    // Raises for skin mode 1.
    static void BeginGUI(int32_t skinMode, int32_t, int32_t)
    {
        // Counted before the raise, so a call that throws is counted as well.
        ++s_BeginGUICalls;
        if (skinMode == 1)
            RaiseArgumentException("BeginGUI failed");
    }
};

// "KorvaEngine.IMGUIModule.dll" with KorvaEngine.GUIUtility's EndGUIFromException and BeginGUI only.
void LoadIMGUIModule(VelmirImage* image)
{
    VelmirClass* guiUtility = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "GUIUtility"});
    // The types listed for each method have to match the mirror's parameters in number and order,
    // and the names are what the class table looks up.
    VelmirClassBuilder(guiUtility)
        .Method<&GUIUtilityMirror::EndGUIFromException>("EndGUIFromException", VelmirCorlibType(kVelmirCorlibBoolean),
                                                        {{VelmirCorlibType(kVelmirCorlibException), "exception"}})
        .Method<&GUIUtilityMirror::BeginGUI>("BeginGUI", VelmirCorlibType(kVelmirCorlibVoid),
                                             {{VelmirCorlibType(kVelmirCorlibInt32), "skinMode"},
                                              {VelmirCorlibType(kVelmirCorlibInt32), "instanceID"},
                                              {VelmirCorlibType(kVelmirCorlibInt32), "useGUILayout"}});
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A scripting manager over the standard list plus the IMGUI test module; the physics module is not loaded.
class ModuleScriptingClassesTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        // The assembly registration outlives a single test, so it is made once for all tests of
        // this fixture.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("KorvaEngine.IMGUIModule.dll", &LoadIMGUIModule);
            registered = true;
        }
        // The base fixture's manager gives way to one whose assembly list includes the IMGUI
        // module. The capture around the awakening takes in the reports about everything the small
        // test module lacks.
        DeleteObjectInstance(m_Manager);
        {
            LogCapture log;
            AwakeNewManager();
        }
        s_EndGUIAnswer = EndGUIAnswer::kTrue;
        s_BeginGUICalls = 0;
    }
    void AwakeNewManager()
    {
        m_Manager = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
            TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The two lists run in parallel: types[i] belongs to names[i], so "Game.dll" at index 3
        // gets the 1. Adding an assembly means extending both.
        dynamic_array<core::string> names(kMemTempAlloc);
        for (const char* name : {"KorvaEngine.dll", "KorvaEngine.CoreModule.dll", "KorvaEngine.TestModule.dll", "Game.dll",
                                 "KorvaEngine.IMGUIModule.dll"})
            names.push_back(core::string(name));
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (int32_t type : {0, 2, 0, 1, 2})
            types.push_back(type);
        m_Manager->SetAssemblyList(names, types);
        m_Manager->AwakeAfterLoad(0);
    }
};
} // namespace

TEST_F(ModuleScriptingClassesTest, TablesHoldTheirSlotCountsInRecordOrder)
{
    struct Case
    {
        const ModuleScriptingTableInfo& info;
        size_t slots;
    };
    // Adding or removing a record in a module's table means changing its count here.
    const Case cases[] = {{GetPhysicsScriptingClassesInfo(), 9},
                          {GetAnimationScriptingClassesInfo(), 33},
                          {GetUIScriptingClassesInfo(), 1},
                          {GetAudioScriptingClassesInfo(), 11},
                          {GetGameCenterScriptingClassesInfo(), 26},
                          {GetIMGUIScriptingClassesInfo(), 13},
                          {GetTextRenderingScriptingClassesInfo(), 6},
                          {GetAnalyticsScriptingClassesInfo(), 7},
                          {GetWebRequestScriptingClassesInfo(), 7},
                          {GetXRScriptingClassesInfo(), 42}};
    for (const Case& c : cases)
        EXPECT_EQ(c.info.slotCount, c.slots) << c.info.assemblyFileName;
    // Spot checks of the order: a slot is filled by its index, so a record that moves without its
    // field would put a pointer in the wrong place.
    EXPECT_STREQ(GetIMGUIScriptingClassesInfo().slots[6].methodName, "EndGUIFromException");
    EXPECT_STREQ(GetPhysicsScriptingClassesInfo().slots[3].className, "Collision");
}

TEST_F(ModuleScriptingClassesTest, TheFirstAccessorCallBuildsTheSecondOnlyReads)
{
    // Waking the manager may have built the table already; destroying it makes the accessor call
    // below the first one.
    DestroyIMGUIScriptingClasses();
    ASSERT_EQ(GetIMGUIScriptingClassesPtr(), nullptr);
    LogCapture log;
    IMGUIScriptingClasses& first = GetIMGUIScriptingClasses();
    EXPECT_NE(first.guiUtilityEndGUIFromException, nullptr);
    EXPECT_NE(first.guiUtilityBeginGUI, nullptr);
    // The slot of a missing type stays null, while the table as a whole is still usable.
    EXPECT_EQ(first.guiSkin, nullptr);
    // The required slots the test module lacks are reported, the optional one (StylePainter) is not.
    EXPECT_TRUE(log.Contains("Unable to find type [KorvaEngine.IMGUIModule.dll]KorvaEngine.GUISkin"));
    EXPECT_TRUE(log.Contains("Unable to find method ProcessEvent in [KorvaEngine.IMGUIModule.dll]KorvaEngine.GUIUtility"));
    EXPECT_FALSE(log.Contains("StylePainter"));
    log.Clear();
    // The same address and an empty log show that the second call neither rebuilt nor looked
    // anything up again.
    EXPECT_EQ(&GetIMGUIScriptingClasses(), &first);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ModuleScriptingClassesTest, ATableWithoutItsAssemblyReportsEveryRequiredSlotAndHoldsNulls)
{
    DestroyPhysicsScriptingClasses();
    LogCapture log;
    const PhysicsScriptingClasses& physics = GetPhysicsScriptingClasses();
    // Reads the table as a plain array of pointers, which works only as long as the struct holds
    // nothing but its slots.
    const void* const* slots = reinterpret_cast<const void* const*>(&physics);
    for (size_t i = 0; i < GetPhysicsScriptingClassesInfo().slotCount; ++i)
        EXPECT_EQ(slots[i], nullptr) << i;
    // Seven of the nine slots are required and reported; the other two, ContactPoint and
    // RaycastHit, are optional and stay silent.
    EXPECT_EQ(CountOf(log.Text(), "Unable to find type [KorvaEngine.PhysicsModule.dll]"), 7u);
    EXPECT_FALSE(log.Contains("ContactPoint"));
    EXPECT_FALSE(log.Contains("RaycastHit"));
}

TEST_F(ModuleScriptingClassesTest, TearDownFreesAndTheNextSetUpRebuildsOnceEvenAfterRebuilds)
{
    // The first build also registers the table for the manager's set-up and tear-down; a rebuild
    // must not register it again.
    GetPhysicsScriptingClasses();
    // Built, destroyed and built again through the accessor: still one registration.
    DestroyPhysicsScriptingClasses();
    {
        LogCapture quiet;
        GetPhysicsScriptingClasses();
    }
    LogCapture log;
    // Deleting the manager frees the tables, so both pointers read null although no test code
    // destroyed them.
    DeleteObjectInstance(m_Manager);
    m_Manager = nullptr;
    EXPECT_EQ(GetPhysicsScriptingClassesPtr(), nullptr);
    EXPECT_EQ(GetIMGUIScriptingClassesPtr(), nullptr);

    // Drops the messages so far, so that the count below covers the new set-up alone.
    log.Clear();
    AwakeNewManager();
    // Rebuilt by the set-up although nobody asked, exactly once.
    EXPECT_NE(GetPhysicsScriptingClassesPtr(), nullptr);
    // Each build reports the missing type once. A count of 2 would mean that the rebuild had
    // registered the table a second time.
    EXPECT_EQ(CountOf(log.Text(), "Unable to find type [KorvaEngine.PhysicsModule.dll]KorvaEngine.BoxCollider"), 1u);
}

TEST_F(ModuleScriptingClassesTest, InvokersHandBackOrLogExceptions)
{
    {
        LogCapture quiet; // the test module lacks most of the table
        GetIMGUIScriptingClasses();
    }
    // With the caller's slot: the exception is returned there and nothing is logged.
    LogCapture log;
    ScriptingExceptionPtr exception = nullptr;
    // Skin mode 1 makes the mirror raise.
    EXPECT_EQ(IMGUIScriptingClasses::BeginGUI(1, 0, 0, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(log.Text(), "");

    // Without: logged once (one exception entry; this world's core module has no managed trace texts) and dropped.
    EXPECT_EQ(IMGUIScriptingClasses::BeginGUI(1, 0, 0), nullptr);
    // This closing line comes once per exception entry, so counting it counts the entries.
    EXPECT_EQ(CountOf(log.Text(), "(Filename: currently not available on velmir Line: -1)"), 1u) << log.Text();
    // Both calls reached the managed method; the exception slot changes only what becomes of the
    // exception.
    EXPECT_EQ(s_BeginGUICalls, 2);
}

TEST_F(ModuleScriptingClassesTest, EndGUIFromExceptionIsTrueOnlyForATrueAnswer)
{
    struct Case
    {
        EndGUIAnswer answer;
        bool expected;
    };
    // The third case is the one that matters: a raised exception leaves no answer to read, and
    // that must come out as false with the slot filled.
    for (const Case& c : {Case{EndGUIAnswer::kTrue, true}, Case{EndGUIAnswer::kFalse, false}, Case{EndGUIAnswer::kRaise, false}})
    {
        s_EndGUIAnswer = c.answer;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(IMGUIScriptingClasses::EndGUIFromException(nullptr, &exception), c.expected);
        EXPECT_EQ(exception != nullptr, c.answer == EndGUIAnswer::kRaise);
    }
}

TEST_F(ModuleScriptingClassesTest, AnInvokerBuildsItsTableAndSkipsAMissingMethod)
{
    // Without a table the invoker has to build one itself before it can look for its method.
    DestroyAnalyticsScriptingClasses();
    LogCapture log;
    ScriptingExceptionPtr exception = nullptr;
    // The analytics module is not loaded: the table is built (and reports), the call is not made.
    EXPECT_EQ(AnalyticsScriptingClasses::RemoteSettingsUpdated(true, &exception), nullptr);
    EXPECT_NE(GetAnalyticsScriptingClassesPtr(), nullptr);
    // The slot stays null because no managed call took place; the missing method shows in the log
    // alone.
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(log.Contains("Unable to find method RemoteSettingsUpdated in [KorvaEngine.KorvaAnalyticsModule.dll]"));
}
} // namespace ScriptingManagerTests
