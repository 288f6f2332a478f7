// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/CanvasRendererData.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace
{
// Keeps a canvas's element array in step with its transform hierarchy and derives the drawing
// depths from it. CollectRenderers empties the data, walks the hierarchy to attach renderers and
// place nested canvases, sorts the child canvases and renumbers the whole tree of the sorting
// canvas. Between collections, AddElement and RemoveElement change single entries and raise the
// dirty bits that request the next rebuild. A nested order of -1 marks a child canvas that the
// walk has not placed.
constexpr float kCanvasFlatTolerance = 0.001f;

// What the walk below a canvas carries down, so that no renderer looks up its canvas from the root: the canvas being
// collected, the nearest canvas on the path (the one that owns a renderer there) and, while that is another canvas,
// the child canvas of the collected one that holds this branch.
struct CollectBranch
{
    UI::Canvas* owner;
    UI::Canvas* child;
};

// The child canvas of `canvas` whose branch holds `owner` (the last one on `owner`'s parent-canvas chain before
// `canvas`, or the chain's root). `above` is the branch of the parent node: when `owner`'s parent canvas is the
// foreign owner there, the answer is the same as there.
UI::Canvas* ChildCanvasHolding(UI::Canvas& owner, const UI::Canvas& canvas, const CollectBranch& above)
{
    // For canvas R with child A and grandchild B below A, entering B finds A as the owner above
    // and returns A without walking the chain.
    if (above.owner != nullptr && above.owner != &canvas && owner.GetParentCanvas() == above.owner)
        return above.child;
    UI::Canvas* child = &owner;
    // The chain may end without meeting `canvas`; the caller therefore checks the parent of the
    // result before using it.
    while (child->GetParentCanvas() != nullptr && child->GetParentCanvas() != &canvas)
        child = child->GetParentCanvas();
    return child;
}

// `branch` is passed by value, so a canvas found in one subtree does not leak into its siblings,
// while `nestedCount` is shared by the whole walk.
void CollectFromTransform(Transform& transform, UI::Canvas& canvas, CollectBranch branch, int& nestedCount)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        if (auto* here = static_cast<UI::Canvas*>(gameObject->FindComponentOfType(TypeOf<UI::Canvas>())); here != nullptr)
        {
            if (here != &canvas)
                branch.child = ChildCanvasHolding(*here, canvas, branch);
            branch.owner = here;
        }
    }
    UI::CanvasRenderer* renderer =
        gameObject != nullptr ? static_cast<UI::CanvasRenderer*>(gameObject->FindComponentOfType(TypeOf<UI::CanvasRenderer>()))
                              : nullptr;
    bool attached = false;
    if (renderer != nullptr && gameObject->IsActiveInHierarchy())
    {
        UI::Canvas* owner = branch.owner;
        if (owner == &canvas)
        {
            renderer->AttachToCanvas(canvas, canvas.GetRendererData(), false);
            attached = true;
        }
        else if (owner != nullptr)
        {
            // The child canvas of this canvas that holds the renderer; its branch is not visited here.
            UI::Canvas* child = branch.child;
            // Only the first active renderer found for a child canvas adds the placeholder; after
            // that the nested order is no longer -1. Later renderers of the same child just end
            // their branch at the return below.
            if (child->GetParentCanvas() == &canvas && child->GetNestedOrder() == -1.0f)
            {
                // Must precede the multiplication below, which reads the child's rootWorldToLocal.
                child->RefreshRootMatrices();
                UI::CanvasRendererData& data = canvas.GetRendererData();
                const int32_t index = static_cast<int32_t>(data.elements.size());
                // The reference holds only until the next append, which may move the array.
                UI::CanvasRenderElement& element = data.AppendElement();
                element.nestedCanvas = 1;
                element.elementIndex = index;
                const UI::RectTransform* rect = child->GetRectTransformPtr();
                Matrix4x4f childToCanvas;
                MultiplyMatrices3x4(child->GetRendererData().rootWorldToLocal,
                                    rect != nullptr ? rect->GetLocalToWorldMatrix() : Matrix4x4f::identity, childToCanvas);
                element.matrix = childToCanvas;
                if (rect != nullptr)
                {
                    const Rectf r = const_cast<UI::RectTransform*>(rect)->GetRect();
                    element.localBounds = MinMaxAABB(Vector3f(r.x, r.y, 0), Vector3f(r.GetXMax(), r.GetYMax(), 0));
                }
                element.UpdateCanvasBounds();
                // Numbers the placed children 0, 1, 2 in hierarchy order, which
                // CompareChildCanvases uses to break ties.
                child->SetNestedOrder(static_cast<float>(nestedCount++));
            }
            return;
        }
    }
    for (int32_t i = 0; i < transform.GetChildCount(); ++i)
        CollectFromTransform(*transform.GetChild(i), canvas, branch, nestedCount);
    // Attached a second time once the children are done, so that the pop comes after everything
    // they added.
    if (attached && renderer->HasPopInstruction())
        renderer->AttachToCanvas(canvas, canvas.GetRendererData(), true);
}

// `depth` runs on through the recursion, while `position` counts element slots of this canvas
// alone. With elements A, nested canvas, B and two renderers in the nested canvas, A gets 0, the
// nested ones 1 and 2, and B gets 3.
void NumberCanvas(UI::Canvas& canvas, int32_t& depth)
{
    const UI::CanvasRendererData& data = canvas.GetRendererData();
    const dynamic_array<UI::Canvas*>& children = canvas.GetChildCanvases();
    size_t nextChild = 0;
    int32_t position = 0;
    for (UI::CanvasElementHandle* handle : data.handles)
    {
        if (handle != nullptr)
        {
            // Placeholders have no handle, so a gap before the handle's element index stands for
            // nested canvases. Each gap takes the next child of the sorted list, not one looked up
            // from the placeholder, so the children must be sorted beforehand.
            while (position < handle->elementIndex && nextChild < children.size())
            {
                NumberCanvas(*children[nextChild++], depth);
                ++position;
            }
            handle->absoluteDepth = depth++;
        }
        // Counts null slots too, because a removed renderer's element stays in the array until the
        // next collection.
        ++position;
    }
    // Children placed after the last renderer, and those without a placeholder, are numbered here.
    while (nextChild < children.size())
        NumberCanvas(*children[nextChild++], depth);
}
} // namespace

namespace UI
{
void CanvasRenderElement::ReleaseMeshData()
{
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
}

void CanvasRenderElement::UpdateCanvasBounds()
{
    canvasBounds.Init();
    if (localBounds.IsValid())
        TransformMinMaxAABBSlow(localBounds, matrix, canvasBounds);
    // Negating one side lets a single four-component test find an overlap: two elements overlap
    // when overlapMin of one is <= overlapMax of the other in all components. For x ranges 0..10
    // and 5..20 that is 0 <= 20 and -10 <= -5; for 12..20 the second part, -10 <= -12, fails.
    const Vector3f& mn = canvasBounds.m_Min;
    const Vector3f& mx = canvasBounds.m_Max;
    overlapMin = Vector4f(mn.x, mn.y, -mx.x, -mx.y);
    overlapMax = Vector4f(mx.x, mx.y, -mn.x, -mn.y);
    flat = std::fabs(mn.z) <= kCanvasFlatTolerance && std::fabs(mx.z) <= kCanvasFlatTolerance ? 1 : 0;
}

void CanvasRendererData::AddElement(CanvasElementHandle& handle)
{
    handle.owner = this;
    // The two indices drift apart once a placeholder exists: after a renderer and a nested canvas,
    // the next renderer has handle index 1 and element index 2.
    handle.handleIndex = static_cast<int32_t>(handles.size());
    handle.elementIndex = static_cast<int32_t>(elements.size());
    AppendElement();
    handles.push_back(&handle);
    dirtyBits = static_cast<int16_t>(dirtyBits | kCanvasGeometryDirty | kCanvasRenderersDirty);
}

CanvasRenderElement& CanvasRendererData::AppendElement()
{
    if (elements.size() == elements.capacity())
        elements.reserve(std::max<size_t>(1, 2 * elements.capacity()));
    elements.push_back(CanvasRenderElement());
    return elements.back();
}

void CanvasRendererData::RemoveElement(CanvasElementHandle& handle)
{
    if (handle.owner == this)
    {
        elements[handle.elementIndex].ReleaseMeshData();
        // The slot is nulled and not erased, so the indices held by the other handles stay valid.
        // Detach comes last because it resets the indices used here.
        handles[handle.handleIndex] = nullptr;
        handle.Detach();
    }
    dirtyBits = static_cast<int16_t>(dirtyBits | kCanvasGeometryDirty | kCanvasRenderersDirty);
}

void CanvasRendererData::Clear()
{
    // A handle that meanwhile belongs to another canvas's data is left alone.
    for (CanvasElementHandle* handle : handles)
        if (handle != nullptr && handle->owner == this)
            handle->Detach();
    for (CanvasRenderElement& element : elements)
        element.ReleaseMeshData();
    handles.clear();
    elements.clear();
    vertexTotal = indexTotal = 0;
    dirtyBits = 0;
}

void CanvasRendererData::Free()
{
    // Clear zeroes these, so they are saved first; a pending rebuild request thus survives the
    // release of the memory.
    const int32_t vertices = vertexTotal, indices = indexTotal;
    const int16_t bits = dirtyBits;
    Clear();
    handles.clear_dealloc();
    elements.clear_dealloc();
    vertexTotal = vertices;
    indexTotal = indices;
    dirtyBits = bits;
}

void CollectRenderers(Canvas& canvas)
{
    // Runs before the test, so that a dirty bit it raises is acted on in this same call.
    Canvas::ProcessSiblingChanges();
    CanvasRendererData& data = canvas.GetRendererData();
    if ((data.dirtyBits & kCanvasRenderersDirty) == 0)
        return;
    data.Clear();
    // Without this reset, children placed by an earlier collection would get no placeholder now.
    for (Canvas* child : canvas.GetChildCanvases())
        child->SetNestedOrder(-1.0f);
    int nestedCount = 0;
    if (Transform* transform = canvas.GetTransformPtr())
        CollectFromTransform(*transform, canvas, {nullptr, nullptr}, nestedCount); // its own node names the canvas
    canvas.SortChildCanvases();
    // Starts at the sorting canvas because one renderer more or less here shifts the depths of all
    // that draws after it in that tree.
    AssignAbsoluteDepths(*canvas.GetSortingCanvas());
    // AddElement raises the renderers bit, so it is cleared only after the walk; otherwise a
    // collection would request the next one.
    data.dirtyBits = static_cast<int16_t>((data.dirtyBits & ~kCanvasRenderersDirty) | kCanvasGeometryDirty);
}

bool CompareChildCanvases(Canvas* a, Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay && a->GetSortingLayerValue() != b->GetSortingLayerValue())
        return a->GetSortingLayerValue() < b->GetSortingLayerValue();
    const int16_t orderA = a->GetSortingOrder(), orderB = b->GetSortingOrder();
    if (orderA != orderB)
        return orderA < orderB;
    // Unplaced children sort last among equals, which a plain comparison with -1 would reverse.
    // Given equal layers, (order 0, nested 1), (order 0, nested -1) and (order -1, nested 2) come
    // out as third, first, second.
    if (a->GetNestedOrder() == -1.0f)
        return false;
    return b->GetNestedOrder() == -1.0f || a->GetNestedOrder() < b->GetNestedOrder();
}

void AssignAbsoluteDepths(Canvas& sortingCanvas)
{
    int32_t depth = 0;
    NumberCanvas(sortingCanvas, depth);
}
} // namespace UI
