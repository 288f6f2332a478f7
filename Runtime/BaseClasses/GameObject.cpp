// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

// Keeps a game object's component list and the state derived from it: whether it is active in the
// hierarchy, which messages its components support, and which active list it is in. A change of
// the active state runs as one pass over the subtree, which queues the components to wake and
// wakes them after the walk. Messages are dispatched by the type index stored beside each
// component, so that index must match the component's class. CheckConsistency repairs a damaged
// list and, except in a persistent object with several transforms, leaves one transform at the
// front, where ReplaceTransform expects it.
MessageDescriptor kOnLayersChanged("OnLayersChanged", kMessageOptionNone);
MessageDescriptor kOnCullSceneChanged("OnCullSceneChanged", kMessageOptionNone);
MessageDescriptor kOnDidAddComponent("OnDidAddComponent", kMessageOptionNone, TypeOf<Component>());
MessageDescriptor kOnDidRemoveComponent("OnDidRemoveComponent", kMessageOptionNone, TypeOf<Component>());

namespace UI
{
class RectTransform;
}

namespace
{
// Null outside the time between InitializeClass and CleanupClass; UpdateActiveList tests for this,
// GetActiveGameObjects does not.
GameObjectList* s_ActiveGameObjects[kActiveListCount] = {};

// Null maps to kInstanceIDNone, so CheckConsistency can compare and look up empty entries like any
// others.
InstanceID InstanceIDOf(const Component* component)
{
    return component != nullptr ? component->GetInstanceID() : kInstanceIDNone;
}

// For error texts: an index beyond the type array, or one without a type, gives "null" instead of
// a bad read.
const char* ClassNameOfTypeIndex(RuntimeTypeIndex index)
{
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    return index < types.count && types.types[index] != nullptr ? types.types[index]->className : "null";
}

// The hide flags a component gets when it claims another game object; it is then no longer saved or shown.
constexpr uint32_t kHideFlagsOfRejectedComponent = 61;
} // namespace

GameObject::GameObject(MemLabelId label)
    : EditorExtension(label), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(0), m_ActiveCache(kActiveStateUnknown),
      m_ActivationState(0), m_SupportedMessages(0), m_ActiveNode(this)
{
}

GameObject::~GameObject() = default;

void GameObject::InitializeClass()
{
    KORVA_ASSERT_MAIN_THREAD();
    for (GameObjectList*& list : s_ActiveGameObjects)
        list = KORVA_NEW(GameObjectList, kMemBaseObject)();
}

// The pointers are set back to null so that a game object updated later skips the lists instead of
// using freed ones.
void GameObject::CleanupClass()
{
    for (GameObjectList*& list : s_ActiveGameObjects)
    {
        KORVA_DELETE(list, kMemBaseObject);
        list = nullptr;
    }
}

GameObjectList& GameObject::GetActiveGameObjects(ActiveGameObjectList which)
{
    return *s_ActiveGameObjects[which];
}

// A load can replace the object's own active flag, so a cached answer from before it is dropped.
// UpdateActiveList then asks IsActiveInHierarchy, which computes and caches the new one.
void GameObject::AwakeAfterLoad(int32_t awakeMode)
{
    if (awakeMode == kAwakeModeFromFile)
        m_ActiveCache = kActiveStateUnknown;
    UpdateSupportedMessages();
    UpdateActiveList();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
}

// The flags are pushed down to the components as well; AttachComponent does the same for one that
// is added later.
void GameObject::SetHideFlags(uint32_t flags)
{
    SetHideFlagBits(flags);
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            pair.component->SetHideFlags(flags);
}

// A class and its descendants hold one contiguous run of type indices that starts at the class's
// own. With runtimeTypeIndex 10 and descendantCount 3, the indices 10, 11 and 12 match. The single
// comparison relies on unsigned arithmetic, where an index below 10 wraps to a large value and
// fails.
Component* GameObject::FindComponentOfType(const Type* type) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex - type->runtimeTypeIndex < type->descendantCount)
            return pair.component;
    return nullptr;
}

Component* GameObject::FindComponentOfExactType(const Type* type) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr && pair.typeIndex == type->runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

// Compares pointers and gives -1 when the component is not in the list.
int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

// Only fills the list: the components' own references to their game object are left as they are,
// and CheckConsistency compares them with this object.
void GameObject::AppendComponentsFromPairs(const dynamic_array<std::pair<int32_t, Component*>>& pairs)
{
    // The stored class IDs are not trusted: each component's own class gives its type index.
    for (const std::pair<int32_t, Component*>& pair : pairs)
        if (pair.second != nullptr)
            m_Component.push_back(MakePair(pair.second));
}

ComponentPair GameObject::MakePair(Component* component)
{
    if (component == nullptr)
        return ComponentPair{ComponentPair::kNullTypeIndex, nullptr};
    return ComponentPair{component->GetType()->runtimeTypeIndex, component};
}

// The pair goes into the list first, because AttachComponent recomputes the supported messages
// from the list and must find the new component there.
void GameObject::AddComponentInternal(Component* component)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_Component.push_back(MakePair(component));
    AttachComponent(component);
}

// Used for a transform that has to be created, since the transform's place is index 0. All other
// entries move up by one, so indices taken before the call are stale.
void GameObject::AddComponentAtFront(Component* component)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_Component.insert(m_Component.begin(), MakePair(component));
    AttachComponent(component);
}

// Sets only the list entry and the back reference. Hide flags, supported messages and the awake
// call are left out, unlike in AddComponentInternal.
void GameObject::AddComponentNoAwake(Component* component)
{
    m_Component.push_back(MakePair(component));
    component->m_GameObject = this;
}

void GameObject::AttachComponent(Component* component)
{
    KORVA_ASSERT_MAIN_THREAD();
    component->m_GameObject = this;
    component->SetHideFlags(GetHideFlags());
    // Done before the component wakes, so that the message mask already includes it when its awake
    // code runs.
    UpdateSupportedMessages();
    // Through AwakeObject: a component attached again by the repair of a damaged game object stays asleep.
    AwakeObject(component, IsActiveInHierarchy() ? kAwakeModeActivation : kAwakeModeDefault);
}

// The component is unlinked, not deleted. It is out of the list before the message is sent, so it
// gets no notice of its own removal; the remaining components receive it as the message data.
void GameObject::RemoveComponentAtIndex(int index)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND(index < 0 || static_cast<size_t>(index) >= m_Component.size(),
                    "Component index %d is out of range of game object '%s'", index, GetName());
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    // An empty entry can be removed too; the message then carries a null component.
    if (component != nullptr)
        component->m_GameObject = nullptr;
    MessageData data(TypeOf<Component>(), component);
    SendMessageToComponents(kOnDidRemoveComponent, data);
    UpdateSupportedMessages();
}

namespace
{
// Null for a root, and also for a game object without a transform, so the upward walks end at
// either.
const GameObject* GetParentGameObject(const GameObject& gameObject)
{
    const Transform* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}
} // namespace

// The walk stops as soon as the answer is certain. Take D under C under B under A, where only B is
// switched off: the walk from D ends at B with false, and D, C and B are cached as inactive. A is
// not, since nothing was learned about it. If instead the root is reached, the whole chain is
// cached as active.
bool GameObject::IsActiveInHierarchy() const
{
    if (m_ActiveCache != kActiveStateUnknown)
        return m_ActiveCache != 0;
    // Upwards until the answer is known, without recursion (trees may be very deep): an inactive (or persistent)
    // game object, a cached one, or the root. A second walk over the same game objects caches the answer.
    bool result = true;
    const GameObject* stop = nullptr;
    // A second walker at twice the speed meets the first only when the parent chain of damaged data loops: the
    // loop counts as inactive, and the meeting point ends the caching walk below.
    const GameObject* fast = this;
    for (const GameObject* current = this; current != nullptr; current = GetParentGameObject(*current))
    {
        if (current->m_ActiveCache != kActiveStateUnknown)
        {
            result = current->m_ActiveCache != 0;
            stop = current;
            break;
        }
        // Objects that belong to a serialized file (prefab contents, for example) are never active.
        if (current->m_IsActive == 0 || current->IsPersistent())
        {
            result = false;
            // The parent is the stop, so the inactive object itself is still included in the
            // caching walk.
            stop = GetParentGameObject(*current);
            break;
        }
        for (int step = 0; step < 2 && fast != nullptr; ++step)
            fast = GetParentGameObject(*fast);
        // The fast walker has made two steps for each one of the slow walker, whose next position
        // is compared here. In a loop of two, A under B under A, the first round has fast at A
        // against B, and the second has A against A. On a sound chain, fast runs off the root and
        // becomes null.
        if (fast != nullptr && fast == GetParentGameObject(*current))
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "GameObject '%s' is its own ancestor: its parent chain loops", GetName());
            result = false;
            stop = fast;
            break;
        }
    }
    for (const GameObject* current = this; current != stop; current = GetParentGameObject(*current))
        current->m_ActiveCache = result ? 1 : 0;
    return result;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kDeactivateNormal);
}

// Switching the object on is not enough when an ancestor is inactive: the flag is kept, but the
// pass finds the state unchanged and wakes nothing until that ancestor is activated.
void GameObject::Activate()
{
    if (IsActiveInHierarchy())
        return;
    if (IsDestroying())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "GameObjects can not be made active when they are being destroyed.");
        return;
    }
    m_IsActive = 1;
    ActivateAndAwake(kDeactivateNormal);
}

void GameObject::Deactivate(DeactivateKind kind)
{
    // Nothing below it can be active either, so recording the flag is enough; no pass is needed
    // and the cached state stays right.
    if (!IsActiveInHierarchy())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    ActivateAndAwake(kind);
}

// Components are woken only after the whole subtree has its new state, so awake code sees
// consistent active states throughout it, and the queue can order them across game objects. When
// deactivating, the queue stays empty.
void GameObject::ActivateAndAwake(DeactivateKind kind)
{
    KORVA_ASSERT_MAIN_THREAD();
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    ActivateRecursively(kind, queue);
    queue.AwakeInScriptOrder(kAwakeModeActivation);
}

// First half of an object's step: recomputes the cached state and reports whether it differs from
// the one before. It returns false, and changes nothing, if a pass is already working on this
// object.
bool GameObject::BeginActivationStep(DeactivateKind, bool* outActive, bool* outChanged)
{
    if ((m_ActivationState & kActivationPassMask) != 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "GameObject is already being activated or deactivated.");
        return false;
    }

    // An object whose state was never computed counts as changed, since there is no earlier state
    // to compare with.
    bool changed = true;
    bool active;
    if (m_ActiveCache == kActiveStateUnknown)
        active = IsActiveInHierarchy();
    else
    {
        const bool wasActive = m_ActiveCache != 0;
        // The old answer must be dropped first, or IsActiveInHierarchy would just return it. The
        // parent was refreshed before its children, so the new walk usually ends there after one
        // step.
        m_ActiveCache = kActiveStateUnknown;
        active = IsActiveInHierarchy();
        changed = active != wasActive;
    }

    // The being-destroyed bit survives the pass: a game object whose destruction has begun can be
    // deactivated, or refreshed by a parent change, without forgetting that it is going away.
    const uint32_t destroying = m_ActivationState & kBeingDestroyed;
    m_ActivationState = destroying | (active ? kActivatingFirstPhase : kDeactivatingFirstPhase);
    *outActive = active;
    *outChanged = changed;
    return true;
}

// Second half, run after the children are done. Only a real change touches the components: if a
// parent is switched off while its child was already off, the child goes from inactive to inactive
// and its components are not deactivated a second time.
void GameObject::EndActivationStep(DeactivateKind kind, AwakeAfterLoadQueue& queue, bool active, bool changed)
{
    const uint32_t destroying = m_ActivationState & kBeingDestroyed;
    if (changed)
    {
        m_ActivationState = destroying | (active ? kActivatingSecondPhase : kDeactivatingSecondPhase);
        // The size is read again on each turn, because a component's Deactivate may change the
        // list.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->m_GameObject = this;
                // Only queued here; ActivateAndAwake wakes the queue once the walk is over.
                queue.Add(component);
            }
            else
                component->Deactivate(kind);
        }
        if (active)
            UpdateActiveList();
        else
            m_ActiveNode.RemoveFromList();
    }
    m_ActivationState = destroying;
}

// For A with children B and C the order is: begin A, begin B, end B, begin C, end C, end A. States
// are thus computed from the top down, while components are handled from the bottom up.
void GameObject::ActivateRecursively(DeactivateKind kind, AwakeAfterLoadQueue& queue)
{
    // Children before each game object's own components; an explicit stack instead of recursion, since trees
    // may be very deep.
    struct Step
    {
        GameObject* gameObject;
        int32_t nextChild;
        bool active;
        bool changed;
    };
    dynamic_array<Step> stack(kMemTempAlloc);
    Step first{this, 0, false, false};
    if (!BeginActivationStep(kind, &first.active, &first.changed))
        return;
    stack.push_back(first);
    while (!stack.empty())
    {
        Step& step = stack.back();
        Transform* transform = static_cast<Transform*>(step.gameObject->FindComponentOfType(TypeOf<Transform>()));
        if (transform != nullptr && step.nextChild < transform->GetChildCount())
        {
            // The child counter moves on before the push, because the push may move the stack's
            // storage and leave the reference to this step dangling.
            GameObject* child = transform->GetChildrenInternal()[step.nextChild++]->GetGameObjectPtr();
            Step next{child, 0, false, false};
            // A child that refuses to begin, since a pass is already running on it, is skipped
            // together with everything below it.
            if (child != nullptr && child->BeginActivationStep(kind, &next.active, &next.changed))
                stack.push_back(next);
            continue;
        }
        // Copied out, as the pop ends the life of the referenced entry.
        const Step done = step;
        stack.pop_back();
        done.gameObject->EndActivationStep(kind, queue, done.active, done.changed);
    }
}

// A cached state may have become wrong, for example after a parent change. With no cached state
// there is nothing to correct, and the next query walks the parents afresh.
void GameObject::RefreshActivation()
{
    if (m_ActiveCache != kActiveStateUnknown)
        ActivateAndAwake(kDeactivateNormal);
}

void GameObject::WillDestroy()
{
    // Set before the components are told, so that their handlers already see the game object as
    // being destroyed. From here on Activate refuses, and UpdateSupportedMessages leaves the mask
    // at 0.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->OnGameObjectDestroying();
}

// A layer above the maximum is refused and the old one kept. The message goes out even when the
// layer does not change.
void GameObject::SetLayer(uint32_t layer)
{
    KORVA_FAIL_COND(layer > kMaxLayer, "A game object can only be in one layer. The layer needs to be in the range [0...31]");
    m_Layer = layer;
    MessageData data;
    SendMessageToComponents(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // The tag decides which of the two lists holds the object; an inactive object is in neither
    // and is sorted in when it is activated.
    if (m_ActiveNode.IsInList())
        UpdateActiveList();
}

// The mask is the union of the components' bits: components with 1 and 4 give 5. The components
// are told only when the union changes, so adding another one with 4 notifies nobody.
void GameObject::UpdateSupportedMessages()
{
    const uint32_t previous = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            mask |= pair.component->GetSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == previous)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->OnSupportedMessagesChanged(mask);
}

void GameObject::UpdateActiveList()
{
    // Unlinked before any test, so an object that turns out to be inactive ends up in no list. One
    // that stays active moves to the end of its list.
    m_ActiveNode.RemoveFromList();
    if (!IsActiveInHierarchy() || s_ActiveGameObjects[0] == nullptr)
        return;
    s_ActiveGameObjects[m_Tag != 0 ? kActiveTaggedList : kActiveUntaggedList]->PushBack(m_ActiveNode);
}

// Without a transform, or with one that belongs to no scene, the active scene stands in; -1 means
// that there is none either.
int32_t GameObject::GetSceneHandle() const
{
    const Transform* transform = static_cast<const Transform*>(FindComponentOfType(TypeOf<Transform>()));
    const KorvaScene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    if (scene == nullptr)
        scene = GetSceneManager().GetActiveScene();
    return scene != nullptr ? scene->GetHandle() : -1;
}

void GameObject::CopyBasicProperties(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    // The source's cached state is not copied, since it depends on the source's parents. Neither
    // the active lists nor the components are updated here.
    m_ActiveCache = kActiveStateUnknown;
    m_Name.Assign(source.m_Name);
}

void GameObject::SendMessageToComponents(const MessageDescriptor& message, MessageData& data)
{
    // Only a warning; the message is still sent.
    if ((GetCallbackRestrictions() & kCallbackRestrictSendMessage) != 0)
        KORVA_WARNING("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");

    // A handler may destroy this game object, or add and remove components. The message goes to every
    // component that was in the list when the send began and is still alive when its turn comes; after the
    // first handler ran, each is looked up again by instance ID, never trusted by pointer, and the loop ends
    // as soon as this game object itself is gone.
    const InstanceID self = GetInstanceID();
    const bool destroyingBefore = IsDestroying();
    const MessageDispatchTable& table = GetMessageDispatchTable();
    const int index = message.messageIndex;

    struct Receiver
    {
        Component* component;
        RuntimeTypeIndex typeIndex;
        InstanceID id;
    };
    constexpr size_t kInlineReceivers = 16;
    Receiver inlineReceivers[kInlineReceivers];
    dynamic_array<Receiver> moreReceivers(kMemTempAlloc);
    Receiver* receivers = inlineReceivers;
    size_t count = 0;
    // The receivers are collected before any handler runs, so components added by a handler do not
    // get this message.
    for (const ComponentPair& pair : m_Component)
    {
        if (!table.HasHandler(pair.typeIndex, index))
            continue;
        if (count == kInlineReceivers)
        {
            // The first 16 receivers need no allocation. When the 17th turns up, those 16 are
            // copied to the array and the null pointer marks that all further ones go there.
            moreReceivers.assign(inlineReceivers, inlineReceivers + count);
            receivers = nullptr;
        }
        const Receiver receiver{pair.component, pair.typeIndex,
                                pair.component != nullptr ? pair.component->GetInstanceID() : kInstanceIDNone};
        if (receivers == nullptr)
            moreReceivers.push_back(receiver);
        else
            receivers[count] = receiver;
        ++count;
    }
    // Taken only after collecting, since the array may move while it grows.
    if (receivers == nullptr)
        receivers = moreReceivers.data();

    // While this count stays the same no object has gone away, and the lookups by ID can be
    // skipped. Once it has changed, every later receiver is looked up.
    const uint64_t unregisteredBefore = GetUnregisteredObjectCount();
    bool handlerRan = false;
    for (size_t i = 0; i < count; ++i)
    {
        const Receiver& receiver = receivers[i];
        if (handlerRan && GetUnregisteredObjectCount() != unregisteredBefore)
        {
            if (self != kInstanceIDNone && InstanceIDToObjectThreadSafe(self, true) != this)
                return;
            // A send that began during destruction goes on to the end; one that began earlier
            // stops when a handler starts the destruction.
            if (!destroyingBefore && IsDestroying())
                return;
            if (receiver.id != kInstanceIDNone && InstanceIDToObjectThreadSafe(receiver.id, true) != receiver.component)
                continue;
        }
        else if (handlerRan && !destroyingBefore && IsDestroying())
            return;
        table.GetHandler(receiver.typeIndex, index)(receiver.component, index, data);
        handlerRan = true;
    }
}

// Addresses one component directly, without the restriction warning; a class without a handler is
// passed over silently.
void GameObject::SendMessageToComponent(Component& component, const MessageDescriptor& message, MessageData& data)
{
    const MessageDispatchTable& table = GetMessageDispatchTable();
    const RuntimeTypeIndex typeIndex = component.GetType()->runtimeTypeIndex;
    if (table.HasHandler(typeIndex, message.messageIndex))
        table.GetHandler(typeIndex, message.messageIndex)(&component, message.messageIndex, data);
}

// A native handler settles the answer at once. A default handler counts only if the message may go
// to scripts and the component's own check accepts it; otherwise the search goes on with the next
// component.
bool GameObject::WillHandleMessage(const MessageDescriptor& message) const
{
    const MessageDispatchTable& table = GetMessageDispatchTable();
    const int index = message.messageIndex;
    for (const ComponentPair& pair : m_Component)
    {
        if (!table.HasHandler(pair.typeIndex, index))
            continue;
        if (table.HasNativeHandler(pair.typeIndex, index))
            return true;
        CanHandleMessageCheck canHandle = table.GetCanHandleCheck(pair.typeIndex);
        if (table.GetDefaultHandler(pair.typeIndex) != nullptr && (message.options & kMessageSendToScripts) != 0 &&
            canHandle != nullptr)
        {
            MessageData none;
            if (canHandle(pair.component, index, none))
                return true;
        }
    }
    return false;
}

// The steps build on each other: duplicates go first, then entries that cannot be loaded, so that
// the later steps can use each component pointer without a null test. The transform is checked
// last, on a list whose components all refer to this object.
void GameObject::CheckConsistency()
{
    const InstanceID self = GetInstanceID();

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const InstanceID id = InstanceIDOf(m_Component[i].component);
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (InstanceIDOf(m_Component[j].component) != id)
            {
                ++j;
                continue;
            }
            KORVA_ERROR_OBJECT(self, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                               GetType()->className, GetName(), ClassNameOfTypeIndex(m_Component[i].typeIndex));
            // The index stays where it is, because the next entry has moved into this place.
            // Several empty entries share one ID, so they shrink to one here and the next loop
            // drops that.
            m_Component.erase(m_Component.begin() + j);
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        if (IsObjectAvailable(InstanceIDOf(m_Component[i].component)))
        {
            ++i;
            continue;
        }
        KORVA_ERROR_OBJECT(self, "Component could not be loaded when loading game object. Cleaning up!");
        m_Component.erase(m_Component.begin() + i);
    }

    // Type tests and message dispatch use this index alone, so it is taken afresh from the
    // component's actual class.
    for (ComponentPair& pair : m_Component)
        pair.typeIndex = pair.component->GetType()->runtimeTypeIndex;

    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        if (component->m_GameObject == this)
        {
            ++i;
            continue;
        }
        if (component->m_GameObject == nullptr)
        {
            component->m_GameObject = this;
            KORVA_ERROR_OBJECT(self, "Component (%s) has a broken GameObject reference. Fixing!",
                               component->GetType()->className);
            ++i;
            continue;
        }
        // The component names another game object as its owner. That reference is left alone and
        // only the entry in this list is dropped.
        KORVA_ERROR_OBJECT(self, "Failed to load component (%s)! Removing it!", component->GetType()->className);
        component->SetHideFlags(kHideFlagsOfRejectedComponent);
        m_Component.erase(m_Component.begin() + i);
    }

    EnsureSingleTransform();
}

// Merges surplus transforms into one, adds one if there is none, and moves it to index 0. It
// returns false only for a persistent object with several transforms, whose list is then left as
// it was.
bool GameObject::EnsureSingleTransform()
{
    KORVA_ASSERT_MAIN_THREAD();
    const InstanceID self = GetInstanceID();
    const Type* transformType = TypeOf<Transform>();
    const Type* rectTransformType = TypeOf<UI::RectTransform>();
    Transform* survivor = nullptr;
    int transformCount = 0;
    bool mergedDifferentClasses = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr || !component->Is(transformType))
        {
            ++i;
            continue;
        }
        Transform* transform = static_cast<Transform*>(component);
        ++transformCount;
        if (survivor == nullptr)
        {
            survivor = transform;
            ++i;
            continue;
        }
        if (IsPersistent())
        {
            KORVA_ERROR_OBJECT(self, "Prefab has multiple Transform components! Removing them automatically would not be safe.");
            return false;
        }
        const bool sameClass = survivor->GetType() == transform->GetType();
        Transform* removed = transform;
        // A RectTransform wins over a plain Transform, whichever comes first in the list. Only the
        // first merge of different classes passes true; all later ones pass false.
        if (sameClass || mergedDifferentClasses)
            survivor->MergeFrom(*transform, false);
        else if (survivor->Is(rectTransformType))
            survivor->MergeFrom(*transform, true);
        else
        {
            transform->MergeFrom(*survivor, true);
            removed = survivor;
            survivor = transform;
        }
        mergedDifferentClasses |= !sameClass;
        const int removedIndex = GetComponentIndex(removed);
        m_Component.erase(m_Component.begin() + removedIndex);
        // Cut loose before the deletion, so the removed transform no longer refers to this game
        // object. It is deleted right here only if DeleteAfterRepairs returns false.
        removed->m_GameObject = nullptr;
        if (!DeleteAfterRepairs(removed))
            DeleteObjectInstance(removed);
        // The survivor may have moved to the removed one's place; continue after it.
        i = static_cast<size_t>(GetComponentIndex(survivor)) + 1;
    }

    if (survivor == nullptr)
    {
        KORVA_ERROR_OBJECT(self, "Transform component could not be found on game object. Adding one!");
        survivor = static_cast<Transform*>(
            Object::CreateByType(transformType, transformType, 0, GetMemoryLabel(), kCreateObjectDefault));
        survivor->Reset();
        AddComponentAtFront(survivor);
    }
    const int survivorIndex = GetComponentIndex(survivor);
    if (survivorIndex > 0)
    {
        // The pair is copied before the erase, which would invalidate a reference to it.
        const ComponentPair pair = m_Component[survivorIndex];
        m_Component.erase(m_Component.begin() + survivorIndex);
        m_Component.insert(m_Component.begin(), pair);
    }
    if (transformCount > 1)
        KORVA_ERROR_OBJECT(self, "GameObject has multiple Transform components! Merged into single one.");
    return true;
}

// Expects the old transform at index 0. The new one takes over the list entry and the place in the
// tree before it is attached, so waking it already finds the right parent and active state; the
// old one is deleted only after it has been unlinked.
void GameObject::ReplaceTransform(Transform* transform)
{
    KORVA_ASSERT_MAIN_THREAD();
    Transform* old = static_cast<Transform*>(m_Component[0].component);
    m_Component[0] = MakePair(transform);
    transform->m_GameObject = this;
    transform->ReplaceInTree(*old);
    old->m_GameObject = nullptr;
    AttachComponent(transform);
    DeleteObjectInstance(old);
    transform->QueueChanges();
}

void GameObject::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void GameObject::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void GameObject::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void GameObject::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void GameObject::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
