// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/Skeleton.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

namespace kinora
{
namespace
{
// Returns raw storage, so the caller must construct or fill the elements. A count of 0 gives null
// without asking the allocator, which means null signals failure only when the count is not 0.
template <class T> T* SkeletonAllocArray(RuntimeBaseAllocator& allocator, uint32_t count, size_t alignment)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
}

// Uses the sign bit, so a scale of 0 gives 1 and cannot wipe out a quaternion component, while
// -0.0 counts as negative.
float4 SkeletonScaleSigns(const float4& s)
{
    return {std::signbit(s.x) ? -1.0f : 1.0f, std::signbit(s.y) ? -1.0f : 1.0f, std::signbit(s.z) ? -1.0f : 1.0f, 1.0f};
}
} // namespace

// The three arrays are requested before any of them is checked, so one failure branch covers each
// combination of missing arrays.
Skeleton* AllocSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Skeleton), alignof(Skeleton));
    if (memory == nullptr)
        return nullptr;
    Skeleton* skeleton = new (memory) Skeleton();
    Node* nodes = SkeletonAllocArray<Node>(allocator, nodeCount, 4);
    uint32_t* ids = SkeletonAllocArray<uint32_t>(allocator, nodeCount, 4);
    Axes* axes = SkeletonAllocArray<Axes>(allocator, axesCount, 16);
    // A null array is a failure only if its count is not 0, because empty arrays are null by
    // design.
    if ((nodeCount != 0 && (nodes == nullptr || ids == nullptr)) || (axesCount != 0 && axes == nullptr))
    {
        // Some of these may be null here; Deallocate ignores null, so no separate checks are
        // needed.
        allocator.Deallocate(axes);
        allocator.Deallocate(ids);
        allocator.Deallocate(nodes);
        allocator.Deallocate(skeleton);
        return nullptr;
    }
    if (nodeCount != 0)
    {
        // With every byte 0xFF both 32-bit members read as -1, the value for no parent and no
        // axes.
        std::memset(nodes, 0xFF, sizeof(Node) * nodeCount);
        std::memset(ids, 0, sizeof(uint32_t) * nodeCount);
    }
    // Axes need their constructor: the defaults are identity rotations, unit signs and a limit
    // with minimum 1 above maximum -1, which a plain byte fill would not give.
    for (uint32_t i = 0; i < axesCount; ++i)
        new (&axes[i]) Axes();
    skeleton->m_NodeCount = nodeCount;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesCount = axesCount;
    skeleton->m_AxesArray.Set(axes);
    return skeleton;
}

// The arrays go first, because their addresses are read from the record that is released last. The
// allocator must be the one that made the skeleton.
void FreeSkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton);
}

// Only contents and counts change; the destination keeps its own arrays, so each must already hold
// at least the source's count. Nothing is reallocated, and a smaller source simply lowers the
// counts.
void CopySkeletonContents(const Skeleton& source, Skeleton& destination)
{
    destination.m_NodeCount = source.m_NodeCount;
    // With a count of 0 the arrays may be null, and memcpy must not be given null pointers.
    if (source.m_NodeCount != 0)
    {
        std::memcpy(destination.m_Node.Get(), source.m_Node.Get(), sizeof(Node) * source.m_NodeCount);
        std::memcpy(destination.m_ID.Get(), source.m_ID.Get(), sizeof(uint32_t) * source.m_NodeCount);
    }
    destination.m_AxesCount = source.m_AxesCount;
    if (source.m_AxesCount != 0)
        std::memcpy(destination.m_AxesArray.Get(), source.m_AxesArray.Get(), sizeof(Axes) * source.m_AxesCount);
}

// The pose takes its length from the skeleton at this moment. It holds no link to the skeleton, so
// later changes of the node count do not reach it.
SkeletonPose* AllocSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonPose), 8);
    if (memory == nullptr)
        return nullptr;
    SkeletonPose* pose = new (memory) SkeletonPose();
    xform* transforms = SkeletonAllocArray<xform>(allocator, skeleton.m_NodeCount, 16);
    if (skeleton.m_NodeCount != 0 && transforms == nullptr)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        new (&transforms[i]) xform();
    pose->m_Count = skeleton.m_NodeCount;
    pose->m_X.Set(transforms);
    return pose;
}

void FreeSkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator)
{
    if (pose == nullptr)
        return;
    allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

AffinePose* AllocAffinePose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AffinePose), 8);
    if (memory == nullptr)
        return nullptr;
    AffinePose* pose = new (memory) AffinePose();
    AffineX* matrices = SkeletonAllocArray<AffineX>(allocator, skeleton.m_NodeCount, 16);
    if (skeleton.m_NodeCount != 0 && matrices == nullptr)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    // Columns 0 to 2 are the unit axes and column 3 is a zero translation. The w of the
    // translation is 0 too, as AffinePoseToGlobal adds the parent's translation separately.
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        matrices[i] = {{float4(1, 0, 0, 0), float4(0, 1, 0, 0), float4(0, 0, 1, 0), float4(0, 0, 0, 0)}};
    pose->m_Count = skeleton.m_NodeCount;
    pose->m_X.Set(matrices);
    return pose;
}

void FreeAffinePose(AffinePose* pose, RuntimeBaseAllocator& allocator)
{
    if (pose == nullptr)
        return;
    allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

// The elements are copied, so the caller's array may go away afterwards; it may be null when the
// count is 0.
SkeletonMask* AllocSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonMask), 8);
    if (memory == nullptr)
        return nullptr;
    SkeletonMask* mask = new (memory) SkeletonMask();
    SkeletonMaskElement* data = SkeletonAllocArray<SkeletonMaskElement>(allocator, count, 4);
    if (count != 0 && data == nullptr)
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    if (count != 0)
        std::memcpy(data, elements, sizeof(SkeletonMaskElement) * count);
    mask->m_Count = count;
    mask->m_Data.Set(data);
    return mask;
}

void FreeSkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator)
{
    if (mask == nullptr)
        return;
    allocator.Deallocate(mask->m_Data.Get());
    allocator.Deallocate(mask);
}

// Entries of a longer destination past the common length keep their old values.
void CopySkeletonPosePrefix(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

// Map {2, -1, 0} puts source 0 into entry 2, skips source 1 and puts source 2 into entry 0.
// Entries other than -1 must be valid destination indices, and on duplicates the later one wins.
// The two poses must be distinct: with map {1, 0} in place, the second step would read what the
// first wrote.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] != -1)
            destination.m_X[map[i]] = source.m_X[i];
}

void SkeletonPoseToAffine(const SkeletonPose& source, AffinePose& destination)
{
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = source.m_X[i];
        AffineX& m = destination.m_X[i];
        // Each unit axis is rotated first and scaled afterwards, so scale acts along the node's
        // own axes. With an identity rotation and scale (2, 1, 1) column 0 becomes (2, 0, 0).
        m.m_Columns[0] = Rotate(x.q, float4(1, 0, 0, 0)) * x.s.x;
        m.m_Columns[1] = Rotate(x.q, float4(0, 1, 0, 0)) * x.s.y;
        m.m_Columns[2] = Rotate(x.q, float4(0, 0, 1, 0)) * x.s.z;
        m.m_Columns[3] = x.t;
    }
}

// One forward pass is enough because a parent's index is below its child's, so its global entry is
// final when the child reads it. Node 0 is copied without looking at its parent; each later node
// needs a real parent index.
void SkeletonPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_NodeCount == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
        global.m_X[i] = XformMul(global.m_X[skeleton.m_Node[i].m_ParentId], local.m_X[i]);
}

void AffinePoseToGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global)
{
    if (skeleton.m_NodeCount == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
    {
        const AffineX& parent = global.m_X[skeleton.m_Node[i].m_ParentId];
        const AffineX& child = local.m_X[i];
        AffineX result;
        // A child column's x, y and z weight the parent's first three columns; its w is ignored.
        // For columns 0 to 2 that is the whole product, since directions are not moved by a
        // translation.
        for (int c = 0; c < 4; ++c)
        {
            const float4& coefficients = child.m_Columns[c];
            result.m_Columns[c] = parent.m_Columns[0] * coefficients.x + parent.m_Columns[1] * coefficients.y +
                                  parent.m_Columns[2] * coefficients.z;
        }
        // Only the translation column also takes the parent's offset. An unrotated parent at (1,
        // 0, 0) with a child at (0, 2, 0) gives (1, 2, 0).
        result.m_Columns[3] += parent.m_Columns[3];
        global.m_X[i] = result;
    }
}

// Recurses upward first and multiplies on the way back, so each parent is final before its child
// uses it. If stopNode is not on the path, the recursion runs up to the root. Entries off the path
// are untouched.
void SkeletonPoseToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                               int32_t stopNode)
{
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    if (parent < 0)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    // At stopNode the climb ends and its parent's global entry is used as it stands, so the caller
    // must have it up to date.
    if (node != stopNode)
        SkeletonPoseToGlobalChain(skeleton, local, global, parent, stopNode);
    global.m_X[node] = XformMul(global.m_X[parent], local.m_X[node]);
}

// Walks upward, so a node is written before its parent. Even when both arguments are the same
// pose, the parent's entry is still global when the child needs it.
void SkeletonPoseToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                              int32_t stopNode)
{
    for (int32_t n = node;;)
    {
        const int32_t parent = skeleton.m_Node[n].m_ParentId;
        if (parent < 0)
        {
            local.m_X[n] = global.m_X[n];
            return;
        }
        local.m_X[n] = XformInvMul(global.m_X[parent], global.m_X[n]);
        if (n == stopNode)
            return;
        n = parent;
    }
}

void RotationsToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                            int32_t stopNode)
{
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    if (parent < 0)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    if (node != stopNode)
        RotationsToGlobalChain(skeleton, local, global, parent, stopNode);
    // Normalising at every level keeps rounding errors from building up along a long chain. The
    // root's rotation is copied as it is.
    global.m_X[node].q = NormalizeQuat(QuatMul(global.m_X[parent].q, local.m_X[node].q));
}

void RotationsToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                           int32_t stopNode)
{
    for (int32_t n = node;;)
    {
        const int32_t parent = skeleton.m_Node[n].m_ParentId;
        if (parent < 0)
        {
            local.m_X[n].q = global.m_X[n].q;
            return;
        }
        // The conjugate stands for the inverse, which holds only for unit quaternions, so the
        // global rotations must be normalised.
        local.m_X[n].q = NormalizeQuat(QuatMul(Conjugate(global.m_X[parent].q), global.m_X[n].q));
        if (n == stopNode)
            return;
        n = parent;
    }
}

// Starts from the node's own rotation and applies its ancestors from the nearest to the root. The
// node's own scale plays no part, and the result is not normalised.
float4 GlobalRotationWithMirroring(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    float4 c = local.m_X[node].q;
    for (int32_t b = skeleton.m_Node[node].m_ParentId; b >= 0; b = skeleton.m_Node[b].m_ParentId)
    {
        const float4 sign = SkeletonScaleSigns(local.m_X[b].s);
        // Each component is multiplied by the signs of the two other axes. An ancestor scale of
        // (-1, 1, 1) negates y and z and leaves x and w, which is the same rotation seen in a
        // space mirrored along x.
        c = QuatMul(local.m_X[b].q, float4(sign.y * sign.z * c.x, sign.x * sign.z * c.y, sign.x * sign.y * c.z, c.w));
    }
    return c;
}

int32_t NodeIndexOfPathHash(const Skeleton& skeleton, uint32_t pathHash)
{
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        if (skeleton.m_ID[i] == pathHash)
            return static_cast<int32_t>(i);
    return -1;
}

// Runs one linear search per node, so the cost grows with the product of the two node counts;
// build the map once and keep it.
void BuildNodeMapByPathHash(int32_t* map, const Skeleton& from, const Skeleton& to)
{
    for (uint32_t i = 0; i < from.m_NodeCount; ++i)
        map[i] = NodeIndexOfPathHash(to, from.m_ID[i]);
}

void InvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& from, const Skeleton& to)
{
    // The fill comes first because nodes of the target that nothing maps to are not visited below.
    // Map {1, -1, 0} with three target nodes gives {2, 0, -1}.
    for (uint32_t i = 0; i < to.m_NodeCount; ++i)
        inverse[i] = -1;
    for (uint32_t i = 0; i < from.m_NodeCount; ++i)
        if (map[i] != -1)
            inverse[map[i]] = static_cast<int32_t>(i);
}
} // namespace kinora
