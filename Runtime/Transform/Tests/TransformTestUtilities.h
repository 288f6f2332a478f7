// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Helpers of the transform tests: storages built from parent lists, and float comparisons. The tests' job system
// (three workers, so passes run on several workers even on a two-core machine) is started here for the run.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"

/// A storage of `capacity` nodes (0: exactly the node count) whose first nodes form a tree given in depth-first
/// order by each node's parent index (-1 for node 0). Every node has the identity pose, no interest and no
/// Transform. Destroy it with DestroyTransformHierarchy.
TransformHierarchy* MakeTestHierarchy(std::initializer_list<int32_t> parents, uint32_t capacity = 0);

/// The nodes of the chain from node 0 along nextNode.
std::vector<int32_t> GetChainOrder(const TransformHierarchy& hierarchy);
/// The nodes of the free list from freeListHead along nextNode.
std::vector<int32_t> GetFreeList(const TransformHierarchy& hierarchy);

::testing::AssertionResult VectorsNear(const Vector3f& expected, const Vector3f& actual, float tolerance);
::testing::AssertionResult RotationsNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance);
::testing::AssertionResult MatricesNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance);
