// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/BenchmarkScenes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string s_BenchmarkSceneText;

constexpr long kBenchmarkMaxBoxes = 20000; // two layers of them still stand on the ground
// Boxes stand in two square layers, 1.5 units apart and the upper layer 1.5 units above the lower: each falls
// onto the ground or onto the box below, and the scene comes to rest in stacks of two as crates would.
constexpr float kBenchmarkBoxSpacing = 1.5f;

constexpr long kBenchmarkMaxCubes = 100000;
// Cubes stand in square layers of 50 x 50, 1.5 units apart, from 120 units ahead of the camera on: the portrait
// screen's narrower field (about 0.33 of the depth each side) holds a whole layer from there to the last one.
constexpr long kBenchmarkCubesPerRow = 50;
constexpr float kBenchmarkCubesNearestDepth = 120.0f;

// The camera at the origin looking along +z, the sun without shadows and flat ambient light: every cube is drawn
// by the lit forward pass with one material.
const char kBenchmarkCubesView[] = R"(asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0.2 0.2 0.2 1

asset Mesh Cube
asset Shader Korva/Colour
asset Material Cube Material
property m_Shader Korva/Colour
colour _Color 0.8 0.5 0.2 1

object Main Camera
component Camera
property m_ClearFlags 2

object Sun
rotation 0.3826834 0 0 0.9238795
component Light
property m_Type 1

)";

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

std::string BenchmarkCubes(long count)
{
    std::string text = kBenchmarkCubesView;
    const long perLayer = kBenchmarkCubesPerRow * kBenchmarkCubesPerRow;
    const float half = 0.5f * kBenchmarkBoxSpacing * float(kBenchmarkCubesPerRow - 1);
    char line[160];
    for (long i = 0; i < count; ++i)
    {
        const long inLayer = i % perLayer;
        const float x = float(inLayer % kBenchmarkCubesPerRow) * kBenchmarkBoxSpacing - half;
        const float y = float(inLayer / kBenchmarkCubesPerRow) * kBenchmarkBoxSpacing - half;
        const float z = kBenchmarkCubesNearestDepth + float(i / perLayer) * kBenchmarkBoxSpacing;
        std::snprintf(line, sizeof(line), "object Cube %ld\nposition %g %g %g\n", i, x, y, z);
        text += line;
        text += "component MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\nproperty m_Materials Cube Material\n\n";
    }
    return text;
}

// The count after `prefix` in `name`, from 1 to `most`; 0 when the name is not of that form.
long BenchmarkCount(const std::string& name, const char* prefix, long most)
{
    const size_t length = std::char_traits<char>::length(prefix);
    if (name.compare(0, length, prefix) != 0)
        return 0;
    const char* digits = name.c_str() + length;
    char* end = nullptr;
    errno = 0;
    const long count = *digits >= '0' && *digits <= '9' ? std::strtol(digits, &end, 10) : 0;
    return end != nullptr && *end == '\0' && errno == 0 && count >= 1 && count <= most ? count : 0;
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
    if (const long boxes = BenchmarkCount(name, "boxes-", kBenchmarkMaxBoxes); boxes != 0)
    {
        s_BenchmarkSceneText = BenchmarkBoxes(boxes);
        return true;
    }
    if (const long cubes = BenchmarkCount(name, "cubes-", kBenchmarkMaxCubes); cubes != 0)
    {
        s_BenchmarkSceneText = BenchmarkCubes(cubes);
        return true;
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
