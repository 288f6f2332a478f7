// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How managed wrappers end the life of the native objects they hold when those are not engine Objects.
//
// The registered native functions are thin instantiations of these templates by the owning classes:
//   "KorvaEngine.AsyncOperation::InternalDestroy"  -> ReleaseAsyncOperationFromScript(operation)
//   "KorvaEngine.CullingGroup::DisposeInternal"    -> DisposeCullingGroup(group)
//   "KorvaEngine.CullingGroup::FinalizerFailure"   -> FinalizeUndisposedCullingGroup(group)
// A type plugs in with what these touch: an operation is a thread-shared object (`Release`) with a handle on
// its managed object (`ReleaseManagedHandle`); a culling group is destroyed through its destructor, which
// leaves the culling system's list of groups, and its memory belongs to label Culling.
#pragma once

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/EndOfFrameCallback.h"

/// Logs the error for a culling group whose managed wrapper was finalised without Dispose; any thread.
void ReportUndisposedCullingGroup();

/// The managed wrapper lets go of its operation: the operation's handle on the wrapper is released, then the
/// wrapper's reference is dropped (destroying the operation when it was the last one). Null is ignored. Runs on
/// the finalizer thread; the reference count is atomic, so other holders may release concurrently.
template <typename Operation> void ReleaseAsyncOperationFromScript(Operation* operation)
{
    if (operation == nullptr)
        return;
    operation->ReleaseManagedHandle();
    operation->Release();
}

/// Destroys a culling group and frees its memory under label Culling; null frees nothing. Main thread: the
/// destructor changes the culling system's list of groups, which has no lock of its own.
template <typename Group> void DisposeCullingGroup(Group* group)
{
    if (group == nullptr)
        return;
    group->~Group();
    FreeMemory(group, kMemCulling);
}

// Carries a culling group from the finalizer thread to the main thread and disposes it there, then itself.
template <typename Group> class DeferredCullingGroupDisposal final : public EndOfFrameCallback
{
public:
    explicit DeferredCullingGroupDisposal(Group* group) : m_Group(group) {}
    void Invoke() override
    {
        DisposeCullingGroup(m_Group);
        KORVA_DELETE(this, kMemCulling);
    }

private:
    Group* m_Group;
};

/// The wrapper of a group that was never disposed is being finalised: logs the error at once, on the finalizer
/// thread, and hands the destruction to the main thread, which disposes the group at the end of the frame.
template <typename Group> void FinalizeUndisposedCullingGroup(Group* group)
{
    ReportUndisposedCullingGroup();
    if (group == nullptr)
        return;
    RegisterEndOfFrameCallback(KORVA_NEW(DeferredCullingGroupDisposal<Group>, kMemCulling)(group), false);
}
