// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/CanvasBatchRenderer.h"

#include <cmath>
#include <mutex>
#include <new>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasDrawing.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Turns the finished batches of a canvas tree into pooled intermediate renderers and lets them
// draw through the render node queue. EmitBatchRenderers walks the canvas and its nested canvases
// in drawing order, numbers the batches with one shared counter and adds a renderer for each to a
// camera's list or the scene's. When a renderer is asked for its node, it copies its sub-batches
// into the queue's side data and installs the draw and cleanup callbacks. Property sheets are
// reference counted at both stages: the renderer holds one reference per sub-batch and each
// written node holds another, so either can go away first.
constexpr int kCanvasBatchRendererBubbleBytes = 65536;
// No sorting group: the top 20 bits of the high word set, the low 12 (the group order) clear.
constexpr uint64_t kCanvasBatchSortingGroupWord = 0xFFFFF000ull;

MemoryPool* s_CanvasBatchRendererPool = nullptr;
// Held around each Allocate and Deallocate on the pool, and released before the constructor runs
// or an error is logged.
std::mutex s_CanvasBatchRendererPoolLock;

// Does nothing when the pool already exists, so renderers handed out earlier keep their storage.
void CreateCanvasBatchRendererPool(void*)
{
    if (s_CanvasBatchRendererPool == nullptr)
        s_CanvasBatchRendererPool = KORVA_NEW(MemoryPool, kMemPoolAlloc)(
            kMemPoolAlloc, true, "CanvasBatchIntermediateRenderer", static_cast<int>(sizeof(UI::CanvasBatchIntermediateRenderer)),
            kCanvasBatchRendererBubbleBytes, static_cast<int>(alignof(UI::CanvasBatchIntermediateRenderer)));
}

void DestroyCanvasBatchRendererPool(void*)
{
    KORVA_DELETE(s_CanvasBatchRendererPool, kMemPoolAlloc);
    // Create and operator delete test this pointer, so it must be null once the pool is gone.
    s_CanvasBatchRendererPool = nullptr;
}

RuntimeInitCleanupRegistration s_CanvasBatchRendererPoolRegistration(&CreateCanvasBatchRendererPool,
                                                                     &DestroyCanvasBatchRendererPool, -1);

// What a batch renderer's node carries: its own copy of the sub-batches with a reference on every sheet, so a
// rebuild of the canvas after the node was written cannot change what it draws.
struct CanvasBatchNodeData
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    int32_t channelMask;
    // Cleanup sets this to zero after giving the sheet references back.
    int32_t subBatchCount;
    UI::CanvasSubBatch* subBatches;
    // Gives the vertex stride and, together with the channel mask, the vertex layout at draw time.
    int32_t canvasChannels;
};

// Issues one indexed draw per sub-batch, all from the same vertex and index buffer. The layout
// depends on the channels the caller asks for, so the declaration is looked up on each call
// instead of being stored in the node.
void DrawCanvasBatchNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int /*subsetIndex*/)
{
    const auto* data = static_cast<const CanvasBatchNodeData*>(nodes[nodeIndex].customData);
    if (data == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const VertexChannelsInfo layout =
        UI::GetCanvasVertexChannels(data->canvasChannels, static_cast<uint32_t>(data->channelMask), channels);
    VertexDeclaration* declaration = device.GetVertexDeclarationFromCache(layout, 0);
    const uint32_t stride = UI::GetCanvasVertexStride(data->canvasChannels);
    GfxBuffer* vertexBuffer = data->vertexBuffer;
    for (int i = 0; i < data->subBatchCount; ++i)
    {
        const UI::CanvasSubBatch& subBatch = data->subBatches[i];
        if (subBatch.sheet != nullptr)
            device.ApplyShaderProperties(*subBatch.sheet);
        device.DrawBuffersFromIndexBuffer(data->indexBuffer, &vertexBuffer, &stride, 1, &subBatch.range, 1, declaration);
    }
}

// Returns the sheet references taken in AddAsRenderNode. The structures themselves lie in the
// queue's side data, so they are not freed here.
void CleanupCanvasBatchNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<CanvasBatchNodeData*>(node.customData);
    if (data == nullptr)
        return;
    for (int i = 0; i < data->subBatchCount; ++i)
        if (data->subBatches[i].sheet != nullptr)
            data->subBatches[i].sheet->Release();
    // A second cleanup of the same node then finds no sub-batches and releases nothing twice.
    data->subBatchCount = 0;
}

// Sets the clip keyword of `material` to `on`; true when it changed (the caller puts it back).
bool SetCanvasClipKeyword(Material& material, bool on)
{
    if (material.IsKeywordEnabled(UI::kCanvasClipRectKeyword) == on)
        return false;
    if (on)
        material.EnableKeyword(UI::kCanvasClipRectKeyword);
    else
        material.DisableKeyword(UI::kCanvasClipRectKeyword);
    return true;
}

// True when all three minimums are plus infinity or all three maximums are minus infinity, the
// state of bounds that nothing was added to. A flat canvas from (0, 0, 0) to (100, 50, 0) has no
// depth but is not empty.
bool CanvasBoundsAreEmpty(const MinMaxAABB& bounds)
{
    const Vector3f& lo = bounds.m_Min;
    const Vector3f& hi = bounds.m_Max;
    return (std::isinf(lo.x) && lo.x > 0 && std::isinf(lo.y) && lo.y > 0 && std::isinf(lo.z) && lo.z > 0) ||
           (std::isinf(hi.x) && hi.x < 0 && std::isinf(hi.y) && hi.y < 0 && std::isinf(hi.z) && hi.z < 0);
}

void MakeCanvasBatchRenderer(UI::Canvas& canvas, const UI::CanvasBatch& batch, Camera* camera, const Matrix4x4f& world, int layer,
                             int16_t sortIndex)
{
    // The bounds come from the sorting canvas, not from the batch, so all batches under one
    // sorting canvas share the same box. Empty bounds must stop here, because the centre of
    // infinite limits is not a number.
    const MinMaxAABB combined = canvas.GetSortingCanvas()->GetCombinedBounds();
    if (CanvasBoundsAreEmpty(combined))
        return;
    UI::CanvasBatchIntermediateRenderer* renderer = UI::CanvasBatchIntermediateRenderer::Create();
    if (renderer == nullptr)
        return;
    const AABB localBounds(combined.GetCenter(), combined.GetExtent());
    renderer->InitializeForBatch(canvas, batch, world, localBounds, layer, sortIndex, UI::CanvasBatchUsesClipRect(canvas, batch));
    renderer->SetSortingData(UI::GetCanvasSortingData(*canvas.GetSortingCanvas()));
    // Without a camera the renderer joins the scene's common list; with one it goes to the list
    // kept under that camera's instance ID.
    ObjectPointerArray& list = camera != nullptr ? GetRendererSceneMap().GetOrCreate(camera->GetInstanceID())
                                                 : GetRendererScene().GetIntermediateRenderers();
    list.AddRenderer(renderer, kDefaultSceneCullMask);
}
} // namespace

namespace UI
{
CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer() : m_SubBatches(kMemDynamicArray) {}

// Builds the renderer in place in pool memory. Its counterpart is the class's operator delete,
// which hands the block back to the same pool. Callers must expect null.
CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create()
{
    void* memory = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_CanvasBatchRendererPoolLock);
        if (s_CanvasBatchRendererPool != nullptr)
            memory = s_CanvasBatchRendererPool->Allocate();
    }
    if (memory == nullptr)
    {
        KORVA_ERROR("No canvas batch renderer could be made: its pool is missing or exhausted");
        return nullptr;
    }
    return new (memory) CanvasBatchIntermediateRenderer();
}

void CanvasBatchIntermediateRenderer::operator delete(void* memory)
{
    std::lock_guard<std::mutex> lock(s_CanvasBatchRendererPoolLock);
    if (s_CanvasBatchRendererPool != nullptr)
        s_CanvasBatchRendererPool->Deallocate(memory);
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // Unlinking first keeps the canvas's list from pointing at a destroyed renderer.
    m_CanvasLink.RemoveFromList();
    ReleaseCanvasResources();
}

void CanvasBatchIntermediateRenderer::InitializeForBatch(Canvas& canvas, const CanvasBatch& batch, const Matrix4x4f& world,
                                                         const AABB& localBounds, int layer, int16_t sortIndex, bool useClipRect)
{
    canvas.GetBatchRenderers().PushBack(m_CanvasLink);
    // Drops whatever an earlier initialisation held. The sub-batches are appended below, so the
    // list has to start empty.
    ReleaseCanvasResources();
    m_Buffers = canvas.GetGeometryState().buffers;
    if (m_Buffers != nullptr)
        m_Buffers->AddRef();
    const CanvasBatchData& data = canvas.GetBatchData();
    m_ChannelMask = data.channelMask;
    m_CanvasChannels = canvas.GetGeometryState().channels;
    m_SortIndex = sortIndex;
    m_UseClipRect = useClipRect;
    Initialize(world, localBounds, batch.materialID, layer, 0, 0);
    for (int i = 0; i < batch.subBatchCount; ++i)
    {
        const CanvasSubBatch& source = data.subBatches[batch.firstSubBatch + i];
        CanvasSubBatch copy;
        copy.range = source.range;
        copy.sheet = source.sheet;
        // Each copy owns a reference, which ReleaseCanvasResources gives back.
        if (copy.sheet != nullptr)
            copy.sheet->AddRef();
        m_SubBatches.push_back(copy);
    }
}

// May run more than once, for example on a notification and again in the destructor: the emptied
// list and the null buffers leave nothing to release the second time.
void CanvasBatchIntermediateRenderer::ReleaseCanvasResources()
{
    for (CanvasSubBatch& subBatch : m_SubBatches)
        if (subBatch.sheet != nullptr)
            subBatch.sheet->Release();
    m_SubBatches.clear_dealloc();
    if (m_Buffers != nullptr)
        m_Buffers->Release();
    m_Buffers = nullptr;
}

void CanvasBatchIntermediateRenderer::OnCanvasNotification(int kind)
{
    // The renderer itself stays alive, but with no sub-batches left AddAsRenderNode adds no node
    // for it.
    if (kind == 0)
        ReleaseCanvasResources();
}

// Returns the next free node index; getting the incoming index back means that no node was added.
int CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters)
{
    Material* material = static_cast<Material*>(InstanceIDToObject(GetMaterialID(0)));
    if (m_SubBatches.empty() || material == nullptr || m_Buffers == nullptr)
        return parameters.nodeIndex;
    // The material is shared, so the clip keyword is switched only while the base class writes the
    // node. With clipping wanted and the keyword off, it is enabled, the node is written and it is
    // disabled again.
    const bool changed = SetCanvasClipKeyword(*material, m_UseClipRect);
    const int next = IntermediateRenderer::AddAsRenderNode(queue, parameters);
    if (changed)
        SetCanvasClipKeyword(*material, !m_UseClipRect);
    if (next == parameters.nodeIndex)
        return next;

    RenderNode& node = queue.GetNode(parameters.nodeIndex);
    auto* data = static_cast<CanvasBatchNodeData*>(queue.AllocateSideData(sizeof(CanvasBatchNodeData)));
    auto* copies = static_cast<CanvasSubBatch*>(queue.AllocateSideData(sizeof(CanvasSubBatch) * m_SubBatches.size()));
    if (data == nullptr || copies == nullptr)
        return parameters.nodeIndex;
    for (size_t i = 0; i < m_SubBatches.size(); ++i)
    {
        copies[i] = m_SubBatches[i];
        // The node's own reference, separate from the renderer's; CleanupCanvasBatchNode releases
        // it.
        if (copies[i].sheet != nullptr)
            copies[i].sheet->AddRef();
    }
    *data = {m_Buffers->GetVertexBuffer(),
             m_Buffers->GetIndexBuffer(),
             static_cast<int32_t>(m_ChannelMask),
             static_cast<int32_t>(m_SubBatches.size()),
             copies,
             m_CanvasChannels};
    node.customData = data;
    // Carries the drawing order counted in EmitBatchRenderers.
    node.sortPriority = m_SortIndex;
    node.renderCallback = &DrawCanvasBatchNode;
    node.cleanupCallback = &CleanupCanvasBatchNode;
    return next;
}

// One sub-batch with a non-zero value is enough, because the keyword applies to the whole batch.
// Sheets that are null or lack the property count as not clipped.
bool CanvasBatchUsesClipRect(Canvas& canvas, const CanvasBatch& batch)
{
    static FastPropertyName s_UseClipRect;
    // The property name is resolved on the first call and reused afterwards.
    if (s_UseClipRect.index == -1)
        s_UseClipRect.Init("_UseClipRect");
    const CanvasBatchData& data = canvas.GetBatchData();
    for (int i = 0; i < batch.subBatchCount; ++i)
    {
        const ShaderPropertySheet* sheet = data.subBatches[batch.firstSubBatch + i].sheet;
        if (sheet == nullptr)
            continue;
        const int index = sheet->FindPropertyIndex(kShaderPropFloat, s_UseClipRect.index);
        if (index >= 0 && sheet->GetFloat(index) != 0.0f)
            return true;
    }
    return false;
}

// Packs the sorting key: group word on top, then 16 bits of layer and 16 bits of order. Adding
// 0x8000 makes signed values compare correctly as unsigned: order -1 becomes 0x7FFF, 0 becomes
// 0x8000 and 1 becomes 0x8001. Layer 0 with order 0 gives 0xFFFFF00080008000.
uint64_t GetCanvasSortingData(Canvas& sortingCanvas)
{
    const uint32_t layer = (static_cast<uint32_t>(sortingCanvas.GetSortingLayerValue() + 0x8000) & 0xFFFFu) << 16;
    const uint32_t order = static_cast<uint32_t>(sortingCanvas.GetSortingOrder() + 0x8000) & 0xFFFFu;
    return (kCanvasBatchSortingGroupWord << 32) | layer | order;
}

void EmitBatchRenderers(Canvas& canvas, Camera* camera, int& counter, bool force)
{
    // Pending geometry must be finished before the batches are read below.
    FinishCanvasGeometry(canvas.GetGeometryState());
    if (camera != nullptr && !force && !camera->IsRegistered())
        return;
    const GameObject* gameObject = canvas.GetGameObjectPtr();
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // The root's matrix is used even for nested canvases, since their geometry is in root canvas
    // space. The layer comes from the canvas's own game object.
    const Transform* root = canvas.GetRootCanvas()->GetTransformPtr();
    const Matrix4x4f world = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;

    const dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    const dynamic_array<CanvasBatch>& batches = canvas.GetBatchData().batches;
    // A canvas with nothing of its own to draw has no nested markers either, so its children are
    // visited directly in order.
    if (batches.empty())
    {
        for (Canvas* child : children)
            EmitBatchRenderers(*child, camera, counter, force);
        return;
    }
    size_t nextChild = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const CanvasBatch batch = batches[b];
        // A marker stands where a nested canvas is drawn between the parent's batches. For own,
        // nested, own with one batch in the child, the counter gives 1 to the first, 2 to the
        // child's and 3 to the last.
        if (batch.isNestedCanvas && nextChild < children.size())
        {
            EmitBatchRenderers(*children[nextChild++], camera, counter, force);
            continue;
        }
        // Counts the batch even when no renderer is made for it, so gaps in the numbers are
        // normal; only their order matters.
        ++counter;
        MakeCanvasBatchRenderer(canvas, batch, camera, world, layer, static_cast<int16_t>(counter));
    }
}
} // namespace UI
