// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintComponents.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using kinora::float4;

// Checks how constraint components turn their stored settings into the ConstraintJobData record.
// Tests set fields on a component, call BuildJob and compare the record; no constraint is
// evaluated here. The component may replace values on the way, depending on its evaluation mode,
// its offsets switch, and which sources resolve. Components live on game objects that the fixture
// records and destroys, and the last test also covers their stored form.
class ConstraintComponentsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
    }
    // The class name and T must name the same type, since the cast relies on it. The nullptr ends
    // the list of component names.
    template <class T> T& Add(const char* className)
    {
        GameObject* object = CreateGameObjectWithComponents("Constrained", "Transform", className, nullptr);
        m_Objects.push_back(object);
        return *static_cast<T*>(object->FindComponentOfType(TypeOf<T>()));
    }
    // Transform is the only component requested, so it is found at index 0.
    Transform& Source()
    {
        GameObject* object = CreateGameObjectWithComponents("Source", "Transform", nullptr);
        m_Objects.push_back(object);
        return *static_cast<Transform*>(object->GetComponentAtIndex(0));
    }
    // Compares x, y and z exactly and ignores w. Exact comparison works because the tests use
    // values that BuildJob copies or replaces, not computed ones.
    static bool Same(const float4& a, const float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

private:
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(ConstraintComponentsTest, EvaluationModesReplaceStoredValues)
{
    auto& constraint = Add<PositionConstraint>("PositionConstraint");
    constraint.m_PositionAtRest = Vector3f(1.0f, 2.0f, 3.0f);
    constraint.m_PositionOffset = Vector3f(0.5f, 0.0f, 0.0f);
    // Axes are a bit mask: 2 is y alone, and 7 is x, y and z together.
    constraint.m_PositionAxes = 2;
    // Above the range on purpose: the records below must hold 1.0, so a position constraint does
    // not pass on a weight over 1.
    constraint.SetWeight(1.5f);
    constraint.AddSource({PPtr<Transform>(&Source()), 1.0f});
    struct Case
    {
        int32_t mode;
        bool uses;
        float4 rest;
        float4 offset;
        int32_t axes;
        float weight;
    };
    const float4 rest{1.0f, 2.0f, 3.0f, 0.0f}, offset{0.5f, 0.0f, 0.0f, 0.0f}, zero{};
    // Mode 0 keeps the rest position, and the others zero it. With the switch off, the axes become
    // 7 and mode 0 loses its offset, but mode 3 keeps the offset. Modes 1 and 2 zero the offset
    // even with the switch on.
    const Case cases[] = {
        {0, true, rest, offset, 2, 1.0f}, {0, false, rest, zero, 7, 1.0f},   {1, true, zero, zero, 7, 1.0f},
        {2, true, zero, zero, 7, 1.0f},   {3, false, zero, offset, 7, 1.0f},
    };
    for (const Case& c : cases)
    {
        // One component serves all cases. The last one still finds the offset 0.5 after earlier
        // cases reported zero, so BuildJob must change only the record and never the stored
        // fields.
        constraint.SetEvaluationMode(c.mode);
        constraint.SetUseOffsetsAndAxes(c.uses);
        ConstraintJobData record;
        constraint.BuildJob(record);
        EXPECT_EQ(record.kind, kConstraintPosition);
        EXPECT_TRUE(Same(record.positionAtRest, c.rest)) << c.mode;
        EXPECT_TRUE(Same(record.positionOffset, c.offset)) << c.mode;
        EXPECT_EQ(record.positionAxes, c.axes) << c.mode;
        EXPECT_EQ(record.weight, c.weight) << c.mode;
        EXPECT_EQ(record.sources.size(), 1u);
    }
    // In this mode even a weight well inside the range is replaced by 1.0.
    constraint.SetWeight(0.25f);
    constraint.SetEvaluationMode(kConstraintEvaluateNeutralFullWeight);
    ConstraintJobData record;
    constraint.BuildJob(record);
    EXPECT_EQ(record.weight, 1.0f);
}

TEST_F(ConstraintComponentsTest, LookAtKeepsItsWeightAndAimsAlongZ)
{
    auto& constraint = Add<LookAtConstraint>("LookAtConstraint");
    constraint.SetWeight(1.5f);
    constraint.m_RotationAtRest = Vector3f(0.0f, 30.0f, 0.0f);
    for (int32_t mode : {0, 1, 2, 3})
    {
        constraint.SetEvaluationMode(mode);
        ConstraintJobData record;
        constraint.BuildJob(record);
        EXPECT_EQ(record.kind, kConstraintAim);
        // Unlike the position constraint above, the look-at weight passes through unclamped in
        // every mode.
        EXPECT_EQ(record.weight, 1.5f) << mode;
        // The stored rest rotation reaches the record only in mode 0; the other modes give zero.
        EXPECT_EQ(record.rotationAtRest.y, mode == 0 ? 30.0f : 0.0f) << mode;
        EXPECT_EQ(record.rotationAxes, 7);
        EXPECT_TRUE(Same(record.aimVector, {0.0f, 0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(record.worldUpType, kConstraintWorldUpScene);
    }
    // No up object has been assigned, so the flag alone decides the world-up type.
    constraint.m_UseUpObject = 1;
    ConstraintJobData record;
    constraint.BuildJob(record);
    EXPECT_EQ(record.worldUpType, kConstraintWorldUpObjectPosition);
}

TEST_F(ConstraintComponentsTest, ParentSourcesKeepTheirOwnOffsets)
{
    auto& constraint = Add<ParentConstraint>("ParentConstraint");
    constraint.AddSource({PPtr<Transform>(), 1.0f}); // does not resolve
    constraint.AddSource({PPtr<Transform>(&Source()), 1.0f});
    // AddSource grows the offset arrays along with the sources, even for a source that does not
    // resolve. The two must share indices.
    ASSERT_EQ(constraint.m_PositionOffsets.size(), 2u);
    constraint.m_PositionOffsets[1] = Vector3f(1.0f, 0.0f, 0.0f);
    constraint.m_RotationOffsets[1] = Vector3f(0.0f, 0.0f, 90.0f);
    ConstraintJobData record;
    constraint.BuildJob(record);
    // The unresolved source is left out, so source 1 of the component becomes source 0 of the
    // record. Its offset has to move with it; using the record's index on the stored arrays would
    // give source 0's offset.
    ASSERT_EQ(record.sources.size(), 1u);
    EXPECT_TRUE(Same(record.sourcePositionOffsets[0], {1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Same(record.sourceRotationOffsets[0], {0.0f, 0.0f, 90.0f, 0.0f}));

    // Stored offset arrays shorter than the sources (damaged data) give zero offsets.
    constraint.m_PositionOffsets.resize_uninitialized(1);
    // One position offset and no rotation offsets remain for two sources, so the resolving source
    // at index 1 is beyond the end of both arrays.
    constraint.m_RotationOffsets.clear();
    // The record is reused, so BuildJob must replace its previous sources instead of appending to
    // them.
    constraint.BuildJob(record);
    ASSERT_EQ(record.sources.size(), 1u);
    EXPECT_TRUE(Same(record.sourcePositionOffsets[0], {0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Same(record.sourceRotationOffsets[0], {0.0f, 0.0f, 0.0f, 0.0f}));

    // Removing source 0 also removes its position offset, the only one left. The rotation array is
    // already empty, so removal must cope with arrays that are too short.
    constraint.RemoveSource(0);
    EXPECT_EQ(constraint.GetSources().size(), 1u);
    EXPECT_TRUE(constraint.m_PositionOffsets.empty());
}

TEST_F(ConstraintComponentsTest, ParentSplitsItsAxesWordAndAimTakesItsWorldUp)
{
    auto& parent = Add<ParentConstraint>("ParentConstraint");
    // The low three bits are position and the next three rotation: 101011 splits into 011 for
    // position and 101 for rotation. The scale axes stay 0.
    parent.m_Axes = 0b101011; // position x and y, rotation x and z
    ConstraintJobData parentRecord;
    parent.BuildJob(parentRecord);
    EXPECT_EQ(parentRecord.kind, kConstraintParent);
    EXPECT_EQ(parentRecord.positionAxes, 0b011);
    EXPECT_EQ(parentRecord.rotationAxes, 0b101);
    EXPECT_EQ(parentRecord.scaleAxes, 0);

    auto& aim = Add<AimConstraint>("AimConstraint");
    aim.m_AimVector = Vector3f(1.0f, 0.0f, 0.0f);
    aim.m_UpVector = Vector3f(0.0f, 0.0f, 1.0f);
    aim.m_WorldUpVector = Vector3f(0.0f, -1.0f, 0.0f);
    aim.m_WorldUpType = 2;
    aim.m_RotationAxes = 0b010;
    ConstraintJobData record;
    aim.BuildJob(record);
    EXPECT_EQ(record.kind, kConstraintAim);
    EXPECT_TRUE(Same(record.aimVector, {1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Same(record.upVector, {0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(Same(record.worldUpVector, {0.0f, -1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(record.worldUpType, 2);
    EXPECT_EQ(record.rotationAxes, 0b010);
    // An aim constraint only rotates, so its position axes must be empty.
    EXPECT_EQ(record.positionAxes, 0);
    EXPECT_EQ(record.worldUpObject.hierarchy, nullptr) << "no world-up object";
    Transform& up = Source();
    // Once the pointer resolves, the record holds the transform's hierarchy and node index, not
    // the component pointer.
    aim.m_WorldUpObject = PPtr<Transform>(&up);
    aim.BuildJob(record);
    EXPECT_TRUE(record.worldUpObject == up.GetTransformAccess());
}

TEST_F(ConstraintComponentsTest, StoredFormRoundTrips)
{
    auto& constraint = Add<AimConstraint>("AimConstraint");
    constraint.m_AimVector = Vector3f(1.0f, 0.0f, 0.0f);
    constraint.m_WorldUpType = kConstraintWorldUpVector;
    constraint.AddSource({PPtr<Transform>(&Source()), 0.5f});
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(constraint);
    // This copy belongs to no game object, so the fixture does not know about it and the test
    // deletes it itself.
    auto* copy = CreateAnimationTestObject<AimConstraint>();
    ReadAnimationTestObject(*copy, bytes);
    EXPECT_EQ(copy->m_AimVector.x, 1.0f);
    EXPECT_EQ(copy->m_WorldUpType, kConstraintWorldUpVector);
    ASSERT_EQ(copy->GetSources().size(), 1u);
    EXPECT_EQ(copy->GetSources()[0].m_Weight, 0.5f);
    // The second write must give identical bytes, which also covers fields not compared one by
    // one.
    EXPECT_EQ(WriteAnimationTestObject(*copy), bytes);
    DeleteObjectInstance(copy);
}
