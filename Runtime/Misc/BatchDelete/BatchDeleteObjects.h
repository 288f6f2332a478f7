// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Deletion of many objects at once without stalling the main thread: the objects leave the instance-ID registry on
// the thread that commits them and their destructors and memory release run on the "BatchDeleteObjects" thread.
//
// Usage: Begin a batch for the objects to delete (at most kMaxObjects per batch), store the object pointers in its
// slots, Commit it. A caller with more objects commits a full batch and begins another.
//
//   BatchDelete batch = BatchDelete::Begin(count);
//   batch.objects[batch.objectCount++] = object;
//   BatchDelete::Commit(batch);
//
// Without a running delete thread (before engine start-up, after clean-up, in tools and tests) a commit destroys
// the objects on the committing thread instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/InstanceID.h"

class Object;

struct BatchDelete
{
    static constexpr uint32_t kMaxObjects = 256;

    Object** objects = nullptr; // the reserved slots, `reservedCount` of them
    uint32_t reservedCount = 0;
    uint32_t objectCount = 0; // slots filled so far
    bool inStream = false;    // the slots live in the delete thread's stream, else in a block of the committer's

    /// Reserves min(count, kMaxObjects) slots. Until the matching Commit no other batch may be begun, on any thread:
    /// a second writer waits. Any thread that destroys objects.
    static BatchDelete Begin(size_t count);
    /// Unregisters every object of the filled slots under the object-registry lock (nulls are skipped) and hands the
    /// batch to the delete thread; the objects are unreachable from then on. The thread that began the batch.
    static void Commit(BatchDelete& batch);
    /// Deletes the objects of `ids` in batches of at most kMaxObjects; IDs without an object in the instance-ID map
    /// are skipped (nothing is loaded). Any thread that destroys objects.
    static void DeleteByInstanceIDs(const InstanceID* ids, size_t count);
};

/// Starts the "BatchDeleteObjects" thread (priority 1) with its 1 MiB stream; nothing when it runs. Engine start-up,
/// main thread.
void StartBatchDeleteThread();
/// Ends the thread after it deleted every committed batch and frees its stream; nothing when it does not run.
/// Engine clean-up, main thread.
void StopBatchDeleteThread();
