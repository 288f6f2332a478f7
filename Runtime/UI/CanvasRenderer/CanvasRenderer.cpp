// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"

namespace
{
// Texture format 1: a texture of alpha only.
constexpr int kCanvasAlphaOnlyTextureFormat = 1;
// Set by AttachToCanvas, so that the next Synchronize fills the newly added element. It shares
// 0x007 with the HasMoved bits, so a freshly attached renderer counts as moved.
constexpr uint16_t kCanvasRendererAttachBits = 0xbff;
// Set when the transform moved, or when it was reparented with no canvas involved. It shares 0x003
// with the HasMoved bits, which is how a move shows up there.
constexpr uint16_t kCanvasRendererMovedBits = 0x813;
// The bits HasMoved reports: any of them set since the canvas last synchronised the renderer.
constexpr uint16_t kCanvasRendererHasMovedBits = 0x407;

// The game object's transform when it has its node in a hierarchy storage, else null.
const Transform* TransformWithStorage(const GameObject* gameObject)
{
    const auto* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    // Callers dereference the hierarchy of the access they fetch next, so a transform without
    // storage has to be turned away here.
    return transform != nullptr && transform->GetTransformAccessUnsynced().hierarchy != nullptr ? transform : nullptr;
}

// The renderer's transform systems, bound to its type; -1 while unregistered.
int32_t s_CanvasRendererTRSSystem = -1;
int32_t s_CanvasRendererParentSystem = -1;
int32_t s_CanvasRendererSiblingSystem = -1;

// Drains one system's list of changed nodes and visits the renderers on them. The list is cleared
// as it is fetched, so a change is handed to this function once; a visitor must take it up fully
// or record it in the dirty flags. An unregistered system (-1) is skipped.
template <class Visit> void ForEachChangedCanvasRenderer(int32_t system, Visit visit)
{
    if (system < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(system, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->nodeTransform[access.nodeIndex];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // A changed node need not carry a renderer, so nodes without one are passed over.
        if (auto* renderer = static_cast<UI::CanvasRenderer*>(gameObject->FindComponentOfType(TypeOf<UI::CanvasRenderer>())))
            visit(*renderer);
    }
}

void CanvasRendererGroupChangedHandler(Component* receiver, int, MessageData&)
{
    static_cast<UI::CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

void CanvasRendererHierarchyChangedHandler(Component* receiver, int, MessageData&)
{
    static_cast<UI::CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

// Compares exactly, with no tolerance; a NaN component counts as different even from itself.
bool ColoursDiffer(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
}

// Swaps one renderer's share of a canvas total for another. A total of 100 with an old share of 30
// and a new one of 50 becomes 120. If the old share exceeds the total, the total restarts from
// zero instead of going negative: 20 with the same shares becomes 50.
void AddToTotal(int32_t& total, int32_t oldContribution, int32_t newContribution)
{
    total = oldContribution > total ? 0 : total - oldContribution;
    total += newContribution;
}
} // namespace

namespace UI
{
CanvasRenderer::CanvasRenderer(MemLabelId label)
    : Component(label), m_Color(1, 1, 1, 1), m_MeshData(nullptr), m_Materials(label), m_PopMaterials(label),
      m_TexelSize(0, 0, 0, 0), m_AlphaOnlyTexture(false), m_DirtyFlags(0), m_Cull(false), m_CullTransparentMesh(false),
      m_EnableRectClipping(false), m_ClipRect(0, 0, 0, 0), m_HasPopInstruction(false), m_Canvas(nullptr), m_VertexContribution(0),
      m_IndexContribution(0), m_InTransformSystems(false)
{
}

CanvasRenderer::~CanvasRenderer()
{
    // Gives back the reference taken in SetMesh, unless Clear has already done so.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
}

// Collects bits until Synchronize takes them up and clears them. The manager files the renderer
// under m_Canvas, so a caller that changes canvas must set m_Canvas before marking.
void CanvasRenderer::Mark(uint16_t bits)
{
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | bits);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkRendererDirty(m_Canvas, this);
}

// Takes the renderer out of the manager's dirty list and its share out of the canvas totals. It
// works on the old m_Canvas and does not change it, so callers must assign the new canvas or null
// afterwards. With the shares zeroed, a second call subtracts nothing. The dirty bits themselves
// stay set.
void CanvasRenderer::LeaveCanvas()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->ForgetRendererDirty(m_Canvas, this);
    if (m_Canvas != nullptr)
    {
        CanvasRendererData& data = m_Canvas->GetRendererData();
        AddToTotal(data.vertexTotal, m_VertexContribution, 0);
        AddToTotal(data.indexTotal, m_IndexContribution, 0);
    }
    m_VertexContribution = m_IndexContribution = 0;
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (ColoursDiffer(color, m_Color))
        m_Color = color;
    Mark(kDirtyGeometry | kDirtyColor);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
    m_LocalBounds.Init();
    if (mesh != nullptr)
    {
        // This reference is the renderer's own and is held until the next SetMesh, Clear or the
        // destructor.
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetLocalAABB();
        // Turns centre and half size into corners: a centre of 2 with an extent of 3 spans -1 to
        // 5.
        m_LocalBounds = MinMaxAABB(bounds.GetCenter() - bounds.GetExtent(), bounds.GetCenter() + bounds.GetExtent());
        if (mesh->GetSubMeshCount() > static_cast<uint32_t>(kMaxCanvasSubMeshes))
            KORVA_WARNING_OBJECT(mesh->GetInstanceID(),
                                 "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(),
                                 kMaxCanvasSubMeshes);
    }
    Mark(kDirtyGeometry | kDirtyMesh | kDirtyLocalBounds | kDirtyWorldBounds);
}

void CanvasRenderer::SetCountOf(dynamic_array<int32_t>& materials, int32_t count)
{
    // Has to come before the casts below, since a negative count turned into size_t would be
    // enormous.
    if (count < 0)
    {
        KORVA_ERROR("Failed setting the material count: %d is negative.", count);
        return;
    }
    if (static_cast<size_t>(count) == materials.size())
        return;
    // New slots hold 0, the same value SetMaterialIn stores for a null material.
    materials.resize_initialized(static_cast<size_t>(count), 0);
    Mark(kDirtyGeometry | kDirtyMaterials);
}

void CanvasRenderer::SetMaterialCount(int32_t count)
{
    SetCountOf(m_Materials, count);
}

void CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    SetCountOf(m_PopMaterials, count);
}

// Stores instance IDs rather than pointers, with 0 for no material. The list does not grow here,
// so its count has to be set first: a count of 2 accepts indices 0 and 1, and anything else logs
// an error and changes nothing.
void CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& materials, Object* material, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= materials.size())
    {
        KORVA_ERROR("Failed setting material. Index is out of bounds.");
        return;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    if (materials[index] == id)
        return;
    materials[index] = id;
    Mark(kDirtyGeometry | kDirtyMaterials);
}

void CanvasRenderer::SetMaterial(Object* material, int32_t index)
{
    SetMaterialIn(m_Materials, material, index);
}

void CanvasRenderer::SetPopMaterial(Object* material, int32_t index)
{
    SetMaterialIn(m_PopMaterials, material, index);
}

// An index out of range returns 0 without an error, so it cannot be told apart from an empty slot.
int32_t CanvasRenderer::GetMaterialID(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Materials.size() ? m_Materials[index] : 0;
}

int32_t CanvasRenderer::GetPopMaterialID(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_PopMaterials.size() ? m_PopMaterials[index] : 0;
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    TextureID id;
    Vector4f texelSize(0, 0, 0, 0);
    bool alphaOnly = false;
    if (texture != nullptr)
    {
        id = texture->GetTextureID();
        float x = 0.0f, y = 0.0f;
        texture->GetTexelSize(x, y);
        texelSize = Vector4f(x, y, static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
        // A texture that is not a Texture2D fails this cast and is treated as not alpha only.
        const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture);
        alphaOnly = texture2D != nullptr && static_cast<int>(texture2D->GetTextureFormat()) == kCanvasAlphaOnlyTextureFormat;
    }
    const bool changed = !(id == m_TextureID) || alphaOnly != m_AlphaOnlyTexture;
    m_TextureID = id;
    m_TexelSize = texelSize;
    m_AlphaOnlyTexture = alphaOnly;
    if (changed)
        Mark(kDirtyGeometry | kDirtyMaterials);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
    if (id == m_AlphaTextureID)
        return;
    m_AlphaTextureID = id;
    Mark(kDirtyGeometry | kDirtyMaterials);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // The rectangle is compared only while clipping is on. DisableRectClipping keeps the old
    // rectangle, so turning clipping on again with the same one must still mark the renderer.
    if (m_EnableRectClipping && m_ClipRect == rect)
        return;
    m_EnableRectClipping = true;
    m_ClipRect = rect;
    Mark(kDirtyGeometry | kDirtyClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_EnableRectClipping)
        return;
    m_EnableRectClipping = false;
    Mark(kDirtyGeometry | kDirtyClipping);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    // The canvas totals are not touched here; Synchronize recomputes the contribution when it
    // finds the cull bit.
    Mark(kDirtyGeometry | kDirtyCull);
}

void CanvasRenderer::SetHasPopInstruction(bool pop)
{
    if (pop == m_HasPopInstruction)
        return;
    m_HasPopInstruction = pop;
    // Flags the canvas's renderer list rather than this renderer, because the pop element is a
    // second entry in that list, added through AttachToCanvas.
    if (m_Canvas != nullptr)
        m_Canvas->SetDirtyBits(kCanvasRenderersDirty);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    if (ColoursDiffer(m_Color, ColorRGBAf(1, 1, 1, 1)))
        m_Color = ColorRGBAf(1, 1, 1, 1);
    SetMaterialCount(0);
    SetTexture(nullptr);
    SetAlphaTexture(nullptr);
    // The setters above have marked their own changes. This call adds kDirtySyncWhenInactive,
    // which lets Synchronize pass the cleared state on even when the game object is inactive.
    Mark(kDirtyGeometry | kDirtySyncWhenInactive | kDirtyColor | kDirtyMesh | kDirtyMaterials | kDirtyLocalBounds |
         kDirtyWorldBounds);
}

// Recounts the vertices and indices this renderer adds to its canvas and corrects the totals by
// the difference. Submeshes of 4 and 8 vertices give 12, or 24 with a pop instruction, because the
// mesh then stands in the canvas twice. A culled renderer or one without a mesh counts as zero.
// Synchronize may call it twice in one run; the second call finds no difference and leaves the
// totals alone.
void CanvasRenderer::UpdateContribution()
{
    int32_t vertices = 0, indices = 0;
    if (!m_Cull && m_MeshData != nullptr)
    {
        // Has to use the same limit as the copy in Synchronize, or the totals would include
        // submeshes that the element does not hold.
        const size_t count = std::min<size_t>(m_MeshData->m_SubMeshes.size(), kMaxCanvasSubMeshes);
        for (size_t i = 0; i < count; ++i)
        {
            vertices += static_cast<int32_t>(m_MeshData->m_SubMeshes[i].vertexCount);
            indices += static_cast<int32_t>(m_MeshData->m_SubMeshes[i].indexCount);
        }
    }
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    // Returns before the new counts are stored, so a renderer without a canvas does not remember a
    // share that no total contains.
    if (m_Canvas == nullptr)
        return;
    CanvasRendererData& data = m_Canvas->GetRendererData();
    if (vertices != m_VertexContribution)
    {
        AddToTotal(data.vertexTotal, m_VertexContribution, vertices);
        m_VertexContribution = vertices;
    }
    if (indices != m_IndexContribution)
    {
        AddToTotal(data.indexTotal, m_IndexContribution, indices);
        m_IndexContribution = indices;
    }
}

// Adds one element to the canvas's data, the main or the pop one, and marks the renderer so that
// Synchronize fills it.
void CanvasRenderer::AttachToCanvas(Canvas& canvas, CanvasRendererData& data, bool pop)
{
    if (&canvas != m_Canvas)
    {
        // Must run while m_Canvas still names the old canvas, whose totals and dirty list are the
        // ones to correct.
        LeaveCanvas();
        m_Canvas = &canvas;
    }
    data.AddElement(pop ? m_PopElement : m_MainElement);
    // Forgets the share without subtracting it, and the next UpdateContribution adds it whole.
    // When the canvas stays the same, its totals must therefore no longer contain this renderer,
    // or it would be counted twice.
    m_VertexContribution = m_IndexContribution = 0;
    Mark(kCanvasRendererAttachBits);
}

// Copies the state named by the dirty bits into the main element and, when attached, the pop
// element, then clears the bits. The early return keeps them, so changes made while the renderer
// is detached or inactive wait for a later call. The steps run in a fixed order, and some depend
// on what an earlier one wrote.
void CanvasRenderer::Synchronize()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!m_MainElement.IsAttached() || m_DirtyFlags == 0 || gameObject == nullptr ||
        (!gameObject->IsActiveInHierarchy() && (m_DirtyFlags & kDirtySyncWhenInactive) == 0))
        return;
    CanvasElementHandle* targets[2] = {&m_MainElement, m_PopElement.IsAttached() ? &m_PopElement : nullptr};
    // The matrix, world bounds and clipping steps dirty the canvas geometry only when
    // kDirtyGeometry was marked as well; the other steps do so regardless.
    const bool own = (m_DirtyFlags & kDirtyGeometry) != 0;
    const uint16_t dirty = m_DirtyFlags;
    auto forEach = [&](auto&& step)
    {
        // Elements are looked up by owner and index in each step, so no element pointer is kept
        // between steps.
        for (CanvasElementHandle* handle : targets)
            if (handle != nullptr)
                step(handle->owner->elements[handle->elementIndex], *handle->owner, handle == &m_PopElement);
    };
    auto markGeometry = [](CanvasRendererData& data)
    { data.dirtyBits = static_cast<int16_t>(data.dirtyBits | kCanvasGeometryDirty); };
    const dynamic_array<int32_t>* lists[2] = {&m_Materials, &m_PopMaterials};
    const int32_t meshSubMeshes = m_MeshData != nullptr ? static_cast<int32_t>(m_MeshData->m_SubMeshes.size()) : 0;
    // The number of submeshes to draw is bounded by the mesh, by the element's own material list
    // and by the fixed limit. Three submeshes with two materials give at most two. As the mesh or
    // the lists may change alone, both the mesh and the material steps compute it.
    auto subMeshCount = [&](bool pop) {
        return std::min({meshSubMeshes, static_cast<int32_t>(lists[pop ? 1 : 0]->size()), kMaxCanvasSubMeshes});
    };

    if (dirty & kDirtyElementIndex)
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                // The distance from the start of the array is the element's current position in
                // it.
                e.elementIndex = static_cast<int32_t>(&e - data.elements.begin());
                e.changeKind = kCanvasElementChangedGeometry;
                markGeometry(data);
            });
    if (dirty & kDirtyMatrix)
    {
        const Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                // Takes points from the renderer's local space through world space into that of
                // the canvas root. It is done per element because the root matrix belongs to the
                // element's owner.
                MultiplyMatrices3x4(data.rootWorldToLocal, localToWorld, e.matrix);
                e.changeKind = kCanvasElementChangedGeometry;
                if (own)
                    markGeometry(data);
            });
    }
    if (dirty & kDirtyCull)
    {
        // Culling turns the share into zero and back, so the totals must follow the flag.
        UpdateContribution();
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                e.cull = m_Cull;
                e.cullTransparentMesh = m_CullTransparentMesh;
                markGeometry(data);
            });
    }
    if (dirty & kDirtyMesh)
    {
        UpdateContribution();
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool pop)
            {
                // The element gives up its old mesh data first. If the renderer has no mesh, it is
                // left with none and a submesh count of 0.
                e.ReleaseMeshData();
                e.subMeshCount = 0;
                if (m_MeshData != nullptr)
                {
                    // Each element holds its own reference, so its data outlives a SetMesh on the
                    // renderer until the element is synchronised again.
                    m_MeshData->AddRef();
                    e.meshData = m_MeshData;
                    // Copies up to the limit even where materials are missing. If materials are
                    // added later, the material step can raise the count without copying the
                    // submeshes again.
                    const int32_t copied = std::min(meshSubMeshes, kMaxCanvasSubMeshes);
                    for (int32_t i = 0; i < copied; ++i)
                        e.subMeshes[i] = m_MeshData->m_SubMeshes[i];
                    e.subMeshCount = subMeshCount(pop);
                }
                e.changeKind = kCanvasElementChangedGeometry;
                markGeometry(data);
            });
    }
    if (dirty & kDirtyLocalBounds)
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                e.localBounds = m_LocalBounds;
                e.changeKind = kCanvasElementChangedGeometry;
                markGeometry(data);
            });
    if (dirty & kDirtyWorldBounds)
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                // Comes after the matrix and local bounds steps, so the element already holds this
                // run's values of both.
                e.UpdateCanvasBounds();
                e.changeKind = kCanvasElementChangedGeometry;
                if (own)
                    markGeometry(data);
            });
    if (dirty & kDirtyClipping)
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                e.clipping = m_EnableRectClipping;
                e.clipRect = m_ClipRect;
                e.changeKind = kCanvasElementChangedGeometry;
                if (own)
                    markGeometry(data);
            });
    if (dirty & kDirtyColor)
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                e.color = m_Color;
                e.changeKind = kCanvasElementChangedColorOnly;
                markGeometry(data);
            });
    if (dirty & kDirtyGroupAlpha)
    {
        const Transform* from = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        // Stops short of the canvas and inherits 1, because GetGroupAlpha starts at the canvas's
        // own transform and covers the groups from there up. A renderer on the canvas's own object
        // therefore gets 1. With no canvas the walk runs to the root.
        const float alpha = AccumulateGroupAlpha(from, m_Canvas != nullptr ? m_Canvas->GetTransformPtr() : nullptr, 1.0f);
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool)
            {
                e.groupAlpha = alpha;
                e.changeKind = kCanvasElementChangedColorOnly;
                markGeometry(data);
            });
    }
    if (dirty & kDirtyMaterials)
        forEach(
            [&](CanvasRenderElement& e, CanvasRendererData& data, bool pop)
            {
                const dynamic_array<int32_t>& list = *lists[pop ? 1 : 0];
                // Writes all the slots, not just the used ones, so a shortened list leaves no old
                // material behind.
                for (int32_t i = 0; i < kMaxCanvasSubMeshes; ++i)
                    e.materials[i] = static_cast<size_t>(i) < list.size() ? list[i] : 0;
                e.subMeshCount = subMeshCount(pop);
                e.texture = m_TextureID;
                e.alphaTexture = m_AlphaTextureID;
                e.texelSize = m_TexelSize;
                e.alphaOnlyTexture = m_AlphaOnlyTexture;
                e.changeKind = kCanvasElementChangedGeometry;
                markGeometry(data);
            });
    m_DirtyFlags = 0;
}

// Flags canvases upward, up to and including the first one that has elements. If an empty canvas
// lies in one with three elements, both are flagged and the canvases above them are not.
void CanvasRenderer::MarkCanvasAncestors(Canvas* canvas)
{
    for (Canvas* c = canvas; c != nullptr; c = c->GetParentCanvas())
    {
        c->SetDirtyBits(kCanvasRenderersDirty);
        if (!c->GetRendererData().elements.empty())
            break;
    }
}

// Looks up the canvas again and flags the lists that have to change. True means a canvas was found
// or the old owner was flagged; false means the renderer has no canvas and no attached element.
bool CanvasRenderer::FindCanvas()
{
    const GameObject* gameObject = GetGameObjectPtr();
    Canvas* found = gameObject != nullptr ? static_cast<Canvas*>(gameObject->FindComponentInParents(TypeOf<Canvas>())) : nullptr;
    if (found != m_Canvas)
    {
        LeaveCanvas();
        m_Canvas = found;
    }
    if (found != nullptr)
    {
        // The element still sits in the data of the former canvas, so that list has to be flagged
        // as well as the new one.
        if (m_MainElement.IsAttached() && m_MainElement.owner != &found->GetRendererData())
            m_MainElement.owner->dirtyBits = static_cast<int16_t>(m_MainElement.owner->dirtyBits | kCanvasRenderersDirty);
        MarkCanvasAncestors(found);
        return true;
    }
    // No canvas is left above, but the old owner still lists the element and must learn of the
    // change.
    if (m_MainElement.IsAttached())
    {
        m_MainElement.owner->dirtyBits = static_cast<int16_t>(m_MainElement.owner->dirtyBits | kCanvasRenderersDirty);
        return true;
    }
    return false;
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    // Only marks; the alpha is worked out in Synchronize, so several group messages in between
    // cost one walk.
    Mark(kDirtyGeometry | kDirtyGroupAlpha);
}

void CanvasRenderer::OnParentChanged()
{
    // When a canvas list was flagged, the marking is left to AttachToCanvas; otherwise the move
    // has to be recorded here.
    if (!FindCanvas())
        Mark(kCanvasRendererMovedBits);
}

// Takes up the pending transform changes of all watched renderers. Parent changes go first because
// they may replace m_Canvas, which the last pass reads to decide on the pixel-perfect message.
void CanvasRenderer::RunTransformPasses()
{
    ForEachChangedCanvasRenderer(s_CanvasRendererParentSystem, [](CanvasRenderer& renderer) { renderer.OnParentChanged(); });
    ForEachChangedCanvasRenderer(s_CanvasRendererSiblingSystem,
                                 [](CanvasRenderer& renderer)
                                 {
                                     if (renderer.m_MainElement.IsAttached())
                                         renderer.m_MainElement.owner->dirtyBits = static_cast<int16_t>(
                                             renderer.m_MainElement.owner->dirtyBits | kCanvasRenderersDirty);
                                 });
    ForEachChangedCanvasRenderer(s_CanvasRendererTRSSystem,
                                 [](CanvasRenderer& renderer)
                                 {
                                     Canvas* canvas = renderer.m_Canvas;
                                     // On a pixel-perfect canvas outside world space, a move is
                                     // also announced to the components on the game object as a
                                     // change of dimensions.
                                     if (canvas != nullptr && canvas->GetRenderMode() != kRenderModeWorldSpace &&
                                         canvas->GetPixelPerfect())
                                     {
                                         MessageData data;
                                         renderer.GetGameObject().SendMessageToComponents(kOnRectTransformDimensionsChange, data);
                                     }
                                     renderer.Mark(kCanvasRendererMovedBits);
                                 });
}

bool CanvasRenderer::HasMoved()
{
    // The changes are still in the dispatch until a pass collects them, so the flags are up to
    // date only after this. It handles the other changed renderers too, not just this one.
    RunTransformPasses();
    return (m_DirtyFlags & kCanvasRendererHasMovedBits) != 0;
}

// Flags the canvases for the new arrangement, then lets go of the canvas. While m_Canvas is null,
// AttachToCanvas sees any canvas as new and sets it again.
void CanvasRenderer::OnCanvasHierarchyChanged()
{
    OnParentChanged();
    MarkCanvasAncestors(m_Canvas);
    LeaveCanvas();
    m_Canvas = nullptr;
}

void CanvasRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // The flag keeps repeated awakes of an active renderer from registering again; Deactivate
    // resets it.
    if (!m_InTransformSystems)
    {
        SetTransformInterest(true);
        m_InTransformSystems = true;
        Mark(kDirtyGeometry | kDirtySyncWhenInactive | kDirtyMatrix);
    }
    // Modes with bit 1 set skip the search, as does a renderer whose main element is already in a
    // list.
    if ((awakeMode & 1) == 0 && !m_MainElement.IsAttached())
        FindCanvas();
}

void CanvasRenderer::Deactivate(DeactivateKind kind)
{
    Component::Deactivate(kind);
    if (!m_InTransformSystems)
        return;
    // Reset before the storage test, so that the next awake registers again even if there is no
    // node to unregister now.
    m_InTransformSystems = false;
    const Transform* transform = TransformWithStorage(GetGameObjectPtr());
    if (transform == nullptr)
        return;
    if (kind == kDeactivateNormal)
    {
        // The changes the next passes would have brought, taken up now and cleared from the node.
        const TransformAccess access = transform->GetTransformAccess();
        uint64_t& changed = access.hierarchy->changedSystems[access.nodeIndex];
        // Reads and clears one system's bit in the node's 64-bit mask: system 3 uses the value 8.
        // An unregistered system gives an empty mask, so nothing is pending and nothing is
        // cleared.
        auto take = [&changed](int32_t system)
        {
            const uint64_t bit = system >= 0 ? uint64_t(1) << system : 0;
            const bool pending = (changed & bit) != 0;
            changed &= ~bit;
            return pending;
        };
        // All three bits are taken before any handler runs, so none is left on the node whichever
        // branches follow.
        const bool reparented = take(s_CanvasRendererParentSystem);
        const bool reordered = take(s_CanvasRendererSiblingSystem);
        const bool moved = take(s_CanvasRendererTRSSystem);
        if (reparented || reordered)
            OnParentChanged();
        if (moved)
            Mark(kCanvasRendererMovedBits);
    }
    // Comes last, after the pending bits have been read.
    SetTransformInterest(false);
}

void CanvasRenderer::SetTransformInterest(bool interested)
{
    const Transform* transform = TransformWithStorage(GetGameObjectPtr());
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // The parent system is missing from this list because it is registered for the whole type, not
    // per node.
    for (int32_t system : {s_CanvasRendererTRSSystem, s_CanvasRendererSiblingSystem})
        if (system >= 0)
            dispatch.SetSystemInterested(access.hierarchy, access.nodeIndex, system, interested);
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_MainElement.IsAttached())
        m_MainElement.owner->dirtyBits = static_cast<int16_t>(m_MainElement.owner->dirtyBits | kCanvasRenderersDirty);
}

void CanvasRenderer::OnGameObjectDestroying()
{
    // Needs m_Canvas for the subtraction. Once it is null, the LeaveCanvas in CleanupBeforeDestroy
    // has no total left to change.
    LeaveCanvas();
    m_Canvas = nullptr;
}

// The elements go first, so that the canvas data no longer lists a renderer about to disappear.
// Clear marks the renderer dirty and so enters it with the manager again; LeaveCanvas has to
// follow it to take that entry out, or the manager would keep a pointer to a destroyed object.
void CanvasRenderer::CleanupBeforeDestroy()
{
    if (m_MainElement.IsAttached())
        m_MainElement.owner->RemoveElement(m_MainElement);
    if (m_PopElement.IsAttached())
        m_PopElement.owner->RemoveElement(m_PopElement);
    Clear();
    LeaveCanvas();
    m_Canvas = nullptr;
    Component::CleanupBeforeDestroy();
}

void CanvasRenderer::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasRenderer::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasRenderer::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasRenderer::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void CanvasRenderer::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Must run before the first renderer awakes: while the system numbers are -1, SetTransformInterest
// skips them and that renderer's moves would go unwatched.
void CanvasRenderer::InitializeClass()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Moves and sibling order are watched while the renderer is active (AwakeAfterLoad to Deactivate); a new
    // parent is watched for every renderer, active or not.
    s_CanvasRendererTRSSystem =
        dispatch.RegisterSystem("gCanvasRendererTransformGlobalTRSChangeSystem",
                                kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    s_CanvasRendererParentSystem = dispatch.RegisterSystemForType("gCanvasRendererParentHierarchyChangeSystem",
                                                                  TypeOf<CanvasRenderer>(), kTransformChangeParent);
    s_CanvasRendererSiblingSystem =
        dispatch.RegisterSystem("gCanvasRendererSiblingHierarchyChangeSystem", kTransformChangeSiblingOrder);
    MessageDispatchTable& table = GetMessageDispatchTable();
    // This is the message CanvasGroup::NotifyCanvasGroupChanged sends, and the link by which a
    // group's change reaches the renderers.
    table.RegisterCallback(TypeOf<CanvasRenderer>(), kOnCanvasGroupChanged, &CanvasRendererGroupChangedHandler, nullptr);
    table.RegisterCallback(TypeOf<CanvasRenderer>(), kOnCanvasHierarchyChanged, &CanvasRendererHierarchyChangedHandler, nullptr);
}
void CanvasRenderer::CleanupClass()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dispatch.UnregisterSystem(s_CanvasRendererTRSSystem);
    dispatch.UnregisterSystem(s_CanvasRendererParentSystem);
    dispatch.UnregisterSystem(s_CanvasRendererSiblingSystem);
}
} // namespace UI
