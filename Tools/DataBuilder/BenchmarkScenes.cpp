// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/BenchmarkScenes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
std::string s_BenchmarkSceneText;

constexpr long kBenchmarkMaxBoxes = 20000; // two layers of them still stand on the ground
// Boxes stand in two square layers, 1.5 units apart and the upper layer 1.5 units above the lower: each falls
// onto the ground or onto the box below, and the scene comes to rest in stacks of two as crates would.
constexpr float kBenchmarkBoxSpacing = 1.5f;

const char kBenchmarkGround[] = R"(object Ground
position 0 -0.5 0
scale 200 1 200
component BoxCollider

)";

const char kBenchmarkRagdoll[] = R"(object Pelvis
position 0 3 0
rotation 0 0 0.2588 0.9659
component Rigidbody
property m_Mass 3
component BoxCollider
property m_Size 0.4 0.9 0.25

object Ragdoll Head
parent Pelvis
position 0 0.65 0
component Rigidbody
property m_Mass 1
component SphereCollider
property m_Radius 0.15
component CharacterJoint
property m_ConnectedBody Pelvis
property m_Anchor 0 -0.15 0
property m_Axis 0 0 1
property m_SwingAxis 1 0 0

object Ragdoll Legs
parent Pelvis
position 0 -0.9 0
component Rigidbody
property m_Mass 2
component CapsuleCollider
property m_Radius 0.12
property m_Height 0.8
component CharacterJoint
property m_ConnectedBody Pelvis
property m_Anchor 0 0.4 0
property m_Axis 1 0 0
property m_SwingAxis 0 0 1
)";

std::string BenchmarkBoxes(long count)
{
    std::string text = kBenchmarkGround;
    const long perRow = std::max(1L, std::lround(std::ceil(std::sqrt(double(count) / 2.0))));
    const long perLayer = perRow * perRow;
    const float half = 0.5f * kBenchmarkBoxSpacing * float(perRow - 1);
    char line[160];
    for (long i = 0; i < count; ++i)
    {
        const long layer = i / perLayer;
        const long inLayer = i % perLayer;
        const float x = float(inLayer % perRow) * kBenchmarkBoxSpacing - half;
        const float z = float(inLayer / perRow) * kBenchmarkBoxSpacing - half;
        const float y = 1.0f + float(layer) * kBenchmarkBoxSpacing;
        std::snprintf(line, sizeof(line), "object Box %ld\nposition %g %g %g\n", i, x, y, z);
        text += line;
        text += "component Rigidbody\ncomponent BoxCollider\nscript KorvaBenchmark.dll Korva.Benchmark BodyProbe\n"
                "field lowestHeight float 1000\n\n";
    }
    return text;
}
} // namespace

bool SetBenchmarkScene(const std::string& name, std::string& error)
{
    if (name == "empty")
    {
        s_BenchmarkSceneText = "# The scene without objects: what the player costs on its own.\n";
        return true;
    }
    if (name == "ragdoll")
    {
        s_BenchmarkSceneText = std::string(kBenchmarkGround) + kBenchmarkRagdoll;
        return true;
    }
    if (name == "level")
    {
        s_BenchmarkSceneText.clear();
        return true;
    }
    if (name.rfind("boxes-", 0) == 0)
    {
        const char* digits = name.c_str() + 6;
        char* end = nullptr;
        errno = 0;
        const long count = *digits >= '0' && *digits <= '9' ? std::strtol(digits, &end, 10) : 0;
        if (end != nullptr && *end == '\0' && errno == 0 && count >= 1 && count <= kBenchmarkMaxBoxes)
        {
            s_BenchmarkSceneText = BenchmarkBoxes(count);
            return true;
        }
    }
    error = "unknown benchmark scene '" + name + "' (expected " + kBenchmarkSceneNames + ")";
    return false;
}

void SetSocialCheckScene()
{
    s_BenchmarkSceneText =
        std::string(kBenchmarkGround) + "object Social Check\nscript KorvaSocialCheck.dll Korva.SocialCheck Reporter\n";
}

const std::string& GetBenchmarkSceneText()
{
    return s_BenchmarkSceneText;
}
