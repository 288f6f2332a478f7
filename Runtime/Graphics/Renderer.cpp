// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Renderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Graphics/RendererTextureStreaming.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/HashMap.h"

// Keeps a renderer's entry in the renderer scene in step with the component's state and copies
// that state into render nodes for drawing. Enabling and loading lead to UpdateSceneMembership,
// which calls AddToScene or RemoveFromScene; the scene handle, -1 while outside, decides whether
// setters also write to the scene node. Transform changes come in through the update manager's
// jobs and end in CommitTransformUpdate, which stores matrices and bounds. Nodes are written by
// AddAsRenderNode, or by WriteRenderNodeInJob when nothing needs the main thread. Shared counts of
// renderers per game object control who listens for parent changes.
MessageDescriptor kOnBecameVisible("OnBecameVisible", kMessageSendToScripts);
MessageDescriptor kOnBecameInvisible("OnBecameInvisible", kMessageSendToScripts);
// The mask bit gives this message an index into the game object's supported-message mask.
// UpdateWillRenderObjectFlag tests that bit to mark the scene node.
MessageDescriptor kOnWillRenderObject("OnWillRenderObject",
                                      kMessageSendToScripts | kMessageScriptsOnlyWhenEnabled | kMessageHasMaskBit);

namespace
{
// Up to this many per-material sheets are gathered on the stack when a node is written.
constexpr int kStackSheetSlots = 249;
constexpr uint32_t kHierarchyInterestKind = 4;

// A borrowed pointer: the game object made in PostInitializeRendererClass holds the transform.
// Null before that step and after cleanup.
Transform* s_IdentityTransform = nullptr;
// Stays -1 until InitializeRendererClass registers the system; entering and leaving the scene skip
// the interest calls in that case.
int32_t s_ParentHierarchySystem = -1;
// Game-object instance ID -> number of its renderers in the renderer scene.
using RendererCountMap = core::hash_map<int32_t, int32_t>;
// Decides when a game object listens for parent changes: its first renderer in the scene switches
// the interest on and the last one to leave switches it off, so one renderer leaving doesn't cut
// off its siblings.
RendererCountMap* s_RenderersPerGameObject = nullptr;

RendererCountMap& RenderersPerGameObject()
{
    if (s_RenderersPerGameObject == nullptr)
        s_RenderersPerGameObject = KORVA_NEW(RendererCountMap, kMemRenderer)(kMemRenderer);
    return *s_RenderersPerGameObject;
}

// Null when the renderer has no game object or the object has no transform; callers have to test
// for both.
Transform* OwnTransform(const Renderer& renderer)
{
    GameObject* object = renderer.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// The stored form of the static batch range.
struct StaticBatchInfoField
{
    uint16_t firstSubMesh;
    uint16_t subMeshCount;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

// One byte-sized flag field packed into the renderer flags word.
template <class TransferFunction>
void TransferFlagBits(TransferFunction& transfer, BaseRenderer& renderer, const char* name, uint32_t shift, uint32_t width,
                      TransferMetaFlags metaFlags)
{
    // A 3-bit field at shift 5 gives ((1 << 3) - 1) << 5 = 0xe0. The value travels as one byte, so
    // a field may be at most 8 bits wide.
    const uint32_t mask = ((1u << width) - 1u) << shift;
    uint8_t value = static_cast<uint8_t>((renderer.GetRendererFlags() & mask) >> shift);
    transfer.Transfer(value, name, metaFlags);
    // Runs when writing too, where it puts the same value back. When reading, this line is what
    // carries the loaded byte into the flags.
    renderer.SetRendererFlagBits(mask, static_cast<uint32_t>(value) << shift);
}

void OnLayersChanged(Component* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    // Outside the scene there is no node to correct; AddToScene passes the current layer on entry.
    if (renderer.IsInScene())
        GetRendererScene().GetNode(renderer.GetSceneHandle()).layer = renderer.GetLayer();
}

void OnCullSceneChanged(Component* receiver, int, MessageData&)
{
    // Every scene culls with the one default mask until per-scene culling masks exist.
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    if (renderer.IsInScene())
        GetRendererScene().GetNode(renderer.GetSceneHandle()).sceneCullMask = kDefaultSceneCullMask;
}

// A changed parent: every renderer of the game object forgets its sorting group so that the sorting-group
// update finds it again.
void OnParentHierarchyChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (object == nullptr)
            continue;
        // The system reports transforms, not components, and interest is set once per game object,
        // so one entry has to reach each renderer on the object.
        for (int c = 0; c < object->GetComponentCount(); ++c)
        {
            Component* component = object->GetComponentAtIndex(c);
            if (component != nullptr && component->Is<Renderer>())
                static_cast<Renderer*>(component)->SetSortingGroupID(kSortingGroupNone);
        }
    }
}

void InitializeRendererClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<Renderer>(), kOnLayersChanged, &OnLayersChanged, nullptr);
    table.RegisterCallback(TypeOf<Renderer>(), kOnCullSceneChanged, &OnCullSceneChanged, nullptr);
    // The returned number is needed again to mark transforms as interested in AddToScene and to
    // unregister in CleanupRendererClass.
    s_ParentHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem(
        "Renderer::kSystemParentHierarchy", kHierarchyInterestKind, &OnParentHierarchyChanged);
    CreateRendererUpdateManager();
    CreateLODManager();
    CreateRendererAnimationBindings();
    InstallRendererTextureStreamingHooks();
}

void PostInitializeRendererClass()
{
    // The transform of this object gives static batches without a root their placement. Should
    // creation fail, the pointer stays null and GetRenderingLocalToWorldMatrix falls back to the
    // identity matrix.
    GameObject* object = CreateGameObject(core::string("InternalIdentityTransform"), true, 125, "Transform", nullptr);
    s_IdentityTransform = object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

void CleanupRendererClass()
{
    s_IdentityTransform = nullptr;
    RemoveRendererTextureStreamingHooks();
    // Unregistered before the managers are destroyed, roughly the reverse of the order in
    // InitializeRendererClass.
    GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ParentHierarchySystem);
    DestroyRendererAnimationBindings();
    DestroyLODManager();
    DestroyRendererUpdateManager();
    KORVA_DELETE(s_RenderersPerGameObject, kMemRenderer);
    s_RenderersPerGameObject = nullptr;
}
} // namespace

Renderer::Renderer(RendererType type, MemLabelId label)
    : Component(label), BaseRenderer(type), m_Materials(label), m_PerMaterialProperties(label)
{
    // Renderers blend light and reflection probes unless told otherwise.
    SetRendererFlagBits(3u << kRendererFlagReflectionProbeUsageShift, 1u << kRendererFlagReflectionProbeUsageShift);
    // Usage 1 is one of the two values for which UpdateLightProbeSample looks up a tetrahedron.
    SetRendererFlagBits(7u << kRendererFlagLightProbeUsageShift, 1u << kRendererFlagLightProbeUsageShift);
}

// The per-material array holds raw pointers to counted sheets, so destroying the array alone would
// not give the references back.
Renderer::~Renderer()
{
    SetCustomProperties(nullptr);
    ReleasePerMaterialProperties(0);
}

// Nulls the slots but keeps the array's size, so a caller that shrinks it must resize afterwards.
// A negative start counts as 0.
void Renderer::ReleasePerMaterialProperties(int from)
{
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < m_PerMaterialProperties.size(); ++i)
        if (m_PerMaterialProperties[i] != nullptr)
        {
            m_PerMaterialProperties[i]->Release();
            m_PerMaterialProperties[i] = nullptr;
        }
}

// An addition deferred during culling has no handle yet, so IsInScene is false for it. It must be
// cancelled on its own, or the scene would keep a pointer to a renderer that is going away.
void Renderer::CleanupBeforeDestroy()
{
    // LOD groups are not registered in this system: m_LODGroup stays null.
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererScene().CancelPendingAddition(this);
    // RemoveFromScene still reads the game object and its transform, so the base cleanup comes
    // after it.
    Component::CleanupBeforeDestroy();
}

void Renderer::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    // This may enter the scene, which registers the loaded anchor and makes both anchor fields
    // equal, so the block below then does nothing. For a renderer already in the scene, Transfer
    // has kept the old anchor in m_PreviousProbeAnchor: loading B over A removes A and adds B.
    RefreshSceneNodeFlags();
    // A loaded anchor replaces the one the renderer registered while in the scene.
    ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    if (IsInScene() && anchors != nullptr && !(m_PreviousProbeAnchor == m_ProbeAnchor))
    {
        anchors->RemoveAnchor(m_PreviousProbeAnchor.GetInstanceID());
        anchors->AddAnchor(m_ProbeAnchor.GetInstanceID());
        m_PreviousProbeAnchor = m_ProbeAnchor;
    }
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    RendererRenderData& data = GetRenderDataForWriting();
    // Keeps the rule that a batch range covers no more sub-meshes than there are materials: a
    // loaded count of 5 with 3 materials becomes 3.
    data.subMeshCount = static_cast<uint16_t>(std::min<size_t>(data.subMeshCount, m_Materials.size()));
}

void Renderer::PostReset()
{
    Component::PostReset();
    // A reset renderer has one material slot, which is empty if it had none before.
    SetMaterialCount(1);
}

void Renderer::Deactivate(DeactivateKind kind)
{
    Component::Deactivate(kind);
    // Covers both states a renderer can be in here: holding a node, or waiting for the scene to
    // add it after culling.
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererScene().CancelPendingAddition(this);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    UpdateSceneMembership();
}

void Renderer::OnSupportedMessagesChanged(uint32_t mask)
{
    UpdateWillRenderObjectFlag(mask);
}

void Renderer::UpdateWillRenderObjectFlag(uint32_t mask)
{
    if (!IsInScene())
        return;
    // The index must be in range before it serves as a shift count. Index 5 with mask 0x20 sets
    // the flag; a negative index clears it. The other node flags keep their values.
    const int index = kOnWillRenderObject.messageIndex;
    const bool wanted = index >= 0 && index < kMaxMaskMessageCount && ((mask >> index) & 1u) != 0;
    RendererSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.flags = (node.flags & ~kSceneNodeOnWillRenderObject) | (wanted ? kSceneNodeOnWillRenderObject : 0u);
}

void Renderer::SetRenderable(bool renderable)
{
    m_Renderable = renderable;
    UpdateSceneMembership();
}

void Renderer::BecameVisible()
{
    // Set before the notifications, so a handler that asks for the flag sees the new state.
    SetRendererFlagBits(kRendererFlagVisible, kRendererFlagVisible);
    // Listeners first, then the game object's components and scripts.
    NotifyEventListeners(kRendererEventBecameVisible);
    MessageData noData;
    SendMessageToGameObject(kOnBecameVisible, noData);
}

void Renderer::BecameInvisible()
{
    // Cleared before the notifications for the same reason as it is set first in BecameVisible.
    SetRendererFlagBits(kRendererFlagVisible, 0);
    // The game object first, then the listeners.
    MessageData noData;
    SendMessageToGameObject(kOnBecameInvisible, noData);
    NotifyEventListeners(kRendererEventBecameInvisible);
}

void Renderer::SetMaterialReference(int index, InstanceID material)
{
    // Takes the instance ID as it is, without needing the material object itself. An index outside
    // the slots is ignored.
    if (index >= 0 && index < GetMaterialCount())
        m_Materials[index] = PPtr<Material>(material);
}

void Renderer::UpdateSortingKey()
{
    // Packs layer above order so that one unsigned compare sorts by layer first. The constant
    // shifts both signed values to start at zero: layer 0 with order 0 gives 0x80008000, order -1
    // gives 0x80007fff, and layer -1 with order 0 gives 0x7fff8000.
    GetRenderDataForWriting().sortingKey =
        static_cast<uint32_t>(m_SortingOrder) + static_cast<uint32_t>(m_SortingLayer) * 65536u + 0x80008000u;
    // Sorting groups mark the renderer's group used here once they exist.
}

int Renderer::GetLayer() const
{
    GameObject* object = GetGameObjectPtr();
    return object != nullptr ? static_cast<int>(object->GetLayer()) : 0;
}

void Renderer::SetMaterial(int index, Material* material)
{
    if (index >= 0 && index < GetMaterialCount())
        m_Materials[index] = material;
}

void Renderer::SetMaterialCount(int count)
{
    count = std::max(count, 0);
    if (count == GetMaterialCount())
        return;
    m_Materials.resize_initialized(count, PPtr<Material>());
    // An empty array means no per-material sheet has been set, and it stays empty here;
    // SetPerMaterialProperties sizes it on first use.
    if (!m_PerMaterialProperties.empty() && static_cast<int>(m_PerMaterialProperties.size()) != count)
    {
        // Must come before the resize, because shrinking would drop the raw pointers with their
        // references still held. When the count grows there is no slot to release, and the new
        // ones start null.
        ReleasePerMaterialProperties(count);
        m_PerMaterialProperties.resize_initialized(count, nullptr);
    }
    RendererRenderData& data = GetRenderDataForWriting();
    // Going from 4 materials to 2 also cuts a batch range of 3 sub-meshes to 2. Reaching 0 ends
    // batching, which changes the transform used, hence the update request.
    data.subMeshCount = static_cast<uint16_t>(std::min(static_cast<int>(data.subMeshCount), count));
    RequestTransformInfoUpdate();
}

ShaderPropertySheet* Renderer::GetPerMaterialProperties(int index) const
{
    // An empty array fails the size test for any index, so callers get null both for a bad index
    // and for a renderer without own sheets.
    return index >= 0 && static_cast<size_t>(index) < m_PerMaterialProperties.size() ? m_PerMaterialProperties[index] : nullptr;
}

void Renderer::SetPerMaterialProperties(int index, ShaderPropertySheet* sheet)
{
    if (index < 0 || index >= GetMaterialCount())
        return;
    // The array is either empty or as long as the material list, and this line takes it from the
    // first state to the second.
    if (m_PerMaterialProperties.size() != m_Materials.size())
        m_PerMaterialProperties.resize_initialized(m_Materials.size(), nullptr);
    // The new reference is taken before the old one is released; setting the same sheet again
    // could otherwise free it in between.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_PerMaterialProperties[index] != nullptr)
        m_PerMaterialProperties[index]->Release();
    m_PerMaterialProperties[index] = sheet;
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    RendererRenderData& data = GetRenderDataForWriting();
    data.firstSubMesh = firstSubMesh;
    data.subMeshCount = static_cast<uint16_t>(std::min<size_t>(subMeshCount, m_Materials.size()));
    // A count above 0 makes GetTransformForRendering use the batch root instead of the renderer's
    // own transform, so matrix and bounds have to be computed again.
    RequestTransformInfoUpdate();
}

void Renderer::ClearStaticBatchInfo()
{
    RendererRenderData& data = GetRenderDataForWriting();
    data.firstSubMesh = 0;
    // Zero is the mark for "not batched": the renderer goes back to its own transform.
    data.subMeshCount = 0;
    RequestTransformInfoUpdate();
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = root;
    RequestTransformInfoUpdate();
}

void Renderer::SetSortingLayer(int32_t uniqueID, int16_t value)
{
    // The ID is just stored and serialized; the sorting key is built from the layer value.
    m_SortingLayerID = uniqueID;
    m_SortingLayer = value;
    UpdateSortingKey();
}

void Renderer::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    UpdateSortingKey();
}

void Renderer::SetCastShadows(int mode)
{
    // The field is two bits wide, so modes run from 0 to 3. The scene node has its own copy, which
    // must change along with the flags.
    SetRendererFlagBits(3u << kRendererFlagCastShadowsShift, static_cast<uint32_t>(mode) << kRendererFlagCastShadowsShift);
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).SetCastShadows(static_cast<uint32_t>(mode));
}

void Renderer::UpdateSceneMembership()
{
    GameObject* object = GetGameObjectPtr();
    // Without a game object, or with an inactive one, the renderer stays out even if enabled. When
    // the wanted state already holds, the function returns, so setters may call it freely.
    const bool shouldBeInScene = m_Enabled && m_Renderable && object != nullptr && object->IsActiveInHierarchy();
    if (shouldBeInScene == IsInScene())
        return;
    if (shouldBeInScene)
        AddToScene();
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->AddRenderer(*this);
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(this, GetLayer());
    // Everything below needs a node or counts this renderer as present, so none of it may run
    // before the scene has given a handle.
    if (m_SceneHandle == -1)
        return; // deferred: the scene calls ReAddToScene once culling is over
    RendererSceneNode& node = scene.GetNode(m_SceneHandle);
    // The scene's node is separate from the component, so shadow mode, occludee bit and LOD data
    // are copied in, including changes made while the renderer was outside.
    node.SetCastShadows(static_cast<uint32_t>(GetCastShadows()));
    node.dynamicOccludee = static_cast<uint8_t>((GetRendererFlags() >> kRendererFlagDynamicOccludeeShift) & 1u);
    UpdateLODInfoInScene();
    // Makes the next CommitTransformUpdate use equal current and previous matrices, so a matrix
    // from an earlier stay in the scene is not taken for last frame's.
    m_PreviousMatrixFrame = -1;
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->SetRendererInterest(*this);

    GameObject* object = GetGameObjectPtr();
    const int32_t objectID = object != nullptr ? object->GetInstanceID() : 0;
    RendererCountMap& counts = RenderersPerGameObject();
    auto found = counts.find(objectID);
    if (found == counts.end())
    {
        // The first renderer of the object in the scene: with two renderers the count goes 1, 2
        // and the interest is switched on just once.
        counts.insert(objectID, 1);
        if (Transform* transform = OwnTransform(*this); transform != nullptr && s_ParentHierarchySystem != -1)
        {
            const TransformAccess access = transform->GetTransformAccess();
            access.hierarchy->SetHierarchySystemInterested(access.nodeIndex, s_ParentHierarchySystem, true);
        }
    }
    else
        ++found->second;
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
    {
        anchors->AddAnchor(m_ProbeAnchor.GetInstanceID());
        // Remembers which anchor was registered, since m_ProbeAnchor may change before the
        // matching RemoveAnchor.
        m_PreviousProbeAnchor = m_ProbeAnchor;
    }
    OnEnterScene();
    scene.GetNode(m_SceneHandle).sceneCullMask = kDefaultSceneCullMask;
    // Needs the handle set above, because the function returns early outside the scene. It also
    // picks up a message mask that changed while the renderer was out.
    UpdateWillRenderObjectFlag(object != nullptr ? object->GetSupportedMessages() : 0u);
}

void Renderer::RemoveFromScene()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->ClearRendererInterest(*this);
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->RemoveRenderer(*this);
    // Has to be read while the node still exists; afterwards there is nothing to ask.
    const bool wasVisible = IsVisibleInScene();
    const bool hadHandle = m_SceneHandle != -1;
    if (hadHandle)
        GetRendererScene().RemoveRenderer(m_SceneHandle);
    // Cleared before BecameInvisible, so handlers find the renderer already out of the scene and
    // can't reach the removed node.
    m_SceneHandle = -1;
    if (wasVisible && hadHandle)
        BecameInvisible();

    GameObject* object = GetGameObjectPtr();
    const int32_t objectID = object != nullptr ? object->GetInstanceID() : 0;
    RendererCountMap& counts = RenderersPerGameObject();
    auto found = counts.find(objectID);
    // The decrement runs only when an entry was found. Of two renderers, the first to leave takes
    // the count from 2 to 1 and keeps the interest; the second takes it to 0, which erases the
    // entry and ends the interest.
    if (found != counts.end() && --found->second <= 0)
    {
        counts.erase(found);
        if (Transform* transform = OwnTransform(*this); transform != nullptr && s_ParentHierarchySystem != -1)
        {
            const TransformAccess access = transform->GetTransformAccess();
            access.hierarchy->SetHierarchySystemInterested(access.nodeIndex, s_ParentHierarchySystem, false);
        }
    }
    // Removes the anchor that was registered, not the current m_ProbeAnchor. The latter is kept,
    // so AddToScene can register it again.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->RemoveAnchor(m_PreviousProbeAnchor.GetInstanceID());
    m_PreviousProbeAnchor = PPtr<Transform>();
    OnLeaveScene();
}

void Renderer::RefreshSceneNodeFlags()
{
    // Comes first because it can give the renderer a node or take it away. The sorting key lives
    // in the render data, so it is refreshed even outside the scene.
    UpdateSceneMembership();
    UpdateSortingKey();
    if (!IsInScene())
        return;
    GameObject* object = GetGameObjectPtr();
    UpdateWillRenderObjectFlag(object != nullptr ? object->GetSupportedMessages() : 0u);
    RendererSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    // AddToScene has just done this for a new node, but a renderer that was already in the scene
    // may have had its flags replaced by loading.
    node.SetCastShadows(static_cast<uint32_t>(GetCastShadows()));
    node.dynamicOccludee = static_cast<uint8_t>((GetRendererFlags() >> kRendererFlagDynamicOccludeeShift) & 1u);
    UpdateLODInfoInScene();
}

void Renderer::UpdateLODInfoInScene()
{
    if (!IsInScene())
        return;
    RendererSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    // The one LOD manager is the first of the managers culling asks.
    node.lodManagerIndex = 0;
    // The group index shares the flags word with other node flags, so just its own bits are
    // replaced.
    node.flags = (node.flags & ~kSceneNodeLODGroupIndexMask) | (m_LODGroupIndex & kSceneNodeLODGroupIndexMask);
    node.lodMask = m_LODGroupIndex != 0 ? m_LODMask : 0;
}

void Renderer::SetLODGroupMembership(uint32_t groupIndex, uint8_t lodMask)
{
    // Index 0 means no group, and the LOD mask is then forced to 0. Both values are kept in the
    // renderer, so a change made outside the scene takes effect when AddToScene copies them.
    m_LODGroupIndex = groupIndex & kSceneNodeLODGroupIndexMask;
    m_LODMask = m_LODGroupIndex != 0 ? lodMask : 0;
    UpdateLODInfoInScene();
}

void Renderer::RequestTransformInfoUpdate()
{
    // Dropping the request outside the scene loses nothing in the node, since there is none;
    // AddToScene registers the renderer with the update manager.
    if (!IsInScene())
        return;
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RequestTransformInfoUpdate(*this);
}

Transform* Renderer::GetTransformForRendering() const
{
    if (GetRenderData().subMeshCount > 0)
    {
        // The stored ID may resolve to nothing or to an object of another type, so the result is
        // checked before the cast.
        Object* root = InstanceIDToObject(m_StaticBatchRoot.GetInstanceID());
        if (root != nullptr && root->Is<Transform>())
            return static_cast<Transform*>(root);
        // A batch without a usable root is placed by the identity transform: its vertices are
        // taken as world-space positions and the renderer's own transform is ignored.
        return s_IdentityTransform;
    }
    return OwnTransform(*this);
}

Matrix4x4f Renderer::GetRenderingLocalToWorldMatrix() const
{
    const Transform* transform = GetTransformForRendering();
    // Without a transform the local space counts as world space, the same fallback as in
    // ApplyTransformUpdate.
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

void Renderer::UpdateTransformInfo()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateRenderer(*this);
}

const AABB& Renderer::GetWorldAABB()
{
    // Brings pending changes in before the bounds are read. The returned reference is to the
    // member itself, so a later update changes what the caller sees.
    UpdateTransformInfo();
    return m_WorldBounds;
}

void Renderer::ApplyTransformUpdate(const RendererUpdateJobHeader& header)
{
    // Uses the rendering transform, so a batched renderer is placed by its batch root even though
    // its own transform may have triggered the update.
    const Transform* transform = GetTransformForRendering();
    Matrix4x4f world = Matrix4x4f::identity;
    int32_t transformType = 0;
    if (transform != nullptr)
    {
        // DefaultTransformJob reaches this from the update job, so the matrix is calculated
        // straight from the hierarchy data through the unsynced access.
        const TransformAccess access = transform->GetTransformAccessUnsynced();
        access.hierarchy->CalculateLocalToWorldMatrix(access.nodeIndex, &world);
        transformType = static_cast<int32_t>(access.hierarchy->GetWorldScaleClass(access.nodeIndex));
    }
    const AABB local = GetLocalBoundsForUpdate();
    AABB worldBounds;
    TransformAABB(local, world, worldBounds);
    CommitTransformUpdate(header, world, transformType, local, worldBounds);
}

void Renderer::CommitTransformUpdate(const RendererUpdateJobHeader& header, const Matrix4x4f& world, int32_t transformType,
                                     const AABB& localBounds, const AABB& worldBounds)
{
    // Default for a second update within one frame: keep the previous matrix already stored. If
    // the renderer stood at A in frame 10 and moves to B and then C in frame 11, the first move
    // stores A as previous and the second keeps A, so motion is measured from last frame.
    Matrix4x4f previous = m_PreviousWorldMatrix;
    if (m_PreviousMatrixFrame == -1)
        previous = world; // never updated before: both matrices start equal
    else if (m_PreviousMatrixFrame != header.frameCounter)
        previous = m_WorldMatrix;
    m_PreviousMatrixFrame = header.frameCounter;
    SetTransformInfo(world, previous, transformType, localBounds, worldBounds);
    // The scene has its own array of bounds, which must be written together with the renderer's.
    // It is skipped when the header names no scene or the renderer has no handle.
    if (header.scene != nullptr && IsInScene())
        header.scene->GetBounds(m_SceneHandle) = worldBounds;
}

void Renderer::DefaultTransformJob(RendererUpdateJobHeader* data, uint32_t, const TransformAccess* accesses, const uint64_t*,
                                   uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The job gets hierarchy nodes, and a node may have no transform object or no game object,
        // so both are tested before the components are walked.
        Transform* transform = accesses[i].hierarchy->nodeTransform[accesses[i].nodeIndex];
        GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (object == nullptr)
            continue;
        for (int c = 0; c < object->GetComponentCount(); ++c)
        {
            Component* component = object->GetComponentAtIndex(c);
            if (component == nullptr || !component->Is<Renderer>())
                continue;
            Renderer& renderer = *static_cast<Renderer*>(component);
            // Only the renderers of the job's own type, which registered with this system bit.
            RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
            // An object can carry renderers of several types, and each type has its own system. A
            // type without one gives -1, which must be rejected before the shift below; with
            // system 3 the renderer is handled only if the job's bit is 8.
            const int32_t system = updates != nullptr ? updates->GetTypeSystem(renderer.GetRendererType()) : -1;
            if (system < 0 || (uint64_t{1} << system) != data->systemBit)
                continue;
            renderer.ApplyTransformUpdate(*data);
        }
    }
}

RendererUpdateJobHeader* Renderer::DefaultBeginAll(RendererScene& scene, int)
{
    // DefaultEnd frees this with the same memory label. Just the scene is filled in here;
    // frameCounter and systemBit, which the update reads later, are not set by this function.
    RendererUpdateJobHeader* header = KORVA_NEW(RendererUpdateJobHeader, kMemTempJobAlloc)();
    header->scene = &scene;
    return header;
}

RendererUpdateJobHeader* Renderer::DefaultBeginOne(RendererScene& scene, Renderer&, int flags)
{
    // The single-renderer update needs no extra data, so it shares the header and its clean-up
    // with the full one.
    return DefaultBeginAll(scene, flags);
}

void Renderer::DefaultEnd(RendererUpdateJobHeader* data, int)
{
    KORVA_DELETE(data, kMemTempJobAlloc);
}

Transform* Renderer::GetIdentityTransform()
{
    return s_IdentityTransform;
}

void Renderer::SetNodeCustomProperties(RenderNodeSideAllocator& sideData, RenderNode& node) const
{
    const int materialCount = GetMaterialCount();
    ShaderPropertySheet* renderSheet = GetCustomProperties();
    // Needs at least one per-material sheet array and one material; otherwise the renderer-wide
    // sheet, if there is one, is passed alone. With neither, the node's properties are left as
    // they were.
    if (!m_PerMaterialProperties.empty() && materialCount > 0)
    {
        // Slots without their own sheet fall back to the renderer-wide one.
        ShaderPropertySheet* stackSheets[kStackSheetSlots];
        // Takes memory only for 250 materials or more. Both arrays live no longer than this call.
        dynamic_array<ShaderPropertySheet*> heapSheets(kMemTempAlloc);
        ShaderPropertySheet** sheets = stackSheets;
        if (materialCount > kStackSheetSlots)
        {
            heapSheets.resize_uninitialized(materialCount);
            sheets = heapSheets.data();
        }
        for (int i = 0; i < materialCount; ++i)
        {
            ShaderPropertySheet* own = GetPerMaterialProperties(i);
            sheets[i] = own != nullptr ? own : renderSheet;
        }
        // Set because the sheets are passed one per material. With 3 materials, an own sheet in
        // slot 1 and a renderer-wide sheet R, the list is R, own, R; without R the other two are
        // null.
        node.materialCount = materialCount;
        RenderNode::SetCustomProperties(sheets, materialCount, sideData, node);
    }
    else if (renderSheet != nullptr)
        RenderNode::SetCustomProperties(&renderSheet, 1, sideData, node);
}

int Renderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters)
{
    RenderNode& node = queue.GetNode(parameters.nodeIndex);
    // Must run first: UpdateLightProbeSample reads the node's world bounds, which this fills in.
    RenderNode::InitCommonPart(*this, node, parameters.lodFade);
    SetNodeCustomProperties(queue.GetSideData(), node);
    node.lodMask = m_LODMask;
    node.instanceID = GetInstanceID();
    UpdateLightProbeSample(node);
    RenderNode::SetMaterials(*this, queue, node);
    // The generic renderer draws without callbacks, so the pointers are cleared instead of keeping
    // what the node held before.
    node.customData = nullptr;
    node.renderCallback = nullptr;
    node.motionVectorCallback = nullptr;
    node.extraCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.callbackFlags = 0;
    // One node was written, so the next free index follows: node 7 returns 8.
    return parameters.nodeIndex + 1;
}

// Lists the cases WriteRenderNodeInJob can't handle, and has to be extended whenever node writing
// gains a step that changes the renderer or resolves object references. The hint test follows from
// UpdateLightProbeSample, which resets the hint to -1 when there are no cells; if it is -1
// already, nothing has to be written.
bool Renderer::NeedsMainThreadForRenderNode(const RenderNodeJobOutput& output) const
{
    // A probe anchor is a reference resolved through the object registry.
    if (GetReflectionProbeAnchorManager() != nullptr && m_ProbeAnchor.GetInstanceID() != kInstanceIDNone)
        return true;
    // The probe walk keeps its cell in the renderer; without cells the hint only has to be -1 already.
    const int usage = GetLightProbeUsage();
    if ((usage == 1 || usage == 2) && (output.lightProbeCells || m_LightProbeTetrahedronHint != -1))
        return true;
    // More per-material sheets than the stack holds are gathered in the main thread's temporary memory.
    return !m_PerMaterialProperties.empty() && GetMaterialCount() > kStackSheetSlots;
}

// False means the node is not complete and has to be written on the main thread instead. It may
// already hold the common part if the materials were what failed, so its content must not be used.
bool Renderer::WriteRenderNodeInJob(const RenderNodeJobOutput& output, RenderNode& node, float lodFade) const
{
    if (NeedsMainThreadForRenderNode(output))
        return false;
    RenderNode::InitCommonPart(*this, node, lodFade);
    // Materials first: they are the part that may fail, and nothing else is held yet when it does.
    if (!RenderNode::TrySetMaterials(*this, *output.sideData, node, output.lastMaterial))
        return false;
    SetNodeCustomProperties(*output.sideData, node);
    node.lodMask = m_LODMask;
    node.instanceID = GetInstanceID();
    // As UpdateLightProbeSample without an anchor: the probe bounds are the world bounds, no anchor probe, and
    // no cell (InitCommonPart left -1).
    node.probeSampleBounds = node.worldBounds;
    return true;
}

void Renderer::SetProbeAnchor(Transform* anchor)
{
    m_ProbeAnchor = anchor;
    ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    // Outside the scene only the new anchor is stored, and AddToScene registers it later. An
    // unchanged anchor returns here too, which avoids removing and adding the same one.
    if (!IsInScene() || anchors == nullptr || m_PreviousProbeAnchor == m_ProbeAnchor)
        return;
    anchors->RemoveAnchor(m_PreviousProbeAnchor.GetInstanceID());
    anchors->AddAnchor(m_ProbeAnchor.GetInstanceID());
    // From now on this is the registered anchor, the one the next change or RemoveFromScene takes
    // out.
    m_PreviousProbeAnchor = m_ProbeAnchor;
}

void Renderer::UpdateLightProbeSample(RenderNode& node)
{
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    // The anchor is resolved only if the manager exists, so a non-null anchor implies a non-null
    // manager. The call to GetAnchorPosition below relies on that.
    const Transform* anchor = anchors != nullptr ? static_cast<Transform*>(m_ProbeAnchor) : nullptr;
    if (anchors != nullptr)
        anchors->GetProbeSampleBounds(anchor, node.worldBounds, node.probeSampleBounds, node.anchorProbeIndex,
                                      node.anchorProbeImportance);
    else
        node.probeSampleBounds = node.worldBounds;
    node.lightProbeAnchored = anchor != nullptr ? 1 : 0;
    if (anchor != nullptr)
        node.lightProbeAnchorPosition = anchors->GetAnchorPosition(anchor->GetInstanceID());
    const int usage = GetLightProbeUsage();
    // Other usages need no tetrahedron, so the node keeps the cell it had and the hint is not
    // touched.
    if (usage != 1 && usage != 2)
        return;
    const LightProbes* probes = GetActiveLightProbes();
    if (probes == nullptr || probes->GetData().GetNumProbes() == 0 || probes->GetData().GetNumTetrahedra() == 0)
    {
        // A cell index is meaningful only for the probe data it was found in, so the hint is
        // dropped when there is none.
        m_LightProbeTetrahedronHint = -1;
        return;
    }
    float weights[4];
    const Vector3f point = anchor != nullptr ? node.lightProbeAnchorPosition : node.worldBounds.GetCenter();
    // The hint goes in as the last known cell and comes back as the one found, so it carries over
    // from frame to frame. The weights are not kept; the node gets the cell index alone.
    LightProbes::FindTetrahedron(probes->GetData(), point, m_LightProbeTetrahedronHint, weights);
    node.lightProbeTetrahedron = m_LightProbeTetrahedronHint;
}

// The order of the calls is the stored layout for reading and writing alike, so moving, adding or
// removing a field changes the binary format. The template is defined in this file, so a new
// transfer type also needs an explicit instantiation at the end.
template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHiddenMetaFlag);
    TransferFlagBits(transfer, *this, "m_CastShadows", kRendererFlagCastShadowsShift, 2, kNoMetaFlags);
    TransferFlagBits(transfer, *this, "m_ReceiveShadows", kRendererFlagReceiveShadowsShift, 1, kBoolByteMetaFlag);
    TransferFlagBits(transfer, *this, "m_DynamicOccludee", kRendererFlagDynamicOccludeeShift, 1, kBoolByteMetaFlag);
    TransferFlagBits(transfer, *this, "m_MotionVectors", kRendererFlagMotionVectorsShift, 2, kNoMetaFlags);
    TransferFlagBits(transfer, *this, "m_LightProbeUsage", kRendererFlagLightProbeUsageShift, 3, kNoMetaFlags);
    TransferFlagBits(transfer, *this, "m_ReflectionProbeUsage", kRendererFlagReflectionProbeUsageShift, 2, kNoMetaFlags);
    // Ends the run of byte-sized flags, so that the rendering layer mask after it starts on an
    // aligned position.
    transfer.Align();
    RendererRenderData& data = GetRenderDataForWriting();
    transfer.Transfer(data.renderingLayerMask, "m_RenderingLayerMask");
    const TransferMetaFlags lightmapFlags = kNotAnimatableMetaFlag | kHiddenMetaFlag;
    transfer.Transfer(data.lightmapIndex, "m_LightmapIndex", lightmapFlags);
    transfer.Transfer(data.lightmapIndexDynamic, "m_LightmapIndexDynamic", lightmapFlags);
    transfer.Transfer(data.lightmapST, "m_LightmapTilingOffset", lightmapFlags);
    transfer.Transfer(data.lightmapSTDynamic, "m_LightmapTilingOffsetDynamic", lightmapFlags);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Align();
    // The two render-data values are stored as one nested structure, so they go through a
    // temporary. Copying back matters when reading and changes nothing when writing.
    StaticBatchInfoField batch{data.firstSubMesh, data.subMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kHiddenMetaFlag);
    data.firstSubMesh = batch.firstSubMesh;
    // Stored without a clamp; CheckConsistency limits it to the number of materials.
    data.subMeshCount = batch.subMeshCount;
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHiddenMetaFlag);
    // Has to be saved before the next line overwrites it: AwakeAfterLoad compares the two to
    // replace the registered anchor.
    if constexpr (TransferFunction::IsReading())
        m_PreviousProbeAnchor = m_ProbeAnchor;
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", lightmapFlags);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHiddenMetaFlag);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHiddenMetaFlag);
    transfer.Align();
}

void Renderer::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Renderer::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Renderer::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void Renderer::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    // The type-tree transfers go through TransferObjectAsRoot, unlike the binary and remap ones,
    // which call Transfer directly.
    TransferObjectAsRoot(*this, transfer);
}

void Renderer::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void RegisterRendererClass()
{
    // Registered as abstract: a renderer comes into being through a concrete kind derived from it.
    // The three hooks below set up and release the file's shared state.
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<Renderer, Component>(kRendererClassID, "Renderer", "", "Core", kTypeAbstract);
    record.initializeClass = &InitializeRendererClass;
    record.postInitializeClass = &PostInitializeRendererClass;
    record.cleanupClass = &CleanupRendererClass;
    GetTypeRegistry().RegisterType(record);
}

// Renderer kinds in other libraries transfer the renderer part first.
template void Renderer::Transfer(BinaryWriteTransfer& transfer);
template void Renderer::Transfer(BinaryReadTransfer& transfer);
template void Renderer::Transfer(PPtrRemapTransfer& transfer);
template void Renderer::Transfer(TypeTreeBuildTransfer& transfer);
template void Renderer::Transfer(TypeTreeReadTransfer& transfer);

// On false both outputs are left as the caller had them, so they must not be read then.
bool GetRendererBoundsForColliders(const GameObject& gameObject, AABB& outLocalBounds, bool& outStaticallyCombined)
{
    const auto* renderer = static_cast<const Renderer*>(gameObject.FindComponentOfType(TypeOf<Renderer>()));
    if (renderer == nullptr)
        return false;
    const AABB bounds = renderer->GetLocalBounds();
    // Rejected only when all three extents are 0. A flat renderer with extent (1, 0, 1) still
    // counts.
    if (bounds.GetExtent() == Vector3f(0, 0, 0))
        return false;
    outLocalBounds = bounds;
    // Any non-zero batch mesh ID counts as combined, whatever the sub-mesh range says.
    outStaticallyCombined = renderer->GetStaticBatchMeshID() != 0;
    return true;
}
