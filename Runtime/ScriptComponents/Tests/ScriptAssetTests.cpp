// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptAsset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingManagerTests
{
namespace
{
// The new asset has no class name and no cache yet, and nothing else frees it: the caller ends
// with DeleteObjectInstance. The unchecked cast relies on ScriptAsset being the very type that is
// asked for.
ScriptAsset* NewScriptAsset()
{
    return static_cast<ScriptAsset*>(
        Object::CreateByType(TypeOf<ScriptAsset>(), TypeOf<ScriptAsset>(), 0, kMemTextAsset, kCreateObjectDefault));
}

// On a little-endian machine these two words lie in memory as the bytes 0, 1, 2 up to 15, which
// lets the byte test below spell out the expected hash with a plain counting loop.
Hash128 SampleHash()
{
    Hash128 hash;
    hash.u64[0] = 0x0706050403020100ull;
    hash.u64[1] = 0x0f0e0d0c0b0a0908ull;
    return hash;
}

// Fills in the names through Init but does not awake the asset. GetCache therefore stays null
// until the test calls one of the awake methods or RebuildCache, and the caller owns the result.
ScriptAsset* NewNamedScript(const char* className, const char* nameSpace, const char* assembly)
{
    ScriptAsset* script = NewScriptAsset();
    script->Init(core::string(kMemTempAlloc), core::string(className, kMemTempAlloc), core::string(nameSpace, kMemTempAlloc),
                 core::string(assembly, kMemTempAlloc), SampleHash());
    return script;
}

// Runs with a started script manager, so assets can resolve real classes. Tests declared with
// plain TEST have no such manager and see unresolved assets.
class ScriptAssetTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        // The manager gets its assembly list before it awakes below; the lookups in Script depend
        // on GameScripts.dll being in that list.
        UseScriptAssemblyList(*m_Manager);
        // The world's core module lacks most core classes; their lookups log while the manager starts.
        LogCapture startUpLog;
        m_Manager->AwakeAfterLoad(0);
    }

    ScriptingClassPtr Script(const char* name) const { return m_Manager->FindClass("GameScripts.dll", "Game", name); }
};
} // namespace

TEST(ScriptAsset, IsRegisteredAsATextAssetWithItsClassID)
{
    const Type* type = GetTypeRegistry().FindTypeByName("ScriptAsset");
    // A fatal check, because the lines below read through the type pointer.
    ASSERT_EQ(type, TypeOf<ScriptAsset>());
    EXPECT_EQ(type->persistentTypeID, 115);
    EXPECT_EQ(type->base, TypeOf<TextAsset>());
    EXPECT_FALSE(type->isAbstract);
    EXPECT_STREQ(GetReferenceTypeName<ScriptAsset>(), "PPtr<ScriptAsset>");
}

// Checks the stored layout against bytes built by hand, then reads the same bytes into a fresh
// asset. Moving, adding or dropping a transferred field makes the first comparison fail even if
// writing and reading still agree with each other.
TEST(ScriptAsset, BinaryWriteStoresTheAssemblyNameAndReadsBackTheSameClass)
{
    ScriptAsset* script = NewNamedScript("Mover", "Game", "GameScripts.dll");
    script->SetName("Mover");
    script->SetExecutionOrder(-3);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*script, kNoTransferFlags);
    ExpectedBytes expected;
    // The order of these calls is the stored order: object name, execution order, the sixteen hash
    // bytes, then class name, namespace and assembly name.
    expected.String("Mover").Int(-3);
    for (int i = 0; i < 16; ++i)
        expected.UInt8(static_cast<uint8_t>(i));
    expected.String("Mover").String("Game").String("GameScripts.dll");
    EXPECT_EQ(bytes, expected.Get());

    ScriptAsset* copy = NewScriptAsset();
    // The reader returns how many bytes it consumed. Equality with the full size shows that it
    // neither stopped early nor expected a further field.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    EXPECT_STREQ(copy->GetName(), "Mover");
    EXPECT_EQ(copy->GetExecutionOrder(), -3);
    EXPECT_EQ(copy->GetPropertiesHash(), SampleHash());
    EXPECT_EQ(copy->GetScriptClassName(), "Mover");
    EXPECT_EQ(copy->GetNameSpace(), "Game");
    EXPECT_EQ(copy->GetAssemblyName(), "GameScripts.dll");
    EXPECT_EQ(copy->GetText(), "");
    DeleteObjectInstance(copy);
    DeleteObjectInstance(script);
}

TEST(ScriptAsset, TypeTreeDescribesItsFieldsAtVersionFiveAndReadsThemBack)
{
    ScriptAsset* script = NewNamedScript("Mover", "Game", "GameScripts.dll");
    script->SetExecutionOrder(12);
    const std::vector<std::string> lines = DescribeTypeTree(*script, kNoTransferFlags);
    // Fatal when empty, since the next checks index the first line and take its last three
    // characters.
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test.
    EXPECT_EQ(lines[0].rfind("0 Base ScriptAsset ", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " v5");
    std::vector<std::string> fields;
    // A line starts with its depth, so "1 " selects the direct fields and skips the root and
    // anything nested deeper. The name runs from index 2 to the next space: in a line starting "1
    // m_Name " that space is at 8, and 8 - 2 = 6 characters give "m_Name".
    for (const std::string& line : lines)
        if (line.rfind("1 ", 0) == 0)
            fields.push_back(line.substr(2, line.find(' ', 2) - 2));
    const std::vector<std::string> expectedFields = {"m_Name",      "m_ExecutionOrder", "m_PropertiesHash",
                                                     "m_ClassName", "m_Namespace",      "m_AssemblyName"};
    // Vectors compare element by element, so this fixes the order of the fields as well as their
    // names.
    EXPECT_EQ(fields, expectedFields);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*script, kNoTransferFlags);
    ScriptAsset* copy = NewScriptAsset();
    // The object that wrote the bytes is passed along with them, unlike in the plain read of the
    // previous test. The copy must still end up with the same values.
    ReadObjectBytesWithTypeTree(*script, *copy, bytes, kNoTransferFlags);
    EXPECT_EQ(copy->GetExecutionOrder(), 12);
    EXPECT_EQ(copy->GetPropertiesHash(), SampleHash());
    EXPECT_EQ(copy->GetScriptClassName(), "Mover");
    EXPECT_EQ(copy->GetNameSpace(), "Game");
    EXPECT_EQ(copy->GetAssemblyName(), "GameScripts.dll");
    DeleteObjectInstance(copy);
    DeleteObjectInstance(script);
}

// The functor records the references it is shown. The asset's transferred data is names, a number
// and a hash, so the list stays empty, and the class name must survive the pass unchanged.
TEST(ScriptAsset, RemappingSeesNoReferences)
{
    ScriptAsset* script = NewNamedScript("Mover", "Game", "GameScripts.dll");
    RecordingRemapFunctor functor;
    RemapObject(*script, functor, kNoTransferFlags, true);
    EXPECT_TRUE(functor.seen.empty());
    EXPECT_EQ(script->GetScriptClassName(), "Mover");
    DeleteObjectInstance(script);
}

TEST(ScriptAsset, FullClassNameJoinsNamespaceOnlyWhenPresent)
{
    ScriptAsset* withNamespace = NewNamedScript("Mover", "Game", "GameScripts.dll");
    ScriptAsset* without = NewNamedScript("Mover", "", "GameScripts.dll");
    // Namespace and class name are joined by a dot: "Game" and "Mover" give "Game.Mover".
    EXPECT_EQ(withNamespace->GetScriptFullClassName(), "Game.Mover");
    EXPECT_EQ(without->GetScriptFullClassName(), "Mover");
    // Nothing is resolved without a scripting manager.
    without->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    // The type stays "not initialized" here, which is a different state from "missing": that one
    // needs a manager that looked for the class and did not find it.
    EXPECT_EQ(without->GetCache(), nullptr);
    EXPECT_EQ(without->GetScriptType(), kScriptTypeNotInitialized);
    DeleteObjectInstance(without);
    DeleteObjectInstance(withNamespace);
}

// Two assets naming the same class must end up with one cache object. The reference counts below
// follow that cache from the first resolve until the last asset is gone.
TEST_F(ScriptAssetTest, AwakeResolvesTheSharedCacheUnlessTheThreadedAwakeDidIt)
{
    ScriptAsset* first = NewNamedScript("Mover", "Game", "GameScripts.dll");
    ScriptAsset* second = NewNamedScript("Mover", "Game", "GameScripts.dll");
    first->AwakeAfterLoad(kAwakeModeFromFile | 0); // bit 2 of mode 3 is set: nothing happens
    EXPECT_EQ(first->GetCache(), nullptr);
    // The threaded awake resolves the cache for an asset that the ordinary awake has just left
    // alone, while the second asset resolves through the ordinary awake in another mode.
    first->AwakeAfterLoadThreaded();
    second->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    ASSERT_NE(first->GetCache(), nullptr);
    EXPECT_EQ(first->GetCache(), second->GetCache());
    EXPECT_EQ(first->GetClass(), Script("Mover"));
    EXPECT_EQ(first->GetScriptType(), kScriptTypeBehaviour);
    // Two of the three references belong to the assets. The third is not held by an asset:
    // deleting the first one leaves 2, and after the second the cache can no longer be found.
    EXPECT_EQ(first->GetCache()->GetRefCount(), 3);

    // Resolving again swaps the reference rather than adding one.
    first->RebuildCache();
    EXPECT_EQ(first->GetCache()->GetRefCount(), 3);

    DeleteObjectInstance(first);
    EXPECT_EQ(second->GetCache()->GetRefCount(), 2);
    DeleteObjectInstance(second);
    // Deleting the last asset also takes the cache out of the manager's lookup, although the class
    // itself still exists.
    EXPECT_EQ(m_Manager->FindScriptCache(Script("Mover")), nullptr);
}

// A class that can't be found still yields a cache object, marked as missing and without methods.
// A non-null cache is thus no proof of a usable class; GetClass or GetScriptType has to be asked.
TEST_F(ScriptAssetTest, MissingClassGivesAMissingScriptCache)
{
    ScriptAsset* script = NewNamedScript("Ghost", "Game", "GameScripts.dll");
    script->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    ASSERT_NE(script->GetCache(), nullptr);
    EXPECT_EQ(script->GetClass(), nullptr);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeMissing);
    EXPECT_EQ(script->GetCache()->GetMethodCount(), 0u);
    EXPECT_EQ(GetScriptTypeErrorText(script->GetScriptType(), script->GetScriptFullClassName().c_str()),
              "The referenced script (Game.Ghost) on this Behaviour is missing!");
    DeleteObjectInstance(script);
}

TEST_F(ScriptAssetTest, CreatedScriptIsListedResolvedAndFoundByClassAndName)
{
    ScriptingClassPtr inner = m_Manager->FindClass("GameScripts.dll", "Game", "Outer");
    ASSERT_NE(inner, nullptr);
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    ScriptingClassGetNestedClasses(inner, nested);
    // Guards the index below and shows that Outer has exactly one nested class. The variable first
    // holds Outer and from then on its nested class.
    ASSERT_EQ(nested.size(), 1u);
    inner = nested[0];

    ScriptAsset* mover = CreateScriptAssetForClass(Script("Mover"));
    ScriptAsset* nestedScript = CreateScriptAssetForClass(inner);
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(nestedScript, nullptr);
    EXPECT_NE(mover->GetInstanceID(), 0);
    // Creating an asset for a class also enters it in the manager's list, which is where the
    // lookups below search.
    EXPECT_EQ(m_Manager->GetScripts().size(), 2u);
    EXPECT_EQ(mover->GetAssemblyName(), "GameScripts.dll");
    // A nested class is named by its path with a slash, "Outer/Inner", and takes its namespace
    // from the outer class.
    EXPECT_EQ(nestedScript->GetScriptClassName(), "Outer/Inner");
    EXPECT_EQ(nestedScript->GetNameSpace(), "Game");
    EXPECT_EQ(nestedScript->GetClass(), inner);
    EXPECT_EQ(mover->GetClass(), Script("Mover"));

    // The last check of this test searches through this same reference after the deletes, and must
    // no longer find Mover.
    const auto& scripts = m_Manager->GetScripts();
    EXPECT_EQ(FindScriptAssetForClass(scripts, Script("Mover")), mover);
    // The search covers assets, not classes: no asset was made for Walker in this test, so the
    // result is null.
    EXPECT_EQ(FindScriptAssetForClass(scripts, Script("Walker")), nullptr);
    // A name matches either bare or with its namespace. A wrong namespace is not ignored, so
    // "Other.Mover" finds nothing although a Mover exists.
    EXPECT_EQ(FindScriptAssetByName(scripts, "Mover"), mover);
    EXPECT_EQ(FindScriptAssetByName(scripts, "Game.Mover"), mover);
    EXPECT_EQ(FindScriptAssetByName(scripts, "Other.Mover"), nullptr);
    EXPECT_EQ(FindScriptAssetByName(scripts, "Game.Outer/Inner"), nestedScript);

    // The installed component-rule services answer from the same list.
    IGameObjectScripting* scripting = GetGameObjectScripting();
    ASSERT_NE(scripting, nullptr);
    EXPECT_EQ(scripting->FindScriptClassByName("Game.Mover"), Script("Mover"));
    EXPECT_EQ(scripting->FindScriptAssetForClass(Script("Mover")), mover);
    EXPECT_EQ(scripting->CheckScriptClass(mover), kScriptClassIsBehaviour);
    EXPECT_STREQ(scripting->GetScriptClassName(nestedScript), "Outer/Inner");
    EXPECT_EQ(scripting->GetClassFullName(Script("Mover")), "Game.Mover");
    // The class comes first and the possible base second. Runner derives from Mover, so swapping
    // the two turns the answer to false.
    EXPECT_TRUE(scripting->IsClassOrSubclassOf(Script("Runner"), Script("Mover")));
    EXPECT_FALSE(scripting->IsClassOrSubclassOf(Script("Mover"), Script("Runner")));

    DeleteObjectInstance(nestedScript);
    DeleteObjectInstance(mover);
    EXPECT_EQ(FindScriptAssetForClass(scripts, Script("Mover")), nullptr);
}

TEST_F(ScriptAssetTest, ComponentRuleServicesAreRemovedWithTheManager)
{
    EXPECT_NE(GetGameObjectScripting(), nullptr);
    DeleteObjectInstance(m_Manager);
    // The fixture must not keep a pointer to the manager that was just deleted.
    m_Manager = nullptr;
    EXPECT_EQ(GetGameObjectScripting(), nullptr);
}

TEST_F(ScriptAssetTest, ScriptCheckMapsEveryKind)
{
    struct Case
    {
        const char* name;
        ScriptClassCheck check;
    };
    // Two different classes share one result: Settings can be instantiated as a scriptable object
    // and Unrelated cannot, but neither is a behaviour. The backtick and digit in the generic's
    // name are the usual runtime notation for one type parameter.
    const Case cases[] = {
        {"Mover", kScriptClassIsBehaviour},
        {"AbstractScript", kScriptClassIsAbstract},
        {"Pool`1", kScriptClassIsGeneric},
        {"Settings", kScriptClassNotDerivedFromBehaviour},
        {"Unrelated", kScriptClassNotDerivedFromBehaviour},
        {"Ghost", kScriptClassNotCompiled},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptAsset* script = NewNamedScript(c.name, "Game", "GameScripts.dll");
        script->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
        EXPECT_EQ(GetGameObjectScripting()->CheckScriptClass(script), c.check);
        DeleteObjectInstance(script);
    }
}

// Instantiation looks for an existing asset of the class and checks that class before handing the
// asset out. The failures return null and are told apart by the logged text.
TEST_F(ScriptAssetTest, InstantiationNeedsAValidScriptWithItsClass)
{
    ScriptAsset* settings = CreateScriptAssetForClass(Script("Settings"));
    ScriptAsset* abstractScript = CreateScriptAssetForClass(Script("AbstractScript"));
    ScriptAsset* unrelated = CreateScriptAssetForClass(Script("Unrelated"));
    EXPECT_EQ(GetScriptAssetForInstantiation(Script("Settings")), settings);

    struct Case
    {
        ScriptingClassPtr klass;
        const char* error;
    };
    // Walker and Unrelated get the same wording for different reasons: Walker has no asset here,
    // while Unrelated has one but the wrong base class. An abstract class has a message of its
    // own.
    const Case cases[] = {
        {nullptr, "Instance couldn't be created because type was null."},
        {Script("Walker"),
         "Instance of Game.Walker couldn't be created. The the script class needs to derive from ScriptableObject."},
        {Script("Unrelated"),
         "Instance of Game.Unrelated couldn't be created. The the script class needs to derive from ScriptableObject."},
        {Script("AbstractScript"), "Can not create instance of abstract class 'Game.AbstractScript'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // A fresh capture in each pass keeps a message logged by an earlier case from satisfying
        // this one.
        LogCapture log;
        EXPECT_EQ(GetScriptAssetForInstantiation(c.klass), nullptr);
        EXPECT_TRUE(log.Contains(c.error));
    }
    LogCapture log;
    EXPECT_EQ(CreateScriptAssetForClass(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("A script asset can not be created for a null class."));
    for (ScriptAsset* script : {unrelated, abstractScript, settings})
        DeleteObjectInstance(script);
}
} // namespace ScriptingManagerTests
