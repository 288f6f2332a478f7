// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using kinora::float4;

// The quaternion is (axis * sin(half angle), cos(half angle)) in x, y, z, w order, so AboutY(90)
// is about (0, 0.7071, 0, 0.7071). The tests state their angles in degrees.
float4 AboutY(float degrees)
{
    const float h = degrees * 0.017453292f * 0.5f;
    return {0.0f, std::sin(h), 0.0f, std::cos(h)};
}

float4 AboutX(float degrees)
{
    const float h = degrees * 0.017453292f * 0.5f;
    return {std::sin(h), 0.0f, 0.0f, std::cos(h)};
}

::testing::AssertionResult Close(const float4& a, const float4& b, float tolerance = 1e-4f, int lanes = 4)
{
    // The comparison is written as a negated <= so that a NaN lane fails; with a plain > it would
    // pass. Lanes are compared with their sign, so q and -q count as different although they are
    // the same rotation. Passing lanes = 3 leaves w out, for positions and scales.
    for (int i = 0; i < lanes; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                                 << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    return ::testing::AssertionSuccess();
}

float AngleDegrees(const float4& q)
{
    // The absolute value of w makes q and -q give the same angle, between 0 and 180 degrees. The
    // minimum keeps a w rounded slightly above 1 inside the domain of acos, which would otherwise
    // return NaN.
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(q.w))) * 57.29578f;
}

// Game objects with transforms (destroyed by TearDown) and records over them.
class ConstraintSolveTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Roots go in reverse order of creation, and each takes its children with it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
    }
    // Builds a transform from local values; the w lanes of position and scale are ignored. With a
    // parent, the values are relative to that parent.
    Transform& Node(const float4& position, const float4& rotation = {0.0f, 0.0f, 0.0f, 1.0f},
                    const float4& scale = {1.0f, 1.0f, 1.0f, 0.0f}, Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents("Node", "Transform", nullptr);
        Transform& transform = *static_cast<Transform*>(object->GetComponentAtIndex(0));
        // A child is not recorded in m_Objects, because destroying its root's hierarchy destroys
        // it too; recording it would destroy it twice. The local values are set after the
        // parenting, so they are what the transform ends up with.
        if (parent != nullptr)
            transform.SetParent(parent, false);
        else
            m_Objects.push_back(object);
        transform.SetLocalPosition(Vector3f(position.x, position.y, position.z));
        transform.SetLocalRotation(Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w));
        transform.SetLocalScale(Vector3f(scale.x, scale.y, scale.z));
        return transform;
    }
    // Makes a record at full constraint weight with all axes on and zero offsets, one entry per
    // source in four parallel arrays. Tests then change just the fields they are about, so what is
    // not set here keeps the defaults of ConstraintJobData.
    static ConstraintJobData Record(int32_t kind, Transform& constrained,
                                    std::initializer_list<std::pair<Transform*, float>> sources)
    {
        ConstraintJobData record;
        record.kind = kind;
        record.weight = 1.0f;
        // One bit per axis: 7 is x, y and z together, and the rotation test uses 2 for y alone.
        record.positionAxes = record.rotationAxes = record.scaleAxes = 7;
        record.constrained = constrained.GetTransformAccess();
        for (const auto& [source, weight] : sources)
        {
            record.sources.push_back(source->GetTransformAccess());
            record.sourceWeights.push_back(weight);
            record.sourcePositionOffsets.push_back(float4());
            record.sourceRotationOffsets.push_back(float4());
        }
        return record;
    }
    static ConstraintJobOutput Solve(const ConstraintJobData& record, int32_t expectedFlags)
    {
        ConstraintJobOutput output;
        // The flags are compared for equality, so a channel written in excess fails as well as a
        // missing one. The expectation does not stop the test, and the output is returned either
        // way.
        EXPECT_EQ(SolveConstraint(record, output), expectedFlags);
        return output;
    }

private:
    // Root objects in order of creation; children are reached through their roots.
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(ConstraintSolveTest, PositionTakesSingleWeightsAsStoredAndAveragesSeveral)
{
    Transform& target = Node({});
    Transform& a = Node({2.0f, 0.0f, 0.0f, 0.0f});
    Transform& b = Node({0.0f, 4.0f, 0.0f, 0.0f});
    // A lone weight is not normalised to 1: the source at x = 2 with weight 0.5 gives x = 1. With
    // two sources of 0.5 below, the result is 0.5 * (2, 0, 0) + 0.5 * (0, 4, 0) = (1, 2, 0).
    EXPECT_TRUE(Close(Solve(Record(kConstraintPosition, target, {{&a, 0.5f}}), kConstraintWritePosition).position,
                      {1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Close(Solve(Record(kConstraintPosition, target, {{&a, 0.5f}, {&b, 0.5f}}), kConstraintWritePosition).position,
                      {1.0f, 2.0f, 0.0f, 0.0f}));

    // Under a parent at (10, 0, 0) turned 90 degrees about Y with scale 2, a source at (10, 0, 4) is local (-2, 0, 0).
    Transform& parent = Node({10.0f, 0.0f, 0.0f, 0.0f}, AboutY(90.0f), {2.0f, 2.0f, 2.0f, 0.0f});
    Transform& child = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, &parent);
    Transform& c = Node({10.0f, 0.0f, 4.0f, 0.0f});
    // The result is in the parent's space. The source lies (0, 0, 4) from the parent; undoing the
    // 90 degrees about Y gives (-4, 0, 0), and dividing by the scale of 2 gives (-2, 0, 0).
    EXPECT_TRUE(Close(Solve(Record(kConstraintPosition, child, {{&c, 1.0f}}), kConstraintWritePosition).position,
                      {-2.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(ConstraintSolveTest, RotationBlendsSourcesInSequence)
{
    Transform& target = Node({});
    Transform& r0 = Node({}, AboutY(0.0f));
    Transform& r90 = Node({}, AboutY(90.0f));
    Transform& r180 = Node({}, AboutY(180.0f));
    const float third = 1.0f / 3.0f;
    // The expected angle depends on the order of the sources. Taking the first whole and moving to
    // each next one by its weight of a third, with a normalised linear blend, goes from 0 to about
    // 29.3 and then to 75.8 degrees. An even average would give 90, and spherical steps would give
    // 80.
    EXPECT_NEAR(
        AngleDegrees(Solve(Record(kConstraintRotation, target, {{&r0, third}, {&r90, third}, {&r180, third}}), 2).rotation),
        75.8f, 0.1f);
    EXPECT_NEAR(AngleDegrees(Solve(Record(kConstraintRotation, target, {{&r0, 0.5f}, {&r90, 0.5f}}), 2).rotation), 45.0f, 0.01f);
    // Unlike a position, a lone rotation source is taken whole whatever its weight: 0.3 still
    // gives the full 90 degrees.
    EXPECT_NEAR(AngleDegrees(Solve(Record(kConstraintRotation, target, {{&r90, 0.3f}}), 2).rotation), 90.0f, 0.01f);

    ConstraintJobData offset = Record(kConstraintRotation, target, {{&r90, 1.0f}});
    // The offset is in Euler degrees and is applied on the right, in the source's own frame:
    // AboutY(90) times 90 degrees about Z is (0.5, 0.5, 0.5, 0.5). The opposite order would give a
    // negative x.
    offset.rotationOffset = {0.0f, 0.0f, 90.0f, 0.0f};
    EXPECT_TRUE(Close(Solve(offset, 2).rotation, {0.5f, 0.5f, 0.5f, 0.5f}));

    // Only the y axis: the source's 40 degrees about Y over the current 20 degrees about X.
    Transform& tilted = Node({}, AboutX(20.0f));
    Transform& r40 = Node({}, AboutY(40.0f));
    ConstraintJobData masked = Record(kConstraintRotation, tilted, {{&r40, 1.0f}});
    masked.rotationAxes = 2;
    // The mask works on Euler angles: x stays at the current 20 and y becomes 40. X is applied
    // before Y, which makes the expected product Y * X.
    EXPECT_TRUE(Close(Solve(masked, 2).rotation, kinora::QuatMul(AboutY(40.0f), AboutX(20.0f))));
    // No axis: the current rotation, through Euler angles and back.
    masked.rotationAxes = 0;
    EXPECT_TRUE(Close(Solve(masked, 2).rotation, AboutX(20.0f)));
}

TEST_F(ConstraintSolveTest, ParentPlacesByEachSourcesOffsets)
{
    Transform& target = Node({});
    Transform& source = Node({1.0f, 2.0f, 3.0f, 0.0f}, AboutY(90.0f), {2.0f, 2.0f, 2.0f, 0.0f});
    ConstraintJobData record = Record(kConstraintParent, target, {{&source, 1.0f}});
    record.sourcePositionOffsets[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    record.sourceRotationOffsets[0] = {0.0f, 0.0f, 90.0f, 0.0f};
    const ConstraintJobOutput output = Solve(record, kConstraintWritePosition | kConstraintWriteRotation);
    // The source's rotation turns the offset (1, 0, 0) into (0, 0, -1), and its scale of 2 is left
    // out: (1, 2, 3) + (0, 0, -1) = (1, 2, 2). With the scale applied, z would be 1.
    EXPECT_TRUE(Close(output.position, {1.0f, 2.0f, 2.0f, 0.0f}, 1e-4f, 3));
    EXPECT_TRUE(Close(output.rotation, {0.5f, 0.5f, 0.5f, 0.5f}));

    // Offset arrays shorter than the sources (damaged stored data) read as zero offsets.
    record.sourcePositionOffsets.clear();
    record.sourceRotationOffsets.clear();
    const ConstraintJobOutput bare = Solve(record, kConstraintWritePosition | kConstraintWriteRotation);
    // With zero offsets the target lands exactly on the source's position and rotation.
    EXPECT_TRUE(Close(bare.position, {1.0f, 2.0f, 3.0f, 0.0f}, 1e-4f, 3));
    EXPECT_TRUE(Close(bare.rotation, AboutY(90.0f)));
}

TEST_F(ConstraintSolveTest, ScaleShowsItsApproximations)
{
    Transform& target = Node({});
    Transform& lossy = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 3.0f, 4.0f, 0.0f});
    // The lone source is taken whole despite its weight of 0.2. Powers of two come back as they
    // are, while 3 comes back as 3.016; the tolerance of 0.002 pins that approximation, so an
    // exact 3 would fail here.
    EXPECT_TRUE(Close(Solve(Record(kConstraintScale, target, {{&lossy, 0.2f}}), kConstraintWriteScale).scale,
                      {2.0f, 3.016f, 4.0f, 0.0f}, 2e-3f, 3));
    Transform& two = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 2.0f, 2.0f, 0.0f});
    Transform& eight = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {8.0f, 8.0f, 8.0f, 0.0f});
    // Scales are averaged geometrically: 2 and 8 give sqrt(2 * 8) = 4, which the approximation
    // turns into 4.036. An arithmetic mean would be 5.
    EXPECT_NEAR(Solve(Record(kConstraintScale, target, {{&two, 1.0f}, {&eight, 1.0f}}), kConstraintWriteScale).scale.x, 4.036f,
                2e-3f);
    Transform& unit = Node({});
    ConstraintJobData offset = Record(kConstraintScale, target, {{&unit, 1.0f}, {&unit, 1.0f}});
    offset.scaleOffset = {2.0f, 2.0f, 2.0f, 0.0f};
    // The offset multiplies the blended scale: two unit sources blend to 1, and 1 * 2 = 2.
    EXPECT_TRUE(Close(Solve(offset, kConstraintWriteScale).scale, {2.0f, 2.0f, 2.0f, 0.0f}, 1e-4f, 3));
}

TEST_F(ConstraintSolveTest, RotationSourcesBelowTheMinimumWeightLeaveTheIdentity)
{
    // A single source of weight 5e-7 is skipped: the identity is blended from the rest rotation by the weight.
    Transform& target = Node({});
    Transform& tilted = Node({}, AboutX(90.0f));
    ConstraintJobData record = Record(kConstraintRotation, target, {{&tilted, 5e-7f}});
    // Half the constraint weight puts the result midway between the rest rotation of 90 degrees
    // about Y and the identity, hence 45. Using the source would add a turn about X, and writing
    // the rest rotation unblended would give 90.
    record.weight = 0.5f;
    record.rotationAtRest = {0.0f, 90.0f, 0.0f, 0.0f};
    EXPECT_TRUE(Close(Solve(record, kConstraintWriteRotation).rotation, AboutY(45.0f)));
}

TEST_F(ConstraintSolveTest, NegativeScalesKeepTheSignOfTheirProduct)
{
    Transform& target = Node({});
    Transform& two = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {-2.0f, 1.0f, 1.0f, 0.0f});
    Transform& eight = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {-8.0f, 1.0f, 1.0f, 0.0f});
    // A lone negative scale keeps its sign. In the next check the product of -2 and -8 is
    // positive, so the blend comes out as +4.036 and not as a negative scale.
    EXPECT_NEAR(Solve(Record(kConstraintScale, target, {{&two, 1.0f}}), kConstraintWriteScale).scale.x, -2.0f, 2e-3f);
    EXPECT_NEAR(Solve(Record(kConstraintScale, target, {{&two, 1.0f}, {&eight, 1.0f}}), kConstraintWriteScale).scale.x, 4.036f,
                2e-3f);
}

TEST_F(ConstraintSolveTest, ScaleOffsetsOfZeroOrBeyondTheFloatRangeGiveFiniteScales)
{
    // Zero takes the smallest exponent, so a zero offset scales to nearly zero; results that overflow become 1.
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each lane of an offset is a case of its own, since the axes are solved separately. In the
    // first row 0 gives nearly 0, while infinity and NaN both end as 1. In the second row 2
    // overflows and becomes 1, 0.5 shrinks to 0, and 1 stays 1.
    struct Case
    {
        const char* name;
        float weight; // of each of the two sources
        float4 offset, expected;
    } cases[] = {
        {"zero, infinite and undefined offsets", 1.0f, {0.0f, infinity, nan, 0.0f}, {0.0f, 1.0f, 1.0f, 0.0f}},
        {"tiny weights raise the offset past the float range", 1e-30f, {2.0f, 0.5f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.0f}},
    };
    Transform& target = Node({});
    Transform& unit = Node({});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConstraintJobData record = Record(kConstraintScale, target, {{&unit, c.weight}, {&unit, c.weight}});
        record.scaleOffset = c.offset;
        EXPECT_TRUE(Close(Solve(record, kConstraintWriteScale).scale, c.expected, 1e-4f, 3));
    }
}

TEST_F(ConstraintSolveTest, AimDegenerateCasesAndWorldUpDown)
{
    Transform& target = Node({});
    Transform& same = Node({});
    ConstraintJobData self = Record(kConstraintAim, target, {{&same, 1.0f}});
    self.aimVector = {0.0f, 0.0f, 1.0f, 0.0f};
    self.upVector = {0.0f, 1.0f, 0.0f, 0.0f};
    // The source sits on the target itself, so there is no direction to aim along; the result is
    // the identity, with no NaN from normalising a zero vector.
    EXPECT_TRUE(Close(Solve(self, kConstraintWriteRotation).rotation, {0.0f, 0.0f, 0.0f, 1.0f}));

    Transform& ahead = Node({0.0f, 0.0f, 5.0f, 0.0f});
    ConstraintJobData down = Record(kConstraintAim, target, {{&ahead, 1.0f}});
    down.aimVector = {0.0f, 0.0f, 1.0f, 0.0f};
    down.upVector = {0.0f, 1.0f, 0.0f, 0.0f};
    down.worldUpType = kConstraintWorldUpVector;
    down.worldUpVector = {0.0f, -1.0f, 0.0f, 0.0f};
    // The aim along +Z already holds, so all that is left is to turn +Y onto -Y, a half turn about
    // Z: (0, 0, 1, 0).
    const float4 r = Solve(down, kConstraintWriteRotation).rotation;
    // The solver may return either q or -q, which are the same rotation, but Close compares signs.
    // The result is therefore flipped to the expected side first.
    EXPECT_TRUE(Close(kinora::Dot(r, {0.0f, 0.0f, 1.0f, 0.0f}) < 0.0f ? -r : r, {0.0f, 0.0f, 1.0f, 0.0f}));

    // Up towards a missing world-up object's position is up towards the world origin: here straight down.
    Transform& raised = Node({0.0f, 5.0f, 0.0f, 0.0f});
    Transform& raisedAhead = Node({0.0f, 5.0f, 5.0f, 0.0f});
    ConstraintJobData towardsOrigin = Record(kConstraintAim, raised, {{&raisedAhead, 1.0f}});
    towardsOrigin.aimVector = {0.0f, 0.0f, 1.0f, 0.0f};
    towardsOrigin.upVector = {0.0f, 1.0f, 0.0f, 0.0f};
    towardsOrigin.worldUpType = kConstraintWorldUpObjectPosition;
    const float4 o = Solve(towardsOrigin, kConstraintWriteRotation).rotation;
    EXPECT_TRUE(Close(kinora::Dot(o, {0.0f, 0.0f, 1.0f, 0.0f}) < 0.0f ? -o : o, {0.0f, 0.0f, 1.0f, 0.0f}));
}

TEST_F(ConstraintSolveTest, EachWorldUpTypeRollsTheAimTowardsItsUp)
{
    // Aiming along +Z with up +Y: the roll about Z turns +Y onto the world up's part across the aim.
    const float h = 0.70710678f;
    // A roll of -90 degrees about Z carries +Y onto +X (upToRight), and one of +90 degrees carries
    // it onto -X (upToLeft).
    const float4 none{0.0f, 0.0f, 0.0f, 1.0f}, upToRight{0.0f, 0.0f, -h, h}, upToLeft{0.0f, 0.0f, h, h};
    Transform& target = Node({});
    Transform& ahead = Node({0.0f, 0.0f, 5.0f, 0.0f});
    Transform& right = Node({3.0f, 0.0f, 0.0f, 0.0f});
    Transform& turned = Node({}, {0.0f, 0.0f, h, h}); // 90 degrees about Z: its up is -X
    Transform& mirror = Node({}, {0.0f, 0.0f, 0.0f, 1.0f}, {-1.0f, 1.0f, 1.0f, 0.0f});
    // The child's up is -X inside its parent, and the parent's scale of -1 on x makes it +X in the
    // world. The expected roll is thus the opposite of the one for the unmirrored object.
    Transform& mirrored = Node({}, {0.0f, 0.0f, h, h}, {1.0f, 1.0f, 1.0f, 0.0f}, &mirror); // the mirror turns it back
    struct Case
    {
        const char* name;
        int32_t type;
        Transform* object;
        float4 worldUp;
        float4 expected;
    };
    // Rows also fill in inputs that their type must ignore. The scene-up row has an object on the
    // right and a vector to the right, yet expects no roll; the vector row has a turned object
    // that would rotate +X back to +Y.
    const Case cases[] = {
        {"scene up", kConstraintWorldUpScene, &right, {1.0f, 0.0f, 0.0f, 0.0f}, none},
        {"towards the object", kConstraintWorldUpObjectPosition, &right, {0.0f, 1.0f, 0.0f, 0.0f}, upToRight},
        {"the object's rotation", kConstraintWorldUpObjectRotation, &turned, {0.0f, 1.0f, 0.0f, 0.0f}, upToLeft},
        {"a mirrored object's rotation", kConstraintWorldUpObjectRotation, &mirrored, {0.0f, 1.0f, 0.0f, 0.0f}, upToRight},
        {"no object: the vector unrotated", kConstraintWorldUpObjectRotation, nullptr, {1.0f, 0.0f, 0.0f, 0.0f}, upToRight},
        {"the vector", kConstraintWorldUpVector, &turned, {1.0f, 0.0f, 0.0f, 0.0f}, upToRight},
        {"none", kConstraintWorldUpNone, &right, {1.0f, 0.0f, 0.0f, 0.0f}, none},
        {"an unknown type is the scene up", 9, &right, {1.0f, 0.0f, 0.0f, 0.0f}, none},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConstraintJobData record = Record(kConstraintAim, target, {{&ahead, 1.0f}});
        record.aimVector = {0.0f, 0.0f, 1.0f, 0.0f};
        record.upVector = {0.0f, 1.0f, 0.0f, 0.0f};
        record.worldUpType = c.type;
        record.worldUpVector = c.worldUp;
        // Without an object the record keeps its default world-up access, which is the state the
        // "no object" row is about.
        if (c.object != nullptr)
            record.worldUpObject = c.object->GetTransformAccess();
        const float4 r = Solve(record, kConstraintWriteRotation).rotation;
        EXPECT_TRUE(Close(kinora::Dot(r, c.expected) < 0.0f ? -r : r, c.expected));
    }
}

TEST_F(ConstraintSolveTest, NoWeightWritesTheRestValues)
{
    Transform& target = Node({});
    Transform& source = Node({3.0f, 0.0f, 0.0f, 0.0f});
    // The constraint's own weight is still 1; it is the source weights that add up to zero. The
    // source at x = 3 therefore has no pull on the result.
    ConstraintJobData record = Record(kConstraintParent, target, {{&source, 0.0f}});
    record.positionAtRest = {0.0f, 1.0f, 0.0f, 0.0f};
    // Rest rotations are Euler angles in degrees, so this is the quaternion AboutY(90).
    record.rotationAtRest = {0.0f, 90.0f, 0.0f, 0.0f};
    const ConstraintJobOutput output = Solve(record, kConstraintWritePosition | kConstraintWriteRotation);
    EXPECT_TRUE(Close(output.position, {0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Close(output.rotation, AboutY(90.0f)));
    record.kind = 5; // not a kind
    ConstraintJobOutput unused;
    // An unknown kind returns no write flags, and callers must not use the output then.
    EXPECT_EQ(SolveConstraint(record, unused), 0);
    // Between opposite vectors the turn axis is not unique, so a fixed choice is pinned here, sign
    // included: a half turn about Y for +Z to -Z, and one about Z for +X to -X.
    EXPECT_TRUE(Close(ConstraintFromToRotation({0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}), {0.0f, -1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Close(ConstraintFromToRotation({1.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, -1.0f, 0.0f}));
}
