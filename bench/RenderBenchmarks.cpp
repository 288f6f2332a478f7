// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera's per-frame work before drawing, for 1k, 10k and 100k renderers all in view or all
// out of view: frustum culling, the shared renderer scene with its render nodes, and its release. Each node holds
// what a mesh renderer's node holds: its mesh's draw record (references on the mesh's shared records, dropped by
// the node's clean-up) and a reference on its material's shared data. The peer is the plain loop: the same plane
// test per renderer and a node-sized record copied per visible renderer into an array reserved once. A cost that
// grows linearly keeps the engine / plain ratio flat from 1k to 100k renderers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Shaders/Material.h"
#include "bench/BenchmarkCases.h"

namespace
{
// The meshes' and materials' shared records the renderers' nodes hold: a few of each, every one shared by runs
// of neighbouring renderers, as in a level built from a small set of assets.
constexpr int kBenchAssetCount = 8;
constexpr int kRenderersPerAssetRun = 64;

struct BenchAssets
{
    SharedMeshData* meshData[kBenchAssetCount] = {};
    SharedMeshRenderingData* renderingData[kBenchAssetCount] = {};
    SharedMaterialData* materials[kBenchAssetCount] = {};

    BenchAssets()
    {
        for (int i = 0; i < kBenchAssetCount; ++i)
        {
            meshData[i] = KORVA_NEW(SharedMeshData, kMemGeometry)(kMemGeometry);
            renderingData[i] = KORVA_NEW(SharedMeshRenderingData, kMemGeometry)(kMemGeometry);
            materials[i] = KORVA_NEW(SharedMaterialData, kMemMaterial)();
        }
    }
    ~BenchAssets()
    {
        for (int i = 0; i < kBenchAssetCount; ++i)
        {
            meshData[i]->Release();
            renderingData[i]->Release();
            materials[i]->Release();
        }
    }
    BenchAssets(const BenchAssets&) = delete;
    BenchAssets& operator=(const BenchAssets&) = delete;
};

// A renderer as the camera sees it: transform, bounds, and a node written in the preparation jobs like a mesh
// renderer's whose mesh needs no upload: one material and the mesh's draw record.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer(const BenchAssets& assets, int asset) : BaseRenderer(kRendererMesh), m_Assets(assets), m_Asset(asset) {}
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) override
    {
        WriteNode(queue.GetNode(parameters.nodeIndex), queue.GetSideData(), parameters.lodFade);
        return parameters.nodeIndex + 1;
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int) const override { return 0; }

    // The node as a mesh renderer writes it, its side data from `sideData`. Any thread.
    void WriteNode(RenderNode& node, RenderNodeSideAllocator& sideData, float lodFade) const
    {
        RenderNode::InitCommonPart(*this, node, lodFade);
        SharedMaterialData* material = m_Assets.materials[m_Asset];
        material->AddRef();
        node.materialCount = 1;
        node.materials = static_cast<RenderNodeMaterial*>(sideData.Allocate(sizeof(RenderNodeMaterial)));
        node.materials[0] = {material, -1};
        auto* references = new (sideData.Allocate(sizeof(MeshRenderingReferences))) MeshRenderingReferences();
        CreateMeshRenderingReferences(*references, m_Assets.meshData[m_Asset], m_Assets.renderingData[m_Asset], nullptr, nullptr,
                                      0);
        node.customData = references;
        node.renderCallback = &DrawMeshRenderNode;
        node.cleanupCallback = &ReleaseMeshRenderNode;
    }

private:
    const BenchAssets& m_Assets;
    int m_Asset;
};

// The stand-in's job add function: every node written in its range's job.
void AddBenchRenderNodesInJob(RenderNodeJobOutput& output, const RendererSceneNode* const* entries, int count)
{
    for (int i = 0; i < count; ++i)
        if ((entries[i]->flags & kSceneNodeRemovalPending) == 0)
            static_cast<const BenchRenderer*>(entries[i]->renderer)
                ->WriteNode(output.queue->GetNode(output.writeIndex++), *output.sideData, 0.0f);
}

// The view: the box [-100, 100] on each axis as six inward planes.
constexpr float kViewHalfSize = 100.0f;
const Plane kViewPlanes[6] = {
    Plane(Vector3f(1, 0, 0), kViewHalfSize),  Plane(Vector3f(-1, 0, 0), kViewHalfSize), Plane(Vector3f(0, 1, 0), kViewHalfSize),
    Plane(Vector3f(0, -1, 0), kViewHalfSize), Plane(Vector3f(0, 0, 1), kViewHalfSize),  Plane(Vector3f(0, 0, -1), kViewHalfSize),
};

struct RenderBenchScene
{
    BenchAssets assets;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::vector<RendererSceneNode> nodes;
    std::vector<AABB> bounds;

    RenderBenchScene(int count, bool inView)
    {
        renderers.reserve(static_cast<size_t>(count));
        nodes.resize(static_cast<size_t>(count));
        bounds.resize(static_cast<size_t>(count));
        // Unit boxes spread over the view, or the same grid moved far to its side.
        const float offset = inView ? 0.0f : 10.0f * kViewHalfSize;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f center(offset + static_cast<float>(i % 100) * 1.9f - 95.0f,
                                  static_cast<float>((i / 100) % 100) * 1.9f - 95.0f,
                                  static_cast<float>(i / 10000) * 1.9f - 95.0f);
            Matrix4x4f world = Matrix4x4f::identity;
            world.m_Data[12] = center.x;
            world.m_Data[13] = center.y;
            world.m_Data[14] = center.z;
            const AABB local(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            const AABB worldBounds(center, local.m_Extent);
            renderers.push_back(std::make_unique<BenchRenderer>(assets, (i / kRenderersPerAssetRun) % kBenchAssetCount));
            renderers.back()->SetTransformInfo(world, world, 0, local, worldBounds);
            nodes[static_cast<size_t>(i)].renderer = renderers.back().get();
            bounds[static_cast<size_t>(i)] = worldBounds;
        }
    }
};

void CameraFrameKorva(benchmark::State& state, int count, bool inView)
{
    RenderBenchScene scene(count, inView);
    int expectedVisible = inView ? count : 0;
    for (auto _ : state)
    {
        CullResults results;
        results.parameters.SetCullingPlanes(LODParameters{}, ~0u, kViewPlanes, 6);
        results.parameters.renderers[0] = CullingRendererList{scene.bounds.data(), scene.nodes.data(), count};
        results.AllocateVisibleList(0, count);
        CullScene(results.parameters, results);
        SharedRendererScene* shared = GetSharedRendererScene(results);
        if (shared->visibleNodes.GetNodeCount() != expectedVisible)
        {
            state.SkipWithError("the render nodes do not match the visible renderers");
            break;
        }
        benchmark::DoNotOptimize(shared->visibleNodes.GetNodes().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// What the plain loop copies per visible renderer: a record of a render node's size.
struct PlainNode
{
    unsigned char bytes[sizeof(RenderNode)];
};

bool PlainBoxInView(const AABB& box)
{
    for (const Plane& plane : kViewPlanes)
    {
        const float radius = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                             std::fabs(plane.normal.z) * box.m_Extent.z;
        if (plane.GetDistanceToPoint(box.m_Center) < -radius)
            return false;
    }
    return true;
}

void CameraFramePlain(benchmark::State& state, int count, bool inView)
{
    RenderBenchScene scene(count, inView);
    std::vector<int32_t> visible(static_cast<size_t>(count));
    std::vector<PlainNode> out(static_cast<size_t>(count));
    for (auto _ : state)
    {
        int visibleCount = 0;
        for (int i = 0; i < count; ++i)
            if (PlainBoxInView(scene.bounds[static_cast<size_t>(i)]))
                visible[static_cast<size_t>(visibleCount++)] = i;
        for (int v = 0; v < visibleCount; ++v)
        {
            const BaseRenderer& renderer = *scene.nodes[static_cast<size_t>(visible[static_cast<size_t>(v)])].renderer;
            PlainNode& node = out[static_cast<size_t>(v)];
            std::memset(node.bytes, 0, sizeof(node.bytes));
            std::memcpy(node.bytes, &renderer.GetWorldMatrixRaw(), sizeof(Matrix4x4f));
            std::memcpy(node.bytes + sizeof(Matrix4x4f), &renderer.GetWorldBoundsRaw(), sizeof(AABB));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

void RegisterRenderBenchmarks()
{
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, &AddBenchRenderNodesInJob);
    struct Size
    {
        const char* name;
        int count;
    };
    for (const Size size : {Size{"1k", 1000}, Size{"10k", 10000}, Size{"100k", 100000}})
    {
        for (const bool inView : {true, false})
        {
            const std::string caseName = std::string("camera_frame_") + (inView ? "in_view_" : "out_of_view_") + size.name;
            const int count = size.count;
            benchmark::RegisterBenchmark((caseName + "/korva").c_str(),
                                         [count, inView](benchmark::State& state) { CameraFrameKorva(state, count, inView); })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((caseName + "/plain").c_str(),
                                         [count, inView](benchmark::State& state) { CameraFramePlain(state, count, inView); })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
}

void CleanupRenderBenchmarks()
{
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
    DestroySpareSharedRendererScene();
    DestroyRendererScene();
}
