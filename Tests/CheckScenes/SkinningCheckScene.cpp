// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/SkinningCheckScene.h"

#include <cmath>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"

namespace
{
constexpr char kSkinningCheckScene[] = R"(# The skinning check: a cylinder skinned to two bones whose child bone a script bends.
object Main Camera
position 0 0 -4
component Camera
property m_ClearFlags 2
property m_BackGroundColor 1 1 1 1

asset Mesh SkinnedCylinder
asset Shader Korva/Colour
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

object Cylinder Root
position 0 -1 0
object Bend
parent Cylinder Root
position 0 1 0
script KorvaSkinningCheck.dll Korva.SkinningCheck BendBone
object Cylinder
parent Cylinder Root
position 0 1 0
component SkinnedMeshRenderer
property m_Mesh SkinnedCylinder
property m_Materials Black
property m_Bones Cylinder Root, Bend
property m_RootBone Cylinder Root
)";
} // namespace

void BuildSkinnedCylinderMesh(Mesh& mesh)
{
    constexpr float kTwoPi = 6.28318530717958647f;
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<BoneWeights4> weights;
    for (int ring = 0; ring < kSkinningCheckRings; ++ring)
    {
        const float y = -1.0f + 0.25f * static_cast<float>(ring);
        const float child = std::fmin(1.0f, std::fmax(0.0f, (y + 0.25f) / 0.5f));
        BoneWeights4 weight = {{1.0f - child, child, 0.0f, 0.0f}, {0, 1, 0, 0}};
        if (child == 0.0f || child == 1.0f)
            weight = {{1.0f, 0.0f, 0.0f, 0.0f}, {child == 1.0f ? 1 : 0, 0, 0, 0}};
        for (int segment = 0; segment < kSkinningCheckSegments; ++segment)
        {
            const float angle = kTwoPi * static_cast<float>(segment) / static_cast<float>(kSkinningCheckSegments);
            const Vector3f normal(std::cos(angle), 0.0f, std::sin(angle));
            positions.push_back(Vector3f(kSkinningCheckRadius * normal.x, y, kSkinningCheckRadius * normal.z));
            normals.push_back(normal);
            weights.push_back(weight);
        }
    }
    // Seen from outside, the next segment lies to the right and the next ring above: (below left, above left,
    // above right) turns clockwise.
    std::vector<uint16_t> indices;
    auto vertex = [](int ring, int segment)
    { return static_cast<uint16_t>(ring * kSkinningCheckSegments + segment % kSkinningCheckSegments); };
    for (int ring = 0; ring + 1 < kSkinningCheckRings; ++ring)
        for (int segment = 0; segment < kSkinningCheckSegments; ++segment)
        {
            const uint16_t quad[4] = {vertex(ring, segment), vertex(ring + 1, segment), vertex(ring + 1, segment + 1),
                                      vertex(ring, segment + 1)};
            indices.insert(indices.end(), {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]});
        }
    mesh.Clear(false);
    const auto count = static_cast<uint32_t>(positions.size());
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, kMeshIndices16Bit, 0);
    mesh.SetBoneWeights(weights.data(), count);
    // Each bind pose takes the renderer's space (the world's, at the origin) into its bone's.
    Matrix4x4f poses[2];
    poses[0].SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
    poses[1] = Matrix4x4f::identity;
    mesh.SetBindPoses(poses, 2);
    mesh.RecalculateBounds();
}

const char* GetSkinningCheckSceneDescription()
{
    return kSkinningCheckScene;
}

bool BuildSkinningCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kSkinningCheckScene);
}

bool BuildGPUSkinningCheckData(const char* bundleFolder)
{
    SetGameGPUSkinning(true);
    const bool built = BuildCheckSceneData(bundleFolder, kSkinningCheckScene);
    SetGameGPUSkinning(false);
    return built;
}
