// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Timed callbacks bound to an object: invocations of a script method by name, coroutine steps, the delayed start
// of script behaviours, delayed destruction. The player loop runs the due ones from its own steps; a call whose
// object is gone is dropped and its user data released. Main thread only.
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"

/// The call. For a one-shot call the result says whether the user data is to be released now.
using DelayedCallback = bool (*)(Object* object, void* userData);
/// Releases the user data.
using DelayedCallCleanup = void (*)(void* userData);
/// Selects records by their user data when cancelling or querying.
using DelayedCallPredicate = bool (*)(void* userData, void* argument);

// Mode bits of a call.
enum DelayedCallMode : int32_t
{
    kRunFixedFrameRate = 1,   // timed on the fixed-step clock; run by the fixed-step pass
    kRunDynamicFrameRate = 2, // timed on the variable-step clock; run by the per-frame passes
    kRunStartupFrame = 4,     // run by the start-of-frame pass
    kWaitForNextFrame = 8,    // never in the frame it was scheduled in (set again at each repetition)
    kRunOnClearAll = 64,      // called once more when the manager is emptied
};

struct DelayedCallRecord
{
    double time;      // due time in seconds on the clock chosen by the mode
    int32_t frame;    // earliest frame count at which it may run; -1 = any
    float repeatRate; // seconds added to time at each repetition
    uint8_t repeat;   // repeatRate != 0
    void* userData;
    DelayedCallback callback;
    DelayedCallCleanup cleanup; // may be null
    InstanceID object;
    int32_t mode;
    int32_t stamp; // the manager's pass stamp at insertion
};

class DelayedCallManager : public GlobalGameManager
{
public:
    explicit DelayedCallManager(MemLabelId label);
    /// Frees any records left without calling anything.
    ~DelayedCallManager() override;

    const Type* GetType() const override { return TypeOf<DelayedCallManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Empties the manager (ClearAll), then leaves the manager table.
    void CleanupBeforeDestroy() override;

    /// Schedules `callback` for the object `objectInstanceID`, `delaySeconds` after the time the mode selects,
    /// repeating every `repeatRateSeconds` unless it is 0. A delay or repeat rate that is NaN or infinite is
    /// refused: false, nothing scheduled and the cleanup not run (the caller still owns the user data and reports
    /// the refusal under its own name). Such a time would break the set's ordering and stall every later call.
    bool CallDelayed(DelayedCallback callback, InstanceID objectInstanceID, void* userData, DelayedCallCleanup cleanup,
                     int32_t mode, float delaySeconds, float repeatRateSeconds);
    /// One pass over the due records whose mode shares a bit with `modeMask`.
    void Update(int32_t modeMask);
    /// Cancels every record of the object with `callback` for which `predicate` (if given) holds; the cleanup
    /// runs, the callback does not.
    void CancelCallDelayed(InstanceID objectInstanceID, DelayedCallback callback, DelayedCallPredicate predicate,
                           void* predicateArgument);
    /// Cancels every record of the object whose callback is `callbackA` or `callbackB` (which may be null).
    void CancelCallDelayed2(InstanceID objectInstanceID, DelayedCallback callbackA, DelayedCallback callbackB);
    /// True when a record of the object with `callback` exists for which `predicate` (if given) holds.
    bool HasDelayedCall(InstanceID objectInstanceID, DelayedCallback callback, DelayedCallPredicate predicate,
                        void* predicateArgument) const;
    /// Empties the manager: records with kRunOnClearAll whose object exists are called first; every cleanup
    /// runs. Records scheduled meanwhile are emptied too.
    void ClearAll();

    size_t GetRecordCount() const { return m_Records.size(); }

    /// The pending calls are not serialized: the manager's form is GlobalGameManager's.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { GlobalGameManager::Transfer(transfer); }

private:
    struct RecordLess
    {
        bool operator()(const DelayedCallRecord& a, const DelayedCallRecord& b) const { return a.time < b.time; }
    };
    template <typename T> struct RecordAllocator
    {
        using value_type = T;
        RecordAllocator() = default;
        template <typename U> RecordAllocator(const RecordAllocator<U>&) {}
        T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemManager, count * sizeof(T), alignof(T))); }
        void deallocate(T* pointer, size_t) { KORVA_FREE(kMemManager, pointer); }
        template <typename U> bool operator==(const RecordAllocator<U>&) const { return true; }
    };
    // Ordered by time; a record is inserted after all records of equal time.
    using RecordSet = std::multiset<DelayedCallRecord, RecordLess, RecordAllocator<DelayedCallRecord>>;
    using RecordIterator = RecordSet::iterator;

    void EraseRecord(RecordIterator record);
    template <typename Matches> void CancelMatching(InstanceID objectInstanceID, Matches matches);

    RecordSet m_Records;
    RecordIterator m_PassCursor; // the record the running pass visits next; end() between passes
    int32_t m_PassStamp;
};

/// The manager in its table slot; it exists once the global managers are loaded. Main thread.
DelayedCallManager& GetDelayedCallManager();
