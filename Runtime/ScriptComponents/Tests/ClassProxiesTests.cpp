// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ClassProxies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace ScriptingManagerTests
{
namespace
{
// The engine's proxies are registered (the test start-up ran the run-time initialisation before the scripting
// classes linked their records, so it runs the pending ones here); the manager is not awake yet.
class ClassProxiesTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        ExecuteInitializations();
        ASSERT_NE(GetClassProxyRegistry(), nullptr);
    }
    // Registries made by NewRegistry belong to the fixture and are freed here, so a test must not
    // delete one itself.
    void TearDown() override
    {
        for (ClassProxyRegistry* registry : m_Registries)
            DeleteClassProxyRegistry(registry);
        ScriptingManagerTest::TearDown();
    }
    // The manager needs its assembly list before it awakes. The capture ends with this function,
    // so a LogCapture made later in a test starts without the messages of the awakening.
    void Awake()
    {
        UseStandardAssemblyList(*m_Manager);
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
    ClassProxyRegistry* NewRegistry()
    {
        m_Registries.push_back(NewClassProxyRegistry());
        return m_Registries.back();
    }
    // Keeps the registry's own order and any duplicates, because the tests below compare order and
    // count repeated names.
    static std::vector<std::string> Names(const ClassProxyRegistry& registry)
    {
        std::vector<std::string> names;
        for (const ClassProxyEntry& entry : registry)
            names.push_back(entry.name);
        return names;
    }

    std::vector<ClassProxyRegistry*> m_Registries;
};

// Proxy functions are plain function pointers without a context argument, so they report through
// this static. It outlives a single test: clear it before a pass whose calls are checked.
std::vector<int> s_ProxyCalls;
// The registry that FirstAppendsSecond appends to; it must be set before a pass runs that
// function.
ClassProxyRegistry* s_Growing = nullptr;
void Second()
{
    s_ProxyCalls.push_back(2);
}
// Appends to the registry while a pass is walking it. The new entry gets Second both as its set-up
// and as its clear function, so either kind of pass records a 2.
void FirstAppendsSecond()
{
    s_ProxyCalls.push_back(1);
    RegisterClassProxy(s_Growing, "second", &Second, &Second);
}
void Counted()
{
    s_ProxyCalls.push_back(0);
}
} // namespace

TEST_F(ClassProxiesTest, EveryEngineProxyIsRegisteredUnderItsName)
{
    const std::vector<std::string> names = Names(*GetClassProxyRegistry());
    // Pins the size of the whole list: adding or removing an engine proxy means changing this
    // number too.
    EXPECT_EQ(names.size(), 304u);
    // Each name must occur exactly once, so a proxy registered twice fails here as well as one
    // that is absent.
    for (const char* name : {"::Scripting::KorvaEngine::ColliderProxy", "::Scripting::Korva::Collections::AllocatorProxy",
                             "::Scripting::KorvaEngineInternal::Video::VideoErrorProxy",
                             "::Scripting::KorvaEngine::SocialPlatforms::GameCenter::GcScoreDataProxy"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
}

TEST_F(ClassProxiesTest, SetUpResolvesPresentClassesAndLeavesAbsentOnesEmpty)
{
    // Both proxies are found before the manager awakes: the records exist from registration on,
    // and waking only fills in their classes. The same pointers are read again after the
    // tear-down.
    const ClassProxy* object = FindEngineClassProxy("KorvaEngine", "Object");
    const ClassProxy* collider = FindEngineClassProxy("KorvaEngine", "Collider");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(collider, nullptr);
    Awake();
    ASSERT_NE(object->GetClass(), nullptr);
    // This world's KorvaEngine.Object declares no "m_CachedPtr": the field record stays unresolved (the engine's
    // own assembly resolves it, see the engine API tests).
    const FieldProxy& cachedPtr = GetObjectCachedPtrFieldProxy();
    // An offset of -1 together with a null field marks a field record as unresolved.
    EXPECT_EQ(cachedPtr.offset, -1);
    EXPECT_EQ(cachedPtr.field, nullptr);
    EXPECT_STREQ(cachedPtr.name, "CachedPtr");
    // A resolved proxy also holds a handle to an empty array whose element type is its own class;
    // the next checks read the array's length and element class through that handle.
    auto* array = reinterpret_cast<VelmirArray*>(ScriptingObjectHandle::GetTarget(object->GetArrayHandle()));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(array), 0u);
    EXPECT_EQ(VelmirClassGetElementClass(VelmirObjectGetClass(array)), object->GetClass());

    // The physics module is not loaded: no class, no handle, before and after the clear.
    EXPECT_EQ(collider->GetClass(), nullptr);
    EXPECT_FALSE(collider->GetArrayHandle().HasHandle());
    DeleteObjectInstance(m_Manager); // tears the class tables down
    // The manager is gone, so the fixture's pointer must not keep its address.
    m_Manager = nullptr;
    EXPECT_EQ(collider->GetClass(), nullptr);
    EXPECT_FALSE(collider->GetArrayHandle().HasHandle());
    // The proxy record itself survives the clear; only its class and its array handle are emptied.
    EXPECT_EQ(object->GetClass(), nullptr);
    EXPECT_FALSE(object->GetArrayHandle().HasHandle());
    EXPECT_EQ(cachedPtr.offset, -1);
    EXPECT_EQ(cachedPtr.field, nullptr);
}

TEST_F(ClassProxiesTest, ClearingWithoutSetUpOrTwiceLeavesProxiesUnresolved)
{
    ClearClassProxies(GetClassProxyRegistry());
    ClearClassProxies(GetClassProxyRegistry());
    EXPECT_EQ(GetObjectCachedPtrFieldProxy().offset, -1);
    EXPECT_EQ(FindEngineClassProxy("KorvaEngine", "Object")->GetClass(), nullptr);
}

// The set-up pass calls the first entry, which records 1 and appends "second"; the same pass then
// reaches the new entry and records 2. A pass that fixed its end beforehand would give {1} only.
TEST_F(ClassProxiesTest, APassRunsEntriesAppendedDuringIt)
{
    s_Growing = NewRegistry();
    s_ProxyCalls.clear();
    RegisterClassProxy(s_Growing, "first", &FirstAppendsSecond, nullptr);
    SetUpClassProxies(s_Growing);
    EXPECT_EQ(s_ProxyCalls, (std::vector<int>{1, 2}));
    s_ProxyCalls.clear();
    ClearClassProxies(s_Growing); // the first entry has no clear function
    EXPECT_EQ(s_ProxyCalls, (std::vector<int>{2}));
}

// A null registry is accepted by set-up, clear and registration alike; Counted would leave a 0 in
// s_ProxyCalls if any of them called it.
TEST_F(ClassProxiesTest, EmptyOrMissingRegistriesDoNothing)
{
    s_ProxyCalls.clear();
    SetUpClassProxies(NewRegistry());
    ClearClassProxies(NewRegistry());
    SetUpClassProxies(nullptr);
    ClearClassProxies(nullptr);
    RegisterClassProxy(nullptr, "nowhere", &Counted, &Counted);
    EXPECT_TRUE(s_ProxyCalls.empty());
}

TEST_F(ClassProxiesTest, TheRegistryDoublesWhenFullAndKeepsTheOrder)
{
    ClassProxyRegistry* registry = NewRegistry();
    EXPECT_EQ(registry->capacity(), 128u);
    std::vector<std::string> names;
    // One name more than the initial capacity of 128, so the last registration forces the growth
    // to 256. The names are all built before the first is registered, so the vector no longer
    // moves its strings while their c_str pointers are in use.
    for (int i = 0; i < 129; ++i)
        names.push_back("proxy" + std::to_string(i));
    for (const std::string& name : names)
        RegisterClassProxy(registry, name.c_str(), &Counted, &Counted);
    EXPECT_EQ(registry->capacity(), 256u);
    EXPECT_EQ(Names(*registry), names);
}
} // namespace ScriptingManagerTests
