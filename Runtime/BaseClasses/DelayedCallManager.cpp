// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/DelayedCallManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Calls look their object up in memory only: a call bound to an object that was destroyed or unloaded is
// dropped, never a reason to load it again.
Object* FindLoadedObject(InstanceID id)
{
    return InstanceIDToObjectThreadSafe(id, true);
}
} // namespace

// The end iterator is the cursor's idle value, meaning no pass is running. It is taken from
// m_Records, which therefore has to be declared before m_PassCursor.
DelayedCallManager::DelayedCallManager(MemLabelId label) : GlobalGameManager(label), m_PassCursor(m_Records.end()), m_PassStamp(0)
{
}

// Runs no cleanup callbacks; CleanupBeforeDestroy has to come first, or queued user data is
// dropped without its cleanup.
DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

// Queues a call and returns true. On false nothing was stored and `cleanup` has not run, so the
// user data stays with the caller.
bool DelayedCallManager::CallDelayed(DelayedCallback callback, InstanceID objectInstanceID, void* userData,
                                     DelayedCallCleanup cleanup, int32_t mode, float delaySeconds, float repeatRateSeconds)
{
    KORVA_ASSERT_MAIN_THREAD();
    // A NaN time compares false with every other one, so the ordered set would misplace it and the due-record
    // scan would stop in front of it for good; an infinite one never comes due or always is.
    if (!std::isfinite(delaySeconds) || !std::isfinite(repeatRateSeconds))
        return false;
    const TimeManager& time = GetTimeManager();
    // The largest double is neutral for the minimum below. With both rate flags the earlier clock
    // wins: fixed time 10.0 and dynamic time 10.013 give base 10.0, so a delay of 0.5 falls due at
    // 10.5. With neither flag the current time is used.
    double base = std::numeric_limits<double>::max();
    if ((mode & kRunFixedFrameRate) != 0)
        base = time.GetFixedTime();
    if ((mode & kRunDynamicFrameRate) != 0)
        base = std::min(time.GetDynamicTime(), base);
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = time.GetCurTime();

    DelayedCallRecord record;
    record.time = static_cast<double>(delaySeconds) + base;
    // A call made in frame 100 gets 101, and Update passes over it while the frame count is still
    // 100. The value -1 never holds a record back.
    record.frame = (mode & kWaitForNextFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    record.repeatRate = repeatRateSeconds;
    record.repeat = repeatRateSeconds != 0.0f ? 1 : 0;
    record.userData = userData;
    record.callback = callback;
    record.cleanup = cleanup;
    record.object = objectInstanceID;
    record.mode = mode;
    // A record added from inside a callback carries the running pass's stamp and is skipped until
    // a later pass, even with zero delay. One added between passes is eligible at once, because
    // Update raises the stamp first.
    record.stamp = m_PassStamp;
    m_Records.insert(record);
    return true;
}

// Removes a record while a pass may be running. If it is the one the pass would visit next, the
// cursor steps over it first, since erasing invalidates iterators to it. Code that a callback can
// reach must erase through here.
void DelayedCallManager::EraseRecord(RecordIterator record)
{
    if (record == m_PassCursor)
        ++m_PassCursor;
    m_Records.erase(record);
}

// Runs the due calls whose mode shares a bit with `modeMask`, in time order. Time and frame are
// read once, so the whole pass judges records by the same values.
void DelayedCallManager::Update(int32_t modeMask)
{
    KORVA_ASSERT_MAIN_THREAD();
    const TimeManager& time = GetTimeManager();
    const double now = time.GetCurTime();
    const int32_t frame = time.GetFrameCount();
    ++m_PassStamp;

    RecordIterator position = m_Records.begin();
    // Records are sorted by time, so the first one still in the future ends the pass.
    while (position != m_Records.end() && position->time <= now)
    {
        // Fixed before the callback runs: cancellations from inside it move the cursor past what they remove.
        m_PassCursor = std::next(position);
        // Copied because the set's own record is erased before the callback and cleanup use its
        // fields.
        const DelayedCallRecord record = *position;
        // Skipped records stay queued: those for another mask, those added during this pass, and
        // those waiting for a later frame.
        const bool skip = (record.mode & modeMask) == 0 || record.stamp == m_PassStamp || record.frame > frame;
        if (!skip)
        {
            Object* object = FindLoadedObject(record.object);
            if (object == nullptr)
            {
                // The object is gone, so the callback is dropped, repeating or not, and only the
                // user data is released. A plain erase suffices, as the cursor is already past
                // this record.
                m_Records.erase(position);
                if (record.cleanup != nullptr)
                    record.cleanup(record.userData);
            }
            else if (record.repeat != 0)
            {
                // The copy keeps its stamp: it runs again in this pass only if it sorts after the cursor and
                // is still due.
                DelayedCallRecord next = record;
                // Counted from the scheduled time, not from `now`, so lateness does not add up:
                // due at 2.0 with rate 0.5 and run at 2.1, the next call is due at 2.5.
                next.time += record.repeatRate;
                // Limits such a call to one run per frame, however far behind its time is.
                if ((record.mode & kWaitForNextFrame) != 0)
                    next.frame = frame + 1;
                // Requeued before the callback, so the callback can cancel its own repetition. The
                // return value is ignored and the user data kept for the next run.
                m_Records.insert(next);
                m_Records.erase(position);
                record.callback(object, record.userData);
            }
            else
            {
                m_Records.erase(position);
                // A one-shot callback decides by its result: true has the cleanup release the user
                // data, false leaves it unreleased.
                if (record.callback(object, record.userData) && record.cleanup != nullptr)
                    record.cleanup(record.userData);
            }
        }
        position = m_PassCursor;
    }
    // Back to the idle value, which no record matches.
    m_PassCursor = m_Records.end();
}

// Cancels every matching record of the object, not just the first, by walking the whole set. The
// callback is not run; the cleanup runs once its record has left the set.
template <typename Matches> void DelayedCallManager::CancelMatching(InstanceID objectInstanceID, Matches matches)
{
    for (RecordIterator position = m_Records.begin(); position != m_Records.end();)
    {
        const RecordIterator next = std::next(position);
        if (position->object == objectInstanceID && matches(*position))
        {
            const DelayedCallRecord record = *position;
            EraseRecord(position);
            if (record.cleanup != nullptr)
                record.cleanup(record.userData);
        }
        position = next;
    }
}

void DelayedCallManager::CancelCallDelayed(InstanceID objectInstanceID, DelayedCallback callback, DelayedCallPredicate predicate,
                                           void* predicateArgument)
{
    // A null predicate accepts any user data, so all calls of this callback on the object are
    // cancelled.
    CancelMatching(
        objectInstanceID, [&](const DelayedCallRecord& record)
        { return record.callback == callback && (predicate == nullptr || predicate(record.userData, predicateArgument)); });
}

void DelayedCallManager::CancelCallDelayed2(InstanceID objectInstanceID, DelayedCallback callbackA, DelayedCallback callbackB)
{
    // A null callbackB is ignored, leaving callbackA as the only match.
    CancelMatching(objectInstanceID, [&](const DelayedCallRecord& record)
                   { return record.callback == callbackA || (callbackB != nullptr && record.callback == callbackB); });
}

// From inside its own callback a repeating call is found, as its next run is already queued, while
// a one-shot call is not.
bool DelayedCallManager::HasDelayedCall(InstanceID objectInstanceID, DelayedCallback callback, DelayedCallPredicate predicate,
                                        void* predicateArgument) const
{
    for (const DelayedCallRecord& record : m_Records)
        if (record.object == objectInstanceID && record.callback == callback &&
            (predicate == nullptr || predicate(record.userData, predicateArgument)))
            return true;
    return false;
}

// Empties the queue whatever the due times, including calls that callbacks add meanwhile. Records
// with kRunOnClearAll run once more if their object is loaded; cleanup follows regardless of what
// the callback returned.
void DelayedCallManager::ClearAll()
{
    KORVA_ASSERT_MAIN_THREAD();
    while (!m_Records.empty())
    {
        // The record leaves the set before its callback runs, so a callback that cancels calls of its own
        // object cannot release the same user data a second time.
        const DelayedCallRecord record = *m_Records.begin();
        EraseRecord(m_Records.begin());
        if ((record.mode & kRunOnClearAll) != 0)
        {
            Object* object = FindLoadedObject(record.object);
            if (object != nullptr)
                record.callback(object, record.userData);
        }
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
    }
}

DelayedCallManager& GetDelayedCallManager()
{
    // The cast is unchecked, so the table slot must already hold a DelayedCallManager when this is
    // called.
    return *static_cast<DelayedCallManager*>(GetManagerFromTable(kManagerDelayedCall));
}

void DelayedCallManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void DelayedCallManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void DelayedCallManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void DelayedCallManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void DelayedCallManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
