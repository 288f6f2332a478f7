// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/Human.h"

#include <algorithm>
#include <iterator>

namespace kinora
{
namespace
{
// Holds the fixed tables of the humanoid rig (bone hierarchy, masses, muscles, goal rotations) and
// derives body-level quantities from a posed skeleton. Bone positions are found by mapping a human
// bone number to a skeleton index, where -1 marks a bone the rig lacks. Mass points per bone are
// weighted into a center of mass, which joins a rotation taken from hips and shoulders to form the
// body frame. Muscle values of absent bones are moved to a neighboring bone. The tables index one
// another, so reordering one means changing the others.
struct HumanBoneRow
{
    const char* name;
    int parent;
    float mass;
};

// The row number is the bone number, and parents are row numbers too. Every parent comes before
// its children, which SubtreeBoneMass depends on when it searches upward from bone + 1.
constexpr HumanBoneRow kHumanBones[] = {
    {"Hips", -1, 12.0f},        {"LeftUpperLeg", 0, 10.0f},  {"RightUpperLeg", 0, 10.0f}, {"LeftLowerLeg", 1, 4.0f},
    {"RightLowerLeg", 2, 4.0f}, {"LeftFoot", 3, 0.8f},       {"RightFoot", 4, 0.8f},      {"Spine", 0, 2.5f},
    {"Chest", 7, 12.0f},        {"UpperChest", 8, 12.0f},    {"Neck", 9, 1.0f},           {"Head", 10, 4.0f},
    {"LeftShoulder", 9, 0.5f},  {"RightShoulder", 9, 0.5f},  {"LeftUpperArm", 12, 2.0f},  {"RightUpperArm", 13, 2.0f},
    {"LeftLowerArm", 14, 1.5f}, {"RightLowerArm", 15, 1.5f}, {"LeftHand", 16, 0.5f},      {"RightHand", 17, 0.5f},
    {"LeftToes", 5, 0.2f},      {"RightToes", 6, 0.2f},      {"LeftEye", 11, 0.0f},       {"RightEye", 11, 0.0f},
    {"Jaw", 11, 0.0f},
};
static_assert(std::size(kHumanBones) == kHumanBoneCount);

// The muscles driving each bone's joint axes x, y and z (-1 for an axis the bone does not have).
constexpr int8_t kHumanBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {23, 22, 21}, {31, 30, 29}, {25, -1, 24}, {33, -1, 32}, {-1, 27, 26}, {-1, 35, 34}, {2, 1, 0},    {5, 4, 3},
    {8, 7, 6},    {11, 10, 9},  {14, 13, 12}, {-1, 38, 37}, {-1, 47, 46}, {41, 40, 39}, {50, 49, 48}, {43, -1, 42}, {52, -1, 51},
    {-1, 45, 44}, {-1, 54, 53}, {-1, -1, 28}, {-1, -1, 36}, {-1, 16, 15}, {-1, 18, 17}, {-1, 20, 19},
};
// The sum of the mass column above. It must change with that column, or the normalized masses set
// in the Human constructor no longer add up to 1.
constexpr float kHumanTotalRawMass = 82.5f;

// Ordered by the muscle numbers used in the joint table: the Spine row there is 2, 1, 0, so its x
// axis is driven by entry 2, the spine twist. FoldMissingBoneMuscles also relies on these
// positions through literal numbers.
constexpr const char* kHumanMuscleNames[] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "UpperChest Front-Back",
    "UpperChest Left-Right",
    "UpperChest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};
static_assert(std::size(kHumanMuscleNames) == kHumanMuscleCount);

// Maps a translation slot to a bone number: slot 0 is bone 7 (Spine) and slot 5 is bone 1
// (LeftUpperLeg). Hips, eyes and jaw have no slot.
constexpr int32_t kHumanTranslationBones[] = {7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13, 15, 17, 19};
static_assert(std::size(kHumanTranslationBones) == kHumanTranslationCount);

// Stored as 0.70710683, slightly above the square root of one half, as the goal frames were authored.
constexpr float kHumanGoalAxesHalf = 0.70710683f;
// Unit quaternions in x, y, z, w order, indexed by goal. The first two goals share one rotation.
constexpr float4 kHumanGoalAxes[] = {
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f, 0.5f},
    {kHumanGoalAxesHalf, 0.0f, kHumanGoalAxesHalf, 0.0f},
    {0.0f, kHumanGoalAxesHalf, 0.0f, kHumanGoalAxesHalf},
};
static_assert(std::size(kHumanGoalAxes) == kHumanGoalCount);

constexpr const char* kHumanFingerNames[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
constexpr const char* kHumanPhalanxNames[] = {"Proximal", "Intermediate", "Distal"};
constexpr const char* kHumanFingerDoFNames[] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// Five fingers with three phalanges make 15 hand bones; four muscles per finger make 20 hand
// muscles.
static_assert(std::size(kHumanFingerNames) == kFingerCount && std::size(kHumanPhalanxNames) * kFingerCount == kHandBoneCount);
static_assert(std::size(kHumanFingerDoFNames) * kFingerCount == kHandMuscleCount);

bool HumanHasBone(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone] != -1;
}

// The bone must be mapped: an index of -1 would read before the start of the pose array. Callers
// test optional bones with HumanHasBone first.
float4 HumanBonePosition(const Human& human, const SkeletonPose& globalPose, int bone)
{
    return globalPose.m_X[human.m_HumanBoneIndex[bone]].t;
}

float4 HumanMid(const Human& human, const SkeletonPose& pose, int a, int b)
{
    return (HumanBonePosition(human, pose, a) + HumanBonePosition(human, pose, b)) * 0.5f;
}

// The list must not be empty, since the sum is divided by its size.
float4 HumanAverage(const Human& human, const SkeletonPose& pose, std::initializer_list<int> bones)
{
    float4 sum;
    for (int bone : bones)
        sum += HumanBonePosition(human, pose, bone);
    return sum * (1.0f / static_cast<float>(bones.size()));
}

// The neck and both shoulders are used together or not at all. If one of the three is missing, the
// average falls back to the chest bone and the two upper arms.
float4 HumanUpperChestPoint(const Human& human, const SkeletonPose& pose, int chestBone)
{
    if (HumanHasBone(human, kNeck) && HumanHasBone(human, kLeftShoulder) && HumanHasBone(human, kRightShoulder))
        return HumanAverage(human, pose, {chestBone, kNeck, kLeftShoulder, kRightShoulder});
    return HumanAverage(human, pose, {chestBone, kLeftUpperArm, kRightUpperArm});
}

// Adds to the target and leaves the source as it is, so the caller has to clear the source or its
// value counts twice.
void HumanFoldInto(HumanPose& pose, int from, int to, float factor)
{
    pose.m_DoFArray[to] += factor * pose.m_DoFArray[from];
}
} // namespace

Hand::Hand()
{
    std::fill(std::begin(m_HandBoneIndex), std::end(m_HandBoneIndex), -1);
}

// Bones start unmapped, while masses are filled for every bone as a share of the whole body: Hips
// gets 12 / 82.5, about 0.145. Mapped bones alone may therefore sum to less than 1, which
// HumanCenterOfMass corrects.
Human::Human()
{
    std::fill(std::begin(m_HumanBoneIndex), std::end(m_HumanBoneIndex), -1);
    for (int i = 0; i < kHumanBoneCount; ++i)
        m_HumanBoneMass[i] = kHumanBones[i].mass / kHumanTotalRawMass;
}

const char* HumanBoneName(int index)
{
    return index >= 0 && index < kHumanBoneCount ? kHumanBones[index].name : nullptr;
}
const char* MuscleName(int index)
{
    return index >= 0 && index < kHumanMuscleCount ? kHumanMuscleNames[index] : nullptr;
}
// -1 is returned both for the root bone and for a number out of range.
int32_t HumanBoneParent(int bone)
{
    return bone >= 0 && bone < kHumanBoneCount ? kHumanBones[bone].parent : -1;
}

// -1 covers a number out of range as well as an axis the bone does not have.
int32_t HumanBoneMuscle(int bone, int axis)
{
    return bone >= 0 && bone < kHumanBoneCount && axis >= 0 && axis < 3 ? kHumanBoneMuscles[bone][axis] : -1;
}

int32_t TranslationDoFBone(int index)
{
    return index >= 0 && index < kHumanTranslationCount ? kHumanTranslationBones[index] : -1;
}
// Unlike the lookups above, this one does not check its index, and neither do the raw mass and
// finger name lookups below. The caller must stay within the table.
float4 GoalAxesRotation(int goalIndex)
{
    return kHumanGoalAxes[goalIndex];
}
float HumanBoneRawMass(int bone)
{
    return kHumanBones[bone].mass;
}
const char* GetFingerName(int index)
{
    return kHumanFingerNames[index];
}
const char* GetPhalanxName(int index)
{
    return kHumanPhalanxNames[index];
}
const char* GetFingerDoFName(int index)
{
    return kHumanFingerDoFNames[index];
}

// Limb bones use the midpoint between their own joint and the next one down the chain, so that
// next bone must be mapped too. Bones without a case, such as head, hands and feet, use their
// joint position.
float4 BoneMassPoint(const Human& human, const SkeletonPose& globalPose, int bone)
{
    switch (bone)
    {
    case kHips:
        return HumanAverage(human, globalPose, {kLeftUpperLeg, kRightUpperLeg, kSpine});
    case kLeftUpperLeg:
        return HumanMid(human, globalPose, kLeftUpperLeg, kLeftLowerLeg);
    case kRightUpperLeg:
        return HumanMid(human, globalPose, kRightUpperLeg, kRightLowerLeg);
    case kLeftLowerLeg:
        return HumanMid(human, globalPose, kLeftLowerLeg, kLeftFoot);
    case kRightLowerLeg:
        return HumanMid(human, globalPose, kRightLowerLeg, kRightFoot);
    case kLeftShoulder:
        return HumanMid(human, globalPose, kLeftShoulder, kLeftUpperArm);
    case kRightShoulder:
        return HumanMid(human, globalPose, kRightShoulder, kRightUpperArm);
    case kLeftUpperArm:
        return HumanMid(human, globalPose, kLeftUpperArm, kLeftLowerArm);
    case kRightUpperArm:
        return HumanMid(human, globalPose, kRightUpperArm, kRightLowerArm);
    case kLeftLowerArm:
        return HumanMid(human, globalPose, kLeftLowerArm, kLeftHand);
    case kRightLowerArm:
        return HumanMid(human, globalPose, kRightLowerArm, kRightHand);
    case kNeck:
        return HumanMid(human, globalPose, kNeck, kHead);
    case kSpine:
        if (HumanHasBone(human, kChest))
            return HumanMid(human, globalPose, kSpine, kChest);
        // Without a chest the spine stands for the trunk up to the arms. The weights 0.1 + 0.45 +
        // 0.45 add up to 1: a spine at height 1.0 and upper arms at 1.4 give 0.1 + 1.26 = 1.36.
        return HumanBonePosition(human, globalPose, kSpine) * 0.1f +
               (HumanBonePosition(human, globalPose, kLeftUpperArm) + HumanBonePosition(human, globalPose, kRightUpperArm)) *
                   0.45f;
    case kChest:
        if (HumanHasBone(human, kUpperChest))
            return HumanMid(human, globalPose, kChest, kUpperChest);
        return HumanUpperChestPoint(human, globalPose, kChest);
    case kUpperChest:
        return HumanUpperChestPoint(human, globalPose, kUpperChest);
    default:
        return HumanBonePosition(human, globalPose, bone);
    }
}

float4 HumanCenterOfMass(const Human& human, const SkeletonPose& globalPose)
{
    float4 sum;
    float massSum = 0.0f;
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
    {
        // Unmapped bones have no position to read, so their mass is left out of both sums.
        if (!HumanHasBone(human, bone))
            continue;
        sum += BoneMassPoint(human, globalPose, bone) * human.m_HumanBoneMass[bone];
        massSum += human.m_HumanBoneMass[bone];
    }
    // Dividing by the mass actually used keeps the result a true average. A rig lacking only
    // UpperChest sums to 70.5 / 82.5, about 0.855, and would otherwise be pulled toward the
    // origin. A zero sum skips the division.
    return massSum > 0.0f ? sum * (1.0f / massSum) : sum;
}

// Needs both upper arms and both upper legs mapped. Up runs from the middle of the hips to the
// middle of the shoulders; right adds the left-to-right vectors of legs and arms, so a twist
// between them is averaged.
float4 BodyRotationFromSkeleton(const Human& human, const SkeletonPose& globalPose)
{
    const float4 up = Normalize3(HumanMid(human, globalPose, kLeftUpperArm, kRightUpperArm) -
                                 HumanMid(human, globalPose, kLeftUpperLeg, kRightUpperLeg));
    const float4 right =
        Normalize3((HumanBonePosition(human, globalPose, kRightUpperLeg) - HumanBonePosition(human, globalPose, kLeftUpperLeg)) +
                   (HumanBonePosition(human, globalPose, kRightUpperArm) - HumanBonePosition(human, globalPose, kLeftUpperArm)));
    const float4 Z = Cross(right, up);
    // X is rebuilt from up and Z because the measured right vector need not be perpendicular to
    // up. Up is kept exactly as measured.
    const float4 X = Cross(up, Z);
    const float4& Y = up;
    float4 q;
    // Converts the axes to a quaternion, choosing the form by the signs and sizes of the diagonal
    // terms. In each branch the component built from 1 plus or minus those terms is at least 1, so
    // normalizing does not divide by a value near zero. Unrotated axes take the X.x >= 0 path and
    // give (0, 0, 0, 4), normalized to identity.
    if (X.x < 0.0f)
    {
        if (Y.y >= Z.z)
            q = float4(X.y + Y.x, 1.0f - X.x + Y.y - Z.z, Y.z + Z.y, Z.x - X.z);
        else
            q = float4(Z.x + X.z, Y.z + Z.y, 1.0f - X.x - Y.y + Z.z, X.y - Y.x);
    }
    else
    {
        if (Y.y + Z.z >= 0.0f)
            q = float4(Y.z - Z.y, Z.x - X.z, X.y - Y.x, 1.0f + X.x + Y.y + Z.z);
        else
            q = float4(1.0f + X.x - Y.y - Z.z, X.y + Y.x, Z.x + X.z, Y.z - Z.y);
    }
    // Removes the rig's own root rotation, so a body oriented like m_RootX yields identity.
    return QuatMul(NormalizeQuat(q), Conjugate(human.m_RootX.q));
}

xform BodyFrameFromSkeleton(const Human& human, const SkeletonPose& globalPose)
{
    xform frame;
    frame.t = HumanCenterOfMass(human, globalPose);
    frame.q = BodyRotationFromSkeleton(human, globalPose);
    return frame;
}

void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    // Moves three consecutive muscles, which works because the trunk, neck and head muscles are
    // numbered in matching triples. Clearing the source makes a second call add nothing.
    const auto fold = [&pose](int firstFrom, int firstTo, float factor)
    {
        for (int i = 0; i < 3; ++i)
        {
            HumanFoldInto(pose, firstFrom + i, firstTo + i, factor);
            pose.m_DoFArray[firstFrom + i] = 0.0f;
        }
    };
    if (!HumanHasBone(human, kNeck))
        fold(9, 12, 1.0f);
    if (!HumanHasBone(human, kUpperChest))
        fold(6, 3, 0.5f);
    if (!HumanHasBone(human, kChest))
        fold(3, 0, 1.0f);
    if (!HumanHasBone(human, kLeftShoulder))
    {
        // A shoulder has two muscles, folded into the same two directions of the arm; the arm
        // twist, muscle 41, is untouched. A full shoulder raise of 1.0 adds 0.15 to the arm.
        HumanFoldInto(pose, 37, 39, 0.15f);
        HumanFoldInto(pose, 38, 40, 0.28125f);
        pose.m_DoFArray[37] = pose.m_DoFArray[38] = 0.0f;
    }
    if (!HumanHasBone(human, kRightShoulder))
    {
        // Mirrors the left side nine muscles further on, with the same factors.
        HumanFoldInto(pose, 46, 48, 0.15f);
        HumanFoldInto(pose, 47, 49, 0.28125f);
        pose.m_DoFArray[46] = pose.m_DoFArray[47] = 0.0f;
    }
}

// Returns the raw mass of a bone plus its descendants and stores it for every bone visited, so
// `masses` needs room for the full bone count. The table is used whether or not a rig maps the
// bone. LeftLowerLeg gives 4.0 + 0.8 + 0.2 = 5.0, and starting from Hips gives 82.5.
float SubtreeBoneMass(int bone, float* masses)
{
    float mass = kHumanBones[bone].mass;
    // Bones 18..24 have no human children.
    if (bone <= kRightLowerArm)
        for (int child = bone + 1; child < kHumanBoneCount; ++child)
            if (kHumanBones[child].parent == bone)
                mass += SubtreeBoneMass(child, masses);
    masses[bone] = mass;
    return mass;
}
} // namespace kinora
