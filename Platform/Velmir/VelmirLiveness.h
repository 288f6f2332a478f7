// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The reachability walk: which managed objects of a class can be reached from given roots and from the static
// fields, following the registered field metadata (references in fields the C++ code did not register are
// not followed). The unused-asset collector uses it to keep assets that script objects still reference.
#pragma once

struct VelmirObject;
struct VelmirClass;
struct VelmirLivenessState;

/// Receives a batch of reached objects of the filter class.
using VelmirLivenessCallback = void (*)(VelmirObject** objects, int count, void* userData);
/// Told when collections stop (at begin) and resume (at end).
using VelmirLivenessWorldHook = void (*)(void* userData);

/// Starts a walk. Objects that are `filter` or derive from it (every object for a null filter) are reported
/// once each, in batches of up to `capacity` (at least 1). Collections stay off until VelmirLivenessEnd. The
/// hooks may be null. Returns the walk's state, owned by the walk until VelmirLivenessEnd; main thread.
VelmirLivenessState* VelmirLivenessBegin(VelmirClass* filter, int capacity, VelmirLivenessCallback callback, void* userData,
                                         VelmirLivenessWorldHook onWorldStopped, VelmirLivenessWorldHook onWorldStarted);
/// Walks everything reachable from `root` (itself included) that this walk has not reached yet, then hands the
/// pending batch to the callback. A null root does nothing.
void VelmirLivenessFromObject(VelmirLivenessState* state, VelmirObject* root);
/// Walks everything reachable from the static fields of all loaded classes, then hands the pending batch over.
void VelmirLivenessFromStatics(VelmirLivenessState* state);
/// Ends the walk, resumes collections and frees the state.
void VelmirLivenessEnd(VelmirLivenessState* state);
