// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Meshes the builder writes compressed, loaded back through the persistent manager as the player loads them: every
// value within its level's quantisation of the source, indices and bind poses exact. Runs in the player start-up
// environment of the data builder tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
namespace fs = std::filesystem;

// What one mesh holds, read through the mesh's own getters.
struct CompressionCheckGeometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<float> uv0, uv1;
    std::vector<ColorRGBAf> colours;
    std::vector<BoneWeights4> weights;
    std::vector<uint32_t> triangles;
    std::vector<Matrix4x4f> bindPoses;

    explicit CompressionCheckGeometry(Mesh& mesh)
    {
        const uint32_t n = mesh.GetVertexCount();
        positions.resize(n);
        normals.resize(n);
        uv0.resize(n * 2);
        uv1.resize(n * 3);
        colours.resize(n);
        mesh.ExtractVertexArray(positions.data());
        mesh.ExtractNormalArray(normals.data());
        mesh.ExtractUVArray(0, uv0.data(), 2);
        mesh.ExtractUVArray(1, uv1.data(), 3);
        mesh.ExtractColorArray(colours.data());
        const StrideIterator<float> tangent =
            mesh.GetVertexData().GetCheckedChannel<float>(kShaderChannelTangent, kChannelFormatFloat, 4);
        for (uint32_t v = 0; v < n && tangent.pointer != nullptr; ++v)
            tangents.push_back(Vector4f((&tangent[v])[0], (&tangent[v])[1], (&tangent[v])[2], (&tangent[v])[3]));
        weights.assign(mesh.GetBoneWeights4().begin(), mesh.GetBoneWeights4().end());
        dynamic_array<uint32_t> all(kMemTempAlloc);
        mesh.GetAllTriangles(all);
        triangles.assign(all.begin(), all.end());
        bindPoses.assign(mesh.GetBindPoses().begin(), mesh.GetBindPoses().end());
    }
};

// Half a quantisation step of `bits` bits over the values' range (0 for a raw mesh); a float's rounding on top.
float CompressedMeshHalfStep(const std::vector<float>& values, int bits)
{
    if (bits <= 0)
        return 0.0f;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return 0.5f * (*high - *low) / static_cast<float>((1u << bits) - 1) + 1e-6f;
}

// The z of a unit vector rebuilt from x and y each within `e`: |z'^2 - z^2| <= 2e(|x| + |y| + e), and z' + z >= |z|.
float CompressedMeshZTolerance(float x, float y, float z, float e)
{
    return 2.0f * e * (std::fabs(x) + std::fabs(y) + e) / std::fabs(z) + 1e-6f;
}

// Every value of `loaded` within the quantisation of compression `level` of `source`'s; indices, bind poses,
// tangent signs and bones exact.
void ExpectCompressedMeshWithinQuantisation(Mesh& source, Mesh& loaded, int level)
{
    const MeshCompressionSettings bits = GetMeshCompressionSettings(level);
    EXPECT_EQ(loaded.GetMeshCompression(), level);
    ASSERT_EQ(loaded.GetVertexCount(), source.GetVertexCount());
    const CompressionCheckGeometry before(source);
    const CompressionCheckGeometry after(loaded);
    const size_t n = before.positions.size();

    EXPECT_EQ(after.triangles, before.triangles);
    EXPECT_EQ(after.bindPoses.size(), before.bindPoses.size());
    for (size_t i = 0; i < std::min(after.bindPoses.size(), before.bindPoses.size()); ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(after.bindPoses[i].m_Data[k], before.bindPoses[i].m_Data[k]);

    // Positions are one list of x, y and z; texture coordinates one list of both sets, whose bit count grows by
    // ceil(log2(range)) when the range is above 1.
    std::vector<float> positionItems, uvItems(before.uv0);
    for (const Vector3f& p : before.positions)
        positionItems.insert(positionItems.end(), {p.x, p.y, p.z});
    uvItems.insert(uvItems.end(), before.uv1.begin(), before.uv1.end());
    const auto [uvLow, uvHigh] = std::minmax_element(uvItems.begin(), uvItems.end());
    const int uvBits =
        bits.uvBits <= 0 ? 0 : std::min(24, bits.uvBits + std::max(0, static_cast<int>(std::ceil(std::log2(*uvHigh - *uvLow)))));
    const float positionTolerance = CompressedMeshHalfStep(positionItems, bits.positionBits);
    const float uvTolerance = CompressedMeshHalfStep(uvItems, uvBits);
    std::vector<float> normalItems, tangentItems, colourItems;
    for (size_t v = 0; v < n; ++v)
    {
        normalItems.insert(normalItems.end(), {before.normals[v].x, before.normals[v].y});
        tangentItems.insert(tangentItems.end(), {before.tangents[v].x, before.tangents[v].y});
        colourItems.insert(colourItems.end(),
                           {before.colours[v].r, before.colours[v].g, before.colours[v].b, before.colours[v].a});
    }
    const float normalTolerance = CompressedMeshHalfStep(normalItems, bits.normalBits);
    const float tangentTolerance = CompressedMeshHalfStep(tangentItems, bits.normalBits);
    // Colours in 0..1 come back as bytes: another half of 1/255.
    const float colourTolerance = CompressedMeshHalfStep(colourItems, bits.colorBits) + (level > 0 ? 0.5f / 255.0f : 0.0f);

    ASSERT_EQ(after.tangents.size(), n);
    ASSERT_EQ(after.weights.size(), n);
    for (size_t v = 0; v < n; ++v)
    {
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        EXPECT_NEAR(after.positions[v].x, before.positions[v].x, positionTolerance);
        EXPECT_NEAR(after.positions[v].y, before.positions[v].y, positionTolerance);
        EXPECT_NEAR(after.positions[v].z, before.positions[v].z, positionTolerance);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(after.uv0[v * 2 + k], before.uv0[v * 2 + k], uvTolerance);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after.uv1[v * 3 + k], before.uv1[v * 3 + k], uvTolerance);
        const Vector3f& normal = before.normals[v];
        EXPECT_NEAR(after.normals[v].x, normal.x, normalTolerance);
        EXPECT_NEAR(after.normals[v].y, normal.y, normalTolerance);
        EXPECT_NEAR(after.normals[v].z, normal.z, CompressedMeshZTolerance(normal.x, normal.y, normal.z, normalTolerance));
        const Vector4f& tangent = before.tangents[v];
        EXPECT_NEAR(after.tangents[v].x, tangent.x, tangentTolerance);
        EXPECT_NEAR(after.tangents[v].y, tangent.y, tangentTolerance);
        EXPECT_NEAR(after.tangents[v].z, tangent.z, CompressedMeshZTolerance(tangent.x, tangent.y, tangent.z, tangentTolerance));
        EXPECT_EQ(after.tangents[v].w, tangent.w);
        EXPECT_NEAR(after.colours[v].r, before.colours[v].r, colourTolerance);
        EXPECT_NEAR(after.colours[v].g, before.colours[v].g, colourTolerance);
        EXPECT_NEAR(after.colours[v].b, before.colours[v].b, colourTolerance);
        EXPECT_NEAR(after.colours[v].a, before.colours[v].a, colourTolerance);
        // Weights are stored in 31sts, truncated; the last influence takes what the others leave, so it carries
        // their truncation as well. The bones of every influence are kept.
        int influences = 0;
        while (influences < 4 && before.weights[v].weight[influences] > 0.0f)
            ++influences;
        float sum = 0.0f;
        for (int slot = 0; slot < 4; ++slot)
        {
            const float units = level > 0 ? (slot + 1 == influences ? static_cast<float>(influences) : 1.0f) : 0.0f;
            EXPECT_NEAR(after.weights[v].weight[slot], before.weights[v].weight[slot], units / 31.0f + 1e-6f) << "slot " << slot;
            EXPECT_EQ(after.weights[v].boneIndex[slot], before.weights[v].boneIndex[slot]) << "slot " << slot;
            sum += after.weights[v].weight[slot];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
}

// A mesh asset file written into the test run's folder and loaded through the persistent manager.
class CompressedMeshAssetTest : public testing::TestWithParam<int>
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
        if (!m_Path.empty())
        {
            GetPersistentManager()->UnloadFile(m_Path.c_str(), true);
            fs::remove(m_Path);
        }
    }
    Mesh* MakeCheckMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mesh);
        mesh->SetName("Compression Check");
        BuildCompressionCheckMesh(*mesh);
        return mesh;
    }
    // Writes the bytes as a file of the given name and loads its mesh at `localID` through the persistent manager.
    Mesh* Load(const dynamic_array<uint8_t>& bytes, const std::string& name, int64_t localID)
    {
        m_Path = (fs::path(TestRunFolder()) / ("korva-compressed-mesh-" + std::to_string(::getpid()) + "-" + name)).string();
        std::ofstream(m_Path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Path.c_str(), localID));
        if (object == nullptr || !object->Is<Mesh>())
            return nullptr;
        m_Objects.push_back(object);
        return static_cast<Mesh*>(object);
    }

    std::vector<Object*> m_Objects;
    std::string m_Path;
};

TEST_P(CompressedMeshAssetTest, LoadsBackWithinItsLevelsQuantisation)
{
    const int level = GetParam();
    Mesh* source = MakeCheckMesh();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(SerializeMeshAsset(*source, level, bytes));
    LogCapture log;
    Mesh* loaded = Load(bytes, "level" + std::to_string(level) + ".assets", kMeshAssetLocalID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(log.Text(), "");
    ExpectCompressedMeshWithinQuantisation(*source, *loaded, level);
}

// A scene's mesh asset with a compression property is written compressed with the level.
using CompressedSceneMeshTest = CompressedMeshAssetTest;
TEST_P(CompressedSceneMeshTest, IsWrittenAtTheLevelItsPropertyGives)
{
    const int level = GetParam();
    SceneDescription scene;
    std::string parseError;
    ASSERT_TRUE(ParseSceneDescription("compressed",
                                      std::string("asset Mesh ") + kCompressionCheckMeshName + "\nproperty m_MeshCompression " +
                                          std::to_string(level) + "\n",
                                      scene, parseError))
        << parseError;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(SerializeScene(scene, bytes, buildError, &localIDs)) << buildError.c_str();
    LogCapture log;
    Mesh* loaded = Load(bytes, "scene" + std::to_string(level), localIDs.at(kCompressionCheckMeshName));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(log.Text(), "");
    EXPECT_STREQ(loaded->GetName(), kCompressionCheckMeshName);
    ExpectCompressedMeshWithinQuantisation(*MakeCheckMesh(), *loaded, level);
}

INSTANTIATE_TEST_SUITE_P(RawAndCompressed, CompressedSceneMeshTest, testing::Values(0, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

INSTANTIATE_TEST_SUITE_P(EveryLevel, CompressedMeshAssetTest, testing::Values(0, 1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

TEST(CompressedMeshAsset, ALevelOutsideTheTableIsRefused)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("Too Compressed");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        LogCapture log;
        EXPECT_FALSE(SerializeMeshAsset(*mesh, 4, bytes));
        EXPECT_TRUE(log.Contains("The mesh 'Too Compressed' cannot be written at compression level 4 (0 to 3)")) << log.Text();
    }
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(mesh->GetMeshCompression(), 0);
    DeleteObjectInstance(mesh);
}
} // namespace
