// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/UnusedAssetCollector.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Serialize/Persistent/Tests/SerializeTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Runs whole collections over the live objects and checks which ones survive. A test creates
// objects, links them or makes them roots, collects, and then looks them up by instance ID,
// because a pointer to a collected object would dangle. The fixture collects once before each test
// and destroys the remaining objects listed in m_Made after it. Root callbacks, manager slots and
// class fast paths are global state, so a test that sets one puts it back before it ends.
bool Alive(InstanceID id)
{
    return FindObjectInInstanceIDMap(id) != nullptr;
}

// Objects of a test that survived it are destroyed at its end.
class UnusedAssetCollectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Whatever earlier tests left unreferenced goes first, so each test sees only its own objects.
        LogCapture quiet;
        // The second argument has to be false: with true, every run-time leftover would count as a
        // root and stay.
        CollectUnusedAssets(true, false);
    }
    // Works from IDs because a test's own collections may have deleted some of the objects
    // already; those are skipped. Components are not deleted singly but left to their game object.
    void TearDown() override
    {
        for (InstanceID id : m_Made)
            if (Object* object = FindObjectInInstanceIDMap(id))
            {
                if (object->Is<GameObject>())
                    DestroyObjectWithRules(object, true);
                else if (!object->Is<Component>())
                    DeleteObjectInstance(object);
            }
    }
    // The result is a run-time object without hide flags, so a collection deletes it unless
    // something marks it or the test gives it a root flag.
    TestLinkedObject* Asset()
    {
        TestLinkedObject* asset = CreateLinkedObject();
        m_Made.push_back(asset->GetInstanceID());
        return asset;
    }
    GameObject* SceneObject(const char* name, const char* component)
    {
        // The final nullptr ends the variable list of component names.
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(name), "Transform", component, nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    static void Collect()
    {
        LogCapture quiet;
        CollectUnusedAssets(true, false);
    }

    std::vector<InstanceID> m_Made;
};

// The callback receives nothing but the collector, so the test passes the ID through this static.
InstanceID s_ExtraRoot = 0;
void MarkExtraRoot(GenericSlowGarbageCollector& collector)
{
    collector.MarkInstanceID(s_ExtraRoot);
}

InstanceID s_LoadedDuringMarking = 0;
// Runs after the collector has listed the live objects. The new object therefore has no entry, and
// the loaded-object count ends up one higher than at the start.
void LoadDuringMarking(GenericSlowGarbageCollector&)
{
    s_LoadedDuringMarking = CreateLinkedObject()->GetInstanceID();
}
} // namespace

TEST_F(UnusedAssetCollectorTest, AssetsReferencedFromASceneComponentSurviveUntilTheGameObjectGoes)
{
    TestLinkedObject* texture = Asset();
    TestLinkedObject* material = Asset();
    material->m_Strong = texture;
    GameObject* renderer = SceneObject("Renderer", "TestLinkedComponent");
    // Makes a chain of two steps: the component is a root, its m_Link reaches the material, and
    // the material's m_Strong reaches the texture.
    static_cast<TestLinkedComponent*>(renderer->FindComponentOfType(TypeOf<TestLinkedComponent>()))->m_Link = material;
    const InstanceID textureID = texture->GetInstanceID();
    const InstanceID materialID = material->GetInstanceID();
    const InstanceID rendererID = renderer->GetInstanceID();

    Collect();
    EXPECT_TRUE(Alive(textureID));
    EXPECT_TRUE(Alive(materialID));
    EXPECT_TRUE(Alive(rendererID));

    DestroyObjectWithRules(renderer, false);
    // With the component gone nothing marks the material, and so nothing reaches the texture: both
    // are deleted in the same run.
    Collect();
    EXPECT_FALSE(Alive(materialID));
    EXPECT_FALSE(Alive(textureID));
}

TEST_F(UnusedAssetCollectorTest, HideFlag32KeepsAnUnreferencedObjectAndABareGameObjectIsLeftAlone)
{
    TestLinkedObject* kept = Asset();
    kept->SetHideFlags(32);
    TestLinkedObject* keptChild = Asset();
    kept->m_Strong = keptChild;
    TestLinkedObject* orphan = Asset();
    // Created directly, so it has no components and nothing refers to it. It survives because
    // run-time game objects are never entered into the collector.
    GameObject* bare = static_cast<GameObject*>(
        Object::CreateByType(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(bare->GetInstanceID());
    const InstanceID ids[] = {kept->GetInstanceID(), keptChild->GetInstanceID(), orphan->GetInstanceID(), bare->GetInstanceID()};

    // kept is a root by its flag and keptChild is reached through m_Strong, while orphan is a
    // candidate that nobody marks.
    Collect();
    EXPECT_TRUE(Alive(ids[0]));
    EXPECT_TRUE(Alive(ids[1]));
    EXPECT_FALSE(Alive(ids[2]));
    EXPECT_TRUE(Alive(ids[3]));

    // With keep-non-persistent every run-time object is a root.
    TestLinkedObject* runtimeOnly = Asset();
    const InstanceID runtimeID = runtimeOnly->GetInstanceID();
    {
        LogCapture quiet;
        CollectUnusedAssets(true, true);
    }
    EXPECT_TRUE(Alive(runtimeID));
}

TEST_F(UnusedAssetCollectorTest, ARunWithNothingToDeletePrintsZeroAndTheTimings)
{
    // The flag makes this object a root, so the run has something to track but nothing to delete.
    Asset()->SetHideFlags(32);
    LogCapture log;
    CollectUnusedAssets(true, false);
    // Built after the run, because the message prints the object count as it stands once deletion
    // is over.
    const std::string expected = Format("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                                        static_cast<int>(GetLoadedObjectCount()))
                                     .c_str();
    EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
    EXPECT_TRUE(log.Contains("Total: ")) << log.Text();
    EXPECT_TRUE(log.Contains(" ms (FindLiveObjects: ")) << log.Text();
    EXPECT_TRUE(log.Contains(" ms CreateObjectMapping: ")) << log.Text();
    EXPECT_TRUE(log.Contains(" ms MarkObjects: ")) << log.Text();
    EXPECT_TRUE(log.Contains(" ms  DeleteObjects: ")) << log.Text();
    EXPECT_FALSE(log.Contains("incorrect"));

    // One deletion is counted.
    Asset();
    // Drops the first run's output, so the next check can only match the second run.
    log.Clear();
    CollectUnusedAssets(true, false);
    EXPECT_TRUE(log.Contains("\nUnloading 1 unused Assets to reduce memory usage.")) << log.Text();
}

TEST_F(UnusedAssetCollectorTest, GlobalManagersAreRootsAndPerSceneManagersAreNot)
{
    const int globalSlot = kManagerStreaming;               // 22
    const int sceneSlot = kManagerOcclusionCullingSettings; // 23
    // Both slots must start empty, since the test resets them to null and would otherwise lose a
    // real manager.
    ASSERT_EQ(GetManagerFromTable(globalSlot), nullptr);
    ASSERT_EQ(GetManagerFromTable(sceneSlot), nullptr);
    TestLinkedObject* global = Asset();
    TestLinkedObject* globalAsset = Asset();
    global->m_Strong = globalAsset;
    TestLinkedObject* perScene = Asset();
    // The two slots are neighbours on either side of the limit: the marking loop has to include 22
    // and stop before 23.
    SetManagerInTable(globalSlot, global);
    SetManagerInTable(sceneSlot, perScene);
    const InstanceID ids[] = {global->GetInstanceID(), globalAsset->GetInstanceID(), perScene->GetInstanceID()};

    Collect();
    // Cleared before the checks, because the table would otherwise keep a pointer to the deleted
    // per-scene object.
    SetManagerInTable(globalSlot, nullptr);
    SetManagerInTable(sceneSlot, nullptr);
    EXPECT_TRUE(Alive(ids[0]));
    EXPECT_TRUE(Alive(ids[1]));
    EXPECT_FALSE(Alive(ids[2]));
}

TEST_F(UnusedAssetCollectorTest, ExtraRootCallbackKeepsItsObject)
{
    TestLinkedObject* extra = Asset();
    TestLinkedObject* reached = Asset();
    // Linked through m_Weak on purpose: this collector also follows references that lack the
    // strong flag.
    extra->m_Weak = reached;
    s_ExtraRoot = extra->GetInstanceID();
    CallbackArray<GenericSlowGarbageCollector&>& roots = EngineCallbacks::Get().collectUnusedAssetRoots;
    roots.Register(&MarkExtraRoot, nullptr, nullptr);
    Collect();
    roots.Unregister(&MarkExtraRoot, nullptr);
    EXPECT_TRUE(Alive(extra->GetInstanceID()));
    EXPECT_TRUE(Alive(reached->GetInstanceID()));

    // With the callback unregistered, the same object is an ordinary candidate and goes.
    Collect();
    EXPECT_FALSE(Alive(s_ExtraRoot));
}

TEST_F(UnusedAssetCollectorTest, NoTraversalClassesStayAliveWithoutBeingVisited)
{
    TestOpaqueLinkedObject* opaque = static_cast<TestOpaqueLinkedObject*>(Object::CreateByType(
        TypeOf<TestOpaqueLinkedObject>(), TypeOf<TestOpaqueLinkedObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(opaque->GetInstanceID());
    TestLinkedObject* behind = Asset();
    opaque->m_Strong = behind;
    TestLinkedObject* holder = Asset();
    holder->SetHideFlags(32);
    // The flagged holder is what marks the opaque object, which has no root flag of its own.
    holder->m_Strong = opaque;
    const InstanceID behindID = behind->GetInstanceID();

    Collect();
    EXPECT_TRUE(Alive(opaque->GetInstanceID()));
    // Zero visits show that the object was kept without its references being read. That is why the
    // object behind it, linked from nowhere else, is deleted.
    EXPECT_EQ(opaque->m_RemapVisits, 0);
    EXPECT_FALSE(Alive(behindID));

    // The tag manager carries the attribute; in its slot it stays alive.
    TagManager* tags = static_cast<TagManager*>(
        Object::CreateByType(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(tags->GetInstanceID());
    EXPECT_TRUE(GenericSlowGarbageCollector::GetNoTraversalKind().HasType(TypeOf<TagManager>()));
    // This slot may already be filled, so its content is saved and restored instead of being reset
    // to null.
    Object* previous = GetManagerFromTable(kManagerTag);
    SetManagerInTable(kManagerTag, tags);
    Collect();
    SetManagerInTable(kManagerTag, previous);
    EXPECT_TRUE(Alive(tags->GetInstanceID()));
}

TEST_F(UnusedAssetCollectorTest, MarkingThatLoadsAnObjectIsReportedAndDeletionStillRuns)
{
    TestLinkedObject* orphan = Asset();
    const InstanceID orphanID = orphan->GetInstanceID();
    CallbackArray<GenericSlowGarbageCollector&>& roots = EngineCallbacks::Get().collectUnusedAssetRoots;
    roots.Register(&LoadDuringMarking, nullptr, nullptr);
    LogCapture log;
    CollectUnusedAssets(true, false);
    roots.Unregister(&LoadDuringMarking, nullptr);
    EXPECT_TRUE(
        log.Contains("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    // The error does not stop the run: the orphan was listed before marking began and is still
    // deleted.
    EXPECT_FALSE(Alive(orphanID));
    // The object made by the callback had no entry in that run and so outlived it; listing it here
    // lets TearDown destroy it.
    m_Made.push_back(s_LoadedDuringMarking);
}

namespace
{
int s_FastPathVisits = 0;
// Reports only the weak link: what the generic walk would reach through the strong link is left unreached.
void ReportWeakLinkOnly(Object& object, bool, GenericSlowGarbageCollector& collector)
{
    ++s_FastPathVisits;
    // The cast relies on this function being installed for TestLinkedObject alone.
    collector.MarkInstanceID(static_cast<TestLinkedObject&>(object).m_Weak.GetInstanceID());
}
} // namespace

TEST_F(UnusedAssetCollectorTest, AClassFastPathReplacesTheGenericWalkForThatClassOnly)
{
    TestLinkedObject* holder = Asset();
    holder->SetHideFlags(32);
    TestLinkedObject* strong = Asset();
    TestLinkedObject* weak = Asset();
    holder->m_Strong = strong;
    holder->m_Weak = weak;
    const InstanceID strongID = strong->GetInstanceID();
    const InstanceID weakID = weak->GetInstanceID();

    s_FastPathVisits = 0;
    GenericSlowGarbageCollector::SetFastPath(TypeOf<TestLinkedObject>(), &ReportWeakLinkOnly);
    EXPECT_EQ(GenericSlowGarbageCollector::GetFastPath(TypeOf<TestLinkedObject>()), &ReportWeakLinkOnly);
    // A fast path belongs to the exact class: the derived class does not inherit it.
    EXPECT_EQ(GenericSlowGarbageCollector::GetFastPath(TypeOf<TestOpaqueLinkedObject>()), nullptr);
    Collect();
    // The setting is static, so leaving it in place would change the walk in later collections.
    GenericSlowGarbageCollector::SetFastPath(TypeOf<TestLinkedObject>(), nullptr);
    // The holder is visited as a root, then marks the weak target, which is visited in turn. More
    // visits are allowed because other live objects of the class would count too.
    EXPECT_GE(s_FastPathVisits, 2); // the holder and the weak target
    EXPECT_TRUE(Alive(weakID));
    EXPECT_FALSE(Alive(strongID));
    EXPECT_EQ(GenericSlowGarbageCollector::GetFastPath(TypeOf<TestLinkedObject>()), nullptr);

    // Without it the generic walk follows the strong link again.
    TestLinkedObject* again = Asset();
    // The former strong target has been deleted, so the link needs a new object.
    holder->m_Strong = again;
    Collect();
    EXPECT_TRUE(Alive(again->GetInstanceID()));
}
