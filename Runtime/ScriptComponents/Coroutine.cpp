// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/Coroutine.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The managed handles keep their native address, and WaitForSeconds its seconds, in the first field.
constexpr size_t kFirstFieldOffset = 16;

// Delayed-call modes of the steps.
constexpr int32_t kNextFrameMode = kRunDynamicFrameRate | kWaitForNextFrame;
constexpr int32_t kFixedStepMode = kRunFixedFrameRate;
constexpr int32_t kEndOfFrameMode = 32;

// Counts allocated records, not running coroutines: a record that has ended but is still held by
// its managed object is included.
int s_LiveCoroutines = 0;

// Copies the bytes as they are. The caller must pass an object that is not null and a T that
// matches its first field, since neither is checked here.
template <typename T> T ReadFirstField(ScriptingObjectPtr object)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + kFirstFieldOffset, sizeof(T));
    return value;
}

// A stopped coroutine has no behaviour any more, so it yields kInstanceIDNone.
InstanceID OwnerID(const Coroutine& coroutine)
{
    return coroutine.m_Behaviour != nullptr ? coroutine.m_Behaviour->GetInstanceID() : kInstanceIDNone;
}

// A class that could not be found is null and matches nothing, so a yielded value of that kind
// moves on to the later cases of HandleYield.
bool IsClassOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && parent != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}

// The delayed-call manager when it exists (it is gone during the last steps of shutdown).
DelayedCallManager* FindDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTable(kManagerDelayedCall));
}

// Schedules the step; the caller has taken the reference the pending step holds (given back when there is no
// manager to hold the step, or the manager refused a delay that is not a finite number: the coroutine then
// never continues).
void ScheduleStep(Coroutine* coroutine, int32_t mode, float delay)
{
    // The step is filed under the behaviour's instance ID, the same ID CancelSteps searches with.
    // Coroutine::Release is handed over as the clean-up for the reference the step holds.
    DelayedCallManager* calls = FindDelayedCallManager();
    if (calls == nullptr || !calls->CallDelayed(&Coroutine::ContinueCoroutine, OwnerID(*coroutine), coroutine,
                                                &Coroutine::Release, mode, delay, 0.0f))
        Coroutine::Release(coroutine);
}

void ScheduleNextFrame(Coroutine* coroutine)
{
    // Taken before scheduling, because ScheduleStep gives it back when the step is refused.
    // Without it a refusal would drop somebody else's reference.
    ++coroutine->m_RefCount;
    ScheduleStep(coroutine, kNextFrameMode, 0.0f);
}

// Pending steps of the record itself, or of a nested record waited for by it.
bool MatchesRecordOrWaiter(void* userData, void* argument)
{
    const Coroutine* pending = static_cast<const Coroutine*>(userData);
    return pending == argument || pending->m_Waiter == argument;
}

// Compares the names as text, so steps of different coroutines started from methods of the same
// name all match. A coroutine started from an enumerator has no method and is never found by name.
bool MatchesMethodName(void* userData, void* argument)
{
    const Coroutine* pending = static_cast<const Coroutine*>(userData);
    return pending->m_Method != nullptr &&
           std::strcmp(ScriptingMethodGetName(pending->m_Method), static_cast<const char*>(argument)) == 0;
}

bool MatchesEnumerator(void* userData, void* argument)
{
    const Coroutine* pending = static_cast<const Coroutine*>(userData);
    if (pending->GetEnumerator() == argument)
        return true;
    // When a coroutine yields an enumerator, the pending step belongs to the nested record.
    // Stopping the outer one by its enumerator must find that step too, so the waiter is compared
    // as well. This looks one level up only.
    return pending->m_Nested != 0 && pending->m_Waiter != nullptr && pending->m_Waiter->GetEnumerator() == argument;
}

void CancelSteps(InstanceID owner, DelayedCallPredicate predicate, void* argument)
{
    if (DelayedCallManager* calls = FindDelayedCallManager())
        calls->CancelCallDelayed(owner, &Coroutine::ContinueCoroutine, predicate, argument);
}

// MoveNext through the managed stepper when the core module has it, else directly; false when it raised or ended.
bool InvokeMoveNext(Coroutine* coroutine, ScriptingExceptionPtr* exception)
{
    const InstanceID owner = OwnerID(*coroutine);
    ScriptingObjectPtr enumerator = coroutine->GetEnumerator();
    ScriptingMethodPtr stepper = GetCoreScriptingClasses().setupCoroutineInvokeMoveNext;
    if (stepper != nullptr)
    {
        // The managed side writes its answer through this address. It starts at 0, so a call that
        // raises before writing counts as ended.
        uint8_t result = 0;
        ScriptingCall call(stepper);
        call.SetLogContext(owner);
        call.AddObject(enumerator);
        call.AddIntPtr(&result);
        call.Invoke(exception);
        return *exception == nullptr && result != 0;
    }
    ScriptingCall call(enumerator, coroutine->m_MoveNext);
    call.SetLogContext(owner);
    ScriptingObjectPtr result = call.Invoke(exception);
    return *exception == nullptr && result != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(result));
}

void HandleYield(Coroutine* coroutine, ScriptingObjectPtr value);

// Reads the value just yielded and arranges the next step. A path that takes no reference here
// ends the coroutine, because nothing keeps it once the current holder lets go.
void ProcessCurrent(Coroutine* coroutine)
{
    ScriptingCall call(coroutine->GetEnumerator(), coroutine->m_Current);
    call.SetLogContext(OwnerID(*coroutine));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr current = call.Invoke(&exception);
    if (exception != nullptr)
        return; // logged by the call; the coroutine ends
    if (current == nullptr)
        ScheduleNextFrame(coroutine);
    else
        HandleYield(coroutine, current);
}

void WaitForCoroutine(Coroutine* coroutine, Coroutine* other)
{
    ScriptBehaviour* behaviour = coroutine->m_Behaviour;
    // The other coroutine has already finished and will wake nobody, so this one goes on within
    // the same call and not in a later frame.
    if (other->m_Done != 0)
    {
        Coroutine::ContinueCoroutine(behaviour, coroutine);
        return;
    }
    // A record has room for one waiter. The second one is turned away without taking a reference,
    // so it does not continue after this yield.
    if (other->m_Waiter != nullptr)
    {
        KORVA_LOG_MESSAGE(kLogModeLog, OwnerID(*coroutine),
                          "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait "
                          "for another coroutine!");
        return;
    }
    // This reference belongs to the wait and keeps the waiter alive without a scheduled step. It
    // is dropped when the other coroutine ends or is released, or when the waiter is stopped.
    ++coroutine->m_RefCount;
    other->m_Waiter = coroutine;
    coroutine->m_WaitingFor = other;
}

bool ContinueAfterOperation(Object* object, void* userData)
{
    return Coroutine::ContinueCoroutine(object, userData);
}

void CompleteOperation(Object* object, void* userData)
{
    ContinueAfterOperation(object, userData);
}

void WaitForOperation(Coroutine* coroutine, AsyncOperation* operation)
{
    // One reference serves all three outcomes: the first two pass it to a next-frame step, the
    // last one to the operation's callback, which gets Coroutine::Release as its clean-up.
    ++coroutine->m_RefCount;
    if (operation->IsDone())
    {
        ScheduleStep(coroutine, kNextFrameMode, 0.0f);
        return;
    }
    // The callback already set belongs to another coroutine and must not be replaced, or that one
    // would never wake. This coroutine reports the error and goes on in the next frame.
    if (operation->HasCoroutineCallback())
    {
        KORVA_ERROR_OBJECT(OwnerID(*coroutine), "This asynchronous operation is already being yielded from another "
                                                "coroutine. An asynchronous operation can only be yielded once.");
        ScheduleStep(coroutine, kNextFrameMode, 0.0f);
        return;
    }
    operation->SetCoroutineCallback(&CompleteOperation, coroutine->m_Behaviour, coroutine, &Coroutine::Release);
    // The new operation is retained before the old one is released, so yielding the same operation
    // again cannot drop its last reference in between.
    operation->AddRef();
    if (AsyncOperation* previous = coroutine->m_AsyncOperation)
        previous->Release();
    coroutine->m_AsyncOperation = operation;
}

// Chooses how to wait from the class of the yielded value. Each kind of wait takes one reference
// before it hands the coroutine on, and whatever is not recognised waits for the next frame.
void HandleYield(Coroutine* coroutine, ScriptingObjectPtr value)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    if (IsClassOrSubclass(klass, core.waitForSeconds))
    {
        const float seconds = ReadFirstField<float>(value);
        // The delayed-call manager refuses both; the coroutine ends here instead of stalling every other one.
        if (std::isnan(seconds))
            KORVA_ERROR_OBJECT(OwnerID(*coroutine),
                               "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
        else if (std::isinf(seconds))
            KORVA_ERROR_OBJECT(OwnerID(*coroutine), "WaitForSeconds(%s) is refused: the wait time must be a finite number.",
                               seconds > 0.0f ? "Infinity" : "-Infinity");
        // Taken for a refused wait time as well: ScheduleStep then gives it back, so the count
        // stays balanced and the coroutine ends.
        ++coroutine->m_RefCount;
        ScheduleStep(coroutine, kNextFrameMode, seconds);
        return;
    }
    if (IsClassOrSubclass(klass, core.waitForFixedUpdate))
    {
        ++coroutine->m_RefCount;
        ScheduleStep(coroutine, kFixedStepMode, 0.0f);
        return;
    }
    if (IsClassOrSubclass(klass, core.waitForEndOfFrame))
    {
        ++coroutine->m_RefCount;
        ScheduleStep(coroutine, kEndOfFrameMode, -1.0f);
        return;
    }
    ScriptingClassPtr enumeratorInterface = GetCommonScriptingClasses().iEnumerator;
    if (enumeratorInterface != nullptr && ScriptingClassIsSubclassOf(klass, enumeratorInterface))
    {
        // The wait reference; handed to the next-frame step or kept until the nested coroutine ends.
        ++coroutine->m_RefCount;
        Coroutine* nested = nullptr;
        // CreateCoroutine runs the nested coroutine's first step at once. False means that it
        // could not start or that this step raised, so the wait reference is returned and the
        // outer coroutine ends too.
        if (!coroutine->m_Behaviour->CreateCoroutine(value, nullptr, &nested))
        {
            Coroutine::Release(coroutine);
            return;
        }
        // Success without a record means that the nested coroutine is already over. There is
        // nothing to wait for, so the outer one resumes in the next frame.
        if (nested == nullptr)
        {
            ScheduleStep(coroutine, kNextFrameMode, 0.0f);
            return;
        }
        // Both records are marked so that stopping the outer coroutine also cancels the nested
        // one. A wait on a coroutine that was started separately sets no mark here, and that
        // coroutine keeps running when its waiter is stopped.
        nested->m_Nested = 1;
        coroutine->m_Nested = 1;
        nested->m_Waiter = coroutine;
        coroutine->m_WaitingFor = nested;
        return;
    }
    if (IsClassOrSubclass(klass, core.coroutine))
    {
        // A handle without a native record falls through to the next-frame wait at the end.
        if (Coroutine* other = ReadFirstField<Coroutine*>(value))
        {
            WaitForCoroutine(coroutine, other);
            return;
        }
    }
    if (IsClassOrSubclass(klass, core.asyncOperation))
    {
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(value))
        {
            WaitForOperation(coroutine, operation);
            return;
        }
    }
    ScheduleNextFrame(coroutine);
}

// Every record is deleted here, which keeps the live count in step with the allocations in
// CreateCoroutine.
void FreeRecord(Coroutine* coroutine)
{
    --s_LiveCoroutines;
    delete coroutine;
}
} // namespace

// Runs one step and arranges what follows. False means that the last reference is gone, so the
// caller may not touch the record unless it holds one itself. A record lives by its count: in
// CreateCoroutine it starts at 1, Run raises it to 2 for the step and drops it to 1, a yield of
// null schedules a step and makes it 2, and the creator's release leaves 1 for the pending step.
bool Coroutine::Run(Coroutine* coroutine, bool* exceptionRaised)
{
    ++coroutine->m_RefCount;
    ScriptingExceptionPtr exception = nullptr;
    const bool more = InvokeMoveNext(coroutine, &exception);
    // Only the reference taken above is left, so all other holders let go while the script ran. It
    // must be read before Release, which then tears the record down.
    const bool stoppedDuringStep = coroutine->m_RefCount == 1;
    Release(coroutine);
    if (stoppedDuringStep)
        return false;
    // The waiter is not resumed after an exception. It is let go when this record's last reference
    // drops, so it ends as well.
    if (exception != nullptr)
    {
        *exceptionRaised = true;
        return true;
    }
    if (more)
    {
        // Stop clears the behaviour. A coroutine stopped during its own step still has references
        // here, but its yielded value is ignored and no new step is scheduled.
        if (coroutine->m_Behaviour != nullptr)
            ProcessCurrent(coroutine);
        return true;
    }

    // Resuming the waiter runs script code that may drop other references, so the record is held
    // until its final state has been read.
    ++coroutine->m_RefCount;
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        // Both links are cut before the waiter runs, because its next step may start a new wait
        // and fill them again.
        coroutine->m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            // Set before the waiter runs: if it yields this same coroutine again, it goes straight
            // on instead of waiting for an end that has already happened.
            coroutine->m_Done = 1;
            bool waiterRaised = false;
            Run(waiter, &waiterRaised);
        }
        // Gives back the reference the waiter took when it began to wait.
        Release(waiter);
    }
    // Read before Release, since the record may be freed by it.
    const bool lastReference = coroutine->m_RefCount == 1;
    Release(coroutine);
    return !lastReference;
}

bool Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    KORVA_ASSERT_MAIN_THREAD();
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // A stopped coroutine has no behaviour and therefore never matches. Such a call is reported
    // and runs nothing.
    if (object != nullptr && object == coroutine->m_Behaviour)
    {
        bool raised = false;
        return Run(coroutine, &raised);
    }
    KORVA_ERROR("Coroutine continue failure");
    return true;
}

// Drops one reference and, with the last one, takes the record out of everything that points at
// it. The memory goes only if no managed object holds the record; otherwise CleanupCoroutine frees
// it later.
void Coroutine::Release(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_Done = 1;
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        // The links are cut first, because releasing the waiter may tear it down in turn, and it
        // must not write back into this record. The waiter is let go without being run.
        coroutine->m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* waited = coroutine->m_WaitingFor)
    {
        // The coroutine waited for goes on running, but it must not keep a pointer to a record
        // that is about to disappear.
        waited->m_Waiter = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_ListNode.RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        // Detached before the operation is released, so it keeps no callback with a pointer to
        // this record.
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    ScriptingObjectHandle::Release(coroutine->m_Enumerator);
    if (coroutine->m_HeldByManagedObject == 0)
        FreeRecord(coroutine);
}

// Takes the coroutine out of its behaviour's list and ends a wait for another coroutine or an
// operation. It does not cancel the coroutine's own delayed step, which the stop methods do before
// they call it. The record may be freed on return.
void Coroutine::Stop(Coroutine* coroutine)
{
    coroutine->m_ListNode.RemoveFromList();
    // Kept in a local, because the member is cleared at once to mark the coroutine as stopped,
    // while its ID is still needed to cancel the nested steps.
    ScriptBehaviour* behaviour = coroutine->m_Behaviour;
    coroutine->m_Behaviour = nullptr;
    if (Coroutine* other = coroutine->m_WaitingFor)
    {
        // Must come before the cancelling below. That may drop the nested record's last reference,
        // and its Release would then release this waiter a second time.
        other->m_Waiter = nullptr;
        coroutine->m_WaitingFor = nullptr;
        if (coroutine->m_Nested != 0 && other->m_Nested != 0 && behaviour != nullptr)
            CancelSteps(behaviour->GetInstanceID(), &MatchesRecordOrWaiter, other);
        Release(coroutine);
        return;
    }
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        // The operation's completion callback held the wait reference: detach it and drop that reference here.
        if (operation->HasCoroutineCallback() && !operation->IsDone())
        {
            operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
            Release(coroutine);
        }
    }
}

// Lets go on behalf of the managed object. If references remain, only the mark is cleared and the
// last Release frees the record; if the count is already 0, it is freed here. That way exactly one
// side deletes it.
void Coroutine::CleanupCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr || coroutine->m_HeldByManagedObject == 0)
        return;
    if (coroutine->m_RefCount != 0)
    {
        coroutine->m_HeldByManagedObject = 0;
        return;
    }
    if (coroutine->IsInList())
    {
        KORVA_ERROR("coroutine->IsInList()");
        coroutine->m_ListNode.RemoveFromList();
    }
    FreeRecord(coroutine);
}

ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().coroutine;
    if (coroutine == nullptr || klass == nullptr)
        return nullptr;
    ScriptingObjectPtr handle = ScriptingInstantiateObject(klass);
    if (handle == nullptr)
        return nullptr;
    // Set only once the managed object exists. From here on the last Release leaves the memory
    // alone, so the pointer stored in the object stays valid after the coroutine has ended.
    coroutine->m_HeldByManagedObject = 1;
    std::memcpy(reinterpret_cast<char*>(handle) + kFirstFieldOffset, &coroutine, sizeof(coroutine));
    return handle;
}

// Gives back the pointer WrapCoroutine stored. The record may belong to a coroutine that has
// already ended.
Coroutine* GetCoroutineFromHandle(ScriptingObjectPtr handle)
{
    return handle != nullptr ? ReadFirstField<Coroutine*>(handle) : nullptr;
}

int GetLiveCoroutineCount()
{
    return s_LiveCoroutines;
}

// --- script behaviour members ----------------------------------------------------------------------------------

bool ScriptBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** record)
{
    *record = nullptr;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Implementations of the enumerator interface's two methods on the object's class.
    const bool isEnumerator = enumerator != nullptr && common.iEnumerator != nullptr &&
                              ScriptingClassIsSubclassOf(ScriptingObjectGetClass(enumerator), common.iEnumerator);
    ScriptingMethodPtr moveNext =
        isEnumerator ? ScriptingObjectGetVirtualMethod(enumerator, common.iEnumeratorMoveNext) : nullptr;
    ScriptingMethodPtr current =
        isEnumerator ? ScriptingObjectGetVirtualMethod(enumerator, common.iEnumeratorGetCurrent) : nullptr;
    const char* methodName = method != nullptr ? ScriptingMethodGetName(method) : nullptr;
    // Both methods are needed for every step, so an object that is null or not an enumerator is
    // turned away before anything is allocated.
    if (moveNext == nullptr || current == nullptr)
    {
        if (methodName != nullptr)
            KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(), "Coroutine '%s' couldn't be started!", methodName);
        else
            KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(), "Coroutine couldn't be started!");
        return false;
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && (gameObject->GetActivationState() & kDeactivatingSecondPhase) != 0)
    {
        if (methodName != nullptr)
            KORVA_ERROR_OBJECT(GetInstanceID(),
                               "Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                               methodName, gameObject->GetName());
        else
            KORVA_ERROR_OBJECT(GetInstanceID(),
                               "Coroutine couldn't be started because the game object '%s' is being deactivated!",
                               gameObject->GetName());
        return false;
    }

    Coroutine* coroutine = new Coroutine;
    ++s_LiveCoroutines;
    // Between steps native code alone refers to the enumerator, so a strong handle has to keep it
    // from being collected.
    ScriptingObjectHandle::AcquireStrong(coroutine->m_Enumerator, enumerator);
    coroutine->m_Method = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    coroutine->m_RefCount = 1; // the creator's
    if (!m_Coroutines)
        m_Coroutines = std::make_unique<List<Coroutine>>();
    // Listed before the first step, so a script that stops its coroutines during that step finds
    // this one.
    m_Coroutines->PushBack(coroutine->m_ListNode);

    bool raised = false;
    Coroutine::Run(coroutine, &raised);
    // More than the creator's reference means that a step or a wait is holding the record. It is
    // read before the release, which frees a coroutine that has already finished.
    const bool pending = coroutine->m_RefCount > 1;
    Coroutine::Release(coroutine); // the creator's reference
    // The record is gone at this point, so the caller gets null. The result is true for a
    // coroutine that ended in its first step and false if that step raised.
    if (!pending)
        return !raised;
    *record = coroutine;
    return true;
}

Coroutine* ScriptBehaviour::TryCreateCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    // The result of a method that does not return an enumerator is never run as a coroutine.
    if (!MethodReturnsEnumerator(method))
        return nullptr;
    Coroutine* record = nullptr;
    CreateCoroutine(returned, method, &record);
    return record;
}

Coroutine* ScriptBehaviour::StartCoroutineManaged2(ScriptingObjectPtr enumerator)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Coroutine couldn't be started because the the game object '%s' is inactive!",
                           GetName());
        return nullptr;
    }
    // Null is returned both when the start fails and when the coroutine finishes within its first
    // step.
    Coroutine* record = nullptr;
    CreateCoroutine(enumerator, nullptr, &record);
    return record;
}

Coroutine* ScriptBehaviour::StartCoroutineManaged(const char* methodName, ScriptingObjectPtr value)
{
    KORVA_ASSERT_MAIN_THREAD();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                           methodName, GetName());
        return nullptr;
    }
    ScriptingMethodPtr method = FindMethod(methodName);
    if (method == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Coroutine '%s' couldn't be started!", methodName);
        return nullptr;
    }
    return InvokeMethodOrCoroutine(method, value);
}

void ScriptBehaviour::StopCoroutine(const char* methodName)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (methodName == nullptr)
        return;
    // Cancels the pending steps of all coroutines with this method name. Those kept alive by
    // nothing else leave the list with their last reference, so the loop below meets only the ones
    // that are held in another way.
    CancelSteps(GetInstanceID(), &MatchesMethodName, const_cast<char*>(methodName));
    if (!m_Coroutines)
        return;
    for (ListNode<Coroutine>* node = m_Coroutines->GetFirst(); node != nullptr; node = m_Coroutines->GetNext(node))
    {
        Coroutine* coroutine = node->GetOwner();
        if (coroutine->m_Method != nullptr && std::strcmp(ScriptingMethodGetName(coroutine->m_Method), methodName) == 0)
        {
            Coroutine::Stop(coroutine);
            // Stop has unlinked the node and may have freed its record, so the loop cannot go on
            // from it. Only the first match is stopped here.
            return;
        }
    }
}

void ScriptBehaviour::StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    // The enumerator is matched by identity, so the caller has to pass the same object the
    // coroutine was started with.
    CancelSteps(GetInstanceID(), &MatchesEnumerator, enumerator);
    if (!m_Coroutines)
        return;
    for (ListNode<Coroutine>* node = m_Coroutines->GetFirst(); node != nullptr; node = m_Coroutines->GetNext(node))
    {
        Coroutine* coroutine = node->GetOwner();
        if (coroutine->GetEnumerator() == enumerator)
        {
            Coroutine::Stop(coroutine);
            return;
        }
    }
}

void ScriptBehaviour::StopCoroutineManaged(Coroutine* record)
{
    if (record == nullptr)
        return;
    // A record that already ended may still be held by its managed handle: it is no longer in the list.
    if (record->m_Behaviour != this)
        return;
    // Cancelling the steps of the nested coroutine it waits for may drop its last reference: hold one meanwhile.
    ++record->m_RefCount;
    CancelSteps(GetInstanceID(), &MatchesRecordOrWaiter, record);
    // Stop clears the behaviour, so this second check avoids stopping a record that was already
    // stopped during the cancelling.
    if (record->m_Behaviour == this)
        Coroutine::Stop(record);
    // Suppose the record waited for a nested coroutine. Its count was 1 for the wait and 2 with
    // the hold; the nested record's end brings it back to 1, and this release to 0. For a record
    // that had ended but is held by its managed object, the count goes from 0 to 1 and back, and
    // the memory stays.
    Coroutine::Release(record);
}

void ScriptBehaviour::StopAllCoroutines()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (!HasCoroutines())
        return;
    // The steps are cancelled first, so that Stop has only the remaining waits to undo.
    CancelSteps(GetInstanceID(), nullptr, nullptr);
    // The first node is fetched anew each time, because Stop unlinks it and may free its record.
    // That unlinking is also what brings the loop to an end.
    while (ListNode<Coroutine>* node = m_Coroutines->GetFirst())
        Coroutine::Stop(node->GetOwner());
}
