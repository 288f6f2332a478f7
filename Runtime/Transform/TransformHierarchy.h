// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The storage of one transform tree: a header and per-node arrays in one 16-byte-aligned block, the node
// chain, the change bits every write leaves, the world-space computations and the setters.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Transform;
class Matrix3x3f;
class Matrix4x4f;
struct TransformHierarchy;

// How a transform is named outside the object model and inside jobs.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t nodeIndex;

    bool operator==(const TransformAccess& other) const = default;
};

// The local pose of one node. Position and scale are padded to four floats so the record is three
// 16-byte rows that 4-wide code can load directly.
struct alignas(16) TransformTRS
{
    Vector3f localPosition;
    float positionPadding; // always 0
    Quaternionf localRotation;
    Vector3f localScale;
    float scalePadding; // always 0
};
static_assert(sizeof(TransformTRS) == 48);

// Scale class of a node's local scale (bit set).
enum TransformScaleClass : uint32_t
{
    kNoScaleClass = 0,               // all three equal within 1e-4 and not all three away from 1 by more than 1e-4
    kUniformScaleClass = 1 << 0,     // uniform scale other than 1
    kNonUniformScaleClass = 1 << 1,  // non-uniform scale
    kOddNegativeScaleClass = 1 << 2, // odd number of negative components; always with kNonUniformScaleClass
};

// Layout of the block (each array aligned to its element, the TRS records to 16):
//   [TransformHierarchy header][nodeTRS x capacity][parentIndex][subtreeSize][nodeTransform][scaleClass]
//   [changedSystems][interestedSystems][hierarchySystems][nextNode][prevNode]
// Invariants: node 0 is the root (parentIndex[0] == -1); following nextNode from node 0 visits every used node
// once in depth-first pre-order matching the Transforms' child order, so the subtree of n is the run of
// subtreeSize[n] nodes starting at n; free nodes form a second chain from freeListHead; a node's changed bits
// are always a subset of its interest.
//
// The arrays are owned by the main thread. A job that reads or writes them stores its fence in `fence`; every
// main-thread accessor waits for it first. Jobs use the arrays directly.
struct TransformHierarchy
{
    JobFence fence;
    uint32_t capacity;
    int32_t freeListHead; // -1 when no node is free
    TransformTRS* nodeTRS;
    int32_t* parentIndex;
    uint32_t* subtreeSize;
    Transform** nodeTransform;
    int32_t dispatchQueueSlot;    // -1 not queued, -2 kept in the queue during a dispatch pass
    uint64_t changedSystemsUnion; // OR of all changed masks; may hold stale bits until a pass clears them
    // The change dispatch's masks of kinds LocalSelf, Position, Rotation and Scale, copied when the storage is
    // created and whenever a node's interest is set through the dispatch; the setters mark with these.
    uint64_t localSelfSystems;
    uint64_t positionSystems;
    uint64_t rotationSystems;
    uint64_t scaleSystems;
    uint64_t* changedSystems;
    uint64_t* interestedSystems;
    uint64_t interestedSystemsUnion; // only ever grows
    uint32_t* hierarchySystems;      // bit i: hierarchy-change system i
    uint32_t* scaleClass;
    int32_t* nextNode;
    int32_t* prevNode;
    uint32_t memoryLabel;

    // Chain and free-list edits. Runs are given by their first and last node in chain order.
    /// Inserts the chained run first..last after `after`.
    void LinkRunAfter(int32_t after, int32_t first, int32_t last);
    /// Takes the run out of its chain; prevNode[first] and nextNode[last] become -1.
    void UnlinkRun(int32_t first, int32_t last);
    /// Pushes an unlinked run onto the front of the free list (last in, first out).
    void FreeRun(int32_t first, int32_t last);
    /// Adds `delta` to the subtree size of `node` and every ancestor; node -1 does nothing.
    void AddToSubtreeSizes(int32_t node, int32_t delta);
    /// Marks nodes 0..count-1 of a new, empty storage as used; the free list starts at count.
    void ReserveRun(uint32_t count);
    /// Copies the subtree of `sourceNode` (depth-first order) into nodes taken in order from this storage's free
    /// list: TRS, scale class, subtree size, transform; interest = the source's (ANDed with keepSystems when
    /// `filter`); changed = interest & (addChanged | the source's changed); hierarchy systems = the source's
    /// (ANDed with keepHierarchySystems when `filter`). The taken nodes stay chained in order with
    /// nextNode[*outLast] = -1; parentIndex and the Transform links are left to the caller. There must be
    /// enough free nodes.
    void CopySubtreeInto(const TransformHierarchy& source, uint32_t sourceNode, int32_t* outFirst, int32_t* outLast,
                         uint64_t keepSystems, uint64_t addChanged, uint32_t keepHierarchySystems, bool filter);
    /// The same copy into this new, empty storage, the k-th node of the subtree landing at index k.
    void CopyTreeInto(const TransformHierarchy& source, uint32_t sourceNode, uint64_t keepSystems, uint64_t addChanged,
                      uint32_t keepHierarchySystems, bool filter);

    // Per-node values.
    /// Stores the local pose as given (no normalisation, no marks) and recomputes the scale class.
    void SetLocalTRS(uint32_t node, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void UpdateScaleClass(uint32_t node);
    /// The node's class combined with its ancestors': bit 2 is their exclusive OR, bits 0 and 1 their OR, and
    /// bit 0 is cleared when bit 1 is set.
    uint32_t GetWorldScaleClass(uint32_t node) const;
    bool IsSystemInterested(uint32_t node, int32_t system) const;
    void SetHierarchySystemInterested(uint32_t node, int32_t system, bool interested);
    bool IsHierarchySystemInterested(uint32_t node, int32_t system) const;
    /// ORs `selfSystems` into the node's changed mask and `descendantSystems` into those of its descendants,
    /// each ANDed with that node's interest, and the marked bits into changedSystemsUnion.
    void MarkChanged(uint32_t node, uint64_t selfSystems, uint64_t descendantSystems);
    /// The last node of the subtree of `node` in chain order (a walk of subtreeSize[node] - 1 links).
    uint32_t GetLastDescendant(uint32_t node) const;

    // World-space queries: each walks up the parent chain; nothing is cached.
    Vector3f GetWorldPosition(uint32_t node) const;
    /// Not re-normalised; ancestors' negative scales mirror the rotations below them.
    Quaternionf GetWorldRotation(uint32_t node) const;
    void GetWorldPositionAndRotation(uint32_t node, Vector3f* outPosition, Quaternionf* outRotation) const;
    /// Scale and skew in the frame of the world rotation.
    Matrix3x3f GetWorldScale(uint32_t node) const;
    /// The diagonal of GetWorldScale (a mirrored axis gives a negative component).
    Vector3f GetWorldScaleLossy(uint32_t node) const;
    void CalculateLocalToWorldMatrix(uint32_t node, Matrix4x4f* outMatrix) const;
    /// Scale components below 1e-9 in magnitude invert to 0, so a zero scale gives zeros, never infinities.
    void CalculateWorldToLocalMatrix(uint32_t node, Matrix4x4f* outMatrix) const;
    void CalculateLocalToWorldMatrixNoScale(uint32_t node, Matrix4x4f* outMatrix) const;
    void CalculateWorldToLocalMatrixNoScale(uint32_t node, Matrix4x4f* outMatrix) const;
    Vector3f TransformPoint(uint32_t node, const Vector3f& point) const;
    Vector3f InverseTransformPoint(uint32_t node, const Vector3f& point) const;
    Vector3f TransformVector(uint32_t node, const Vector3f& vector) const;
    /// Rotations only; ancestors' strictly negative scale components flip the direction.
    Vector3f TransformDirection(uint32_t node, const Vector3f& direction) const;
    Vector3f InverseTransformDirection(uint32_t node, const Vector3f& direction) const;

    // Setters. Each stores, compares with the old value and marks only on a change (see the mark table in
    // TransformHierarchyPose.cpp); none queues the storage. Rotations are normalised before they are stored.
    /// Marks LocalSelf|Position|extra on the node and Position|extra below, without `excludedSystems`.
    bool SetLocalPosition(uint32_t node, const Vector3f& position, uint64_t extraSystems, uint64_t excludedSystems);
    bool SetLocalRotation(uint32_t node, const Quaternionf& rotation, uint64_t extraSystems);
    bool SetLocalScale(uint32_t node, const Vector3f& scale, uint64_t extraSystems);
    /// World position: stored unchanged on a root, converted through the parent chain otherwise.
    bool SetWorldPosition(uint32_t node, const Vector3f& position);
    bool SetWorldRotation(uint32_t node, const Quaternionf& rotation);
    bool SetWorldPositionAndRotation(uint32_t node, const Vector3f& position, const Quaternionf& rotation);
    /// Rotates the world rotation about a world axis by `angle` radians; the position is not touched.
    bool RotateAround(uint32_t node, const Vector3f& axis, float angle);
    /// Sets the world pose, then the local scale that keeps `worldScale` (a GetWorldScale result taken before a
    /// structural edit) as well as the new parent chain allows (skew is dropped). True when anything changed.
    bool SetWorldPoseKeepScale(uint32_t node, const Vector3f& position, const Quaternionf& rotation,
                               const Matrix3x3f& worldScale);
};

/// Allocates a storage of `capacity` nodes under `label`: empty fence, every node free (0, 1, ..., capacity-1),
/// not queued, unions 0, cached masks copied from the change dispatch. Main thread.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
/// Waits for the fence, takes the storage out of the dispatch queue and frees it; null is ignored. Main thread.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

/// The scale class of a local scale.
uint32_t CalculateScaleClass(const Vector3f& scale);
/// q divided by its length; the identity when the squared length is at most 1e-30.
Quaternionf NormalizeRotationForStorage(const Quaternionf& rotation);
