// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// A class record points into the other tables by index. Its methods form one run: a count of 2
// with first method 2 covers methods 2 and 3.
struct StoredClass
{
    int32_t assemblyIndex;
    int32_t namespaceIndex;
    const char* name;
    int32_t methodCount;
    int32_t firstMethod;
    bool isKorvaClass;
};

// A method names its class by index, and the class in turn leads to the assembly and namespace
// names used in a call.
struct StoredMethod
{
    int32_t classIndex;
    const char* name;
    int32_t orderNumber;
};

// The lists hold indices into the method table, in the order the methods are to be called. The
// first and third belong to the phase before loading, the other two to the phase after it.
struct StoredLists
{
    std::vector<int32_t> beforeKorva;
    std::vector<int32_t> afterKorva;
    std::vector<int32_t> before;
    std::vector<int32_t> after;
};

// The binary form of the manager.
std::vector<uint8_t> ManagerBytes(const std::vector<const char*>& assemblies, const std::vector<const char*>& namespaces,
                                  const std::vector<StoredClass>& classes, const std::vector<StoredMethod>& methods,
                                  const StoredLists& lists)
{
    ExpectedBytes bytes;
    bytes.Int(static_cast<int32_t>(assemblies.size()));
    for (const char* name : assemblies)
        bytes.String(name);
    bytes.Int(static_cast<int32_t>(namespaces.size()));
    for (const char* name : namespaces)
        bytes.String(name);
    bytes.Int(static_cast<int32_t>(classes.size()));
    // The flag takes one byte, so the record is padded to the next boundary before the following
    // one starts. Without the alignment the later fields would be read from shifted positions.
    for (const StoredClass& c : classes)
        bytes.Int(c.assemblyIndex)
            .Int(c.namespaceIndex)
            .String(c.name)
            .Int(c.methodCount)
            .Int(c.firstMethod)
            .UInt8(c.isKorvaClass)
            .Align();
    bytes.Int(static_cast<int32_t>(methods.size()));
    for (const StoredMethod& m : methods)
        bytes.Int(m.classIndex).String(m.name).Int(m.orderNumber);
    // The order of these four pointers is the stored order of the lists; swapping two of them
    // would assign methods to the wrong phase or group.
    for (const std::vector<int32_t>* list : {&lists.beforeKorva, &lists.afterKorva, &lists.before, &lists.after})
    {
        bytes.Int(static_cast<int32_t>(list->size()));
        for (int32_t index : *list)
            bytes.Int(index);
    }
    return bytes.Get();
}

// The calls the scripting layer received, as "assembly|namespace|class.method".
std::vector<std::string>& Calls()
{
    // Shared by all tests of this file, because the recording callback is a plain function without
    // a context argument; the fixture clears it before each test.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

void RecordCall(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName)
{
    // The first operand is turned into a std::string so that the rest is appended to it. A class
    // without namespace leaves an empty middle part, as in "KorvaGame.dll||Loose.Run".
    Calls().push_back(std::string(assemblyName) + "|" + namespaceName + "|" + className + "." + methodName);
}

// Its address is handed to the manager code, so the table is a global that outlives the tests.
const RuntimeInitializeOnLoadScriptingCalls kRecordingCalls = {&RecordCall};

// Engine-library methods 0 and 1 of KorvaEngine.Boot, game methods 2 and 3 of Game.Startup; method 4 is
// declared in a game class without namespace.
std::vector<uint8_t> TypicalManagerBytes(const StoredLists& lists)
{
    // Namespace 0 is the empty name that "Loose" refers to. The lists are the caller's choice,
    // while the tables stay the same, so method numbers mean the same in each test that uses this
    // data.
    return ManagerBytes({"KorvaEngine.dll", "KorvaGame.dll"}, {"", "KorvaEngine", "Game"},
                        {{0, 1, "Boot", 2, 0, true}, {1, 2, "Startup", 2, 2, false}, {1, 0, "Loose", 1, 4, false}},
                        {{0, "First", 0}, {0, "Second", 1}, {1, "Early", 0}, {1, "Late", 1}, {2, "Run", 0}}, lists);
}

class RuntimeInitializeOnLoadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<RuntimeInitializeOnLoadManager*>(
            Object::CreateByType(TypeOf<RuntimeInitializeOnLoadManager>(), TypeOf<RuntimeInitializeOnLoadManager>(),
                                 kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        // Calls recorded by an earlier test must not count towards this one.
        Calls().clear();
        SetRuntimeInitializeOnLoadScriptingCalls(&kRecordingCalls);
    }
    void TearDown() override
    {
        SetRuntimeInitializeOnLoadScriptingCalls(nullptr);
        // Emptied even if the test never filled it, and before the manager is deleted, so that the
        // table does not keep a pointer to a destroyed object.
        SetManagerInTable(kManagerRuntimeInitializeOnLoad, nullptr);
        DeleteObjectInstance(m_Manager);
    }

    void Load(const std::vector<uint8_t>& bytes)
    {
        // A count that differs from the input size would mean that the stored layout and the
        // reader disagree.
        EXPECT_EQ(ReadObjectBytes(*m_Manager, bytes, kNoTransferFlags), bytes.size());
    }

    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};
} // namespace

TEST_F(RuntimeInitializeOnLoadManagerTest, BinaryFormIsByteExactAndReadsBack)
{
    // The lists are deliberately unsorted and one is empty, so the comparison of written bytes
    // below also shows that their order is kept.
    const std::vector<uint8_t> bytes = TypicalManagerBytes({{1, 0}, {}, {3, 4, 2}, {2}});
    Load(bytes);
    ASSERT_EQ(m_Manager->GetClassInfos().size(), 3u);
    EXPECT_STREQ(m_Manager->GetClassInfos()[1].m_ClassName.c_str(), "Startup");
    EXPECT_TRUE(m_Manager->GetClassInfos()[0].m_IsKorvaClass);
    // "Loose" is the third class, and its single method is number 4 of the method table.
    EXPECT_EQ(m_Manager->GetClassInfos()[2].m_MethodIndex, 4);
    ASSERT_EQ(m_Manager->GetClassMethodInfos().size(), 5u);
    EXPECT_STREQ(m_Manager->GetClassMethodInfos()[3].m_MethodName.c_str(), "Late");
    EXPECT_EQ(m_Manager->GetClassMethodInfos()[3].m_OrderNumber, 1);
    EXPECT_STREQ(m_Manager->GetNamespaceNames()[0].c_str(), "");
    EXPECT_EQ(WriteObjectBytes(*m_Manager, kNoTransferFlags), bytes);

    // Remapping has nothing to visit.
    RecordingRemapFunctor functor;
    // The class stores names and numbers but no object references, so the functor must not be
    // called.
    RemapObject(*m_Manager, functor, kNoTransferFlags, true);
    EXPECT_TRUE(functor.seen.empty());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TypeTreeReadGivesTheSameManager)
{
    // Includes the unsorted list {3, 2} and the duplicate {2, 2}; both must survive a read through
    // the type tree unchanged.
    const std::vector<uint8_t> bytes = TypicalManagerBytes({{1, 0}, {4}, {3, 2}, {2, 2}});
    Load(bytes);
    RuntimeInitializeOnLoadManager* target = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::CreateByType(TypeOf<RuntimeInitializeOnLoadManager>(), TypeOf<RuntimeInitializeOnLoadManager>(), kInstanceIDNone,
                             kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(target, nullptr);
    ReadFromStoredLayout(*m_Manager, *target);
    // The source was read from these bytes, so a target that writes the same ones holds the same
    // data.
    EXPECT_EQ(WriteObjectBytes(*target, kNoTransferFlags), bytes);
    // The fixture deletes just its own manager.
    DeleteObjectInstance(target);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TypeTreeListsTheFieldsWithTheirTypes)
{
    std::vector<std::string> fields;
    for (const std::string& line : DescribeTypeTree(*m_Manager, kNoTransferFlags))
    {
        // Finds the third space, which ends the type name, and so cuts off the properties that
        // follow it.
        const size_t typeEnd = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
        const std::string field = line.substr(0, typeEnd);
        // The records' own fields and the top level; not the insides of strings and arrays.
        if (field[0] == '0' || field[0] == '1' ||
            (field[0] == '4' && field.find("Array") == std::string::npos && field.find("size") == std::string::npos))
            fields.push_back(field);
    }
    // The fields of the two record classes sit at depth 4 because the vector is at depth 1, its
    // Array at 2 and the element at 3. In a vector of strings the same depth holds the string's
    // own Array node, which the filter drops.
    const std::vector<std::string> expected = {
        "0 Base RuntimeInitializeOnLoadManager",
        "1 m_AssemblyNames vector",
        "1 m_NamespaceNames vector",
        "1 m_ClassInfos vector",
        "4 m_AssemblyNameIndex int",
        "4 m_NamespaceIndex int",
        "4 m_ClassName string",
        "4 m_NumOfMethods int",
        "4 m_MethodIndex int",
        "4 m_IsKorvaClass bool",
        "1 m_ClassMethodInfos vector",
        "4 m_ClassIndex int",
        "4 m_MethodName string",
        "4 m_OrderNumber int",
        "1 m_BeforeKorvaMethodExecutionOrders vector",
        "1 m_AfterKorvaMethodExecutionOrders vector",
        "1 m_BeforeMethodExecutionOrders vector",
        "1 m_AfterMethodExecutionOrders vector",
    };
    EXPECT_EQ(fields, expected);
    const std::vector<std::string> lines = DescribeTypeTree(*m_Manager, kNoTransferFlags);
    // The class record's bool is padded to 4 bytes inside the record.
    int paddedBools = 0;
    // Searching backwards from position 0 can match just at the start of the line, so this is a
    // prefix test. It looks at the properties that were cut off above.
    for (const std::string& line : lines)
        paddedBools += line.rfind("4 m_IsKorvaClass bool 1 4000 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(paddedBools, 1);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, EngineLibraryMethodsRunBeforeTheGameMethodsOfEachPhaseInListOrder)
{
    // The before phase uses {1, 0} and then {3, 4, 3}; the after phase uses {1} and then {2}.
    // Method 1 comes before 0, so sorting by index or by order number would show.
    Load(TypicalManagerBytes({{1, 0}, {1}, {3, 4, 3}, {2}}));
    m_Manager->ExecuteInitializeOnLoad(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "KorvaEngine.dll|KorvaEngine|Boot.Second", "KorvaEngine.dll|KorvaEngine|Boot.First",
                           "KorvaGame.dll|Game|Startup.Late", "KorvaGame.dll||Loose.Run",
                           "KorvaGame.dll|Game|Startup.Late", // listed twice, called twice
                       }));
    // Separates the phases, so that the next expectation sees the second one alone.
    Calls().clear();
    m_Manager->ExecuteInitializeOnLoad(false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"KorvaEngine.dll|KorvaEngine|Boot.Second", "KorvaGame.dll|Game|Startup.Early"}));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, RecordsWithIndicesOutsideTheirTablesAreReportedAndSkipped)
{
    // The list is walked as follows: 9 is past the 4 methods, 1 leads to a class with assembly 5,
    // 2 to a class with namespace -1, 3 to class 7 of 3, and -1 is below the table. The valid
    // index 0 comes last, so its call shows that each bad record was skipped without ending the
    // run.
    Load(ManagerBytes({"Game.dll"}, {"Game"},
                      {{0, 0, "Good", 1, 0, false}, {5, 0, "NoAssembly", 1, 1, false}, {0, -1, "NoNamespace", 1, 2, false}},
                      {{0, "Run", 0}, {1, "Lost", 0}, {2, "Lost", 0}, {7, "Orphan", 0}}, {{}, {}, {9, 1, 2, 3, -1, 0}, {}}));
    LogCapture log;
    m_Manager->ExecuteInitializeOnLoad(true);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.dll|Game|Good.Run"});
    EXPECT_TRUE(log.Contains("RuntimeInitializeOnLoadManager: method index 9 is out of range (4 methods)")) << log.Text();
    EXPECT_TRUE(
        log.Contains("RuntimeInitializeOnLoadManager: assembly index 5 of class 'NoAssembly' is out of range (1 assemblies)"));
    EXPECT_TRUE(
        log.Contains("RuntimeInitializeOnLoadManager: namespace index -1 of class 'NoNamespace' is out of range (1 namespaces)"));
    EXPECT_TRUE(log.Contains("RuntimeInitializeOnLoadManager: class index 7 of method 'Orphan' is out of range (3 classes)"));
    EXPECT_TRUE(log.Contains("RuntimeInitializeOnLoadManager: method index -1 is out of range (4 methods)"));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, EmptyListsOrNoScriptingLayerCallNothing)
{
    // Nothing has been loaded yet, so the four lists are still empty.
    m_Manager->ExecuteInitializeOnLoad(true);
    m_Manager->ExecuteInitializeOnLoad(false);
    EXPECT_TRUE(Calls().empty());

    // All four lists name a method here, so the absence of calls can come just from the scripting
    // table being taken away.
    Load(TypicalManagerBytes({{0}, {0}, {2}, {2}}));
    SetRuntimeInitializeOnLoadScriptingCalls(nullptr);
    m_Manager->ExecuteInitializeOnLoad(true);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, BeforeLoadPhaseRunsOnlyForTheFirstSceneLoadModes)
{
    // Each list names a different method: 0 and 2 for the before phase, 1 and 3 for the after
    // phase. A handler running the wrong phase would record "Second" or "Late".
    Load(TypicalManagerBytes({{0}, {1}, {2}, {3}}));
    // The class initialisation registered the handler when the test world started.
    EXPECT_TRUE(EngineCallbacks::Get().sceneObjectsLoaded.IsRegistered(&RuntimeInitializeOnLoadManager::OnBeforeSceneAwake));
    AwakeAfterLoadQueue queue(kMemTempAlloc);

    // Without a manager in its slot nothing runs.
    EngineCallbacks::Get().sceneObjectsLoaded.Invoke(-4, queue, 2);
    EXPECT_TRUE(Calls().empty());

    SetManagerInTable(kManagerRuntimeInitializeOnLoad, m_Manager);
    EXPECT_EQ(&GetRuntimeInitializeOnLoadManager(), m_Manager);
    // With the manager now in its slot, these three modes must be turned away by the mode check
    // itself.
    for (int scriptMode : {0, 1, 3})
        EngineCallbacks::Get().sceneObjectsLoaded.Invoke(-4, queue, scriptMode);
    EXPECT_TRUE(Calls().empty());
    for (int startupMode : {2, 4})
        EngineCallbacks::Get().sceneObjectsLoaded.Invoke(-4, queue, startupMode);
    const std::string engineBefore = "KorvaEngine.dll|KorvaEngine|Boot.First";
    const std::string gameBefore = "KorvaGame.dll|Game|Startup.Early";
    // Modes 2 and 4 run the phase once each, which gives the same pair twice, with the
    // engine-library method ahead of the game method. Nothing remembers that the phase already
    // ran.
    EXPECT_EQ(Calls(), (std::vector<std::string>{engineBefore, gameBefore, engineBefore, gameBefore}));
}

// Needs no manager object, because it checks the class registration and the static handler.
TEST(RuntimeInitializeOnLoadManagerClass, IsRegisteredForItsManagerSlotAndItsHandlerIsRemovedAtCleanup)
{
    EXPECT_EQ(TypeOf<RuntimeInitializeOnLoadManager>()->persistentTypeID, 300);
    EXPECT_EQ(GetManagerTable().types[kManagerRuntimeInitializeOnLoad], TypeOf<RuntimeInitializeOnLoadManager>());
    // A reference to the global event, so the changes below affect the whole test program.
    CallbackArray<int, AwakeAfterLoadQueue&, int>& event = EngineCallbacks::Get().sceneObjectsLoaded;
    RuntimeInitializeOnLoadManager::CleanupClass();
    EXPECT_FALSE(event.IsRegistered(&RuntimeInitializeOnLoadManager::OnBeforeSceneAwake));
    // Puts the handler back, because the test of the before-load phase expects it to be registered
    // whichever of the two runs first.
    RuntimeInitializeOnLoadManager::InitializeClass();
    EXPECT_TRUE(event.IsRegistered(&RuntimeInitializeOnLoadManager::OnBeforeSceneAwake));
}
