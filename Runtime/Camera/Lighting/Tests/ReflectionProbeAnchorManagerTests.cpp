// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Checks how the anchor manager counts users, follows moved transforms and answers with sample
// bounds and a probe index. The tests share one manager, so the fixture lists each id it adds and
// TearDown removes what is left before it destroys any object. A watched anchor's move shows only
// after UpdateAnchors, which is why tests move, update and then read. An anchor with a probe also
// needs the probe table rebuilt before an index can be expected.
class ReflectionProbeAnchorManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = GetReflectionProbeAnchorManager();
        // A failure here skips the test body, but TearDown still runs. The list of added ids is
        // empty then, so the null manager is not used.
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        // An id added twice is listed twice and so is removed twice, which brings its user count
        // back to zero.
        for (InstanceID id : m_Added)
            m_Manager->RemoveAnchor(id);
        // Newest first: a child made after its parent goes before the parent takes it along.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyTestGameObject(*it);
        // Runs after the objects are gone, so the next test does not start with their probes in
        // the table.
        GetReflectionProbes().RebuildTable();
    }
    Transform* MakeTransform(const char* name, const Vector3f& position, const char* extra = nullptr)
    {
        GameObject* object = extra != nullptr ? CreateGameObjectWithComponents(core::string(name), "Transform", extra, nullptr)
                                              : CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        // The order of creation is kept, because TearDown walks this list backwards.
        m_Objects.push_back(object);
        auto* transform = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        transform->SetPosition(position);
        return transform;
    }
    void Add(InstanceID id)
    {
        m_Manager->AddAnchor(id);
        m_Added.push_back(id);
    }
    void Remove(InstanceID id)
    {
        m_Manager->RemoveAnchor(id);
        // Erases one entry, so an id added twice keeps the other. The id must have come through
        // Add: erasing at the end iterator is not allowed.
        m_Added.erase(std::find(m_Added.begin(), m_Added.end(), id));
    }

    ReflectionProbeAnchorManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<InstanceID> m_Added;
};
} // namespace

TEST_F(ReflectionProbeAnchorManagerTest, TwoUsersKeepTheEntryUntilBothRemoveIt)
{
    Transform* anchor = MakeTransform("anchor", Vector3f(1, 2, 3));
    const InstanceID id = anchor->GetInstanceID();
    Add(id);
    Add(id);
    EXPECT_EQ(m_Manager->GetUserCount(id), 2);
    EXPECT_EQ(m_Manager->GetAnchorPosition(id), Vector3f(1, 2, 3));
    Remove(id);
    EXPECT_TRUE(m_Manager->HasAnchor(id));
    Remove(id);
    EXPECT_FALSE(m_Manager->HasAnchor(id));
    // Calls the manager directly and not through Add, since an empty id is ignored and leaves
    // nothing to remove later.
    m_Manager->AddAnchor(kInstanceIDNone);
    EXPECT_FALSE(m_Manager->HasAnchor(kInstanceIDNone));
}

TEST_F(ReflectionProbeAnchorManagerTest, AMovedAnchorFollowsAtTheNextUpdateNotEarlier)
{
    Transform* anchor = MakeTransform("anchor", Vector3f(1, 0, 0));
    const InstanceID id = anchor->GetInstanceID();
    Add(id);
    m_Manager->UpdateAnchors();
    anchor->SetPosition(Vector3f(5, 6, 7));
    // The manager still answers with the position from the last update, although the transform has
    // already moved.
    EXPECT_EQ(m_Manager->GetAnchorPosition(id), Vector3f(1, 0, 0));
    m_Manager->UpdateAnchors();
    EXPECT_EQ(m_Manager->GetAnchorPosition(id), Vector3f(5, 6, 7));
}

TEST_F(ReflectionProbeAnchorManagerTest, AReparentedAnchorIsParkedAndResolvedAtTheNextUpdate)
{
    Transform* parent = MakeTransform("parent", Vector3f(10, 0, 0));
    Transform* anchor = MakeTransform("anchor", Vector3f(1, 0, 0));
    const InstanceID id = anchor->GetInstanceID();
    Add(id);
    m_Manager->UpdateAnchors();
    ASSERT_TRUE(anchor->SetParent(parent, true));
    EXPECT_TRUE(m_Manager->IsParked(id));
    // Moves the parent while the anchor is parked, so the update has to take the position as it is
    // then and not as it was at the reparenting.
    parent->SetPosition(Vector3f(20, 0, 0));
    m_Manager->UpdateAnchors();
    EXPECT_FALSE(m_Manager->IsParked(id));
    EXPECT_EQ(m_Manager->GetAnchorPosition(id), anchor->GetPosition());
    // Watched again in its new hierarchy: a move of the parent reaches it.
    parent->SetPosition(Vector3f(30, 0, 0));
    m_Manager->UpdateAnchors();
    EXPECT_EQ(m_Manager->GetAnchorPosition(id), anchor->GetPosition());
}

TEST_F(ReflectionProbeAnchorManagerTest, ProbeSampleBoundsFollowTheAnchorAndItsProbe)
{
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    AABB out;
    int16_t index = 0, importance = 0;
    // Without an anchor the bounds come back with their centre unchanged and no probe is named.
    m_Manager->GetProbeSampleBounds(nullptr, bounds, out, index, importance);
    EXPECT_EQ(out.GetCenter(), bounds.GetCenter());
    EXPECT_EQ(index, -1);

    Transform* plain = MakeTransform("plain anchor", Vector3f(4, 5, 6));
    Add(plain->GetInstanceID());
    m_Manager->GetProbeSampleBounds(plain, bounds, out, index, importance);
    // The anchor replaces the centre and the extent stays that of the input.
    EXPECT_EQ(out.GetCenter(), Vector3f(4, 5, 6));
    EXPECT_EQ(out.GetExtent(), Vector3f(1, 2, 3));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(importance, -1);

    Transform* probeAnchor = MakeTransform("probe anchor", Vector3f(7, 0, 0), "ReflectionProbe");
    Add(probeAnchor->GetInstanceID());
    auto* probe = static_cast<ReflectionProbe*>(probeAnchor->GetGameObject().FindComponentOfType(TypeOf<ReflectionProbe>()));
    ReflectionProbeSettings settings;
    settings.m_Importance = 3;
    probe->SetSettings(settings);
    GetReflectionProbes().RebuildTable();
    // The index is used below to reach into the table, so -1 must stop the test here.
    ASSERT_NE(probe->GetTableIndex(), -1);
    m_Manager->GetProbeSampleBounds(probeAnchor, bounds, out, index, importance);
    // With a probe in the table the centre is not moved to the anchor at (7, 0, 0). The probe's
    // index and importance are given instead.
    EXPECT_EQ(out.GetCenter(), bounds.GetCenter());
    EXPECT_EQ(index, probe->GetTableIndex());
    EXPECT_EQ(importance, 3);
    // The probe's table record knows it is an anchor.
    EXPECT_TRUE(GetReflectionProbes().GetTableRecords()[probe->GetTableIndex()].anchor);

    // A disabled probe leaves the table: the bounds centre on the anchor.
    probe->SetEnabled(false);
    // There is no rebuild after disabling, so the probe must lose its index at once.
    m_Manager->GetProbeSampleBounds(probeAnchor, bounds, out, index, importance);
    EXPECT_EQ(out.GetCenter(), Vector3f(7, 0, 0));
    EXPECT_EQ(index, -1);
}
