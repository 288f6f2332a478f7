// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The marking core of the collection of unreferenced objects: a set of tracked objects, some of them roots,
// and a traversal that follows every reference of each reached object (through the reference-remapping
// walk under flags 0x2002000, without write-back) and marks the tracked objects it meets. What stays
// unmarked afterwards is referenced by nothing reachable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class Object;
struct Type;
class GenericSlowGarbageCollector;
struct TypeAttributeKind;

// The scripting layer's part of the collection: the managed objects that keep native objects alive. Installed
// by the scripting layer; without it managed references are not traced.
class IUnusedAssetManagedTracer
{
public:
    /// Starts a walk over the managed heap; every managed wrapper found alive marks its native object's ID.
    virtual void Begin(GenericSlowGarbageCollector& collector, size_t capacity) = 0;
    /// Walks the managed objects reachable from a script behaviour's script instance.
    virtual void TraceScriptInstance(Object& scriptBehaviour) = 0;
    /// Walks the objects reachable from static fields.
    virtual void TraceStatics() = 0;
    virtual void End() = 0;
    /// The script runtime's notice that these script behaviours are about to be unloaded.
    virtual void NotifyUnloading(const InstanceID* ids, size_t count) = 0;

protected:
    ~IUnusedAssetManagedTracer() = default;
};

// One tracked object. Bits: 0..28 runtime type index, 29 marked (reached), 30 persistent, 31 root.
struct CollectEntry
{
    Object* object;
    uint32_t bits;
};
static_assert(sizeof(CollectEntry) == 16);

class GenericSlowGarbageCollector final : public GenerateIDFunctor
{
public:
    static constexpr uint32_t kTypeIndexMask = 0x1FFFFFFF;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kRootBit = 1u << 31;
    // The flags of the marking walk: the unused-asset collection's remap passes.
    static constexpr TransferFlags kTraversalFlags = kTransferUnusedAssetCollection | kTransferTypeComparison;

    /// The entry array and stacks are allocated under `label`.
    explicit GenericSlowGarbageCollector(MemLabelId label);
    virtual ~GenericSlowGarbageCollector() = default;

    /// The class attribute kind whose classes are kept alive but never visited; added to the type registry's
    /// kinds by RegisterCollectorAttributeKinds before its numbering.
    static TypeAttributeKind& GetNoTraversalKind();
    static void RegisterCollectorAttributeKinds();

    /// A class's direct report of its references, used in place of the remapping walk for objects of exactly
    /// that class: marks (MarkInstanceID) what the object keeps alive; `persistent` is the entry's bit 30.
    using FastPath = void (*)(Object& object, bool persistent, GenericSlowGarbageCollector& collector);
    static constexpr int kMaxFastPaths = 16;
    /// Installs (or with null removes) the fast path of a class; at most kMaxFastPaths classes, a further one
    /// is refused with an error. Main thread, start-up (and tests).
    static void SetFastPath(const Type* type, FastPath path);
    static FastPath GetFastPath(const Type* type);

    /// With a tracer, script behaviours are visited through their managed fields instead of their serialized
    /// data.
    void SetManagedTracer(IUnusedAssetManagedTracer* tracer) { m_ManagedTracer = tracer; }

    /// Tracks a live object. A root is marked at once and visited by Traverse; the others wait to be reached.
    /// Main thread, before CreateObjectMapping.
    void AddObject(Object* object, bool root);
    /// Indexes the tracked objects not marked yet by instance ID; only they can be reached by references.
    void CreateObjectMapping();
    /// Marks the tracked object of `id` and queues it to be visited. IDs of 0, of untracked objects, of roots
    /// and of objects already marked are ignored. Systems that keep objects alive call this before Traverse.
    void MarkInstanceID(InstanceID id);
    /// The reference walk's answer: marks as MarkInstanceID and returns the ID unchanged.
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) override;
    /// Visits the roots from the last added to the first (through an atomically decremented cursor), each
    /// followed by everything it marked (last marked first), then whatever MarkInstanceID queued. Game objects
    /// and transforms report their links directly, so do classes with a fast path; everything else through the
    /// remapping walk. Loads nothing.
    /// Main thread.
    void Traverse();

    size_t GetEntryCount() const { return m_Entries.size(); }
    const CollectEntry& GetEntry(size_t index) const { return m_Entries[index]; }
    bool IsMarked(size_t index) const { return (m_Entries[index].bits & kMarkedBit) != 0; }

private:
    void DrainPending();
    void Visit(int32_t index);

    dynamic_array<CollectEntry> m_Entries;
    dynamic_array<int32_t> m_Roots;
    dynamic_array<int32_t> m_Pending;
    core::hash_map<InstanceID, int32_t> m_EntryByID;
    PPtrRemapTransfer m_Transfer;
    std::atomic<int32_t> m_RootCursor{0};
    IUnusedAssetManagedTracer* m_ManagedTracer = nullptr;
};
