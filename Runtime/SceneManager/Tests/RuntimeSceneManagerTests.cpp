// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
std::vector<std::pair<int, int>> s_ActiveChanges;
std::vector<GameObject*> s_RootsAdded;

void RecordActiveChange(int previous, int next)
{
    s_ActiveChanges.emplace_back(previous, next);
}

void RecordRootAdded(GameObject& gameObject)
{
    s_RootsAdded.push_back(&gameObject);
}

TEST(RuntimeSceneManager, ScenesGetRuntimeHandlesAndTheActiveSceneFallsBackToTheMostRecent)
{
    RuntimeSceneManager manager;
    EXPECT_EQ(manager.GetActiveScene(), nullptr);
    KorvaScene* first = manager.CreateEmptyScene();
    KorvaScene* second = manager.CreateEmptyScene();
    EXPECT_LT(first->GetHandle(), 0);
    EXPECT_EQ(first->GetHandle() % 2, 0);
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(first->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(manager.GetSceneCount(), 2);
    EXPECT_EQ(manager.GetSceneByHandle(second->GetHandle()), second);
    EXPECT_EQ(manager.GetSceneByHandle(0), nullptr);
    EXPECT_EQ(manager.GetActiveScene(), second);

    s_ActiveChanges.clear();
    EngineCallbacks::Get().activeSceneChanged.Register(&RecordActiveChange);
    EXPECT_TRUE(manager.SetActiveScene(first));
    EXPECT_FALSE(manager.SetActiveScene(first));
    EXPECT_FALSE(manager.SetActiveScene(nullptr));
    EXPECT_TRUE(manager.SetActiveScene(second));
    EngineCallbacks::Get().activeSceneChanged.Unregister(&RecordActiveChange);
    EXPECT_EQ(manager.GetActiveScene(), second);
    EXPECT_EQ(s_ActiveChanges,
              (std::vector<std::pair<int, int>>{{0, first->GetHandle()}, {first->GetHandle(), second->GetHandle()}}));
}

using KorvaSceneTests = TransformTest;

TEST_F(KorvaSceneTests, RootsAreAddedAtTheHeadOnceAndRemovedWithTheirScene)
{
    s_RootsAdded.clear();
    EngineCallbacks::Get().rootTransformAddedToScene.Register(&RecordRootAdded);
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B");
    EngineCallbacks::Get().rootTransformAddedToScene.Unregister(&RecordRootAdded);
    EXPECT_EQ(s_RootsAdded, (std::vector<GameObject*>{a->GetGameObjectPtr(), b->GetGameObjectPtr()}));

    const Transform::TransformList& roots = m_Scene->GetRoots();
    ASSERT_NE(roots.GetFirst(), nullptr);
    EXPECT_EQ(roots.GetFirst()->GetOwner(), b);
    EXPECT_EQ(roots.GetNext(roots.GetFirst())->GetOwner(), a);

    // Already linked (here or elsewhere): nothing changes.
    KorvaScene* other = GetSceneManager().CreateEmptyScene();
    other->AddRootTransform(*a);
    EXPECT_EQ(a->GetScene(), m_Scene);
    EXPECT_EQ(roots.Count(), 2);

    KorvaScene::RemoveRootTransform(*a);
    EXPECT_EQ(a->GetScene(), nullptr);
    EXPECT_EQ(roots.Count(), 1);
    other->AddRootTransform(*a);
    EXPECT_EQ(a->GetScene(), other);

    other->DetachRoots();
    EXPECT_EQ(a->GetScene(), nullptr);
    EXPECT_TRUE(other->GetRoots().IsEmpty());

    // A child reports the scene of its tree's root.
    Transform* child = MakeTransform("Child", b);
    EXPECT_EQ(child->GetScene(), m_Scene);
}
} // namespace
