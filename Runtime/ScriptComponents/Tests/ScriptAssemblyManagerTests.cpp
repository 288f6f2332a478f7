// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/ScriptComponents/ScriptingThreadAttachScope.h"
#include "Runtime/ScriptComponents/StartupMethodCalls.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace ScriptingManagerTests
{
namespace
{
class ScriptAssemblyManagerTest : public ScriptingManagerTest
{
protected:
    // The name passed is the stored one, extension included, so this finds a class only after the
    // assemblies are loaded from a list that holds exactly that name. Otherwise it returns null,
    // which is why results that matter are checked against null before they serve as an expected
    // value.
    VelmirClass* CoreClass(const char* name) const
    {
        return m_Manager->FindClass("KorvaEngine.CoreModule.dll", "KorvaEngine", name);
    }
};

// Kept outside the test because the callback is registered as a plain function pointer and can
// capture nothing. The test that reads it sets it to zero before registering.
int s_DomainReadyCount = 0;
void CountDomainReady()
{
    ++s_DomainReadyCount;
}

// In these tests the result is a temporary that ends with the SetAssemblyList statement, while the
// names are read back later, so the manager can't keep pointing into it.
dynamic_array<core::string> Names(std::initializer_list<const char*> names)
{
    dynamic_array<core::string> result(kMemTempAlloc);
    for (const char* name : names)
        result.push_back(core::string(name));
    return result;
}

// Entry i is the types word of name i in the list passed beside it, so both lists need the same
// length and order.
dynamic_array<int32_t> Ints(std::initializer_list<int32_t> values)
{
    dynamic_array<int32_t> result(kMemTempAlloc);
    for (int32_t value : values)
        result.push_back(value);
    return result;
}
} // namespace

TEST_F(ScriptAssemblyManagerTest, StoresItselfInSlotFive)
{
    // The table entry and both accessors have to agree on one object. Tests that create a second
    // manager disturb this entry and must put m_Manager back.
    EXPECT_EQ(GetManagerFromTable(kManagerScriptAssembly), m_Manager);
    EXPECT_EQ(GetScriptAssemblyManagerPtr(), m_Manager);
    EXPECT_EQ(&GetScriptAssemblyManager(), m_Manager);
}

TEST_F(ScriptAssemblyManagerTest, AssemblyWithFolderAndExtensionIsFoundByStoredAndBareName)
{
    // One stored name gives two lookup keys: the full text as stored, and the text with folder and
    // extension cut off, here "KorvaEngine.CoreModule". CoreClass can't be used with this list
    // because it asks for the file name with its extension.
    m_Manager->SetAssemblyList(Names({"Managed/KorvaEngine.CoreModule.dll"}), Ints({0}));
    m_Manager->LoadAssemblies();
    VelmirClass* object = m_Manager->FindClass("Managed/KorvaEngine.CoreModule.dll", "KorvaEngine", "Object");
    // Stops here on null, since the next comparison would otherwise pass with two failed lookups.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.CoreModule", "KorvaEngine", "Object"), object);
    // Only the two keys exist: the file name alone is neither of them.
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.CoreModule.dll", "KorvaEngine", "Object"), nullptr);
}

TEST_F(ScriptAssemblyManagerTest, BaseLibraryClassesComeFromTheCorlibImage)
{
    // The test itself sets no list and loads nothing: the base library is answered without an
    // entry in the assembly list.
    EXPECT_EQ(m_Manager->FindClass("mscorlib.dll", "System", "String"), VelmirGetCorlibClass(kVelmirCorlibString));
    EXPECT_EQ(m_Manager->FindClass("mscorlib.dll", "System", "NoSuchClass"), nullptr);
}

TEST_F(ScriptAssemblyManagerTest, FirstAssemblyFallsBackToEngineAssembliesFlaggedForTheSearch)
{
    UseStandardAssemblyList(*m_Manager);
    m_Manager->LoadAssemblies();
    VelmirClass* object = CoreClass("Object");
    ASSERT_NE(object, nullptr);
    // Both classes are first found through their own assemblies. A null from the fallback further
    // down then means that the assembly was not searched, not that the class doesn't exist.
    VelmirClass* testOnly = m_Manager->FindClass("KorvaEngine.TestModule.dll", "KorvaEngine", "TestOnlyClass");
    VelmirClass* player = m_Manager->FindClass("Game.dll", "Game", "Player");
    ASSERT_NE(testOnly, nullptr);
    ASSERT_NE(player, nullptr);
    // Types word 2 (core module) is searched; 0 (test module) and 1 (game) are not.
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.dll", "KorvaEngine", "Object"), object);
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.dll", "KorvaEngine", "TestOnlyClass"), nullptr);
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.dll", "Game", "Player"), nullptr);
    // Only the first assembly of the list falls back.
    EXPECT_EQ(m_Manager->FindClass("Game.dll", "KorvaEngine", "Object"), nullptr);
    EXPECT_EQ(m_Manager->FindClass("Unknown.dll", "KorvaEngine", "Object"), nullptr);

    // Bit 2 (value 4) takes part as well; the words are read at each lookup.
    m_Manager->SetAssemblyList(Names({"KorvaEngine.dll", "KorvaEngine.CoreModule.dll", "KorvaEngine.TestModule.dll", "Game.dll"}),
                               Ints({0, 0, 4, 1}));
    // The images from the earlier load still serve, as the names and their order are unchanged and
    // only the words differ. The core module went from 2 to 0 and drops out of the search, the
    // test module went from 0 to 4 and joins it, and the game's 1 has neither bit.
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.dll", "KorvaEngine", "TestOnlyClass"), testOnly);
    EXPECT_EQ(m_Manager->FindClass("KorvaEngine.dll", "KorvaEngine", "Object"), nullptr);
}

TEST_F(ScriptAssemblyManagerTest, AssemblyNamesAndIndicesAnswerOnlyForLoadedImages)
{
    m_Manager->SetAssemblyList(Names({"KorvaEngine.CoreModule.dll", "Missing.dll", ""}), Ints({2, 0, 0}));
    m_Manager->LoadAssemblies();
    // Each name keeps its place in the image list whether or not it was loaded, so one index means
    // the same assembly in names, types and images. A failed load leaves null at its position
    // instead of moving later entries up.
    ASSERT_EQ(m_Manager->GetAssemblyImages().size(), 3u);
    EXPECT_EQ(m_Manager->GetAssemblyImages()[1], nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyName(0), "KorvaEngine.CoreModule.dll");
    // Position 1 does have a stored name, but its image is null, so the answer is empty. Index 3
    // is one past the end and -1 lies before the start; both are answered the same way instead of
    // reading outside the list.
    EXPECT_EQ(m_Manager->GetAssemblyName(1), "");
    EXPECT_EQ(m_Manager->GetAssemblyName(3), "");
    EXPECT_EQ(m_Manager->GetAssemblyName(-1), "");
    // The reverse lookup answers -1 for an image that is not in the list, a value GetAssemblyName
    // accepts and turns into an empty name.
    EXPECT_EQ(m_Manager->GetAssemblyIndex(m_Manager->GetAssemblyImages()[0]), 0);
    EXPECT_EQ(m_Manager->GetAssemblyIndex(VelmirGetCorlib()), -1);
    EXPECT_EQ(m_Manager->FindLoadedAssemblyImage("KorvaEngine.CoreModule.dll"), m_Manager->GetAssemblyImages()[0]);
    EXPECT_EQ(m_Manager->FindLoadedAssemblyImage("Missing.dll"), nullptr);
}

TEST_F(ScriptAssemblyManagerTest, AwakeRunsTheManagedStartUpHooksAndAnnouncesTheDomain)
{
    // The folder is changed before the manager wakes because the managed side is told the current
    // directory during that call. It arrives with a slash added: "Data" becomes "Data/".
    const core::string previousFolder = FileSystem::SetCurrentDirectory("Data");
    s_DomainReadyCount = 0;
    EngineCallbacks::Get().scriptingDomainReady.Register(&CountDomainReady);
    UseStandardAssemblyList(*m_Manager);
    {
        LogCapture log;
        // No LoadAssemblies call is needed before this: waking the manager loads the listed
        // assemblies itself, so the list has to be set first.
        m_Manager->AwakeAfterLoad(0);
    }
    // Removed as soon as the call is over, so that managers woken by other tests don't reach this
    // counter.
    EngineCallbacks::Get().scriptingDomainReady.Unregister(&CountDomainReady);
    FileSystem::SetCurrentDirectory(previousFolder.c_str());

    EXPECT_EQ(GetManagedCalls().initializeSynchronizationContext, 1);
    EXPECT_EQ(GetManagedCalls().registerUECatcher, 1);
    EXPECT_EQ(GetManagedCalls().projectFolder, "Data/");
    EXPECT_EQ(s_DomainReadyCount, 1);
    // The frame's lookups now reach the manager.
    EXPECT_EQ(GetScriptingClass("KorvaEngine.dll", "KorvaEngine", "Object"), CoreClass("Object"));
}

// The methods the runtime-initialize-on-load lists name: found in the class or its bases and called statically;
// what does not exist is skipped silently, a throwing method is logged and does not stop the next one.
TEST_F(ScriptAssemblyManagerTest, StartupMethodsAreFoundInTheClassOrItsBasesAndCalled)
{
    const core::string previousFolder = FileSystem::SetCurrentDirectory("Data");
    UseStandardAssemblyList(*m_Manager);
    {
        // This capture ends before the next one starts, which keeps start-up messages out of the
        // exact log comparison at the end.
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
    FileSystem::SetCurrentDirectory(previousFolder.c_str());
    // Emptied after start-up so that the comparison below sees only the calls made by the loop.
    GetManagedCalls().startupMethods.clear();
    LogCapture log;
    // The three entries that can't be found fail at different steps: the method, the class and the
    // assembly. "Run" is repeated at the end to show that a call still works after the one that
    // throws.
    const struct
    {
        const char* assembly;
        const char* className;
        const char* method;
    } kCalls[] = {{"KorvaEngine.TestModule.dll", "StartupHooks", "Run"},
                  {"KorvaEngine.TestModule.dll", "StartupHooks", "Inherited"},
                  {"KorvaEngine.TestModule.dll", "StartupHooks", "Missing"},
                  {"KorvaEngine.TestModule.dll", "NoSuchClass", "Run"},
                  {"Missing.dll", "StartupHooks", "Run"},
                  {"KorvaEngine.TestModule.dll", "StartupHooks", "Throw"},
                  {"KorvaEngine.TestModule.dll", "StartupHooks", "Run"}};
    for (const auto& call : kCalls)
        CallStartupMethod(call.assembly, "KorvaEngine", call.className, call.method);
    // Seven calls leave four entries: three find nothing, and "Throw" is recorded although it ends
    // in an exception.
    EXPECT_EQ(GetManagedCalls().startupMethods, (std::vector<std::string>{"Run", "Inherited", "Throw", "Run"}));
    // The test assemblies have no stack trace helpers: the exception is logged as one empty managed report.
    EXPECT_EQ(log.Messages(), "\n") << log.Text();
    EXPECT_FALSE(log.Contains("Missing")) << "nothing is reported for what does not exist";
}

TEST_F(ScriptAssemblyManagerTest, NativeTypesMapToTheirOwnClassOrTheNearestBasesWithoutAPairEntry)
{
    UseStandardAssemblyList(*m_Manager);
    {
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
    VelmirClass* transform = CoreClass("Transform");
    VelmirClass* component = CoreClass("Component");
    ASSERT_NE(transform, nullptr);
    // Transform has its own managed class. RectTransform and Behaviour are answered with the class
    // of a base, Transform and Component.
    EXPECT_EQ(m_Manager->GetClassForNativeType(TypeOf<Transform>()), transform);
    EXPECT_EQ(m_Manager->GetClassForNativeType(TypeOf<UI::RectTransform>()), transform);
    EXPECT_EQ(m_Manager->GetClassForNativeType(TypeOf<Behaviour>()), component);
    EXPECT_EQ(m_Manager->GetClassForNativeType(TypeOf<TextAsset>()), CoreClass("TextAsset"));
    // A managed class of the same name that is no engine object is not taken.
    EXPECT_EQ(m_Manager->GetClassForNativeType(TypeOf<GameObject>()), nullptr);
    EXPECT_EQ(GetScriptingClassForNativeType(TypeOf<Transform>()), transform);

    // Several native types can lead to one class, but the way back gives a single type: the
    // Transform class yields Transform, not RectTransform, although both map to it.
    EXPECT_EQ(m_Manager->GetNativeTypeForClass(transform), TypeOf<Transform>());
    EXPECT_EQ(m_Manager->GetNativeTypeForClass(component), TypeOf<Component>());
    // The table also holds plain value types, which have no engine object behind them.
    EXPECT_EQ(m_Manager->GetNativeTypeForClass(VelmirGetCorlibClass(kVelmirCorlibInt32)), TypeOf<NonObjectType::Int>());
    EXPECT_EQ(m_Manager->GetNativeTypeForClass(VelmirGetCorlibClass(kVelmirCorlibBoolean)), TypeOf<NonObjectType::Bool>());
    EXPECT_EQ(m_Manager->GetNativeTypeForClass(CoreClass("GameObject")), nullptr);
    const dynamic_array<NativeTypeForClass>& pairs = m_Manager->GetNativeTypesByClass();
    // A type answered through its base must not get a pair of its own, or the Transform class
    // would stand in the table twice and the way back would be ambiguous.
    for (const NativeTypeForClass& pair : pairs)
        EXPECT_NE(pair.nativeType, TypeOf<UI::RectTransform>());
    // Ordered by class address, with std::less because a plain comparison of unrelated pointers
    // has no guaranteed order. The addresses can differ between runs, so no test should expect a
    // particular sequence.
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(),
                               [](const NativeTypeForClass& a, const NativeTypeForClass& b)
                               { return std::less<VelmirClass*>()(a.klass, b.klass); }));
    // adjacent_find sees only neighbours, so this proves that classes are unique only together
    // with the sort check above.
    EXPECT_TRUE(std::adjacent_find(pairs.begin(), pairs.end(),
                                   [](const NativeTypeForClass& a, const NativeTypeForClass& b)
                                   { return a.klass == b.klass; }) == pairs.end());
}

TEST_F(ScriptAssemblyManagerTest, InstantiatesObjectsOfAClassWithoutAConstructor)
{
    // Loading the assemblies is enough to create objects; the manager need not be woken.
    UseStandardAssemblyList(*m_Manager);
    m_Manager->LoadAssemblies();
    ScriptingObjectPtr object = m_Manager->InstantiateObject(CoreClass("TextAsset"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(object), CoreClass("TextAsset"));
    EXPECT_EQ(m_Manager->InstantiateObject(nullptr), nullptr);
}

TEST_F(ScriptAssemblyManagerTest, BinaryFormListsScriptsNamesAndTypes)
{
    // Added as 30, 10, 30 but kept as a sorted set: the duplicate is dropped and the order becomes
    // 10, 30, which is also the order written.
    m_Manager->AddScript(PPtr<ScriptAsset>(30));
    m_Manager->AddScript(PPtr<ScriptAsset>(10));
    m_Manager->AddScript(PPtr<ScriptAsset>(30));
    m_Manager->SetAssemblyList(Names({"KorvaEngine.dll", "Game"}), Ints({0, 1}));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manager, kNoTransferFlags);
    ExpectedBytes expected;
    // Each of the three lists is written as its count followed by its elements: scripts, then
    // names, then types.
    expected.Int(2).Reference(10).Reference(30).Int(2).String("KorvaEngine.dll").String("Game").Int(2).Int(0).Int(1);
    EXPECT_EQ(bytes, expected.Get());

    ScriptAssemblyManager* copy = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The read must consume exactly as many bytes as were written; a smaller number would mean
    // that a field was skipped.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    ASSERT_EQ(copy->GetScripts().size(), 2u);
    EXPECT_EQ(copy->GetScripts()[0].GetInstanceID(), 10);
    EXPECT_EQ(copy->GetScripts()[1].GetInstanceID(), 30);
    ASSERT_EQ(copy->GetAssemblyNames().size(), 2u);
    EXPECT_EQ(copy->GetAssemblyNames()[1], "Game");
    EXPECT_EQ(copy->GetAssemblyTypes()[1], 1);
    // Delete the copy before restoring the slot. In the other order its destruction would clear
    // the entry just put back.
    DeleteObjectInstance(copy);
    // The copy took slot 5 and cleared it when it went.
    SetManagerInTable(kManagerScriptAssembly, m_Manager);
}

TEST_F(ScriptAssemblyManagerTest, TypeTreeNamesASetOfScriptReferencesAtVersionThree)
{
    const std::vector<std::string> lines = DescribeTypeTree(*m_Manager, kNoTransferFlags);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 27), "0 Base ScriptAssemblyManage");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "v3");
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    auto has = [&](const std::string& prefix)
    { return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }); };
    // The number in front is the depth: a field stands at 1 and its elements at 3. The space at
    // the end of each prefix makes the type word match whole.
    EXPECT_TRUE(has("1 m_Scripts set "));
    EXPECT_TRUE(has("3 data PPtr<ScriptAsset> "));
    EXPECT_TRUE(has("1 m_AssemblyNames vector "));
    EXPECT_TRUE(has("3 data string "));
    EXPECT_TRUE(has("1 m_AssemblyTypes vector "));
    EXPECT_TRUE(has("3 data int 4 "));
}

TEST_F(ScriptAssemblyManagerTest, TypeTreeReadRestoresTheSortedLists)
{
    // Added in descending order, so the copy must give 4 before 8.
    m_Manager->AddScript(PPtr<ScriptAsset>(8));
    m_Manager->AddScript(PPtr<ScriptAsset>(4));
    m_Manager->SetAssemblyList(Names({"KorvaEngine.dll", "Managed/KorvaEngine.CoreModule.dll"}), Ints({0, 6}));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manager, kNoTransferFlags);

    ScriptAssemblyManager* copy = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(ReadObjectBytesWithTypeTree(*m_Manager, *copy, bytes, kNoTransferFlags), bytes.size());
    ASSERT_EQ(copy->GetScripts().size(), 2u);
    EXPECT_EQ(copy->GetScripts()[0].GetInstanceID(), 4);
    EXPECT_EQ(copy->GetAssemblyNames()[1], "Managed/KorvaEngine.CoreModule.dll");
    EXPECT_EQ(copy->GetAssemblyTypes()[1], 6);
    DeleteObjectInstance(copy);
    SetManagerInTable(kManagerScriptAssembly, m_Manager);
}

TEST_F(ScriptAssemblyManagerTest, RemappingVisitsEveryScriptAndKeepsTheListSorted)
{
    m_Manager->AddScript(PPtr<ScriptAsset>(2));
    m_Manager->AddScript(PPtr<ScriptAsset>(5));
    RecordingRemapFunctor functor;
    // Only 2 has a replacement; 5 is visited too and keeps its value.
    functor.remap = {{2, 9}};
    RemapObject(*m_Manager, functor, kNoTransferFlags, true);
    ASSERT_EQ(functor.seen.size(), 2u);
    EXPECT_EQ(functor.seen[0].first, 2);
    EXPECT_EQ(functor.seen[1].first, 5);
    ASSERT_EQ(m_Manager->GetScripts().size(), 2u);
    // Replacing 2 by 9 in place would leave 9, 5, so the list has to be sorted again after the
    // visit. The functor still saw the old order, 2 then 5.
    EXPECT_EQ(m_Manager->GetScripts()[0].GetInstanceID(), 5);
    EXPECT_EQ(m_Manager->GetScripts()[1].GetInstanceID(), 9);
}

TEST(ScriptingThreadAttachScope, AThreadEnteringTwiceIsAttachedOnce)
{
    // Each flag starts as the opposite of the expected result, so a worker that never wrote them
    // would fail the test.
    bool first = false;
    bool second = true;
    bool attachedAfterwards = false;
    std::thread worker(
        [&]
        {
            {
                ScriptingThreadAttachScope scope(ScriptingGetCurrentDomain());
                first = scope.DidAttach();
            }
            // The first scope has already ended here, yet this one finds the thread attached:
            // leaving a scope doesn't detach the thread.
            ScriptingThreadAttachScope again(ScriptingGetCurrentDomain());
            second = again.DidAttach();
            attachedAfterwards = ScriptingThreadIsAttached();
        });
    // The worker writes to locals of this function by reference, so they may be read only after
    // the join.
    worker.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(attachedAfterwards);

    // The main thread was attached before the test, so a scope on it has nothing to do.
    ScriptingThreadAttachScope onMainThread(ScriptingGetCurrentDomain());
    EXPECT_FALSE(onMainThread.DidAttach());
}

TEST(ScriptingRootDomain, ASecondStartIsRefusedAndReportedAsAFailure)
{
    LogCapture log;
    const char* const arguments[] = {""};
    // A domain is already running in the test process, so the call must return false and leave a
    // message in the log.
    EXPECT_FALSE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
    EXPECT_NE(log.Text(), "");
}
} // namespace ScriptingManagerTests
