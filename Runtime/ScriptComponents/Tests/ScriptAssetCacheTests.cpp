// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptAssetCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingThreadAttachScope.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace ScriptingManagerTests
{
namespace
{
// Engine messages delivered to scripts: one with an int, one without data, one more with an int.
MessageDescriptor s_OnTestHit("OnTestHit", kMessageSendToScripts, TypeOf<NonObjectType::Int>());
MessageDescriptor s_OnTestPoke("OnTestPoke", kMessageSendToScripts);
MessageDescriptor s_OnTestQuiet("OnTestQuiet", kMessageSendToScripts, TypeOf<NonObjectType::Int>());

int s_ResolvedCount = 0;
void CountResolved(ScriptAssetCache&)
{
    ++s_ResolvedCount;
}

class ScriptAssetCacheTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        UseScriptAssemblyList(*m_Manager);
        // The world's core module lacks most core classes; their lookups log while the manager starts.
        LogCapture startUpLog;
        m_Manager->AwakeAfterLoad(0);
    }

    ScriptingClassPtr Script(const char* name) const { return m_Manager->FindClass("GameScripts.dll", "Game", name); }

    // A user's reference of the class's cache; released by the test.
    ScriptAssetCache* Take(const char* name, int32_t order = 0)
    {
        return GetOrCreateScriptAssetCache(name != nullptr ? Script(name) : nullptr, order);
    }

    // The map's entry of the class, for comparison: the find's reference is dropped at once, so call it only
    // while a user holds the entry (or when there is none).
    ScriptAssetCache* Entry(ScriptingClassPtr klass) const
    {
        ScriptAssetCache* found = m_Manager->FindScriptCache(klass);
        ScriptAssetCache::Release(found);
        return found;
    }

    static const char* SlotMethodName(const ScriptAssetCache& cache, int slot)
    {
        ScriptingMethodPtr method = cache.GetMethod(slot);
        return method != nullptr ? ScriptingMethodGetName(method) : nullptr;
    }
};
} // namespace

TEST_F(ScriptAssetCacheTest, PlainStartFillsBothStartSlots)
{
    LogCapture log;
    ScriptAssetCache* cache = Take("Mover");
    EXPECT_EQ(cache->GetScriptType(), kScriptTypeBehaviour);
    EXPECT_EQ(cache->GetMethodCount(), static_cast<size_t>(kMessageSlotCount) + GetMessageList().size());
    EXPECT_STREQ(SlotMethodName(*cache, kSlotUpdate), "Update");
    EXPECT_STREQ(SlotMethodName(*cache, kSlotStart), "Start");
    EXPECT_STREQ(SlotMethodName(*cache, kSlotCoroutineStart), "Start");
    EXPECT_STREQ(SlotMethodName(*cache, kSlotOnRenderImage), "OnRenderImage");
    EXPECT_STREQ(SlotMethodName(*cache, kSlotOnAudioFilterRead), "OnAudioFilterRead");
    EXPECT_EQ(cache->GetMethod(kSlotAwake), nullptr);
    EXPECT_EQ(cache->GetMethod(kSlotLateUpdate), nullptr);
    EXPECT_EQ(log.Text(), "");
    ScriptAssetCache::Release(cache);
}

TEST_F(ScriptAssetCacheTest, CoroutineStartKeepsOnlyTheCalledSlotAndCoroutineUpdateIsAnError)
{
    LogCapture log;
    ScriptAssetCache* cache = Take("Walker");
    EXPECT_EQ(cache->GetMethod(kSlotStart), nullptr);
    EXPECT_STREQ(SlotMethodName(*cache, kSlotCoroutineStart), "Start");
    EXPECT_EQ(cache->GetMethod(kSlotUpdate), nullptr);
    EXPECT_STREQ(SlotMethodName(*cache, kSlotLateUpdate), "LateUpdate");
    EXPECT_TRUE(log.Contains("Script error (Walker): Update() can not be a coroutine."));
    EXPECT_FALSE(log.Contains("Start() can not be a coroutine"));
    ScriptAssetCache::Release(cache);
}

TEST_F(ScriptAssetCacheTest, DerivedUpdateHidesTheBaseOneAndBaseUpdateIsInherited)
{
    ScriptAssetCache* runner = Take("Runner");
    ScriptAssetCache* sitter = Take("Sitter");
    ScriptAssetCache* mover = Take("Mover");
    ASSERT_NE(runner->GetMethod(kSlotUpdate), nullptr);
    EXPECT_EQ(ScriptingMethodGetClass(runner->GetMethod(kSlotUpdate)), Script("Runner"));
    EXPECT_EQ(sitter->GetMethod(kSlotUpdate), mover->GetMethod(kSlotUpdate));
    EXPECT_EQ(ScriptingMethodGetClass(sitter->GetMethod(kSlotUpdate)), Script("Mover"));
    // Inherited from Mover as well.
    EXPECT_EQ(runner->GetMethod(kSlotStart), mover->GetMethod(kSlotStart));
    for (ScriptAssetCache* cache : {runner, sitter, mover})
        ScriptAssetCache::Release(cache);
}

TEST_F(ScriptAssetCacheTest, EngineMessagesFollowTheirParameterRules)
{
    LogCapture log;
    ScriptAssetCache* mover = Take("Mover");
    // The world's messages were numbered at start-up, and only they are delivered to scripts here.
    EXPECT_STREQ(ScriptingMethodGetName(mover->GetMessageMethod(s_OnTestHit.messageIndex)), "OnTestHit");
    EXPECT_STREQ(ScriptingMethodGetName(mover->GetMessageMethod(s_OnTestPoke.messageIndex)), "OnTestPoke");
    EXPECT_STREQ(ScriptingMethodGetName(mover->GetMessageMethod(s_OnTestQuiet.messageIndex)), "OnTestQuiet");
    EXPECT_EQ(log.Text(), "");

    ScriptAssetCache* broken = Take("Broken");
    EXPECT_EQ(broken->GetMessageMethod(s_OnTestHit.messageIndex), nullptr);
    EXPECT_EQ(broken->GetMessageMethod(s_OnTestPoke.messageIndex), nullptr);
    EXPECT_EQ(broken->GetMessageMethod(s_OnTestQuiet.messageIndex), nullptr);
    EXPECT_TRUE(
        log.Contains("Script error: OnTestHit\nThis message parameter has to be of type: int\nThe message will be ignored."));
    EXPECT_TRUE(log.Contains("Script error: OnTestPoke\nThe message may not have any parameters.\nThe message will be ignored."));
    EXPECT_TRUE(
        log.Contains("Script error: OnTestQuiet\nThe message must have 0 or 1 parameters.\nThe message will be ignored."));
    ScriptAssetCache::Release(broken);
    ScriptAssetCache::Release(mover);
}

TEST_F(ScriptAssetCacheTest, ParameterRulesRejectBadBuiltinMethods)
{
    LogCapture log;
    ScriptAssetCache* broken = Take("Broken");
    EXPECT_EQ(broken->GetMethod(kSlotAwake), nullptr);
    EXPECT_TRUE(log.Contains("Script error (Broken): Awake() can not take parameters."));
    EXPECT_EQ(broken->GetMethod(kSlotOnRenderImage), nullptr);
    EXPECT_EQ(broken->GetMethod(kSlotOnAudioFilterRead), nullptr);
    EXPECT_TRUE(log.Contains("Script error (Broken): OnRenderImage.\nThe function must have exactly 2 parameters.\n"
                             "The function will be ignored."));
    EXPECT_TRUE(log.Contains("Script error(Broken): OnAudioFilterRead.\nThe function parameters have to be of type: "
                             "Single[] and Int32.\nThe function will be ignored."));
    ScriptAssetCache::Release(broken);
}

TEST_F(ScriptAssetCacheTest, KindIsDecidedBeforeAnyMethodIsLookedAt)
{
    struct Case
    {
        const char* name; // null: no class
        int32_t kind;
    };
    const Case cases[] = {
        {nullptr, kScriptTypeMissing},        {"AbstractScript", kScriptTypeAbstract},
        {"Pool`1", kScriptTypeGeneric},       {"Settings", kScriptTypeScriptableObject},
        {"Unrelated", kScriptTypeNotDerived},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
        ScriptAssetCache* cache = Take(c.name);
        EXPECT_EQ(cache->GetScriptType(), c.kind);
        EXPECT_EQ(cache->GetMethodCount(), IsValidScriptType(c.kind) ? kMessageSlotCount + GetMessageList().size() : 0u);
        ScriptAssetCache::Release(cache);
    }
}

TEST_F(ScriptAssetCacheTest, ErrorTextsNameTheClass)
{
    EXPECT_EQ(GetScriptTypeErrorText(kScriptTypeAbstract, "Game.AbstractScript"),
              "The class named 'Game.AbstractScript' is abstract. The script class can't be abstract!");
    EXPECT_EQ(GetScriptTypeErrorText(kScriptTypeMissing, ""), "The referenced script (Unknown) on this Behaviour is missing!");
    EXPECT_EQ(GetScriptTypeErrorText(kScriptTypeNotDerived, "X"),
              "The class named 'X' is not derived from ScriptBehaviour or ScriptableObject!");
    EXPECT_EQ(GetScriptTypeErrorText(kScriptTypeBehaviour, "X"), "");
    EXPECT_EQ(GetScriptTypeErrorText(-8, "X"), "");
}

TEST_F(ScriptAssetCacheTest, CacheIsSharedPerClassAndLeavesTheMapWithItsLastUser)
{
    // Whichever user goes last takes the map's reference with it.
    for (const bool firstGoesFirst : {true, false})
    {
        SCOPED_TRACE(firstGoesFirst ? "first user releases first" : "second user releases first");
        s_ResolvedCount = 0;
        EngineCallbacks::Get().scriptClassResolved.Register(&CountResolved);
        ScriptAssetCache* first = Take("Mover", 0);
        ScriptAssetCache* second = Take("Mover", 7);
        EngineCallbacks::Get().scriptClassResolved.Unregister(&CountResolved);

        EXPECT_EQ(first, second);
        EXPECT_EQ(s_ResolvedCount, 1);
        EXPECT_EQ(first->GetRefCount(), 3); // the map and two users
        EXPECT_EQ(first->GetExecutionOrder(), 7);
        EXPECT_EQ(Entry(Script("Mover")), first);

        ScriptAssetCache* early = firstGoesFirst ? first : second;
        ScriptAssetCache* late = firstGoesFirst ? second : first;
        ScriptAssetCache::Release(early);
        EXPECT_EQ(late->GetRefCount(), 2);
        EXPECT_EQ(Entry(Script("Mover")), late);
        ScriptAssetCache::Release(late); // frees it; a second free would stop the sanitizer build
        EXPECT_EQ(Entry(Script("Mover")), nullptr);
        EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
    }
}

TEST_F(ScriptAssetCacheTest, DefaultExecutionOrderIsAskedOnlyWhenNoneIsGiven)
{
    ScriptAssetCache* asked = Take("Runner", 0);
    EXPECT_EQ(asked->GetExecutionOrder(), 42); // the world's helper answers 42
    ScriptAssetCache::Release(asked);
    ScriptAssetCache* given = Take("Runner", -5);
    EXPECT_EQ(given->GetExecutionOrder(), -5);
    ScriptAssetCache::Release(given);
}

TEST_F(ScriptAssetCacheTest, ManagerDestructionDropsTheMapReferenceOnly)
{
    ScriptAssetCache* cache = Take("Runner");
    EXPECT_EQ(cache->GetRefCount(), 2);
    DeleteObjectInstance(m_Manager);
    m_Manager = nullptr;
    EXPECT_EQ(cache->GetRefCount(), 1);
    EXPECT_STREQ(ScriptingClassGetName(cache->GetClass()), "Runner");
    ScriptAssetCache::Release(cache); // frees it; a second free would stop the sanitizer build
}

TEST_F(ScriptAssetCacheTest, WithoutManagerTheCacheGoesWithItsLastUser)
{
    // No map takes the reference a cache is built with: a scene loaded before (or without) the scripting
    // manager, whose script classes are found or missing.
    ScriptingClassPtr runner = Script("Runner");
    DeleteObjectInstance(m_Manager);
    m_Manager = nullptr;
    for (ScriptingClassPtr klass : {runner, static_cast<ScriptingClassPtr>(nullptr)})
    {
        SCOPED_TRACE(klass != nullptr ? "Runner" : "missing class");
        ScriptAssetCache* first = GetOrCreateScriptAssetCache(klass, 0);
        EXPECT_EQ(first->GetRefCount(), 1);
        ScriptAssetCache::Retain(first);
        EXPECT_EQ(first->GetRefCount(), 2);
        ScriptAssetCache::Release(first);
        EXPECT_EQ(first->GetRefCount(), 1);
        ScriptAssetCache::Release(first); // frees it; the leak check reports it otherwise
    }
}

TEST_F(ScriptAssetCacheTest, CacheBuiltBesideTheMapsOneGoesWithItsLastUser)
{
    ScriptAssetCache* entered = Take("Mover");
    ScriptAssetCache* beside = BuildScriptAssetCache(Script("Mover"), 0);
    ScriptAssetCache::Retain(beside);
    EXPECT_EQ(beside->GetRefCount(), 1);
    EXPECT_EQ(entered->GetRefCount(), 2);
    EXPECT_EQ(Entry(Script("Mover")), entered);
    ScriptAssetCache::Release(beside); // frees it; the leak check reports it otherwise
    EXPECT_EQ(Entry(Script("Mover")), entered);
    ScriptAssetCache::Release(entered);
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

// The loading thread takes caches (a script asset rebuilding its cache after a threaded load) while the main thread
// finds them: every find sees no entry or the loading thread's cache, never a torn map, and the finds' references
// leave each cache with the map's and the loading thread's.
TEST_F(ScriptAssetCacheTest, CachesTakenOnTheLoadingThreadAreFoundByTheMainThread)
{
    std::vector<ScriptingClassPtr> classes;
    for (const char* name : {"Mover", "Runner", "Sitter"})
        classes.push_back(Script(name));
    for (int round = 0; round < 100; ++round)
    {
        std::vector<ScriptAssetCache*> caches(classes.size(), nullptr);
        std::thread loader(
            [&]
            {
                ScriptingThreadAttachScope attach(ScriptingGetCurrentDomain());
                for (size_t i = 0; i < classes.size(); ++i)
                    caches[i] = GetOrCreateScriptAssetCache(classes[i], 0);
            });
        std::vector<ScriptAssetCache*> seen(classes.size(), nullptr);
        while (m_Manager->GetScriptCacheCount() < classes.size())
            for (size_t i = 0; i < classes.size(); ++i)
                if (ScriptAssetCache* found = m_Manager->FindScriptCache(classes[i]))
                {
                    ASSERT_TRUE(seen[i] == nullptr || seen[i] == found);
                    seen[i] = found;
                    ScriptAssetCache::Release(found);
                }
        loader.join();
        for (size_t i = 0; i < classes.size(); ++i)
        {
            ASSERT_TRUE(seen[i] == nullptr || seen[i] == caches[i]);
            ASSERT_EQ(Entry(classes[i]), caches[i]);
            ASSERT_EQ(caches[i]->GetRefCount(), 2);
            ScriptAssetCache::Release(caches[i]); // frees it: the map's reference goes with its last user
        }
        ASSERT_EQ(m_Manager->GetScriptCacheCount(), 0u);
    }
}

// The main thread drops a class's last user while the loading thread takes the same class's cache: the loading
// thread gets either the old cache, kept alive by its reference, or a new one entered once the old one is gone.
// Either way it holds a live cache of the class that the map holds too.
TEST_F(ScriptAssetCacheTest, ALastReleaseOnTheMainThreadNeverFreesTheCacheTheLoadingThreadTakes)
{
    ScriptingClassPtr mover = Script("Mover");
    for (int round = 0; round < 200; ++round)
    {
        ScriptAssetCache* user = GetOrCreateScriptAssetCache(mover, 0);
        ScriptAssetCache* taken = nullptr;
        std::thread loader(
            [&]
            {
                ScriptingThreadAttachScope attach(ScriptingGetCurrentDomain());
                taken = GetOrCreateScriptAssetCache(mover, 0);
            });
        ScriptAssetCache::Release(user);
        loader.join();
        ASSERT_NE(taken, nullptr);
        ASSERT_EQ(taken->GetClass(), mover);
        ASSERT_EQ(Entry(mover), taken);
        ASSERT_EQ(taken->GetRefCount(), 2);
        ScriptAssetCache::Release(taken);
        ASSERT_EQ(m_Manager->GetScriptCacheCount(), 0u);
    }
}

// The loading thread gives an entered cache its script's execution order while the main thread reads the order.
TEST_F(ScriptAssetCacheTest, AnOrderGivenOnTheLoadingThreadIsReadWholeByTheMainThread)
{
    ScriptingClassPtr mover = Script("Mover");
    ScriptAssetCache* user = GetOrCreateScriptAssetCache(mover, 3);
    std::vector<ScriptAssetCache*> taken;
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            ScriptingThreadAttachScope attach(ScriptingGetCurrentDomain());
            for (int i = 0; i < 200; ++i)
                taken.push_back(GetOrCreateScriptAssetCache(mover, 7));
            done = true;
        });
    bool onlyGivenOrders = true;
    while (!done)
    {
        const int32_t order = user->GetExecutionOrder();
        onlyGivenOrders = onlyGivenOrders && (order == 3 || order == 7);
    }
    loader.join();
    EXPECT_TRUE(onlyGivenOrders);
    EXPECT_EQ(user->GetExecutionOrder(), 7);
    for (ScriptAssetCache* cache : taken)
    {
        EXPECT_EQ(cache, user);
        ScriptAssetCache::Release(cache);
    }
    EXPECT_EQ(user->GetRefCount(), 2);
    ScriptAssetCache::Release(user);
}

TEST_F(ScriptAssetCacheTest, SlotRegistrationIsBoundedAndNamesTheSlot)
{
    LogCapture log;
    RegisterScriptMessageSlot(kMessageSlotCount, nullptr, "Nothing");
    EXPECT_TRUE(log.Contains("Script message slot 27 is outside 0..26"));
    EXPECT_STREQ(GetScriptMessageSlotName(kSlotOnStateEnter), "OnStateEnter");
    EXPECT_STREQ(GetScriptMessageSlotName(kMessageSlotCount), "");
}
} // namespace ScriptingManagerTests
