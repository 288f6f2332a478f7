// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed heap over the Boehm collector: initialisation, full collections, handles and finalizers.
//
// Managed objects never move. The collector finds references on the stacks of attached threads, in the
// program's data and in managed objects. It does not scan memory from malloc or the engine's allocators:
// native code that keeps a managed reference beyond one call holds it through a handle.
#pragma once

#include <cstdint>

struct VelmirObject;

/// Initialises the collector. Call it on the main thread before anything touches managed memory: first thing
/// in the player's main and in test mains. Later calls do nothing; main thread.
void VelmirGCInitialize();
bool VelmirGCIsInitialized();
/// One full collection. Finalizers of objects found unreachable wait for VelmirGCRunFinalizers; attached threads.
void VelmirGCCollect();

/// Strong handle: keeps the object alive until freed (objects never move, so it also pins). 0 for a null
/// object, or after an error log when the table is full, the runtime is not initialised or the thread is not
/// attached; attached threads.
uint32_t VelmirGCHandleNew(VelmirObject* object);
/// Weak handle: does not keep the object alive; its target reads null as soon as the collector finds the
/// object unreachable, before any finalizer runs (resurrection is not tracked). 0 like VelmirGCHandleNew.
uint32_t VelmirGCHandleNewWeak(VelmirObject* object);
/// The handle's object; null once a weak target was collected, and for 0 or a freed handle; any thread.
VelmirObject* VelmirGCHandleGetTarget(uint32_t handle);
/// Frees a handle; 0 is ignored, a stale or unknown number logs an error; any thread.
void VelmirGCHandleFree(uint32_t handle);

/// The finalizer pass: runs the finalizers of objects that collections found unreachable and returns how many
/// ran. The engine calls it at a fixed point of the frame; finalizers never run on the collector's threads.
/// Main thread.
int VelmirGCRunFinalizers();
/// Runs the finalizer of every object still registered for one, reachable or not, until none is left: at the
/// runtime's shutdown no object is collected any more, and what finalizers release (native operations, records)
/// would be lost otherwise. Finalizers of objects of an earlier run do nothing. Main thread.
void VelmirGCFinalizeAll();
/// Removes the object's pending finalization (GC.SuppressFinalize); null is ignored; attached threads.
void VelmirGCSuppressFinalize(VelmirObject* object);
