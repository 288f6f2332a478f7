// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene entity: a named, layered, tagged container of components that can be switched active and inactive.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InternedString.h"

class AwakeAfterLoadQueue;
class Transform;

// One entry of a game object's component list.
struct ComponentPair
{
    static constexpr RuntimeTypeIndex kNullTypeIndex = 0x80000000u;

    RuntimeTypeIndex typeIndex; // the component class's runtime type index; kNullTypeIndex for null
    Component* component;

    static const char* GetTypeString() { return "ComponentPair"; }
    /// "component" as a direct reference; readers and remapping refresh the type index (0 for null).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
            typeIndex = component != nullptr ? component->GetType()->runtimeTypeIndex : 0;
    }
};
static_assert(sizeof(ComponentPair) == 16);

// Activation state bits; zero between passes.
enum GameObjectActivationState : uint32_t
{
    kActivatingFirstPhase = 1,    // activating: children are being visited
    kActivatingSecondPhase = 2,   // activating: own components are being queued
    kDeactivatingFirstPhase = 4,  // deactivating: children are being visited
    kDeactivatingSecondPhase = 8, // deactivating: own components are being deactivated
    kBeingDestroyed = 16,
    kActivationPassMask = 0xF,
};

// The two active lists: active game objects with a tag, and those without (tag 0).
enum ActiveGameObjectList : int
{
    kActiveTaggedList = 0,
    kActiveUntaggedList = 1,
    kActiveListCount = 2,
};

using GameObjectList = List<GameObject>;

// Messages about game objects and their component lists.
extern MessageDescriptor kOnLayersChanged;      // sent by SetLayer, no data
extern MessageDescriptor kOnCullSceneChanged;   // no data
extern MessageDescriptor kOnDidAddComponent;    // data: the added component
extern MessageDescriptor kOnDidRemoveComponent; // data: the removed component

class GameObject : public EditorExtension
{
public:
    static constexpr uint8_t kActiveStateUnknown = 255;
    static constexpr uint32_t kMaxLayer = 31;

    explicit GameObject(MemLabelId label);
    ~GameObject() override;

    const Type* GetType() const override { return TypeOf<GameObject>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// With mode 3 (read from a file) the cached active state is recomputed; refreshes the message mask and
    /// the active-list membership.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Repairs the component list after loading (duplicates, unavailable components, broken back-references),
    /// each repair logged as an error with this game object as context.
    void CheckConsistency() override;
    /// Layer 0 and tag 0; the active flag stays.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    /// Assigns the name under the game object's own label.
    void SetName(const char* name) override;
    /// Sets the flags on the game object and on every component.
    void SetHideFlags(uint32_t flags) override;

    /// Registers the class's active lists; runs from the class's initialisation. Main thread.
    static void InitializeClass();
    static void CleanupClass();

    // Component list.
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Component* GetComponentAtIndex(int index) const { return m_Component[index].component; }
    RuntimeTypeIndex GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    /// The first component whose class is `type` or derives from it; null when none.
    Component* FindComponentOfType(const Type* type) const;
    /// The first component whose class is exactly `type`; null when none.
    Component* FindComponentOfExactType(const Type* type) const;
    /// The first component of class `type` (or a subclass) on this game object, then on its parent's and so on up
    /// to the root; null when none (or without a transform). Defined with the game-object queries.
    Component* FindComponentInParents(const Type* type) const;
    /// The component's index in the list, or -1.
    int GetComponentIndex(const Component* component) const;
    /// Appends the component and attaches it (AttachComponent). Main thread.
    void AddComponentInternal(Component* component);
    /// Inserts the component at index 0 (a transform) and attaches it. Main thread.
    void AddComponentAtFront(Component* component);
    /// Appends the component and sets its game object only: no hide flags, mask update or awakening.
    void AddComponentNoAwake(Component* component);
    /// Sets the component's game object and hide flags, refreshes the message mask and awakens the component
    /// (mode 8 when this game object is active in the hierarchy, else 0). Main thread.
    void AttachComponent(Component* component);
    /// Removes the entry and detaches its component, then tells the remaining components
    /// ("OnDidRemoveComponent") and refreshes the message mask. Main thread.
    void RemoveComponentAtIndex(int index);
    static ComponentPair MakePair(Component* component);
    /// Puts `transform` (of another transform class) in the place of the transform at entry 0: it takes over the
    /// old one's tree position, is attached, and the old one is destroyed. Main thread.
    void ReplaceTransform(Transform* transform);
    /// Leaves exactly one transform at entry 0 after loading: extra transforms are merged into one survivor and
    /// destroyed, a missing one is added (each logged). False, changing nothing, for a persistent game object
    /// with several transforms. Main thread.
    bool EnsureSingleTransform();

    // Activation.
    /// Own flag and every ancestor's flag set, and not part of a serialized file. Cached.
    bool IsActiveInHierarchy() const;
    /// The game object's own active flag.
    bool IsSelfActive() const { return m_IsActive != 0; }
    void SetActive(bool active);
    /// Refused (logged) while the game object is being destroyed.
    void Activate();
    void Deactivate(DeactivateKind kind);
    /// Runs one activation pass over the game object and its hierarchy, then awakens every component it
    /// activated (mode 8). Main thread.
    void ActivateAndAwake(DeactivateKind kind);
    /// One activation pass step; a nested pass on a game object already in a pass is refused (logged).
    void ActivateRecursively(DeactivateKind kind, AwakeAfterLoadQueue& queue);
    /// Re-runs the activation pass when the active state has been computed; after a parent change.
    void RefreshActivation();
    /// Marks the game object as being destroyed and tells every component.
    void WillDestroy();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }
    /// Forgets the cached active state; it is recomputed on next use.
    void ResetActiveStateCache() { m_ActiveCache = kActiveStateUnknown; }
    /// Clears the own active flag without an activation pass: a game object whose data was damaged when
    /// loading stays inactive. Before it awakens; main thread.
    void LoadInactiveAfterDamage()
    {
        m_IsActive = 0;
        m_ActiveCache = kActiveStateUnknown;
    }

    // Layer, tag, messages.
    uint32_t GetLayer() const { return m_Layer; }
    /// Layers 0..31; another value is refused (logged) and nothing is sent.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    /// Stores the tag; an active game object moves to the active list the tag selects.
    void SetTag(uint16_t tag);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    /// Recomputes the OR of the components' masks and tells them when it changed.
    void UpdateSupportedMessages();
    /// Links the game object into the active list its tag selects while it is active in the hierarchy.
    void UpdateActiveList();
    /// The handle of the scene that holds the game object's transform tree, else of the active scene, else -1.
    int32_t GetSceneHandle() const;
    /// Copies layer, tag, active flag and name from `source` (cloning); the active state is recomputed.
    void CopyBasicProperties(const GameObject& source);

    /// Calls the handler of every component whose class acts on `message`, in list order. Stops when a
    /// handler destroyed this game object. Main thread.
    void SendMessageToComponents(const MessageDescriptor& message, MessageData& data);
    /// Delivers `message` to `component` alone when its class acts on it. Main thread.
    static void SendMessageToComponent(Component& component, const MessageDescriptor& message, MessageData& data);
    /// True when some component would act on `message`.
    bool WillHandleMessage(const MessageDescriptor& message) const;

    /// The active list `which` (created by the class's initialisation); main thread.
    static GameObjectList& GetActiveGameObjects(ActiveGameObjectList which);

    static constexpr int kSerializeVersion = 6;
    /// Version 6: "m_Component" (unless kTransferSkipHierarchyLinks), "m_Layer", "m_Name", "m_Tag", "m_IsActive".
    /// Type-tree reads of version 4 or less take the component list as (class ID, component) pairs; of version 3
    /// or less, persistent game objects become active.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The two halves of one game object's step of an activation pass: before its children (false when the game
    // object is already in a pass) and after them.
    bool BeginActivationStep(DeactivateKind kind, bool* outActive, bool* outChanged);
    void EndActivationStep(DeactivateKind kind, AwakeAfterLoadQueue& queue, bool active, bool changed);
    void InsertComponentPair(int index, Component* component);
    /// Appends each non-null component of a list read in the old pair form, with its own type index.
    void AppendComponentsFromPairs(const dynamic_array<std::pair<int32_t, Component*>>& pairs);

    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    mutable uint8_t m_ActiveCache; // kActiveStateUnknown, 0 or 1
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    InternedString m_Name;
    ListNode<GameObject> m_ActiveNode;
};

template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    if (!transfer.HasFlag(kTransferSkipHierarchyLinks))
    {
        bool oldPairForm = false;
        if constexpr (TransferFunction::IsReadingTypeTree())
            oldPairForm = transfer.IsVersionAtMost(4);
        if (oldPairForm)
        {
            dynamic_array<std::pair<int32_t, Component*>> pairs(GetMemoryLabel());
            transfer.Transfer(pairs, "m_Component", kStrongReferenceMetaFlag | kHiddenMetaFlag);
            if (transfer.DidReadLastField())
                AppendComponentsFromPairs(pairs);
        }
        else
        {
            transfer.Transfer(m_Component, "m_Component", kStrongReferenceMetaFlag | kHiddenMetaFlag);
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    bool isActive = m_IsActive != 0;
    transfer.Transfer(isActive, "m_IsActive");
    if constexpr (TransferFunction::IsReading())
    {
        m_IsActive = isActive ? 1 : 0;
        if constexpr (TransferFunction::IsReadingTypeTree())
            if (transfer.IsVersionAtMost(3) && IsPersistent())
                m_IsActive = 1;
    }
}
