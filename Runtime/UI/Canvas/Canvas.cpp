// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/UI/Canvas/CanvasBatchRenderer.h"
#include "Runtime/UI/Canvas/CanvasBatching.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

// Keeps canvases linked in a tree, answers settings for the whole tree and rebuilds each canvas's
// geometry. Once settled, a registered canvas is in one of two places: with the CanvasManager if
// it has no parent or overrides sorting, otherwise in its parent's child list. Scale, camera and
// display are read from the root, sorting and pixel perfection from the nearest canvas that
// overrides them. Changes only set dirty bits; UpdateCanvas later collects renderers, rebuilds
// geometry and walks down the child list. InitializeClass must run first, because the change
// passes do nothing until their system indexes are registered.
MessageDescriptor kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", kMessageSendToScripts);
MessageDescriptor kOnCanvasGroupChanged("OnCanvasGroupChanged", kMessageSendToScripts);

namespace
{
const TagManager* CanvasTagManager()
{
    return static_cast<const TagManager*>(GetManagerFromTable(kManagerTag));
}

// The default materials, made on first use and kept for the process (the class clean-up frees them).
constexpr uint32_t kCanvasDefaultMaterialHideFlags = 61;
// Held by reference: a cached material that something destroyed is made again instead of dangling.
PPtr<Material> s_CanvasDefaultMaterial;
PPtr<Material> s_CanvasETC1Material;

// Kinds of default material a render pipeline asset can answer for the canvas.
constexpr int kPipelineUIMaterial = 4;
constexpr int kPipelineUIETC1Material = 6;

// The pipeline is asked on every call and its answer is never cached, so a pipeline that starts or
// stops supplying a material takes effect at once. Only a material built here goes into the cache.
Material* CanvasDefaultMaterial(PPtr<Material>& cache, int pipelineKind, const char* shaderName, const char* materialName)
{
    if (Material* fromPipeline = GetDefaultMaterialFromPipeline(pipelineKind))
        return fromPipeline;
    if (Material* cached = cache)
        return cached;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
    // The error shader stands in for a missing one, so callers get null only when that is missing
    // too or the material cannot be created.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kCanvasDefaultMaterialHideFlags);
    if (material != nullptr)
        material->SetName(materialName);
    // If creation failed this stores null, and the next call tries again.
    cache = material;
    return material;
}

// Re-parenting of a node with a canvas or of one of its ancestors; -1 while unregistered.
int32_t s_CanvasParentSystem = -1;
// A node with a canvas moved among its siblings, or one of its ancestors did; -1 while unregistered.
int32_t s_CanvasSiblingSystem = -1;
// A node with a canvas moved, rotated or scaled in the world; -1 while unregistered.
int32_t s_CanvasTRSSystem = -1;

// Calls `visit` for every registered canvas on the nodes `system` lists as changed, and clears the list.
template <class Visit> void ForEachChangedCanvas(int32_t system, Visit visit)
{
    // The index is still -1 before InitializeClass has run, and there is no list to read.
    if (system < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // The list is copied out and cleared before any visit, so a change recorded during a visit
    // stays for the next pass.
    GetTransformChangeDispatch().GetAndClearChangedTransforms(system, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->nodeTransform[access.nodeIndex];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        // The component list is walked in full instead of stopping at the first match, so each
        // canvas on the object is visited.
        for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            // An unregistered canvas can be skipped, because RegisterWithManagers works out its
            // parent and root matrix afresh.
            if (component->Is<UI::Canvas>() && static_cast<UI::Canvas*>(component)->IsRegistered())
                visit(*static_cast<UI::Canvas*>(component));
        }
    }
}

// The cast holds because InitializeClass registers this handler for the Canvas type.
void CanvasHierarchyChangedHandler(Component* receiver, int, MessageData&)
{
    static_cast<UI::Canvas*>(receiver)->OnCanvasHierarchyChanged();
}
} // namespace

namespace UI
{
// The cached copies start equal to the fields they shadow, for example 100 for both plane
// distances, so the comparisons in AwakeAfterLoad see no change on an untouched canvas.
Canvas::Canvas(MemLabelId label)
    : Behaviour(label), m_RenderMode(kRenderModeWorldSpace), m_PlaneDistance(100.0f), m_PixelPerfect(false),
      m_ReceivesEvents(true), m_OverrideSorting(false), m_OverridePixelPerfect(false), m_SortingBucketNormalizedSize(0.0f),
      m_AdditionalShaderChannelsFlag(0), m_SortingLayerID(0), m_SortingOrder(0), m_TargetDisplay(0), m_ScaleFactor(1.0f),
      m_ReferencePixelsPerUnit(100.0f), m_ParentCanvas(nullptr), m_ChildCanvases(label), m_NestedOrder(-1.0f),
      m_SortingLayerValue(0), m_CachedPlaneDistance(100.0f), m_CachedPixelPerfect(false), m_CachedOverrideSorting(false),
      m_CachedSortingBucketNormalizedSize(0.0f), m_IsBeingDestroyed(false), m_CombinedBoundsDirty(true),
      m_RendererData(kMemDynamicArray), m_BatchData(kMemDynamicArray)
{
    m_RendererData.canvas = this;
}

// CleanupBeforeDestroy takes the same two steps; if it has already emptied the renderer list, the
// first one ends at once.
Canvas::~Canvas()
{
    ReleaseBatchRenderers();
    ReleaseCanvasGeometry(m_BatchData, m_Geometry);
}

void Canvas::ReleaseBatchRenderers()
{
    while (ListNode<CanvasBatchIntermediateRenderer>* link = m_BatchRenderers.GetFirst())
    {
        // Unlinking is what moves the loop on. Done before the notification, it does not depend on
        // what the owner does in response.
        link->RemoveFromList();
        link->GetOwner()->OnCanvasNotification(0);
    }
}

// The result is cached per canvas and stays valid until MarkCombinedBoundsDirtyUpwards reaches it.
// Only canvases in the child list count, so a nested canvas that overrides sorting adds nothing to
// its parent's bounds.
MinMaxAABB Canvas::GetCombinedBounds()
{
    if (!m_CombinedBoundsDirty)
        return m_CombinedBounds;
    // The bounds are read from the batch data on the next line, so geometry work still under way
    // has to end first.
    FinishCanvasGeometry(m_Geometry);
    MinMaxAABB bounds = m_BatchData.bounds;
    for (Canvas* child : m_ChildCanvases)
    {
        const MinMaxAABB childBounds = child->GetCombinedBounds();
        // A child with nothing to draw can have invalid bounds, and its corners would spoil the
        // union. With valid ones, an own range of 0 to 10 and a child range of 5 to 20 give 0 to
        // 20.
        if (!childBounds.IsValid())
            continue;
        bounds.Encapsulate(childBounds.m_Min);
        bounds.Encapsulate(childBounds.m_Max);
    }
    m_CombinedBounds = bounds;
    m_CombinedBoundsDirty = false;
    return bounds;
}

Transform* Canvas::GetTransformPtr() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

RectTransform* Canvas::GetRectTransformPtr() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<RectTransform*>(gameObject->FindComponentOfType(TypeOf<RectTransform>()))
                                 : nullptr;
}

// Follows parent links even through canvases that override sorting, since those keep their parent.
// A canvas without a parent is its own root.
Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// Stops at the first canvas that overrides sorting, or at the root. With root A at order 3, B
// below it overriding with order 10 and C below B not overriding, both B and C report 10.
Canvas* Canvas::GetSortingCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// Same walk as for sorting, but steered by the pixel perfect override, so the two can end at
// different canvases.
Canvas* Canvas::GetPixelPerfectCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// Camera mode counts as overlay while the root's camera is unset or gone. Code that depends on the
// mode has to call this instead of reading m_RenderMode, which keeps the configured value.
int32_t Canvas::GetRenderMode()
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kRenderModeScreenSpaceCamera && static_cast<Camera*>(root->m_Camera) == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root->m_RenderMode;
}

float Canvas::GetScaleFactor()
{
    return GetRootCanvas()->m_ScaleFactor;
}

// Acts on the root whichever canvas of the tree is called, matching GetScaleFactor.
void Canvas::SetScaleFactor(float scale)
{
    Canvas* root = GetRootCanvas();
    // The clamp below would let NaN through, because std::max returns its first argument when the
    // comparison is false. NaN also never equals the stored value, so the early return would not
    // stop it either.
    if (std::isnan(scale))
        return;
    scale = std::max(scale, kMinCanvasScaleFactorSet);
    // Compared after clamping, so repeated values below the minimum do not message the whole tree
    // each time.
    if (scale == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = scale;
    // The rect is updated before the message goes out, so receivers that read it see the new size.
    root->UpdateCanvasRectTransform(true);
    root->SendHierarchyMessage(kOnRectTransformDimensionsChange);
}

float Canvas::GetReferencePixelsPerUnit()
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    // NaN would reach every text and image size of the tree: ignored like a NaN scale factor.
    if (std::isnan(value))
        return;
    // Shares the lower limit of the scale factor. The comparison again comes after the clamp.
    value = std::max(value, kMinCanvasScaleFactorSet);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    root->SendHierarchyMessage(kOnRectTransformDimensionsChange);
}

bool Canvas::GetPixelPerfect()
{
    return GetPixelPerfectCanvas()->m_PixelPerfect;
}

int32_t Canvas::GetRenderOrder()
{
    const CanvasManager* manager = GetCanvasManagerPtr();
    return manager != nullptr ? manager->GetRenderOrder(this) : 0;
}

void Canvas::SetOverrideSorting(bool value)
{
    // A canvas without a parent sorts on its own anyway, so the call is ignored there and the flag
    // keeps its value.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    ApplyOverrideSorting();
}

int16_t Canvas::GetSortingOrder()
{
    return GetSortingCanvas()->m_SortingOrder;
}

// Ignored on a nested canvas that does not override sorting, since GetSortingCanvas would pass
// over its value.
void Canvas::SetSortingOrder(int16_t order)
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = order;
    // The manager's list has to be sorted again for the new order to count among overlay canvases.
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortCanvases();
}

int8_t Canvas::GetTargetDisplay()
{
    return GetRootCanvas()->m_TargetDisplay;
}

int32_t Canvas::GetSortingLayerID()
{
    return GetSortingCanvas()->m_SortingLayerID;
}

// Ignored in overlay mode and, as with the order, on nested canvases that do not override sorting.
void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    const TagManager* tags = CanvasTagManager();
    // An unknown id turns into 0 before the comparison, so passing one to a canvas already on
    // layer 0 changes nothing.
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(id))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshSortingLayerValue();
}

// The layer's value is looked up from its id and kept, so this must run again whenever the id
// changes or is loaded. Without a tag manager the value is 0.
void Canvas::RefreshSortingLayerValue()
{
    const TagManager* tags = CanvasTagManager();
    m_SortingLayerValue = static_cast<int16_t>(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(m_SortingLayerID) : 0);
}

Material* Canvas::GetDefaultCanvasMaterial()
{
    return CanvasDefaultMaterial(s_CanvasDefaultMaterial, kPipelineUIMaterial, "UI/Default", "Default UI Material");
}

Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    return CanvasDefaultMaterial(s_CanvasETC1Material, kPipelineUIETC1Material, "UI/DefaultETC1", "ETC1 Supported UI Material");
}

// Afterwards the next request builds a new material, unless the render pipeline supplies one.
void Canvas::ForgetDefaultCanvasMaterials()
{
    s_CanvasDefaultMaterial = nullptr;
    s_CanvasETC1Material = nullptr;
}

Camera* Canvas::GetWorldCamera()
{
    return GetRootCanvas()->m_Camera;
}

// Stored on this canvas itself, while GetWorldCamera and GetRenderMode read the root's camera. On
// a nested canvas the value therefore counts only once that canvas becomes a root.
void Canvas::SetWorldCamera(Camera* camera)
{
    m_Camera = camera;
}

// Each ancestor's cached bounds include those below it, so the whole chain up to the root is
// marked.
void Canvas::MarkCombinedBoundsDirtyUpwards()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_CombinedBoundsDirty = true;
}

// Without a transform there is no hierarchy to walk and nothing is sent.
void Canvas::SendHierarchyMessage(const MessageDescriptor& message)
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->SendMessageToHierarchy(message, data);
}

// Finds the nearest usable canvas above this one and, if that differs from the current parent,
// moves this canvas between the manager's list and the child lists.
void Canvas::UpdateParentCanvas()
{
    Canvas* found = nullptr;
    const GameObject* gameObject = GetGameObjectPtr();
    while (gameObject != nullptr)
    {
        const Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        // The search starts at the transform's parent, so this canvas cannot find itself.
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        if (parent == nullptr || parent->GetGameObjectPtr() == nullptr)
            break;
        Canvas* candidate = static_cast<Canvas*>(parent->GetGameObjectPtr()->FindComponentInParents(TypeOf<Canvas>()));
        if (candidate == nullptr)
            break;
        // A disabled canvas on an active object still qualifies; one being destroyed never does.
        const bool usable = candidate->GetGameObject().IsActiveInHierarchy() || candidate->IsRegistered();
        if (usable && !candidate->m_IsBeingDestroyed)
        {
            found = candidate;
            break;
        }
        // The candidate was rejected, so the next pass looks above it. Nested canvases thus skip
        // one being destroyed and attach to the next one up.
        gameObject = candidate->GetGameObjectPtr();
    }
    if (found == m_ParentCanvas)
        return;

    // The old chain must be marked while m_ParentCanvas still points to it; the new chain follows
    // below.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->MarkCombinedBoundsDirtyUpwards();
    m_CombinedBoundsDirty = true;
    if (found != nullptr)
        found->MarkCombinedBoundsDirtyUpwards();

    CanvasManager* manager = GetCanvasManagerPtr();
    // This test uses the old parent, because it tells where the canvas is listed now. The test
    // after the assignment uses the new one. A root moved under a canvas, without override, leaves
    // the manager here and joins the child list below.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
        m_ParentCanvas->RemoveChildCanvas(this);

    m_ParentCanvas = found;
    if (found == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
        found->AddChildCanvas(this);
}

void Canvas::AddChildCanvas(Canvas* child)
{
    // A second entry would make UpdateCanvas process the child twice.
    if (std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), child) == m_ChildCanvases.end())
        m_ChildCanvases.push_back(child);
    SetDirtyBits(kCanvasRenderersDirty);
}

// Also makes the manager forget the child. A caller that wants the child listed with the manager
// therefore has to call AddCanvas after this, not before.
void Canvas::RemoveChildCanvas(Canvas* child)
{
    auto it = std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), child);
    if (it != m_ChildCanvases.end())
        m_ChildCanvases.erase(it);
    SetDirtyBits(kCanvasRenderersDirty);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->ForgetCanvas(child);
}

void Canvas::ApplyOverrideSorting()
{
    // A root stays with the manager whatever the flag says, so there is nothing to move.
    if (m_ParentCanvas == nullptr)
        return;
    // Recorded here so that the comparison in AwakeAfterLoad does not apply the same change again.
    m_CachedOverrideSorting = m_OverrideSorting;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_OverrideSorting)
    {
        m_ParentCanvas->RemoveChildCanvas(this);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        m_ParentCanvas->AddChildCanvas(this);
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    // This canvas receives the message as well. Its parent is unchanged, so UpdateParentCanvas
    // returns early and the lists just set up stay as they are.
    SendHierarchyMessage(kOnCanvasHierarchyChanged);
    StoreRootWorldToLocal();
    SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
}

void Canvas::OnCanvasHierarchyChanged()
{
    SetDirtyBits(kCanvasRenderersDirty);
    // An unregistered canvas must not enter any list. It is marked dirty and finds its parent when
    // it registers.
    if (!IsRegistered())
        return;
    // The parent link comes first, because the root matrix stored next is found by following it.
    UpdateParentCanvas();
    StoreRootWorldToLocal();
    SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
}

void Canvas::RegisterWithManagers()
{
    // UnregisterFromManagers clears the parent, so a canvas that registers again starts out listed
    // as a root. UpdateParentCanvas relies on this when it takes the canvas out of the manager to
    // put it under a parent.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(this);
    // Reset before the message, because nested canvases pass over a parent that has this flag set.
    m_IsBeingDestroyed = false;
    // The canvas receives the message too and so moves under its parent canvas when it has one.
    SendHierarchyMessage(kOnCanvasHierarchyChanged);
    UpdateCanvasRectTransform(true);
    StoreRootWorldToLocal();
    SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
}

void Canvas::UnregisterFromManagers()
{
    m_RendererData.Free();
    // Tells which list holds this canvas, so it has to run before the parent link is cleared at
    // the end.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveCanvas(this);
    }
    else
        m_ParentCanvas->RemoveChildCanvas(this);
    // Nested canvases below look for a new parent; this canvas is no longer registered and stays put.
    SendHierarchyMessage(kOnCanvasHierarchyChanged);
    // Cleared last, leaving the canvas as a root for its next registration.
    m_ParentCanvas = nullptr;
}

void Canvas::OnGameObjectDestroying()
{
    // Set before the message, so that nested canvases searching for a parent in response already
    // pass over this one.
    m_IsBeingDestroyed = true;
    SendHierarchyMessage(kOnCanvasHierarchyChanged);
}

void Canvas::CleanupBeforeDestroy()
{
    ReleaseBatchRenderers();
    m_RendererData.Clear();
    ReleaseBatchResources();
    Behaviour::CleanupBeforeDestroy();
}

// With the buffers gone the dirty bits make the next UpdateCanvas build the geometry again.
void Canvas::ReleaseBatchResources()
{
    ReleaseCanvasGeometry(m_BatchData, m_Geometry);
    SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
}

// The mode is a set of bits and each block tests its own mask. A mode of 4, for example, passes
// the tests against 5 and 13, fails those against 3 and 16, and so leaves the cached copies alone.
void Canvas::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
    if ((awakeMode & 5) != 0 && IsRegistered())
    {
        UpdateCanvasRectTransform(true);
        SendHierarchyMessage(kOnRectTransformDimensionsChange);
    }
    if ((awakeMode & 13) != 0)
        RefreshSortingLayerValue();
    // Takes the loaded values as the baseline, so the comparisons further down react only to later
    // edits.
    if ((awakeMode & 3) != 0)
    {
        m_CachedPlaneDistance = m_PlaneDistance;
        m_CachedPixelPerfect = m_PixelPerfect;
        m_CachedOverrideSorting = m_OverrideSorting;
        m_CachedSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
    }
    // From here on, fields written without their setters are compared with the cached copies, and
    // the side effects a setter would have had are made up for.
    if ((awakeMode & 16) == 0)
        return;
    if (m_PlaneDistance != m_CachedPlaneDistance)
    {
        m_CachedPlaneDistance = m_PlaneDistance;
        // Only a root reacts to the distance; a nested canvas just records it.
        if (IsRootCanvas())
        {
            if (CanvasManager* manager = GetCanvasManagerPtr())
                manager->SortCanvases();
            SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
        }
    }
    if (m_PixelPerfect != m_CachedPixelPerfect)
    {
        m_CachedPixelPerfect = m_PixelPerfect;
        SendHierarchyMessage(kOnRectTransformDimensionsChange);
    }
    if (m_OverrideSorting != m_CachedOverrideSorting)
        ApplyOverrideSorting();
    // Clamped before comparing, so an edit from 1.0 to 1.5 ends as 1.0 again and triggers no
    // rebuild.
    m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    if (m_SortingBucketNormalizedSize != m_CachedSortingBucketNormalizedSize)
    {
        m_CachedSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
        SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
    }
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ScaleFactor = std::max(m_ScaleFactor, kMinCanvasScaleFactorConsistent);
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas != nullptr && manager != nullptr)
    {
        // The override flag can change without SetOverrideSorting. Comparing it with the manager's
        // list shows whether this canvas is in the wrong place, and it is moved only then.
        const bool listed = manager->Contains(this);
        if (m_OverrideSorting && !listed)
        {
            m_ParentCanvas->RemoveChildCanvas(this);
            manager->AddCanvas(this);
        }
        else if (!m_OverrideSorting && listed)
        {
            manager->RemoveCanvas(this);
            m_ParentCanvas->AddChildCanvas(this);
        }
    }
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay && manager != nullptr)
        manager->SortCanvases();
    GameObject* gameObject = GetGameObjectPtr();
    // The rect code here relies on a RectTransform, so an object without one gets it now.
    if (gameObject != nullptr && GetRectTransformPtr() == nullptr)
        AddComponentByName(*gameObject, "RectTransform", nullptr);
    SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
}

// Falls back to the identity when the root has no transform.
Matrix4x4f Canvas::GetRootWorldToLocal()
{
    const Transform* transform = GetRootCanvas()->GetTransformPtr();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

// The stored matrix goes stale when the root changes or moves, so each path that can cause either
// calls this again.
void Canvas::StoreRootWorldToLocal()
{
    m_RendererData.rootWorldToLocal = GetRootWorldToLocal();
}

// Brings stored root matrices up to date after movement, for every changed registered canvas and
// not just this one.
void Canvas::RefreshRootMatrices()
{
    const Transform* transform = GetTransformPtr();
    if (s_CanvasTRSSystem < 0 || transform == nullptr)
        return;
    // A moved root marks every canvas below it too, so whichever of them runs first refreshes them all.
    const TransformAccess access = transform->GetTransformAccessUnsynced();
    // Tests this node's bit for the movement system: index 3 tests mask 8. The mask is built from
    // a 64-bit one because a plain int shift could not reach indexes above 31.
    if (access.hierarchy == nullptr || (access.hierarchy->changedSystems[access.nodeIndex] & (1ull << s_CanvasTRSSystem)) == 0)
        return;
    // Reading the list also clears it, so canvases that run later find no change of their own.
    // That is why all of them must be refreshed here.
    ForEachChangedCanvas(s_CanvasTRSSystem,
                         [](Canvas& canvas)
                         {
                             canvas.StoreRootWorldToLocal();
                             canvas.SetDirtyBits(kCanvasGeometryDirty | kCanvasRenderersDirty);
                         });
}

// The sort is stable, so children that compare as equal keep their present order.
void Canvas::SortChildCanvases()
{
    std::stable_sort(m_ChildCanvases.begin(), m_ChildCanvases.end(), &CompareChildCanvases);
}

// Updates this canvas first and then its children. Nested canvases that override sorting are not
// in the child list and are not reached from here.
void Canvas::UpdateCanvas(bool updateRectTransform)
{
    // Earlier geometry work must end before its buffers are sized or written again below.
    FinishCanvasGeometry(m_Geometry);
    if (updateRectTransform)
        UpdateCanvasRectTransform(true);
    // Comes after the rect update, which can itself change the root's transform.
    RefreshRootMatrices();
    const float alpha = GetGroupAlpha(*this);
    CanvasRenderer::RunTransformPasses();
    // Fills the element list and the vertex and index totals that the geometry build below reads.
    CollectRenderers(*this);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(this);
    if ((GetDirtyBits() & kCanvasGeometryDirty) != 0)
    {
        CanvasGeometrySettings settings;
        settings.screenSpace = GetRenderMode() != kRenderModeWorldSpace;
        const float bucket = GetRootCanvas()->m_SortingBucketNormalizedSize;
        // Zero means the default size; any other value, such as 0.25, is used as it is. It comes
        // from the root, so the whole tree shares one size.
        settings.bucketSize = bucket == 0.0f ? kCanvasDefaultBucketSize : bucket;
        settings.minimumCellSize = GetSortingCellSize(*this, settings.bucketSize);
        settings.channels = m_AdditionalShaderChannelsFlag;
        settings.linear = GetActiveColorSpace() == 1; // 1: linear
        // A fully transparent canvas builds no geometry but keeps its buffers sized.
        const int elementCount = alpha > 0.0f ? static_cast<int>(m_RendererData.elements.size()) : 0;
        GenerateCanvasGeometry(m_BatchData, m_Geometry, m_RendererData.elements.data(), elementCount, m_RendererData.vertexTotal,
                               m_RendererData.indexTotal, settings, alpha);
        ClearDirtyBits(kCanvasGeometryDirty);
        // New geometry can change the bounds, and with them the combined bounds of the ancestors.
        MarkCombinedBoundsDirtyUpwards();
    }
    for (Canvas* child : m_ChildCanvases)
        child->UpdateCanvas(updateRectTransform);
}

void Canvas::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Canvas::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Canvas::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// The two type tree transfers go in through TransferObjectAsRoot, while the binary and remap ones
// call Transfer directly.
void Canvas::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Canvas::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Sets up what the instances share: the message handler, the three change systems and the manager.
// Movement, re-parenting and sibling order get separate systems, so reading and clearing one list
// leaves the others intact.
void Canvas::InitializeClass()
{
    GetMessageDispatchTable().RegisterCallback(TypeOf<Canvas>(), kOnCanvasHierarchyChanged, &CanvasHierarchyChangedHandler,
                                               nullptr);
    InitializeCanvasBatchPropertyNames();
    s_CanvasTRSSystem = GetTransformChangeDispatch().RegisterSystemForType("gTransformGlobalTRSChangeSystem", TypeOf<Canvas>(),
                                                                           kTransformChangePosition | kTransformChangeRotation |
                                                                               kTransformChangeScale);
    s_CanvasParentSystem = GetTransformChangeDispatch().RegisterSystemForType("gParentHierarchyChangeSystem", TypeOf<Canvas>(),
                                                                              kTransformChangeParent);
    s_CanvasSiblingSystem = GetTransformChangeDispatch().RegisterSystemForType("gSiblingHierarchyChangeSystem", TypeOf<Canvas>(),
                                                                               kTransformChangeSiblingOrder);
    CreateCanvasManager();
}

void Canvas::CleanupClass()
{
    ForgetDefaultCanvasMaterials();
    DestroyCanvasManager();
    GetTransformChangeDispatch().UnregisterSystem(s_CanvasTRSSystem);
    GetTransformChangeDispatch().UnregisterSystem(s_CanvasParentSystem);
    GetTransformChangeDispatch().UnregisterSystem(s_CanvasSiblingSystem);
}

// A move that leaves the nearest usable canvas the same ends early in UpdateParentCanvas and
// dirties nothing.
void Canvas::ProcessParentChanges()
{
    ForEachChangedCanvas(s_CanvasParentSystem, [](Canvas& canvas) { canvas.UpdateParentCanvas(); });
}

void Canvas::ProcessSiblingChanges()
{
    ForEachChangedCanvas(s_CanvasSiblingSystem,
                         [](Canvas& canvas)
                         {
                             // Sibling order decides the order in which the parent collects, so it
                             // is the parent that must collect again. A root has no parent to
                             // tell.
                             if (canvas.m_ParentCanvas != nullptr)
                                 canvas.m_ParentCanvas->SetDirtyBits(kCanvasRenderersDirty);
                         });
}
} // namespace UI
