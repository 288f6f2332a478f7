// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mesh renderers drawn by the forward render loop on a recording device: identical cubes with an instanced material
// become instanced draws cut at the layout's capacity, statically batched renderers draw from their combined mesh
// at once, and a shader that disables batching still draws every renderer alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ForwardLighting.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/BatchingTestShader.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// The shader test device (its programs apply) noting each draw's index and instance count.
class DrawCountingShaderDevice : public ShaderTestDevice
{
public:
    DrawCountingShaderDevice() : ShaderTestDevice(kGfxRendererOpenGLES3x) {}
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                     int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override
    {
        (void)indexBuffer, (void)indexStride, (void)vertexBuffers, (void)strides, (void)vertexBufferCount, (void)declaration;
        // One call may carry several ranges, and each is noted as a draw of its own. The tests
        // therefore count ranges, not calls.
        for (int i = 0; i < rangeCount; ++i)
            draws.push_back({ranges[i].indexCount, ranges[i].instanceCount});
    }
    struct Draw
    {
        uint32_t indexCount;
        // A draw that is not instanced may report 0 or 1 here, so tests of plain draws accept
        // both.
        uint32_t instanceCount;
    };
    std::vector<Draw> draws;
};

class MeshBatchingLoopTest : public testing::Test
{
protected:
    // The scope member has already installed its own device by now. The counting device replaces
    // it both as the current and as the real device, so that draws reach the recorder whichever of
    // the two is asked.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        // Instancing with constant buffers of 64 KiB: 1024 world matrices.
        Instancing::ComputeCaps(true, 65536, 8);
    }
    void TearDown() override
    {
        // Game objects go first, because their renderers and mesh filters still refer to the
        // meshes and materials in the asset list.
        for (GameObject* object : m_Objects)
            DestroyObjectWithRules(object, true);
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        // Instancing capabilities are shared by the whole process, so they are switched off again
        // for the tests that run afterwards.
        Instancing::ComputeCaps(false, 0, 0);
        // The counting device is destroyed before the scope, so the global pointers must go back
        // to the scope's device while both still exist.
        SetGfxDevice(&*m_Scope);
        SetRealGfxDevice(&*m_Scope);
    }

    // Takes over the shader as well as the new material: both are destroyed in TearDown, so a
    // caller passes a shader made for this call and does not free it.
    Material* MakeMaterial(Shader* shader, bool instanced)
    {
        m_Assets.push_back(shader);
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Assets.push_back(material);
        // Instancing is recorded in two places, the material's own member and a flag in its shared
        // data, and both are set so that they agree.
        material->m_EnableInstancingVariants = instanced;
        if (instanced)
            material->GetSharedMaterialData()->m_Flags |= kMaterialInstancingEnabled;
        return material;
    }
    Mesh* AddMesh(Mesh* mesh)
    {
        m_Assets.push_back(mesh);
        return mesh;
    }
    MeshRenderer* AddRenderer(Mesh* mesh, Material* material, float x)
    {
        // The object starts with a transform and a mesh filter. The renderer is added last, when
        // the position and the mesh it draws are already set.
        GameObject* object = CreateGameObjectWithComponents(core::string("Crate"), "Transform", "MeshFilter", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(x, 0, 5));
        static_cast<MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
        core::string error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(*object, "MeshRenderer", &error));
        renderer->SetMaterial(0, material);
        return renderer;
    }
    // Draws the renderers' nodes with pass 0 of `shader` as forward base passes, each node with a light set of its
    // own (no lights), in the given order.
    void DrawForward(const std::vector<MeshRenderer*>& renderers, Shader* shader, const std::vector<uint16_t>& subMeshes)
    {
        // Nodes, light sets, objects and pass entries run in parallel here: entry i of each
        // belongs to renderer i.
        RenderNodeQueue queue(kMemRenderer);
        queue.GetNodes().resize_initialized(renderers.size(), RenderNode{});
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            RenderNodeParameters parameters;
            parameters.nodeIndex = static_cast<int>(i);
            // The return value is the next free node index, so i + 1 shows that the renderer took
            // exactly one node. A renderer of a combined mesh with four submeshes also takes one.
            ASSERT_EQ(renderers[i]->AddAsRenderNode(queue, parameters), static_cast<int>(i) + 1);
        }
        // The context borrows the queue's node array, so the queue must not be reset or resized
        // until the context is released.
        RenderLoopContext* context = KORVA_NEW(RenderLoopContext, kMemTempJobAlloc)(nullptr);
        context->visibleNodes = queue.GetNodes().data();
        context->visibleNodeCount = static_cast<int>(renderers.size());
        {
            // The loop keeps working on the context, so this inner block ends its life before the
            // context is released.
            ForwardShaderRenderLoop loop(*context);
            loop.renderFlags = kForwardInstancingAllowed | kForwardDynamicBatching;
            loop.nodeLightSets.resize(renderers.size());
            Glimstack::Pass* pass = shader->GetGlimstackShader()->GetActiveSubShader().GetPass(0);
            for (uint32_t n = 0; n < renderers.size(); ++n)
            {
                RenderObjectData object{};
                object.shader = shader;
                object.nodeIndex = n;
                // An empty list means submesh 0 for every renderer; otherwise the list needs one
                // entry per renderer.
                object.subMeshIndex = subMeshes.empty() ? 0 : subMeshes[n];
                loop.objects.push_back(object);
                // The second value is the position of the object just added to the loop. Shift
                // binds tighter than or, so the light mode is moved to its bit field first and
                // then joined with the first-pass flag.
                loop.passes.push_back(
                    ForwardPassEntry{pass, n, kForwardPassFirst | kShaderLightModeForwardBase << kForwardPassLightModeShift});
            }
            // Draws noted earlier, such as those of a previous case in the same test, must not be
            // counted with this run.
            m_Device.draws.clear();
            ExecuteForwardJobs(loop, true, m_Context);
        }
        context->Release();
        // The nodes are dropped only now, since the released context pointed into them.
        queue.Reset(false);
    }
    // Counts stay in draw order, so a test can tell {1024, 1} from {1, 1024}.
    std::vector<uint32_t> InstanceCounts() const
    {
        std::vector<uint32_t> counts;
        for (const DrawCountingShaderDevice::Draw& draw : m_Device.draws)
            counts.push_back(draw.instanceCount);
        return counts;
    }

    // Declared before the device, so it is built first and destroyed last.
    ScopedShaderTestDevice m_Scope; // the test program factory and capabilities
    DrawCountingShaderDevice m_Device;
    ShaderGlobalContext m_Context;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

TEST_F(MeshBatchingLoopTest, IdenticalCubesWithAnInstancedMaterialBecomeInstancedDrawsOfTheLayoutsCapacity)
{
    const InstancedVectors worldMatrixOnly = {};
    struct CratesCase
    {
        int crates;
        std::vector<uint32_t> instancedDraws;
    };
    // 100 cubes fit in one draw. 1025 is one more than the 65536 / 64 = 1024 matrices a buffer
    // holds, so the second draw is left with a single instance.
    for (const CratesCase& c : {CratesCase{100, {100}}, CratesCase{1025, {1024, 1}}})
    {
        SCOPED_TRACE(c.crates);
        // Each case makes its own shader, material and mesh. The first case's renderers live on
        // until TearDown, but they are not queued again and so do not add draws.
        Material* material = MakeMaterial(CreateBatchingTestShader(1, nullptr, &worldMatrixOnly, 1024, false), true);
        Mesh* cube = AddMesh(NewTestMesh("Crate"));
        FillUnitCube(*cube);
        std::vector<MeshRenderer*> crates;
        for (int i = 0; i < c.crates; ++i)
            crates.push_back(AddRenderer(cube, material, static_cast<float>(i)));
        // Called after the last change to the mesh's data and before anything is drawn, as in the
        // other tests here.
        cube->AwakeAfterLoad(0);
        DrawForward(crates, material->GetSharedMaterialData()->m_Shader, {});
        EXPECT_EQ(InstanceCounts(), c.instancedDraws);
        // Instancing repeats the cube without lengthening its index range: 6 faces of 2 triangles
        // give 36 indices, however many instances there are.
        for (const DrawCountingShaderDevice::Draw& draw : m_Device.draws)
            EXPECT_EQ(draw.indexCount, 36u);
    }
}

TEST_F(MeshBatchingLoopTest, StaticallyBatchedCubesDrawFromTheirCombinedMeshAtOnce)
{
    // The combined mesh of four cubes: one submesh per cube, their indices one after the other.
    Mesh* combined = AddMesh(NewTestMesh("Combined"));
    // The vertices are those of one cube. Every submesh repeats the same 36 indices with base
    // vertex 0, so the submeshes start at indices 0, 36, 72 and 108 and join without gaps.
    FillUnitCube(*combined);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // The indices are copied out before the submeshes are rearranged, since submesh 0 is written
    // again in the loop.
    combined->GetIndices(indices, 0, false);
    combined->SetSubMeshCount(4, false);
    for (uint32_t s = 0; s < 4; ++s)
        ASSERT_TRUE(combined->SetIndicesWithBounds(indices.data(), static_cast<uint32_t>(indices.size()), s,
                                                   kMeshTopologyTriangles, true, 0));
    Material* material = MakeMaterial(CreateBatchingTestShader(1, nullptr, nullptr, 100, false), false);
    std::vector<MeshRenderer*> cubes;
    for (uint16_t s = 0; s < 4; ++s)
    {
        cubes.push_back(AddRenderer(combined, material, 0.0f));
        // Renderer s covers one submesh, starting at s. The submesh list given to DrawForward has
        // to name the same ones.
        cubes.back()->SetStaticBatchInfo(s, 1);
    }
    combined->AwakeAfterLoad(0);
    DrawForward(cubes, material->GetSharedMaterialData()->m_Shader, {0, 1, 2, 3});
    // Neighbouring index ranges with the same material merge into one range of 4 * 36 = 144
    // indices.
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].indexCount, 4u * 36u);
}

TEST_F(MeshBatchingLoopTest, AShaderThatDisablesBatchingDrawsEveryCubeAlone)
{
    // The loop still allows dynamic batching and a cube this small qualifies for it, so the
    // shader's "True" is what keeps the three draws apart.
    Material* material = MakeMaterial(CreateBatchingTestShader(1, "True", nullptr, 100, false), false);
    Mesh* cube = AddMesh(NewTestMesh("Crate"));
    FillUnitCube(*cube);
    std::vector<MeshRenderer*> crates;
    for (int i = 0; i < 3; ++i)
        crates.push_back(AddRenderer(cube, material, static_cast<float>(i)));
    cube->AwakeAfterLoad(0);
    DrawForward(crates, material->GetSharedMaterialData()->m_Shader, {});
    ASSERT_EQ(m_Device.draws.size(), 3u);
    for (const DrawCountingShaderDevice::Draw& draw : m_Device.draws)
    {
        EXPECT_EQ(draw.indexCount, 36u);
        EXPECT_LE(draw.instanceCount, 1u);
    }
}
} // namespace
