// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimatorTransformBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/PropertyLayout.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Radians to degrees as stored Euler curves hold them.
constexpr float kBindingRadToDeg = 57.2957763671875f;
// A constant curve whose value is this close to the scene's needs no writes.
constexpr float kBindingConstantTolerance = 0.00001f;

// Shared by the whole process and null until SetSkinnedRootBoneLookup is called. Without it,
// BindExposedTransforms lets every exposed Transform be driven by its own node.
SkinnedRootBoneLookup s_BindingSkinnedRootBoneLookup = nullptr;

// One Transform of the walk under the avatar root.
struct HierarchyPathEntry
{
    // CRC of the slash-joined names below the avatar root. The root's own name is not part of it.
    uint32_t path;
    Transform* transform;
    // Index of the matching skeleton node, or -1 when the avatar has none for this path.
    int32_t node;
};

// Pre-order, depth first from the root (path 0); a child's path continues its parent's CRC with "/" and its name.
// Nodes: by skeleton path hash for a full hierarchy, by the name table for an optimized one.
void CollectHierarchyPaths(Transform& root, const kinora::AvatarConstant* avatar, bool byName,
                           dynamic_array<HierarchyPathEntry>& entries)
{
    const kinora::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    auto nodeOf = [&](uint32_t path) -> int32_t
    {
        if (avatar == nullptr)
            return -1;
        if (byName)
        {
            // The position in the name table is returned as a node index, and callers compare it
            // with indices into the skeleton, so both must list the nodes in the same order. For a
            // direct child of the root the path is its bare name.
            const uint32_t* names = avatar->m_SkeletonNameIDArray.Get();
            for (uint32_t i = 0; names != nullptr && i < avatar->m_SkeletonNameIDCount; ++i)
                if (names[i] == path)
                    return static_cast<int32_t>(i);
            return -1;
        }
        return skeleton != nullptr ? kinora::NodeIndexOfPathHash(*skeleton, path) : -1;
    };
    struct Pending
    {
        Transform* transform;
        uint32_t runningCrc; // the unfinished CRC of the path, CRCBegin for the root
        bool isRoot;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back({&root, CRCBegin(), true});
    while (!stack.empty())
    {
        // Taken by value, because the pushes below reuse or reallocate the stack's storage.
        const Pending current = stack.back();
        stack.pop_back();
        // The running CRC itself stays unfinished so that the children can extend it. For a root
        // with child Hips and grandchild Spine, the hashed paths are 0 for the root, "Hips" and
        // "Hips/Spine".
        const uint32_t path = current.isRoot ? 0u : CRCDone(current.runningCrc);
        entries.push_back({path, current.transform, nodeOf(path)});
        // Children are pushed last first, so they are visited in their order.
        for (int32_t i = current.transform->GetChildCount() - 1; i >= 0; --i)
        {
            Transform* child = current.transform->GetChild(i);
            const char* name = child->GetGameObject().GetName();
            uint32_t crc = current.runningCrc;
            // Children of the root get no leading slash, which keeps their path equal to their
            // name.
            if (!current.isRoot)
                crc = CRCFeed(crc, "/", 1);
            crc = CRCFeed(crc, name, std::strlen(name));
            stack.push_back({child, crc, false});
        }
    }
}

// Siblings with equal names share a path, and the first one in walk order wins. The returned
// pointer points into the array and holds only as long as the array is not changed.
const HierarchyPathEntry* FindPathEntry(const dynamic_array<HierarchyPathEntry>& entries, uint32_t path)
{
    for (const HierarchyPathEntry& entry : entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Entries without a node hold -1, so passing -1 would return one of those. Callers check for a
// negative node first.
const HierarchyPathEntry* FindNodeEntry(const dynamic_array<HierarchyPathEntry>& entries, int32_t node)
{
    for (const HierarchyPathEntry& entry : entries)
        if (entry.node == node)
            return &entry;
    return nullptr;
}

// An avatar counts as humanoid only when its human part has a skeleton with at least one node; an
// empty human record does not suffice.
bool AvatarIsHumanoid(const kinora::AvatarConstant& avatar)
{
    const kinora::Human* human = avatar.m_Human.Get();
    const kinora::Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_NodeCount > 0;
}

// The reverse table is indexed by avatar skeleton node and holds -1 for nodes that are no human
// bone. Nodes outside the table, or a missing table, also give false.
bool IsHumanBoneNode(const kinora::AvatarConstant& avatar, int32_t node)
{
    const int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.Get();
    return node >= 0 && reverse != nullptr && static_cast<uint32_t>(node) < avatar.m_HumanSkeletonReverseIndexCount &&
           reverse[node] != -1;
}

// Gives 0 for an avatar without a skeleton, which callers take as the sign to build no per-node
// data.
int32_t SkeletonNodeCount(const kinora::AvatarConstant& avatar)
{
    const kinora::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? static_cast<int32_t>(skeleton->m_NodeCount) : 0;
}

kinora::float4 BindingVector(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

kinora::float4 BindingQuaternion(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

// Clears pointers in place instead of removing entries, because the position in nodeTransforms is
// the node index and has to stay valid. One Transform may appear several times, so both arrays are
// searched to the end.
void SkeletonBindingsDestroyed(void* userData, Object* object, int eventCode)
{
    if (eventCode != kObjectDestroyedEvent)
        return;
    auto* bindings = static_cast<SkeletonTransformBindings*>(userData);
    for (int32_t i = 0; i < bindings->nodeCount; ++i)
        if (bindings->nodeTransforms[i] == object)
            bindings->nodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].transform == object)
            bindings->exposed[i].transform = nullptr;
}

// Puts a curve back into the state CarveControllerBindings gave it before binding. The array keeps
// its length, so the other curves still match their value slots.
void ClearCurvesOf(BoundCurve* curves, uint32_t count, const Object* object)
{
    for (uint32_t i = 0; i < count; ++i)
        if (curves[i].targetObject == object)
            curves[i] = BoundCurve();
}

// One object can be the target of curves in several lists, and it has a single listener for them,
// so one event has to clear all four.
void ControllerBindingsDestroyed(void* userData, Object* object, int eventCode)
{
    if (eventCode != kObjectDestroyedEvent)
        return;
    auto* bindings = static_cast<ControllerBindings*>(userData);
    ClearCurvesOf(bindings->transformCurves, bindings->transformCurveCount, object);
    ClearCurvesOf(bindings->floatCurves, bindings->floatCurveCount, object);
    ClearCurvesOf(bindings->intCurves, bindings->intCurveCount, object);
    ClearCurvesOf(bindings->pptrCurves, bindings->pptrCurveCount, object);
}

// One listener per distinct target.
void ListenTo(Object* target, ObjectEventCallback callback, void* userData)
{
    // A Transform with position, rotation and scale curves passes here three times but gets one
    // listener. Unbound curves arrive as null.
    if (target != nullptr && !target->HasEventListener(callback, userData))
        target->AddEventListener(callback, userData);
}

// The mirror of ListenTo: the first call for a target removes its listener and later calls for the
// same target do nothing. It may therefore also run on bindings whose listeners were not added
// yet.
void StopListening(Object* target, ObjectEventCallback callback, void* userData)
{
    if (target != nullptr && target->HasEventListener(callback, userData))
        target->RemoveEventListener(callback, userData);
}

// Runs `action` for each curve, with repeated and null targets included, so an action has to cope
// with both.
void ForEachControllerTarget(ControllerBindings& bindings, void (*action)(Object*, ObjectEventCallback, void*))
{
    const std::pair<BoundCurve*, uint32_t> lists[] = {{bindings.transformCurves, bindings.transformCurveCount},
                                                      {bindings.floatCurves, bindings.floatCurveCount},
                                                      {bindings.intCurves, bindings.intCurveCount},
                                                      {bindings.pptrCurves, bindings.pptrCurveCount}};
    for (const auto& [curves, count] : lists)
        for (uint32_t i = 0; i < count; ++i)
            action(curves[i].targetObject, &ControllerBindingsDestroyed, &bindings);
}

// BindSkeletonTransforms fills the node array and BindExposedTransforms the exposed one, so for a
// given record one of the two loops has nothing to do.
void ForEachSkeletonTarget(SkeletonTransformBindings& bindings, void (*action)(Object*, ObjectEventCallback, void*))
{
    for (int32_t i = 0; i < bindings.nodeCount; ++i)
        action(bindings.nodeTransforms[i], &SkeletonBindingsDestroyed, &bindings);
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        action(bindings.exposed[i].transform, &SkeletonBindingsDestroyed, &bindings);
}

SkeletonTransformBindings* NewSkeletonBindings(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonTransformBindings), alignof(SkeletonTransformBindings));
    // The record is later freed by Deallocate without a destructor call, so its members must not
    // need one.
    return memory != nullptr ? new (memory) SkeletonTransformBindings() : nullptr;
}

// The scene's current value of a transform curve: n components into `out`.
int ReadTransformValue(const Transform& transform, uint32_t attribute, float* out)
{
    switch (attribute)
    {
    case kTransformAttributePosition:
    {
        const Vector3f p = transform.GetLocalPosition();
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        return 3;
    }
    case kTransformAttributeScale:
    {
        const Vector3f s = transform.GetLocalScale();
        out[0] = s.x, out[1] = s.y, out[2] = s.z;
        return 3;
    }
    case kTransformAttributeRotation:
    {
        const Quaternionf q = transform.GetLocalRotation();
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return 4;
    }
    case kTransformAttributeEuler:
    {
        // The result is brought to degrees, the unit of the stored curve: 1.5708 radians become
        // about 90. A different triple for the same rotation counts as a difference, which merely
        // keeps the curve among the written ones.
        const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), kOrderZXY);
        out[0] = e.x * kBindingRadToDeg, out[1] = e.y * kBindingRadToDeg, out[2] = e.z * kBindingRadToDeg;
        return 3;
    }
    // An unknown attribute writes nothing to `out`, so the caller's zeros are what gets compared.
    default:
        return 1;
    }
}

// The same from a skeleton pose's node (optimized hierarchies), Euler angles at order 0.
int ReadPoseValue(const kinora::xform& x, uint32_t attribute, float* out)
{
    switch (attribute)
    {
    case kTransformAttributePosition:
        // Relies on x, y and z lying next to each other in memory; the rotation below needs the
        // same of its four components.
        std::copy(&x.t.x, &x.t.x + 3, out);
        return 3;
    case kTransformAttributeScale:
        std::copy(&x.s.x, &x.s.x + 3, out);
        return 3;
    case kTransformAttributeRotation:
        std::copy(&x.q.x, &x.q.x + 4, out);
        return 4;
    case kTransformAttributeEuler:
    {
        const Vector3f e = QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), kOrderXYZ);
        out[0] = e.x * kBindingRadToDeg, out[1] = e.y * kBindingRadToDeg, out[2] = e.z * kBindingRadToDeg;
        return 3;
    }
    default:
        return 1;
    }
}

// How many transform curves must be written: every curve up to the last constant one whose value differs from the
// scene. `read` answers false for a curve it cannot resolve.
template <class Reader> uint32_t CountWrittenTransformBindings(const AnimationSetBindings& set, Reader read)
{
    // Animated curves come first in the set and always count as written; the constant ones follow.
    // Since the result is the length of a prefix, one differing constant also keeps every constant
    // before it. With 2 animated curves out of 5 and only curve 3 differing, the result is 4 and
    // just curve 4 is dropped.
    uint32_t result = static_cast<uint32_t>(set.animatedTransformCount);
    uint64_t offset = 0;
    for (uint32_t i = static_cast<uint32_t>(set.animatedTransformCount); i < set.transformCurveCount; ++i)
    {
        const uint32_t attribute = set.transformCurves[i].attribute;
        const int n = GetTransformAttributeComponentCount(attribute);
        float current[4] = {};
        // A curve that cannot be resolved, or whose values would run past the constant array, does
        // not extend the prefix. It is still kept if a later one differs.
        if (offset + static_cast<uint64_t>(n) <= set.constantValueCount && read(i, current))
        {
            for (int c = 0; c < n; ++c)
                if (std::fabs(current[c] - set.constantValues[offset + c]) > kBindingConstantTolerance)
                    result = i + 1;
        }
        // Advances for skipped curves too, otherwise the following ones would be compared with the
        // wrong constants. A position, a rotation and a scale curve start at 0, 3 and 7.
        offset += static_cast<uint64_t>(n);
    }
    return result;
}

// Names the value array a curve belongs to: 0 position, 1 rotation, 2 scale. Quaternion and Euler
// curves share slot 1, because both are held as quaternions there. At -1 callers skip the curve
// without counting it.
int TransformSlot(uint32_t attribute)
{
    if (attribute == kTransformAttributePosition)
        return 0;
    if (attribute == kTransformAttributeRotation || attribute == kTransformAttributeEuler)
        return 1;
    return attribute == kTransformAttributeScale ? 2 : -1;
}

// A transform curve of an avatar with a skeleton whose path names no Transform has no node: it is left out of the
// node map (its value slot stays counted) and the Animator says so.
void ReportCurveWithoutNode(const kinora::AvatarConstant& avatar, const Transform& root, uint32_t path, int32_t node)
{
    if (node != -1 || SkeletonNodeCount(avatar) == 0)
        return;
    // The root may lack a GameObject; the message then carries object 0 and an empty name.
    const GameObject* gameObject = root.GetGameObjectPtr();
    KORVA_ERROR_OBJECT(gameObject != nullptr ? gameObject->GetInstanceID() : 0,
                       "Animated transform path %u names no Transform below '%s'; its curve is not written", path,
                       gameObject != nullptr ? gameObject->GetName() : "");
}

// Carves the record, its curve arrays and (optimized) the exposed scale bytes out of one 64-aligned block.
ControllerBindings* CarveControllerBindings(const AnimationSetBindings& set, uint32_t transformCount, uint32_t exposedCount,
                                            RuntimeBaseAllocator& allocator)
{
    const uint32_t floats = static_cast<uint32_t>(set.floatCurveCount);
    const uint32_t ints = static_cast<uint32_t>(set.intCurveCount);
    const uint32_t pptrs = static_cast<uint32_t>(set.pptrCurveCount);
    // Each piece may need up to its alignment in padding.
    const size_t curveAlign = alignof(BoundCurve);
    // Has to cover every piece carved below: the record, four curve arrays with one alignment's
    // padding each, and one byte per exposed item. A new array needs its share added here.
    const size_t size = sizeof(ControllerBindings) + alignof(ControllerBindings) +
                        (transformCount + floats + ints + pptrs) * sizeof(BoundCurve) + 4 * curveAlign + exposedCount + 1;
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    kinora::memory::InPlaceAllocator carve(block, size);
    // The record is carved first and so lies at the start of the block. DestroyControllerBindings
    // depends on this, as it frees the whole block through the record's pointer.
    auto* bindings = new (carve.Allocate(sizeof(ControllerBindings), alignof(ControllerBindings))) ControllerBindings();
    auto curves = [&](uint32_t count) -> BoundCurve*
    {
        if (count == 0)
            return nullptr;
        auto* array = static_cast<BoundCurve*>(carve.Allocate(count * sizeof(BoundCurve), curveAlign));
        // Every curve is constructed at once, so those that find no target later still hold a
        // defined, unbound state.
        for (uint32_t i = 0; i < count; ++i)
            new (&array[i]) BoundCurve();
        return array;
    };
    bindings->transformCurveCount = transformCount;
    bindings->transformCurves = curves(transformCount);
    bindings->floatCurveCount = floats;
    bindings->floatCurves = curves(floats);
    bindings->intCurveCount = ints;
    bindings->intCurves = curves(ints);
    bindings->pptrCurveCount = pptrs;
    bindings->pptrCurves = curves(pptrs);
    bindings->exposedScaleCount = exposedCount;
    if (exposedCount != 0)
    {
        bindings->exposedScale = static_cast<uint8_t*>(carve.Allocate(exposedCount, 1));
        // Zero means no scale writes; only the optimized binding sets some of these bytes
        // afterwards.
        std::fill(bindings->exposedScale, bindings->exposedScale + exposedCount, uint8_t{0});
    }
    return bindings;
}

// The value layout without the dropped transform curves (they are the last entries) and its value array; per
// skeleton node the value indices of the kept transform curves.
BoundValueArrays* CreateBoundValueArrays(const AnimationSetBindings& set, uint32_t droppedCurves,
                                         const kinora::AvatarConstant& avatar, const int32_t* keptCurveNodes, uint32_t keptCount,
                                         RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BoundValueArrays), alignof(BoundValueArrays));
    if (memory == nullptr)
        return nullptr;
    auto* arrays = new (memory) BoundValueArrays();
    // Only the address is kept, so the set has to outlive the bindings made from it.
    arrays->set = &set;
    const kinora::ValueArrayConstant* source = set.clipSet != nullptr ? set.clipSet->m_ValueConstant : nullptr;
    // With 10 values in the layout and 2 dropped curves, 8 are cloned. A missing layout, or one
    // shorter than the dropped count, gives 0 instead of wrapping around below zero.
    const uint32_t count = source != nullptr && source->m_Count >= droppedCurves ? source->m_Count - droppedCurves : 0;
    arrays->constant =
        kinora::CloneValueConstantArray(source != nullptr ? source->m_ValueArray.Get() : nullptr, count, allocator);
    arrays->values = kinora::AllocValueArray(arrays->constant, allocator);
    const int32_t nodeCount = SkeletonNodeCount(avatar);
    if (nodeCount > 0)
    {
        void* map = allocator.Allocate(sizeof(kinora::SkeletonNodeBinding) * static_cast<size_t>(nodeCount),
                                       alignof(kinora::SkeletonNodeBinding));
        // Without memory for the map, nodeIndices stays null and the arrays are still returned, so
        // users of the map have to test it.
        if (map != nullptr)
        {
            arrays->nodeIndices = static_cast<kinora::SkeletonNodeBinding*>(map);
            for (int32_t i = 0; i < nodeCount; ++i)
                new (&arrays->nodeIndices[i]) kinora::SkeletonNodeBinding();
            int32_t counters[3] = {0, 0, 0};
            for (uint32_t i = 0; i < keptCount; ++i)
            {
                const int slot = TransformSlot(set.transformCurves[i].attribute);
                if (slot < 0)
                    continue;
                // The index is taken before the node is checked, because a curve without a node
                // still owns a value. Position curves on nodes 4, -1 and 6 take indices 0, 1 and
                // 2, so node 6 maps to 2.
                const int32_t index = counters[slot]++;
                const int32_t node = keptCurveNodes[i];
                if (node < 0 || node >= nodeCount)
                    continue;
                // If two kept curves share a node and a slot, such as a quaternion and an Euler
                // curve, the later one's index replaces the earlier.
                kinora::SkeletonNodeBinding& binding = arrays->nodeIndices[node];
                (slot == 0 ? binding.m_PositionIndex : slot == 1 ? binding.m_RotationIndex : binding.m_ScaleIndex) = index;
            }
        }
    }
    return arrays;
}

void DestroyBoundValueArrays(BoundValueArrays* arrays, RuntimeBaseAllocator& allocator)
{
    if (arrays == nullptr)
        return;
    // The values were allocated from the layout in `constant`, so they are freed before it.
    kinora::FreeValueArray(arrays->values, allocator);
    kinora::FreeValueConstantArray(arrays->constant, allocator);
    allocator.Deallocate(arrays->nodeIndices);
    allocator.Deallocate(arrays);
}

// The bindings' value arrays, then the listeners on every target; false when the values cannot be allocated.
bool AttachBoundValues(ControllerBindings& bindings, const AnimationSetBindings& set, uint32_t droppedCurves,
                       const kinora::AvatarConstant& avatar, const int32_t* keptCurveNodes, uint32_t keptCount,
                       RuntimeBaseAllocator& allocator)
{
    // Stored before the check, so that after a failure DestroyControllerBindings can find and free
    // whatever was allocated.
    bindings.values = CreateBoundValueArrays(set, droppedCurves, avatar, keptCurveNodes, keptCount, allocator);
    if (bindings.values == nullptr || bindings.values->values == nullptr)
        return false;
    // Reads the curves' targets, so all curves must be bound by now; a target set later would get
    // no listener.
    ForEachControllerTarget(bindings, &ListenTo);
    return true;
}

// Binds the float, object-reference and int curves, each to the walk entry `entryOf` names for it.
template <class EntryOf> void BindGenericCurves(const AnimationSetBindings& set, ControllerBindings& bindings, EntryOf entryOf)
{
    AnimationBindingCache* cache = GetAnimationBindingCache();
    if (cache == nullptr)
        return;
    // A curve whose path leads to no Transform is left as constructed, and ReadGenericDefaults
    // then skips it by its kind of 0.
    for (uint32_t i = 0; i < bindings.floatCurveCount; ++i)
        if (const HierarchyPathEntry* entry = entryOf(set.floatCurves[i]))
            cache->BindCurve(set.floatCurves[i], *entry->transform, bindings.floatCurves[i]);
    for (uint32_t i = 0; i < bindings.pptrCurveCount; ++i)
        if (const HierarchyPathEntry* entry = entryOf(set.pptrCurves[i]))
            cache->BindPPtrCurve(set.pptrCurves[i], *entry->transform, bindings.pptrCurves[i]);
    for (uint32_t i = 0; i < bindings.intCurveCount; ++i)
        if (const HierarchyPathEntry* entry = entryOf(set.intCurves[i]))
            cache->BindCurve(set.intCurves[i], *entry->transform, bindings.intCurves[i]);
}

// The scene's values of the bound float, int and object-reference curves.
void ReadGenericDefaults(const ControllerBindings& bindings, kinora::ValueArray& values)
{
    // Stops at the shorter of curve list and value array. An unbound curve keeps the value its
    // slot was allocated with.
    for (uint32_t i = 0; i < bindings.floatCurveCount && i < values.m_FloatCount; ++i)
        if (bindings.floatCurves[i].kind != 0)
            values.m_FloatValues[i] = GetBoundFloatValue(bindings.floatCurves[i]);
    for (uint32_t i = 0; i < bindings.intCurveCount && i < values.m_IntCount; ++i)
        if (bindings.intCurves[i].kind != 0)
            values.m_IntValues[i] = static_cast<int32_t>(GetBoundFloatValue(bindings.intCurves[i]));
    // Object references have no array of their own: they follow the int curves in m_IntValues.
    // With 3 int curves, the first reference is at index 3.
    for (uint32_t i = 0; i < bindings.pptrCurveCount && bindings.intCurveCount + i < values.m_IntCount; ++i)
        if (bindings.pptrCurves[i].kind != 0)
            values.m_IntValues[bindings.intCurveCount + i] = GetBoundPPtrValue(bindings.pptrCurves[i]);
}
} // namespace

void SetSkinnedRootBoneLookup(SkinnedRootBoneLookup lookup)
{
    // Affects later calls of BindExposedTransforms only; bindings made earlier keep the driving
    // nodes they were given.
    s_BindingSkinnedRootBoneLookup = lookup;
}

// Walks the hierarchy, picks the nodes the human pose drives, stores one Transform per such node
// and records their current local pose as the default. Null means the record or its node array
// could not be allocated. For a non-humanoid avatar the arrays exist but no node has a Transform.
SkeletonTransformBindings* BindSkeletonTransforms(Transform& root, const kinora::AvatarConstant& avatar,
                                                  RuntimeBaseAllocator& allocator)
{
    SkeletonTransformBindings* bindings = NewSkeletonBindings(allocator);
    if (bindings == nullptr)
        return nullptr;
    dynamic_array<HierarchyPathEntry> entries(kMemTempAlloc);
    CollectHierarchyPaths(root, &avatar, false, entries);
    const int32_t nodeCount = SkeletonNodeCount(avatar);
    const kinora::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    bindings->rootGameObjectID = root.GetGameObjectPtr() != nullptr ? root.GetGameObject().GetInstanceID() : 0;
    // An avatar without a skeleton is no failure: the caller gets a record that holds only the
    // root's GameObject ID.
    if (nodeCount == 0)
        return bindings;
    bindings->nodeCount = nodeCount;
    bindings->nodeTransforms = static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * nodeCount, alignof(Transform*)));
    if (bindings->nodeTransforms == nullptr)
    {
        // No listener has been added yet, so freeing the record alone is enough here.
        allocator.Deallocate(bindings);
        return nullptr;
    }
    std::fill(bindings->nodeTransforms, bindings->nodeTransforms + nodeCount, nullptr);

    // Only a humanoid's bones (and the hips' ancestors) are driven by the skeleton pose.
    dynamic_array<uint8_t> wanted(kMemTempAlloc);
    wanted.resize_initialized(static_cast<size_t>(nodeCount), 0);
    const int32_t* humanBones = avatar.m_HumanSkeletonIndexArray.Get();
    if (AvatarIsHumanoid(avatar) && humanBones != nullptr && avatar.m_HumanSkeletonIndexCount > 0)
    {
        const kinora::Node* nodes = skeleton->m_Node.Get();
        // Climbs from the first human bone through its parents until an index falls outside the
        // skeleton. If that bone is node 3 with parents 1 and 0, nodes 3, 1 and 0 are marked.
        for (int32_t node = humanBones[0]; node >= 0 && node < nodeCount; node = nodes[node].m_ParentId)
            wanted[node] = 1;
        // Bones a humanoid lacks can have a negative index and are passed over.
        for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
            if (humanBones[i] >= 0 && humanBones[i] < nodeCount)
                wanted[humanBones[i]] = 1;
    }
    // Entries are in walk order, so when several Transforms match one node, the first is bound and
    // the others are ignored.
    for (const HierarchyPathEntry& entry : entries)
        if (entry.node >= 0 && wanted[entry.node] != 0 && bindings->nodeTransforms[entry.node] == nullptr)
            bindings->nodeTransforms[entry.node] = entry.transform;

    // The pose may be missing when memory runs out; the bindings are then still returned, with a
    // null defaultPose.
    bindings->defaultPose = kinora::AllocSkeletonPose(*skeleton, allocator);
    if (bindings->defaultPose != nullptr)
    {
        kinora::xform* pose = bindings->defaultPose->m_X.Get();
        for (int32_t i = 0; i < nodeCount; ++i)
        {
            // Nodes without a Transform stay at identity. Scale is not read from the scene, so it
            // stays at identity for bound nodes as well.
            pose[i] = kinora::XformIdentity();
            if (Transform* transform = bindings->nodeTransforms[i])
            {
                pose[i].t = BindingVector(transform->GetLocalPosition());
                pose[i].q = BindingQuaternion(transform->GetLocalRotation());
            }
        }
    }
    ForEachSkeletonTarget(*bindings, &ListenTo);
    return bindings;
}

// Binds the Transforms that remain in an optimized hierarchy, each to the skeleton node that moves
// it. Like BindSkeletonTransforms it returns null only for failed allocations; a hierarchy with
// nothing exposed gives a record with an empty list.
SkeletonTransformBindings* BindExposedTransforms(Transform& root, const kinora::AvatarConstant& avatar,
                                                 RuntimeBaseAllocator& allocator)
{
    SkeletonTransformBindings* bindings = NewSkeletonBindings(allocator);
    if (bindings == nullptr)
        return nullptr;
    dynamic_array<HierarchyPathEntry> entries(kMemTempAlloc);
    CollectHierarchyPaths(root, &avatar, true, entries);
    const kinora::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    dynamic_array<ExposedTransform> kept(kMemTempAlloc);
    for (const HierarchyPathEntry& entry : entries)
    {
        // Only direct children of the root count as exposed. Anything deeper simply follows its
        // parent.
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransform item{entry.transform, entry.node, entry.node};
        const uint32_t rootBone =
            s_BindingSkinnedRootBoneLookup != nullptr ? s_BindingSkinnedRootBoneLookup(*entry.transform) : 0;
        // The lookup's result is a path hash, with 0 for none. If the skeleton does not know the
        // hash, the Transform's own node goes on driving it.
        if (rootBone != 0 && skeleton != nullptr)
            if (const int32_t node = kinora::NodeIndexOfPathHash(*skeleton, rootBone); node != -1)
                item.drivingNode = node;
        // The own node may still be -1 here when the root bone supplied the driving one, so users
        // of `node` have to check it.
        if (item.drivingNode != -1)
            kept.push_back(item);
    }
    if (!kept.empty())
    {
        bindings->exposed =
            static_cast<ExposedTransform*>(allocator.Allocate(sizeof(ExposedTransform) * kept.size(), alignof(ExposedTransform)));
        // Allocation failure before any listener exists, so only the record has to be returned.
        if (bindings->exposed == nullptr)
        {
            allocator.Deallocate(bindings);
            return nullptr;
        }
        std::copy(kept.begin(), kept.end(), bindings->exposed);
        bindings->exposedCount = static_cast<uint32_t>(kept.size());
    }
    ForEachSkeletonTarget(*bindings, &ListenTo);
    return bindings;
}

void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // The listeners carry the record's address as their user data and read its arrays, so they
    // have to go before any memory is freed.
    ForEachSkeletonTarget(*bindings, &StopListening);
    allocator.Deallocate(bindings->nodeTransforms);
    allocator.Deallocate(bindings->exposed);
    kinora::FreeSkeletonPose(bindings->defaultPose, allocator);
    allocator.Deallocate(bindings);
}

// Resolves every curve to a Transform of a full hierarchy, decides how many transform curves need
// writing, carves the record and binds the curves. It then allocates the values and fills them
// with the scene's present state. A path without a Transform leaves its curve unbound; null means
// memory ran out.
ControllerBindings* BindControllerToHierarchy(const AnimationSetBindings& set, Transform& root,
                                              const kinora::AvatarConstant& avatar, bool allowConstantOptimization,
                                              RuntimeBaseAllocator& allocator)
{
    dynamic_array<HierarchyPathEntry> entries(kMemTempAlloc);
    CollectHierarchyPaths(root, &avatar, false, entries);
    const uint32_t curveCount = static_cast<uint32_t>(set.transformCurveCount);
    const bool humanoid = AvatarIsHumanoid(avatar);

    // Each transform curve's Transform; a humanoid's bones are left to the human pose.
    dynamic_array<const HierarchyPathEntry*> curveEntries(kMemTempAlloc);
    curveEntries.resize_initialized(curveCount, nullptr);
    for (uint32_t i = 0; i < curveCount; ++i)
    {
        // The pointers refer into `entries`, which must not change until the binding is done.
        const HierarchyPathEntry* entry = FindPathEntry(entries, set.transformCurves[i].path);
        if (entry != nullptr && humanoid && IsHumanBoneNode(avatar, entry->node))
            entry = nullptr;
        curveEntries[i] = entry;
    }
    const uint32_t kept = allowConstantOptimization
                              ? CountWrittenTransformBindings(set,
                                                              [&](uint32_t i, float* out)
                                                              {
                                                                  // Missing paths and human bones are not compared, so
                                                                  // on their own they never keep a constant curve from
                                                                  // being dropped.
                                                                  if (curveEntries[i] == nullptr)
                                                                      return false;
                                                                  ReadTransformValue(*curveEntries[i]->transform,
                                                                                     set.transformCurves[i].attribute, out);
                                                                  return true;
                                                              })
                              : curveCount;

    ControllerBindings* bindings = CarveControllerBindings(set, kept, 0, allocator);
    if (bindings == nullptr)
        return nullptr;
    int32_t counters[3] = {0, 0, 0};
    dynamic_array<int32_t> curveNodes(kMemTempAlloc);
    curveNodes.resize_initialized(kept, -1);
    for (uint32_t i = 0; i < kept; ++i)
    {
        BoundCurve& curve = bindings->transformCurves[i];
        const uint32_t attribute = set.transformCurves[i].attribute;
        // Set even when no Transform was found, so for transform curves a null targetObject marks
        // the unbound ones, not the kind.
        curve.kind = static_cast<int32_t>(attribute);
        curve.targetObject = curveEntries[i] != nullptr ? curveEntries[i]->transform : nullptr;
        // The root curve lookup uses the index by kind; the node map the curve's own walk entry, even unbound.
        const HierarchyPathEntry* entry = FindPathEntry(entries, set.transformCurves[i].path);
        // A human bone has no target above but keeps its node here, so its values can still be
        // reached through the node map.
        curveNodes[i] = entry != nullptr ? entry->node : -1;
        ReportCurveWithoutNode(avatar, root, set.transformCurves[i].path, curveNodes[i]);
        const int slot = TransformSlot(attribute);
        if (slot < 0)
            continue;
        // Counted for unbound curves too, as their values exist. If the second position curve is
        // the one on the root, rootPositionCurve becomes 1 whether or not the first was bound.
        const int32_t index = counters[slot]++;
        if (curve.targetObject == &root)
            (slot == 0   ? bindings->rootPositionCurve
             : slot == 1 ? bindings->rootRotationCurve
                         : bindings->rootScaleCurve) = index;
    }
    BindGenericCurves(set, *bindings, [&](const GenericBinding& binding) { return FindPathEntry(entries, binding.path); });
    // Only the trailing curves can be left out of the value layout, which is why the dropped
    // number is enough to describe them.
    if (!AttachBoundValues(*bindings, set, curveCount - kept, avatar, curveNodes.data(), kept, allocator))
    {
        DestroyControllerBindings(bindings, allocator);
        return nullptr;
    }

    // The scene's values are the defaults; unbound curves keep their slots.
    kinora::ValueArray& values = *bindings->values->values;
    // Counts anew in the same order as the loop above and as CreateBoundValueArrays. All three
    // must skip and count alike, or defaults would end up in another curve's value.
    int32_t slots[3] = {0, 0, 0};
    for (uint32_t i = 0; i < kept; ++i)
    {
        const BoundCurve& curve = bindings->transformCurves[i];
        const int slot = TransformSlot(static_cast<uint32_t>(curve.kind));
        if (slot < 0)
            continue;
        const int32_t index = slots[slot]++;
        const auto* transform = static_cast<const Transform*>(curve.targetObject);
        if (transform == nullptr)
            continue;
        // The checks against the counts matter when the cloned layout is shorter than the curve
        // list, for example when the set has no clip set. Euler curves take the quaternion branch.
        if (slot == 0 && static_cast<uint32_t>(index) < values.m_PositionCount)
            values.m_PositionValues[index] = BindingVector(transform->GetLocalPosition());
        else if (slot == 1 && static_cast<uint32_t>(index) < values.m_QuaternionCount)
            values.m_QuaternionValues[index] = BindingQuaternion(transform->GetLocalRotation());
        else if (slot == 2 && static_cast<uint32_t>(index) < values.m_ScaleCount)
            values.m_ScaleValues[index] = BindingVector(transform->GetLocalScale());
    }
    ReadGenericDefaults(*bindings, values);
    // True when no constant curve has to be written: with 2 animated curves, a kept count of 2
    // sets it and 4 does not. Without the optimization it stays false.
    bindings->writesOnlyAnimatedTransforms =
        allowConstantOptimization && kept == static_cast<uint32_t>(set.animatedTransformCount);
    return bindings;
}

// The counterpart for hierarchies whose bones have no Transforms. Paths are resolved against the
// skeleton, transform defaults come from the avatar's stored pose, and only generic curves are
// bound to scene objects. `exposed` must come from the same avatar, since its node indices are
// used directly.
ControllerBindings* BindControllerToOptimizedHierarchy(const AnimationSetBindings& set, Transform& root,
                                                       const kinora::AvatarConstant& avatar,
                                                       const SkeletonTransformBindings& exposed, bool allowConstantOptimization,
                                                       RuntimeBaseAllocator& allocator)
{
    dynamic_array<HierarchyPathEntry> entries(kMemTempAlloc);
    CollectHierarchyPaths(root, &avatar, true, entries);
    const kinora::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const kinora::SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    const int32_t nodeCount = SkeletonNodeCount(avatar);
    const uint32_t curveCount = static_cast<uint32_t>(set.transformCurveCount);
    auto nodeOfPath = [&](uint32_t path) { return skeleton != nullptr ? kinora::NodeIndexOfPathHash(*skeleton, path) : -1; };

    const uint32_t kept =
        allowConstantOptimization
            ? CountWrittenTransformBindings(set,
                                            [&](uint32_t i, float* out)
                                            {
                                                const int32_t node = nodeOfPath(set.transformCurves[i].path);
                                                // Constants are compared with the avatar's pose, as
                                                // there is no Transform to read. A node outside the
                                                // pose counts as unresolved.
                                                if (node < 0 || pose == nullptr || static_cast<uint32_t>(node) >= pose->m_Count)
                                                    return false;
                                                ReadPoseValue(pose->m_X.Get()[node], set.transformCurves[i].attribute, out);
                                                return true;
                                            })
            : curveCount;

    // No transform curve is carved, because their values reach the skeleton through the node map
    // instead of through scene targets.
    ControllerBindings* bindings = CarveControllerBindings(set, 0, exposed.exposedCount, allocator);
    if (bindings == nullptr)
        return nullptr;

    // Exposed items driven by a node under a scale curve (not crossing a human bone) take scale writes.
    if (nodeCount > 0)
    {
        dynamic_array<uint8_t> scaled(kMemTempAlloc);
        scaled.resize_initialized(static_cast<size_t>(nodeCount), 0);
        // Goes over all transform curves, including those dropped as constant above.
        for (uint32_t i = 0; i < curveCount; ++i)
            if (set.transformCurves[i].attribute == kTransformAttributeScale)
                if (const int32_t node = nodeOfPath(set.transformCurves[i].path); node >= 0)
                    scaled[node] = 1;
        const bool humanoid = AvatarIsHumanoid(avatar);
        const kinora::Node* nodes = skeleton->m_Node.Get();
        // Passes the mark from parent to child in a single sweep, which needs every parent to have
        // a lower index than its children. With a scale curve on node 1 and a human bone at node 2
        // below it, node 2 is cleared and its child 3 stays unmarked unless it has a scale curve
        // itself.
        for (int32_t node = 1; node < nodeCount; ++node)
        {
            if (humanoid && IsHumanBoneNode(avatar, node))
                scaled[node] = 0;
            else if (nodes[node].m_ParentId >= 0 && scaled[nodes[node].m_ParentId] != 0)
                scaled[node] = 1;
        }
        for (uint32_t i = 0; i < exposed.exposedCount; ++i)
            bindings->exposedScale[i] = exposed.exposed[i].node >= 0 ? scaled[exposed.exposed[i].node] : 0;
    }

    BindGenericCurves(set, *bindings,
                      [&](const GenericBinding& binding) -> const HierarchyPathEntry*
                      {
                          // Goes from path to skeleton node and then to the Transform standing for
                          // that node, because an exposed Transform no longer lies at its original
                          // path.
                          const int32_t node = nodeOfPath(binding.path);
                          return node >= 0 ? FindNodeEntry(entries, node) : nullptr;
                      });
    dynamic_array<int32_t> curveNodes(kMemTempAlloc);
    curveNodes.resize_initialized(kept, -1);
    for (uint32_t i = 0; i < kept; ++i)
    {
        // Unlike in the full hierarchy, the node is looked up in the skeleton and not through the
        // walk, so it is found even if no Transform exists for it.
        curveNodes[i] = nodeOfPath(set.transformCurves[i].path);
        ReportCurveWithoutNode(avatar, root, set.transformCurves[i].path, curveNodes[i]);
    }
    if (!AttachBoundValues(*bindings, set, curveCount - kept, avatar, curveNodes.data(), kept, allocator))
    {
        // No listeners were added at this point; the shared clean-up copes with that and also
        // frees partly created values.
        DestroyControllerBindings(bindings, allocator);
        return nullptr;
    }

    kinora::ValueArray& values = *bindings->values->values;
    // Either part can be missing: the map after a failed allocation, the pose when the avatar
    // stores none. The values then keep what they were allocated with.
    if (bindings->values->nodeIndices != nullptr && pose != nullptr)
    {
        for (int32_t node = 0; node < nodeCount && static_cast<uint32_t>(node) < pose->m_Count; ++node)
        {
            const kinora::SkeletonNodeBinding& map = bindings->values->nodeIndices[node];
            const kinora::xform& x = pose->m_X.Get()[node];
            // A negative index means that no kept curve drives this part of the node; the upper
            // check covers a value layout shorter than the curve list.
            if (map.m_PositionIndex >= 0 && static_cast<uint32_t>(map.m_PositionIndex) < values.m_PositionCount)
                values.m_PositionValues[map.m_PositionIndex] = x.t;
            if (map.m_RotationIndex >= 0 && static_cast<uint32_t>(map.m_RotationIndex) < values.m_QuaternionCount)
                values.m_QuaternionValues[map.m_RotationIndex] = x.q;
            if (map.m_ScaleIndex >= 0 && static_cast<uint32_t>(map.m_ScaleIndex) < values.m_ScaleCount)
                values.m_ScaleValues[map.m_ScaleIndex] = x.s;
        }
    }
    ReadGenericDefaults(*bindings, values);
    bindings->writesOnlyAnimatedTransforms =
        allowConstantOptimization && kept == static_cast<uint32_t>(set.animatedTransformCount);
    return bindings;
}

void DestroyControllerBindings(ControllerBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Comes first because it walks the curve arrays and because a listener left behind would later
    // be called with a freed record. Cleared targets are null and are passed over.
    ForEachControllerTarget(*bindings, &StopListening);
    DestroyBoundValueArrays(bindings->values, allocator);
    // One call frees the curve arrays and the exposed scale bytes as well, since they were carved
    // from the record's block.
    allocator.Deallocate(bindings);
}

bool HasRootTransformBindings(const ControllerBindings& bindings, bool scaleOnly)
{
    if (scaleOnly)
        return bindings.rootScaleCurve != -1;
    // The indices count from 0, so 0 is a valid root curve and only -1 stands for none.
    return bindings.rootPositionCurve != -1 || bindings.rootRotationCurve != -1 || bindings.rootScaleCurve != -1;
}
