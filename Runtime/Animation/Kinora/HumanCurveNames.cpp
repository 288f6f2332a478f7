// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/HumanCurveNames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
namespace
{
// Builds the ordered list of human curve names and answers lookups by hash or by index.
// InitHumanCurveNames composes the names in one fixed sequence, then fills two function-local
// static tables from it: strings by curve index, and index/hash pairs sorted by hash. A clip
// binding's hash goes through HumanCurveIndexFromHash to an index, and HumanCurveName turns an
// index back into text. Both lookups need the build to have run first.
struct HumanCurveHashPair
{
    uint32_t index;
    uint32_t hash;
};

dynamic_array<core::string>& HumanCurveNameTable()
{
    static dynamic_array<core::string> table(kMemDynamicArray);
    return table;
}

std::array<HumanCurveHashPair, kHumanCurveCount>& HumanCurveHashTable()
{
    static std::array<HumanCurveHashPair, kHumanCurveCount> table{};
    return table;
}

constexpr const char* kHumanCurveGoalBones[] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
constexpr const char* kHumanCurveAxes[] = {".x", ".y", ".z", ".w"};

// Appends seven names and leaves next just past them, so the order of calls decides the curve
// indices: "Motion" takes 0..6 and "Root" 7..13.
void HumanCurveAddTransform(std::string* names, int& next, const std::string& prefix)
{
    for (int axis = 0; axis < 3; ++axis)
        names[next++] = prefix + "T" + kHumanCurveAxes[axis];
    for (int axis = 0; axis < 4; ++axis)
        names[next++] = prefix + "Q" + kHumanCurveAxes[axis];
}
} // namespace

uint32_t HumanCurveNameHash(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

void InitHumanCurveNames()
{
    std::array<std::string, kHumanCurveCount> names;
    int next = 0;
    HumanCurveAddTransform(names.data(), next, "Motion");
    HumanCurveAddTransform(names.data(), next, "Root");
    for (const char* bone : kHumanCurveGoalBones)
        HumanCurveAddTransform(names.data(), next, bone);
    // Six transforms of seven names precede the muscles, so these start at 42 and end at 96.
    // Fingers follow at 97..136 and translation offsets at 137..199; reordering the blocks would
    // shift the indices.
    for (int muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        names[next++] = MuscleName(muscle);
    for (const char* side : {"LeftHand.", "RightHand."})
        for (int finger = 0; finger < kFingerCount; ++finger)
            for (int dof = 0; dof < 4; ++dof)
                names[next++] = std::string(side) + GetFingerName(finger) + "." + GetFingerDoFName(dof);
    for (int offset = 0; offset < kHumanTranslationCount; ++offset)
        for (int axis = 0; axis < 3; ++axis)
            names[next++] = std::string(HumanBoneName(TranslationDoFBone(offset))) + "TDOF" + kHumanCurveAxes[axis];

    dynamic_array<core::string>& table = HumanCurveNameTable();
    table.resize_initialized(kHumanCurveCount);
    std::array<HumanCurveHashPair, kHumanCurveCount>& hashes = HumanCurveHashTable();
    for (int i = 0; i < kHumanCurveCount; ++i)
    {
        table[i] = core::string(names[i].c_str());
        // The index travels with its hash because the sort below moves pairs away from their curve
        // positions.
        hashes[i] = {static_cast<uint32_t>(i), HumanCurveNameHash(names[i].c_str())};
    }
    std::sort(hashes.begin(), hashes.end(),
              [](const HumanCurveHashPair& a, const HumanCurveHashPair& b) { return a.hash < b.hash; });
}

void CleanupHumanCurveNames()
{
    // With the table empty, HumanCurveName returns null for every index, and text pointers it
    // handed out earlier are no longer valid.
    HumanCurveNameTable().clear_dealloc();
}

int32_t HumanCurveIndexFromHash(uint32_t hash)
{
    for (const HumanCurveHashPair& pair : HumanCurveHashTable())
        if (pair.hash == hash)
            return static_cast<int32_t>(pair.index);
    return -1;
}

const char* HumanCurveName(int32_t index)
{
    const dynamic_array<core::string>& table = HumanCurveNameTable();
    return index >= 0 && static_cast<size_t>(index) < table.size() ? table[index].c_str() : nullptr;
}
} // namespace kinora
