// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimatorBoundObjects.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/PropertyLayout.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The class ID of Transform in a binding, the hide flags of the placeholder clip and the awake mode it starts with.
constexpr int32_t kBoundObjectsTransformClassID = 4;
constexpr uint32_t kBoundObjectsClipHideFlags = 61;
constexpr int32_t kBoundObjectsClipAwakeMode = 4;

// Both keys are fixed at 0 and 1 second, so every curve made here spans one second whatever its
// value type.
template <typename T> AnimationCurveTpl<T> BoundObjectsCurve(const T& first, const T& last)
{
    AnimationCurveTpl<T> curve(kMemAnimation);
    curve.AddKey(KeyframeTpl<T>(0.0f, first));
    curve.AddKey(KeyframeTpl<T>(1.0f, last));
    return curve;
}

// Bool, active-state and int values count as floats here. RebuildClip uses this test to choose
// which bindings get a float curve, and ResolveStreamBinding uses it to search the float curves,
// so a new kind affects both places at once.
bool BoundObjectsIsFloatKind(int32_t kind)
{
    return kind == kBoundFloat || kind == kBoundBool || kind == kBoundGameObjectActive || kind == kBoundInt;
}

// The position in the list is the value index itself: a match in third place returns 2. The first
// match wins. An empty list is never read and gives -1, the same mark an unresolved valueIndex
// carries.
int32_t BoundObjectsFindCurve(const GenericBinding* curves, uint64_t count, const GenericBinding& binding)
{
    for (uint64_t i = 0; i < count; ++i)
        if (curves[i].path == binding.path && curves[i].attribute == binding.attribute)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

// Only forgets the entries and the clip pointer. It deletes no clip and removes no listener, so on
// a set already in use Destroy has to come first.
void AnimatorBoundObjects::Init()
{
    m_StreamBindings.clear();
    m_SceneTransforms.clear();
    m_SceneProperties.clear();
    m_Clip = nullptr;
    m_ClipDirty = false;
}

void AnimatorBoundObjects::Destroy()
{
    if (m_Clip != nullptr)
        DeleteObjectInstance(m_Clip);
    m_Clip = nullptr;
    // One object may stand in several entries but is registered only once, so the first entry
    // removes the listener and the later ones find none. Entries emptied by OnObjectEvent hold
    // null and are skipped.
    auto stop = [this](Object* object)
    {
        if (object != nullptr && object->HasEventListener(&OnObjectEvent, this))
            object->RemoveEventListener(&OnObjectEvent, this);
    };
    for (AnimatorSceneTransform& entry : m_SceneTransforms)
        stop(entry.transform);
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        stop(entry.transform);
        stop(entry.bound.targetObject);
    }
}

AnimationClip* AnimatorBoundObjects::GetClip()
{
    RebuildClip();
    return m_Clip;
}

void AnimatorBoundObjects::AddStreamBinding(const AnimatorStreamBinding& binding)
{
    m_StreamBindings.push_back(binding);
    // The clip is not rebuilt here. The flag defers that to the next GetClip, so ten bindings
    // added in a row cost one rebuild.
    m_ClipDirty = true;
}

void AnimatorBoundObjects::AddSceneTransform(Transform& transform)
{
    AnimatorSceneTransform entry;
    entry.transform = &transform;
    entry.access = transform.GetTransformAccess();
    m_SceneTransforms.push_back(entry);
    // One registration per object is enough, because OnObjectEvent searches both lists. A
    // Transform added as a scene Transform and again for a property is therefore registered once.
    if (!transform.HasEventListener(&OnObjectEvent, this))
        transform.AddEventListener(&OnObjectEvent, this);
}

void AnimatorBoundObjects::AddSceneProperty(const GenericBinding& binding, Transform& transform)
{
    AnimatorSceneProperty entry;
    entry.binding = binding;
    entry.transform = &transform;
    m_SceneProperties.push_back(entry);
    if (!transform.HasEventListener(&OnObjectEvent, this))
        transform.AddEventListener(&OnObjectEvent, this);
}

// The clip object is created on the first rebuild and kept. Later rebuilds clear its curves and
// add one for each binding again, so the pointer GetClip returned earlier stays the same while its
// contents change.
void AnimatorBoundObjects::RebuildClip()
{
    if (m_StreamBindings.empty() || !m_ClipDirty)
        return;
    if (m_Clip == nullptr)
    {
        m_Clip = static_cast<AnimationClip*>(
            Object::CreateByType(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        // m_ClipDirty is still set on this path, so the next GetClip tries again. Until then
        // GetClip returns null even though there are stream bindings.
        if (m_Clip == nullptr)
            return;
        m_Clip->Reset();
        m_Clip->AwakeAfterLoad(kBoundObjectsClipAwakeMode);
        m_Clip->SetHideFlags(kBoundObjectsClipHideFlags);
    }
    m_Clip->ClearCurves();
    for (const AnimatorStreamBinding& entry : m_StreamBindings)
    {
        if (entry.binding.typeID == kBoundObjectsTransformClassID)
        {
            switch (entry.binding.attribute)
            {
            case kTransformAttributePosition:
                m_Clip->AddPositionCurve(BoundObjectsCurve(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), entry.path);
                break;
            case kTransformAttributeScale:
                m_Clip->AddScaleCurve(BoundObjectsCurve(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), entry.path);
                break;
            case kTransformAttributeRotation:
                m_Clip->AddRotationCurve(BoundObjectsCurve(Quaternionf(0, 0, 0, 1), Quaternionf(1, 1, 1, 1)), entry.path);
                break;
            default:
                break;
            }
        }
        else if (BoundObjectsIsFloatKind(entry.kind) || entry.kind == kBoundEnum)
        {
            const Type* type = GetTypeRegistry().FindTypeByPersistentID(entry.binding.typeID);
            m_Clip->AddFloatCurve(BoundObjectsCurve(0.0f, 1.0f), entry.path, type, entry.attribute, entry.binding.script);
        }
    }
    // Runs after the loop so that it sees the complete set of curves, and the dirty flag is
    // cleared last, once the clip matches the bindings.
    m_Clip->EnsureMuscleClip();
    m_Clip->ClipWasModified(false);
    m_ClipDirty = false;
}

void AnimatorBoundObjects::Resolve(const AnimatorEvaluationContext& context)
{
    for (AnimatorStreamBinding& entry : m_StreamBindings)
    {
        // ResolveStreamBinding has several early returns that leave valueIndex alone. Without this
        // reset an entry that no longer resolves would keep an index into the previous value
        // layout.
        entry.valueIndex = -1;
        ResolveStreamBinding(entry, context);
    }
    BindSceneObjects();
}

// Transform bindings and the others take different routes. A Transform path is looked up in the
// avatar skeleton and its index read from the controller's node table; any other binding is
// searched for in the curve list of its kind.
void AnimatorBoundObjects::ResolveStreamBinding(AnimatorStreamBinding& entry, const AnimatorEvaluationContext& context)
{
    const auto* set = static_cast<const AnimationSetBindings*>(context.evaluationSet);
    if (entry.binding.typeID == kBoundObjectsTransformClassID)
    {
        const kinora::Skeleton* skeleton =
            context.avatarConstant != nullptr ? context.avatarConstant->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr || skeleton->m_NodeCount == 0)
        {
            KORVA_WARNING("Could not resolve '%s' because the avatar is invalid. Please assign a valid Avatar or create one with "
                          "AvatarBuilder.",
                          entry.path.c_str());
            return;
        }
        entry.skeletonNode = kinora::NodeIndexOfPathHash(*skeleton, entry.binding.path);
        if (entry.skeletonNode == -1)
        {
            KORVA_WARNING("Could not resolve '%s' because it is not a child Transform in the Animator hierarchy.",
                          entry.path.c_str());
            return;
        }
        // The table holds separate position, scale and rotation indices for each skeleton node.
        // When the controller has no such table the node is still recorded, but valueIndex stays
        // -1 and no warning is logged.
        const ControllerBindings* bindings = context.animator != nullptr ? context.animator->GetControllerBindings() : nullptr;
        const kinora::SkeletonNodeBinding* nodes =
            bindings != nullptr && bindings->values != nullptr ? bindings->values->nodeIndices : nullptr;
        switch (entry.binding.attribute)
        {
        case kTransformAttributePosition:
            entry.valueIndex = nodes != nullptr ? nodes[entry.skeletonNode].m_PositionIndex : -1;
            break;
        case kTransformAttributeScale:
            entry.valueIndex = nodes != nullptr ? nodes[entry.skeletonNode].m_ScaleIndex : -1;
            break;
        case kTransformAttributeRotation:
        case kTransformAttributeEuler:
            entry.valueIndex = nodes != nullptr ? nodes[entry.skeletonNode].m_RotationIndex : -1;
            break;
        default:
            KORVA_WARNING("Could not resolve '%s' for property %s", entry.path.c_str(), entry.attribute.c_str());
            break;
        }
        return;
    }
    if (set == nullptr)
        return;
    if (BoundObjectsIsFloatKind(entry.kind))
        entry.valueIndex = BoundObjectsFindCurve(set->floatCurves, set->floatCurveCount, entry.binding);
    else if (entry.kind == kBoundEnum)
        entry.valueIndex = BoundObjectsFindCurve(set->intCurves, set->intCurveCount, entry.binding);
    else if (entry.kind == kBoundObjectReference)
        entry.valueIndex = BoundObjectsFindCurve(set->pptrCurves, set->pptrCurveCount, entry.binding);
}

void AnimatorBoundObjects::BindSceneObjects()
{
    RefreshTransformAccess();
    AnimationBindingCache* cache = GetAnimationBindingCache();
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        if (entry.transform == nullptr || cache == nullptr)
            continue;
        // Starts from an empty binding so that nothing of an earlier target is carried over into
        // the new one.
        entry.bound = BoundCurve();
        cache->BindCurve(entry.binding, *entry.transform, entry.bound);
        Object* target = entry.bound.targetObject;
        // The target can be an object other than the Transform, so it needs a listener of its own.
        // Without it, entry.bound would go on pointing at the target after its destruction.
        if (target != nullptr && !target->HasEventListener(&OnObjectEvent, this))
            target->AddEventListener(&OnObjectEvent, this);
    }
}

void AnimatorBoundObjects::RefreshTransformAccess()
{
    for (AnimatorSceneTransform& entry : m_SceneTransforms)
        if (entry.transform != nullptr)
            entry.access = entry.transform->GetTransformAccess();
}

// Entries whose kind lies below kBoundFloat are skipped and keep their floatValue.
void AnimatorBoundObjects::ReadSceneProperties()
{
    for (AnimatorSceneProperty& entry : m_SceneProperties)
        if (entry.bound.kind >= kBoundFloat)
            entry.floatValue = GetBoundFloatValue(entry.bound);
}

// A value is written only when its entry is marked dirty, and the mark is then cleared, so one
// change is written once. Scene Transforms have no such mark: each one still alive is queued on
// every call.
void AnimatorBoundObjects::WriteSceneProperties()
{
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        if (entry.bound.kind >= kBoundFloat && entry.dirty)
        {
            SetBoundFloatValue(entry.bound, entry.floatValue);
            entry.dirty = false;
        }
    }
    for (AnimatorSceneTransform& entry : m_SceneTransforms)
        if (entry.transform != nullptr)
            entry.transform->QueueChanges();
}

// Entries are emptied in place and not erased, so the positions of the others do not shift. If
// only the target of a property dies, its Transform is kept and the next BindSceneObjects binds
// the property again.
void AnimatorBoundObjects::OnObjectEvent(void* userData, Object* object, int eventCode)
{
    if (eventCode != kObjectDestroyedEvent)
        return;
    auto* self = static_cast<AnimatorBoundObjects*>(userData);
    for (AnimatorSceneTransform& entry : self->m_SceneTransforms)
        if (entry.transform == object)
            entry = AnimatorSceneTransform();
    for (AnimatorSceneProperty& entry : self->m_SceneProperties)
    {
        if (entry.transform == object)
            entry.transform = nullptr;
        if (entry.bound.targetObject == object)
            entry.bound = BoundCurve();
    }
}
