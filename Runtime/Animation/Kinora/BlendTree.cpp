// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace kinora
{
namespace
{
// Flattens a blend tree into a list of weighted clip leaves and one blended duration.
// ComputeBlendTreeWeights walks the nodes once in index order, passing each blend node's weight
// down to its children; the split between them comes from float parameters, through a 1D, one of
// three 2D, or a direct rule. The caller allocates result and scratch beforehand, and the scratch
// arrays are reused by each blend node, so a scratch record serves one evaluation at a time.
// Capacities limit the walk: surplus leaves are dropped and nodes beyond the scratch size are not
// visited.
template <class T> T* BlendTreeAllocZeroed(RuntimeBaseAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (elements != nullptr)
        std::memset(elements, 0, sizeof(T) * count);
    return elements;
}

// An exact comparison without tolerance: a point at 0.0001 still counts as having a direction.
bool BlendTreeIsZero(float x, float y)
{
    return x == 0.0f && y == 0.0f;
}

/// The band value of child i against neighbour j in polar space (pair entry j * n + i).
float BlendTreeDirectionalBand(const Blend2dDataConstant& data, const float* polar, uint32_t i, uint32_t j, uint32_t n,
                               bool pointIsZero)
{
    // The table is not symmetric in its use: entry j * n + i is read for child i against j, entry
    // i * n + j for the reverse.
    const uint32_t k = j * n + i;
    float c = data.m_ChildPairVectorArray[k].x;
    const float d = data.m_ChildPairVectorArray[k].y;
    const float g = data.m_ChildPairAvgMagInvArray[k];
    float e = polar[2 * i];
    const float f = polar[2 * i + 1];
    const Vector2f& pi = data.m_ChildPositionArray[i];
    const Vector2f& pj = data.m_ChildPositionArray[j];
    // A child or point at the origin has no direction, so its angle means nothing. These cases
    // replace the angle terms so that the magnitude difference decides; with c = 0, both children
    // in one direction, the angle is left out altogether.
    if (BlendTreeIsZero(pi.x, pi.y))
        c = polar[2 * j];
    else if (BlendTreeIsZero(pj.x, pj.y))
        c = e = polar[2 * i];
    else if (c == 0.0f)
        e = 0.0f;
    else if (pointIsZero)
        e = c;
    // One minus the projection of the point's offset onto the pair vector: 1 at child i, falling
    // towards neighbour j. With c = 1, d = 0 and an angle e of 0.25 the band is 0.75.
    return 1.0f - (c * e + d * f * g) / (c * c + d * d);
}
} // namespace

BlendTreeParams* AllocBlendTreeParams(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeParams), alignof(BlendTreeParams));
    return memory == nullptr ? nullptr : new (memory) BlendTreeParams();
}

void FreeBlendTreeParams(BlendTreeParams* params, RuntimeBaseAllocator& allocator)
{
    allocator.Deallocate(params);
}

// Gives either a complete result or null. A capacity of 0 is valid and allocates no leaf array.
BlendTreeResult* AllocBlendTreeResult(uint32_t capacity, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeResult), alignof(BlendTreeResult));
    if (memory == nullptr)
        return nullptr;
    BlendTreeResult* result = new (memory) BlendTreeResult();
    if (capacity != 0)
    {
        result->m_Leaves =
            static_cast<BlendTreeLeaf*>(allocator.Allocate(sizeof(BlendTreeLeaf) * capacity, alignof(BlendTreeLeaf)));
        if (result->m_Leaves == nullptr)
        {
            // The record goes back before returning, so a failed leaf allocation leaves nothing
            // behind.
            allocator.Deallocate(result);
            return nullptr;
        }
        for (uint32_t i = 0; i < capacity; ++i)
            new (&result->m_Leaves[i]) BlendTreeLeaf();
        // Set only once each leaf is constructed, so the capacity never covers raw memory.
        result->m_Capacity = capacity;
    }
    return result;
}

void FreeBlendTreeResult(BlendTreeResult* result, RuntimeBaseAllocator& allocator)
{
    if (result == nullptr)
        return;
    allocator.Deallocate(result->m_Leaves);
    allocator.Deallocate(result);
}

BlendTreeScratch* AllocBlendTreeScratch(uint32_t nodeCount, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeScratch), alignof(BlendTreeScratch));
    if (memory == nullptr)
        return nullptr;
    BlendTreeScratch* scratch = new (memory) BlendTreeScratch();
    if (nodeCount == 0)
        return scratch;
    scratch->m_NodeWeights = BlendTreeAllocZeroed<float>(allocator, nodeCount);
    scratch->m_ChildWeights = BlendTreeAllocZeroed<float>(allocator, nodeCount);
    scratch->m_NearestChild = BlendTreeAllocZeroed<int32_t>(allocator, nodeCount);
    // Two floats per child: angle and magnitude difference for the directional blend, x and y
    // offsets for the cartesian one.
    scratch->m_ChildPolar = BlendTreeAllocZeroed<float>(allocator, nodeCount * 2);
    scratch->m_NodeCount = nodeCount;
    // The four arrays are checked together, so on failure some may be allocated and others null;
    // FreeBlendTreeScratch passes them all to Deallocate, the null ones included.
    if (scratch->m_NodeWeights == nullptr || scratch->m_ChildWeights == nullptr || scratch->m_NearestChild == nullptr ||
        scratch->m_ChildPolar == nullptr)
    {
        FreeBlendTreeScratch(scratch, allocator);
        return nullptr;
    }
    return scratch;
}

void FreeBlendTreeScratch(BlendTreeScratch* scratch, RuntimeBaseAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    allocator.Deallocate(scratch->m_NodeWeights);
    allocator.Deallocate(scratch->m_ChildWeights);
    allocator.Deallocate(scratch->m_NearestChild);
    allocator.Deallocate(scratch->m_ChildPolar);
    allocator.Deallocate(scratch);
}

// Goes through two indices: the ID gives a position in the layout, and the entry there gives the
// index among the float values. outValue is left untouched when the result is false.
bool ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& outValue)
{
    const int32_t position = LookupValueId(constant, id);
    if (position < 0 || values == nullptr)
        return false;
    const ValueConstant& value = constant->m_ValueArray[position];
    if (value.m_Type != kKindFloat || value.m_Index >= values->m_FloatCount)
        return false;
    outValue = values->m_FloatValues[value.m_Index];
    return true;
}

// Expects ascending thresholds and shares the weight between the two around x. With thresholds 0,
// 1, 3 and x = 2 the weights are 0, (2 - 3) / (1 - 3) = 0.5 and (2 - 1) / (3 - 1) = 0.5.
void Blend1dWeights(const Blend1dDataConstant& data, float* weights, float x)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const float* t = data.m_ChildThresholdArray.Get();
    // Values outside the range take the first or last child in full. The max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow.
    x = std::clamp(x, t[0], std::max(t[0], t[n - 1]));
    for (uint32_t i = 0; i < n; ++i)
    {
        if (t[i] <= x)
        {
            if (i == n - 1)
                weights[i] = 1.0f;
            else if (t[i + 1] < x)
                weights[i] = 0.0f;
            else
            {
                const float denominator = t[i] - t[i + 1];
                // Equal neighbouring thresholds would divide by zero; the child gets 1 instead.
                weights[i] = denominator == 0.0f ? 1.0f : (x - t[i + 1]) / denominator;
            }
        }
        else
        {
            if (i == 0)
                weights[i] = 1.0f;
            else if (x < t[i - 1])
                weights[i] = 0.0f;
            else
            {
                const float denominator = t[i] - t[i - 1];
                weights[i] = denominator == 0.0f ? 1.0f : (x - t[i - 1]) / denominator;
            }
        }
    }
}

// Finds the closest child direction on either side of the point and writes the point as a mix of
// those two positions; what is left over goes to the child at the origin or is spread over all
// children.
void Blend2dSimpleDirectionalWeights(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0 || data.m_ChildPositionArray.IsNull())
        return;
    std::fill_n(weights, n, 0.0f);
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    const Vector2f* p = data.m_ChildPositionArray.Get();
    // A point at the origin has no direction to search by: a child there takes everything,
    // otherwise all children share evenly.
    if (BlendTreeIsZero(x, y))
    {
        for (uint32_t i = 0; i < n; ++i)
            if (BlendTreeIsZero(p[i].x, p[i].y))
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / static_cast<float>(n);
        return;
    }
    int32_t centre = -1;
    int32_t left = -1;
    int32_t right = -1;
    float leftDot = -100000.0f;
    float rightDot = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (BlendTreeIsZero(p[i].x, p[i].y))
        {
            // A second child at the origin ends the computation with all weights 0.
            if (centre >= 0)
            {
                std::fill_n(weights, n, 0.0f);
                return;
            }
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        const float ux = p[i].x / length;
        const float uy = p[i].y / length;
        // The child direction has unit length, so the largest dot product marks the smallest angle
        // to the point.
        const float dot = ux * x + uy * y;
        const float side = ux * y - uy * x;
        // The sign of the cross product tells the sides apart. A child exactly in line with the
        // point gives 0 and falls into the other branch.
        if (side > 0.0f)
        {
            if (dot > leftDot)
            {
                leftDot = dot;
                left = static_cast<int32_t>(i);
            }
        }
        else if (dot > rightDot)
        {
            rightDot = dot;
            right = static_cast<int32_t>(i);
        }
    }
    // Stays 1 when one side has no child; the centre child, or all children evenly, then take the
    // whole weight.
    float m = 1.0f;
    if (left >= 0 && right >= 0)
    {
        const Vector2f& pf = p[left];
        const Vector2f& pg = p[right];
        const float det = pf.x * pg.y - pf.y * pg.x;
        // Solves point = a * pf + b * pg. For pf (1, 0), pg (0, 1) and the point (0.25, 0.25), det
        // is 1, a and b are 0.25 and m is 0.5.
        float a = (pg.y * x - pg.x * y) / det;
        float b = (pf.x * y - pf.y * x) / det;
        m = 1.0f - a - b;
        // The point lies beyond the line through both children, so they share the full weight: at
        // (1, 1) a = b = 1 and m = -1, which becomes 0.5 each.
        if (m < 0.0f)
        {
            m = 0.0f;
            const float sum = a + b;
            a /= sum;
            b /= sum;
        }
        else if (m > 1.0f)
        {
            m = 1.0f;
            a = b = 0.0f;
        }
        weights[left] = a;
        weights[right] = b;
    }
    if (centre >= 0)
        weights[centre] = m;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += m / static_cast<float>(n);
}

// Weights each child by angle and distance from the origin together. The first loop must fill
// polar for all children before the second, because a band also reads the neighbour's angle.
void Blend2dFreeformDirectionalWeights(const Blend2dDataConstant& data, float* weights, float* polar, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const float r = std::sqrt(x * x + y * y);
    const bool pointIsZero = BlendTreeIsZero(x, y);
    for (uint32_t i = 0; i < n; ++i)
    {
        float angle = 0.0f;
        if (!pointIsZero && !BlendTreeIsZero(p[i].x, p[i].y))
        {
            const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
            // Rounding can push the quotient slightly past 1, where acos gives NaN.
            const float cosine = std::clamp((p[i].x * x + p[i].y * y) / (length * r), -1.0f, 1.0f);
            angle = std::acos(cosine);
            // acos gives no side, so the cross product supplies the sign.
            if (p[i].x * y - p[i].y * x < 0.0f)
                angle = -angle;
        }
        polar[2 * i] = angle;
        polar[2 * i + 1] = r - data.m_ChildMagnitudeArray[i];
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Starts at 1 for a child in the point's direction and falls to about 0 for the opposite
        // one; a right angle gives 0.5. The neighbours can only lower it.
        float w = 1.0f - std::fabs(polar[2 * i]) * 0.31830987f;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            const float h = BlendTreeDirectionalBand(data, polar, i, list.m_NeighborArray[k], n, pointIsZero);
            // The point is at or past this neighbour, so the child drops out and the remaining
            // neighbours need no test.
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / static_cast<float>(n);
}

// Each child keeps the smallest band over its neighbours, after which the weights are normalised.
// Despite its name, polar holds plain x and y offsets here.
void Blend2dFreeformCartesianWeights(const Blend2dDataConstant& data, float* weights, float* polar, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        polar[2 * i] = x - p[i].x;
        polar[2 * i + 1] = y - p[i].y;
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            const uint32_t j = list.m_NeighborArray[k];
            if (j == i)
                continue;
            const uint32_t pair = j * n + i;
            const Vector2f& v = data.m_ChildPairVectorArray[pair];
            // For a pair vector (2, 0), a factor of 0.25 and an offset of (0.5, 0) the band is 1 -
            // 1 * 0.25 = 0.75; it reaches 0 at an offset of (2, 0).
            const float h = 1.0f - (polar[2 * i] * v.x + polar[2 * i + 1] * v.y) * data.m_ChildPairAvgMagInvArray[pair];
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    // All weights 0 has no defined normalisation: they stay 0.
    if (sum > 0.0f)
        for (uint32_t i = 0; i < n; ++i)
            weights[i] /= sum;
}

namespace
{
/// The child weights of a blend node into `weights`; false when they cannot be computed (missing parameters
/// or blend data, an unknown blend type), in which case the children get 0.
bool BlendTreeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeParams& params, BlendTreeScratch& scratch,
                           float* weights)
{
    // The kinds differ in their inputs: type 0 reads one parameter, types 1 to 3 read two, and
    // type 4 reads one for each child.
    const uint32_t n = node.m_ChildCount;
    float x = 0.0f;
    float y = 0.0f;
    switch (node.m_BlendType)
    {
    case 0:
        if (node.m_Blend1dData.IsNull() || !ReadFloatParameter(params.m_ValuesConstant, params.m_Values, node.m_BlendEventID, x))
            return false;
        Blend1dWeights(*node.m_Blend1dData, weights, x);
        return true;
    case 1:
    case 2:
    case 3:
        if (node.m_Blend2dData.IsNull() ||
            !ReadFloatParameter(params.m_ValuesConstant, params.m_Values, node.m_BlendEventID, x) ||
            !ReadFloatParameter(params.m_ValuesConstant, params.m_Values, node.m_BlendEventYID, y))
            return false;
        if (node.m_BlendType == 1)
            Blend2dSimpleDirectionalWeights(*node.m_Blend2dData, weights, x, y);
        else if (node.m_BlendType == 2)
            Blend2dFreeformDirectionalWeights(*node.m_Blend2dData, weights, scratch.m_ChildPolar, x, y);
        else
            Blend2dFreeformCartesianWeights(*node.m_Blend2dData, weights, scratch.m_ChildPolar, x, y);
        return true;
    case 4:
    {
        const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
        if (data == nullptr)
            return false;
        float total = 0.0f;
        for (uint32_t k = 0; k < n; ++k)
        {
            float value = 0.0f;
            const uint32_t id = data->m_ChildBlendEventIDArray[k];
            // A child without a parameter, or with one that cannot be read, gets 0 and does not
            // fail the whole node.
            if (id == kNoBlendEvent || !ReadFloatParameter(params.m_ValuesConstant, params.m_Values, id, value))
                value = 0.0f;
            weights[k] = value > 0.0f ? value : 0.0f;
            total += value;
        }
        // Scales down only, and only when the data asks for it: 0.5 and 1.5 become 0.25 and 0.75,
        // while 0.2 and 0.3 stay as they are and sum to less than 1.
        if (total > 1.0f && data->m_NormalizedBlendValues)
            for (uint32_t k = 0; k < n; ++k)
                weights[k] /= total;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

void ComputeBlendTreeWeights(const BlendTreeConstant& tree, const BlendTreeParams& params, BlendTreeResult& result,
                             BlendTreeScratch& scratch, const BlendTreeClipLengths& clips)
{
    // A clip index of -1 marks an unused slot. Written leaves are packed at the front, so the
    // first -1 ends the list.
    for (uint32_t i = 0; i < result.m_Capacity; ++i)
        result.m_Leaves[i].m_ClipIndex = -1;
    result.m_Duration = 0.0f;
    if (tree.m_NodeCount == 0 || scratch.m_NodeCount == 0)
    {
        result.m_Duration = 1.0f;
        return;
    }
    const uint32_t nodeCount = std::min(tree.m_NodeCount, scratch.m_NodeCount);
    std::fill_n(scratch.m_NodeWeights, nodeCount, 0.0f);
    scratch.m_NodeWeights[0] = 1.0f;
    uint32_t written = 0;
    int32_t leafIndex = 0;
    float total = 0.0f;
    // One forward pass is enough only if each child has a higher index than its parent: a weight
    // handed to an earlier node comes after that node was processed.
    for (uint32_t index = 0; index < nodeCount; ++index)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index];
        const float weight = scratch.m_NodeWeights[index];
        if (node.m_ClipID != kNoClip)
        {
            // A leaf that does not fit is left out of total and the duration as well, so both
            // describe just the written leaves.
            if (weight > 0.0f && written < result.m_Capacity)
            {
                BlendTreeLeaf& leaf = result.m_Leaves[written++];
                leaf.m_Weight = weight;
                leaf.m_ClipIndex = static_cast<int32_t>(node.m_ClipID);
                leaf.m_ReciprocalDuration = node.m_Duration == 0.0f ? 1.0f : 1.0f / node.m_Duration;
                leaf.m_Mirror = node.m_Mirror;
                leaf.m_CycleOffset = node.m_CycleOffset;
                leaf.m_LeafIndex = leafIndex;
                const float length = node.m_ClipID < clips.m_Count ? clips.m_Lengths[node.m_ClipID] : 0.0f;
                result.m_Duration += std::fabs(length * node.m_Duration) * weight;
                total += weight;
            }
            // Counts clip nodes that were skipped too, so a leaf's index depends on its place in
            // the tree and not on the current weights.
            ++leafIndex;
            continue;
        }
        const uint32_t children = std::min(node.m_ChildCount, scratch.m_NodeCount);
        if (children == 0)
            continue;
        float* childWeights = scratch.m_ChildWeights;
        // A node whose weights cannot be computed passes 0 to its children, which silences
        // everything below it.
        if (!BlendTreeChildWeights(node, params, scratch, childWeights))
            std::fill_n(childWeights, children, 0.0f);
        for (uint32_t k = 0; k < children; ++k)
        {
            const uint32_t child = node.m_ChildIndices[k];
            if (child < nodeCount)
                scratch.m_NodeWeights[child] = childWeights[k] * weight;
        }
    }
    // The duration is a weighted sum, so weights below 1 in total would shorten it: lengths 2 and
    // 4 at weight 0.25 each sum to 1.5, and dividing by 0.5 gives 3. A total above 1 is not
    // divided out, and no leaf at all gives 1.
    if (total == 0.0f)
        result.m_Duration = 1.0f;
    else if (total < 1.0f)
        result.m_Duration /= total;
}
} // namespace kinora
