// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Threading: Thread, Monitor, Interlocked, SynchronizationContext, ManualResetEvent; and
// System.AppDomain with its UnhandledException event, raised from the runtime's unhandled-exception report.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Per-thread managed references live in handles: the collector does not scan thread_local memory.
struct ThreadRecord
{
    // Session in which the two handles below were made. CurrentRecord compares it with the running
    // session to decide whether they can still be used.
    uint32_t session = 0;
    // Handle to this thread's managed Thread object. 0 means none has been made yet in this
    // session.
    uint32_t threadObject = 0;
    // Handle to the current SynchronizationContext. 0 means that none is set.
    uint32_t context = 0;
    // Managed thread id, where 0 means not yet assigned. It is a plain number, so it outlives a
    // session change while the handles do not.
    int32_t id = 0;
};
thread_local ThreadRecord t_Thread;
// Starts at 2 because CurrentRecord gives id 1 to the main thread without drawing from this
// counter.
std::atomic<int32_t> s_NextThreadId{2};

// Way in to the thread-local record: it drops stale handles and assigns the id before anyone reads
// them. Reading t_Thread directly would skip both steps. The reference belongs to the calling
// thread, so the fields need no lock, but it must not be handed to another thread.
ThreadRecord& CurrentRecord()
{
    ThreadRecord& record = t_Thread;
    uint32_t session = VelmirCurrentSession();
    if (record.session != session)
    {
        // Handles of an earlier start were freed with it.
        record.session = session;
        // The handles are zeroed rather than freed. Freeing them here would release numbers that
        // no longer belong to this thread's record.
        record.threadObject = 0;
        record.context = 0;
    }
    // Runs once per thread, on its first use of the record. For example, if the main thread and
    // then two workers arrive, they get 1, 2 and 3. The atomic fetch_add keeps two workers that
    // arrive together from drawing the same id.
    if (record.id == 0)
        record.id = Thread::CurrentThreadIsMainThread() ? 1 : s_NextThreadId.fetch_add(1);
    return record;
}

// System.Threading.Thread.
struct ThreadObject : VelmirObject
{
    int32_t m_ManagedThreadId;
    VelmirString* m_Name;

    // Creates the managed object lazily and keeps it through the handle in the record. Later calls
    // on the same thread return the same object, so a name set through SetName is still there on
    // the next call.
    static ThreadObject* GetCurrentThread()
    {
        ThreadRecord& record = CurrentRecord();
        // On a thread's first call the handle is 0, so this step relies on handle 0 resolving to
        // null to reach the creation below.
        if (auto* existing = static_cast<ThreadObject*>(VelmirGCHandleGetTarget(record.threadObject)))
            return existing;
        auto* thread = static_cast<ThreadObject*>(VelmirObjectNew(VelmirBase().classes.thread));
        if (thread == nullptr)
            BaseRaiseInvalidOperation("Cannot create the thread object.");
        // The object holds its own copy of the id, so GetManagedThreadId works from any thread
        // without touching the owner's thread-local record.
        thread->m_ManagedThreadId = record.id;
        record.threadObject = VelmirGCHandleNew(thread);
        return thread;
    }
    int32_t GetManagedThreadId() { return m_ManagedThreadId; }
    VelmirString* GetName() { return m_Name; }
    void SetName(VelmirString* name) { m_Name = name; }
    static void Sleep(int32_t milliseconds)
    {
        if (milliseconds < -1)
            BaseRaiseArgumentOutOfRange("millisecondsTimeout", "Number must be either non-negative or -1.");
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        else
            std::this_thread::yield();
    }
    static void MemoryBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }
};

// Locks and events live in a striped side table keyed by object address: objects never move, so an object
// needs no header space for them.
struct LockEntry
{
    // Thread that holds the lock. Meaningful only while the entry is in the map, since a free
    // object has no entry at all.
    std::thread::id owner;
    // Nesting depth of the owner's Enter calls. It is at least 1 once an acquisition completes,
    // and Exit erases the entry when it falls to 0.
    int32_t count = 0;
};

// One slice of the side table, shared by all objects whose addresses hash to it. Unrelated
// monitors and events can therefore share a mutex and a condition variable, and a thread that
// wakes must check its own condition again.
struct Stripe
{
    std::mutex mutex;
    // Signalled when a monitor in this stripe becomes free or an event in it is set. It doesn't
    // say which object changed.
    std::condition_variable changed;
    // Holds entries for locked objects only. An absent key means unlocked, which keeps the map as
    // small as the number of locks held.
    std::unordered_map<const void*, LockEntry> locks;
};

// More stripes mean fewer unrelated objects sharing a mutex. The number affects contention only,
// because correctness rests on an object mapping to the same stripe each time.
constexpr size_t kStripeCount = 64;
Stripe s_Stripes[kStripeCount];

// Maps an address to its stripe. The result depends on the address alone, so an object that moved
// would lose its lock entry and its waiters.
Stripe& StripeOf(const void* object)
{
    // Drops the low four bits, so addresses within the same 16 bytes give the same value. For
    // 0x1000 this gives 256, then 256 ^ 2 = 258, and 258 % 64 is stripe 2. The next 16-byte step,
    // 0x1010, gives 257 ^ 2 = 259 and stripe 3, while 0x1400 lands in stripe 2 again.
    uintptr_t address = reinterpret_cast<uintptr_t>(object) >> 4;
    return s_Stripes[(address ^ (address >> 7)) % kStripeCount];
}

void RaiseNotOwner()
{
    VelmirBaseRaise(VelmirBase().classes.synchronizationLockException,
                    "Object synchronization method was called from an unsynchronized block of code.");
}

struct MonitorFunctions
{
    // Shares the acquisition path with EnterTaken and discards the flag.
    static void Enter(VelmirObject* object)
    {
        bool taken = false;
        EnterTaken(object, taken);
    }
    // Blocks until the object is free or already owned by the caller, then records one more level
    // of ownership. The lock is re-entrant: two Enter calls on one thread leave count at 2, and
    // two Exit calls are needed before another thread gets in.
    static void EnterTaken(VelmirObject* object, bool& lockTaken)
    {
        if (object == nullptr)
            BaseRaiseArgumentNull("obj");
        Stripe& stripe = StripeOf(object);
        std::thread::id me = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(stripe.mutex);
        for (;;)
        {
            // The lookup is repeated after each wait. While the thread slept with the mutex
            // released, the map may have changed, and the wake may have been for another object in
            // the stripe or spurious.
            auto found = stripe.locks.find(object);
            if (found == stripe.locks.end() || found->second.owner == me)
                break;
            // Releases the stripe mutex while sleeping and holds it again on return. Without the
            // release, the owner could not get into Exit to free the object.
            stripe.changed.wait(lock);
        }
        // Creates the entry with count 0 when the object was free, or finds the caller's own entry
        // when nested. The increment below then gives 1 or the next depth.
        LockEntry& entry = stripe.locks[object];
        entry.owner = me;
        ++entry.count;
        // Written last, after ownership is recorded, so a caller that sees true in its cleanup
        // code knows it has an Exit to make. If the null check raises, the flag is left as the
        // caller passed it.
        lockTaken = true;
    }
    // Same rules as EnterTaken, but returns false at once when another thread owns the object
    // instead of waiting for it. A nested call by the owner succeeds and must be matched by its
    // own Exit.
    static bool TryEnter(VelmirObject* object)
    {
        if (object == nullptr)
            BaseRaiseArgumentNull("obj");
        Stripe& stripe = StripeOf(object);
        std::thread::id me = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(stripe.mutex);
        auto found = stripe.locks.find(object);
        if (found != stripe.locks.end() && found->second.owner != me)
            return false;
        LockEntry& entry = stripe.locks[object];
        entry.owner = me;
        ++entry.count;
        return true;
    }
    // Undoes one Enter or successful TryEnter. An object that is not locked, or is locked by
    // another thread, raises the not-owner error before anything is changed.
    static void Exit(VelmirObject* object)
    {
        if (object == nullptr)
            BaseRaiseArgumentNull("obj");
        Stripe& stripe = StripeOf(object);
        {
            std::lock_guard<std::mutex> lock(stripe.mutex);
            auto found = stripe.locks.find(object);
            if (found == stripe.locks.end() || found->second.owner != std::this_thread::get_id())
                RaiseNotOwner();
            // A nested release leaves the entry in place and returns without waking anyone, since
            // the object is still owned. With count at 2, the first Exit stops here and the second
            // goes on to erase.
            if (--found->second.count > 0)
                return;
            // Erasing the entry is what marks the object free: EnterTaken and TryEnter test for a
            // missing entry, not for a zero count.
            stripe.locks.erase(found);
        }
        // Wakes all waiters, because the condition variable is shared. Waking a single thread
        // could pick one that waits on another object in the stripe, and the thread that could
        // proceed would sleep on. The mutex is already released here, so woken threads don't run
        // straight into it.
        stripe.changed.notify_all();
    }
    // True only for the calling thread's own lock. An object held by another thread gives false,
    // just like a free one.
    static bool IsEntered(VelmirObject* object)
    {
        if (object == nullptr)
            BaseRaiseArgumentNull("obj");
        Stripe& stripe = StripeOf(object);
        std::lock_guard<std::mutex> lock(stripe.mutex);
        auto found = stripe.locks.find(object);
        return found != stripe.locks.end() && found->second.owner == std::this_thread::get_id();
    }
};

// Atomic operations on plain managed fields and variables, through std::atomic_ref with its
// default sequentially consistent order. The locations are ordinary storage, so atomicity holds
// only against other accesses that are atomic too.
struct InterlockedFunctions
{
    static int32_t CompareExchangeInt(int32_t& location, int32_t value, int32_t comparand)
    {
        // On failure compare_exchange_strong writes the value it found into comparand, and on
        // success comparand already equals the old value. Either way comparand ends up as the old
        // value. With location 5, value 9 and comparand 5, it stores 9 and returns 5; with
        // location 7 it stores nothing and returns 7. The strong form matters: a spurious failure
        // would return the comparand and look like success.
        std::atomic_ref<int32_t>(location).compare_exchange_strong(comparand, value);
        return comparand;
    }
    static int64_t CompareExchangeLong(int64_t& location, int64_t value, int64_t comparand)
    {
        std::atomic_ref<int64_t>(location).compare_exchange_strong(comparand, value);
        return comparand;
    }
    // Compares references, not contents: two equal but distinct objects do not match.
    static VelmirObject* CompareExchangeObject(VelmirObject*& location, VelmirObject* value, VelmirObject* comparand)
    {
        std::atomic_ref<VelmirObject*>(location).compare_exchange_strong(comparand, value);
        return comparand;
    }
    static int32_t ExchangeInt(int32_t& location, int32_t value) { return std::atomic_ref<int32_t>(location).exchange(value); }
    static VelmirObject* ExchangeObject(VelmirObject*& location, VelmirObject* value)
    {
        return std::atomic_ref<VelmirObject*>(location).exchange(value);
    }
    // fetch_add returns the value before the addition, so 1 is added again to return the new one.
    // From 4, the location becomes 5 and the call returns 5. Reading the location again instead
    // could pick up another thread's change.
    static int32_t IncrementInt(int32_t& location) { return std::atomic_ref<int32_t>(location).fetch_add(1) + 1; }
    static int32_t DecrementInt(int32_t& location) { return std::atomic_ref<int32_t>(location).fetch_sub(1) - 1; }
    static int64_t IncrementLong(int64_t& location) { return std::atomic_ref<int64_t>(location).fetch_add(1) + 1; }
    static int32_t AddInt(int32_t& location, int32_t value)
    {
        return std::atomic_ref<int32_t>(location).fetch_add(value) + value;
    }
};

// System.Threading.SynchronizationContext: Send and Post call the callback at once on the calling thread;
// engine contexts override them.
struct SynchronizationContext : VelmirObject
{
    void Construct() {}
    static void Run(VelmirDelegate* callback, VelmirObject* state)
    {
        if (callback == nullptr)
            BaseRaiseArgumentNull("d");
        // One slot, matching the single state parameter with which SendOrPostCallback is
        // registered. The two must change together.
        void* arguments[] = {state};
        VelmirException* exception = nullptr;
        // The invoke hands back an exception through the out parameter, so it is raised again
        // below. Without that, a failing callback would look to the caller of Send or Post as if
        // it had succeeded.
        VelmirDelegateInvoke(callback, arguments, &exception);
        if (exception != nullptr)
            VelmirRaiseException(exception);
    }
    void Send(VelmirDelegate* callback, VelmirObject* state) { Run(callback, state); }
    void Post(VelmirDelegate* callback, VelmirObject* state) { Run(callback, state); }
    // Makes a fresh object of the base class and copies nothing from this one. A derived context
    // that must survive copying has to override it.
    VelmirObject* CreateCopy() { return VelmirObjectNew(VelmirBase().classes.synchronizationContext); }
    static VelmirObject* GetCurrent() { return VelmirGCHandleGetTarget(CurrentRecord().context); }
    static void SetCurrent(VelmirObject* context)
    {
        ThreadRecord& record = CurrentRecord();
        // Frees the previous handle before the field is overwritten, so replacing the context
        // again and again does not pile up handles. Passing null just clears the context, leaving
        // 0.
        if (record.context != 0)
            VelmirGCHandleFree(record.context);
        record.context = context != nullptr ? VelmirGCHandleNew(context) : 0;
    }
};

// System.Threading.ManualResetEvent: the signal state in the object, waits on the striped side table.
struct ManualResetEvent : VelmirObject
{
    // 1 when signalled, 0 when not. Set, Reset and the waits touch it under the stripe mutex.
    int32_t m_State;

    void Construct(bool initialState) { m_State = initialState ? 1 : 0; }
    bool Set()
    {
        Stripe& stripe = StripeOf(this);
        {
            std::lock_guard<std::mutex> lock(stripe.mutex);
            // The state changes under the mutex so that a waiter cannot test it, find 0 and go to
            // sleep after the notification has passed.
            m_State = 1;
        }
        // Notifies all, both because other objects share the stripe and because a manual-reset
        // event releases all its waiters. The waits don't clear the state, so later waits also
        // pass until Reset is called.
        stripe.changed.notify_all();
        return true;
    }
    bool Reset()
    {
        std::lock_guard<std::mutex> lock(StripeOf(this).mutex);
        m_State = 0;
        return true;
    }
    // Returns true once the event is signalled and false when the time runs out first. -1 waits
    // without limit, 0 tests the state and returns without sleeping for a signal, and -2 or lower
    // raises.
    bool WaitTimeout(int32_t milliseconds)
    {
        if (milliseconds < -1)
            BaseRaiseArgumentOutOfRange("millisecondsTimeout", "Number must be either non-negative or -1.");
        Stripe& stripe = StripeOf(this);
        std::unique_lock<std::mutex> lock(stripe.mutex);
        if (milliseconds == -1)
        {
            stripe.changed.wait(lock, [this] { return m_State != 0; });
            return true;
        }
        // The predicate is checked before sleeping and after each wake, so an event that is
        // already set returns at once and a wake meant for another object doesn't end the wait.
        return stripe.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_State != 0; });
    }
    bool Wait() { return WaitTimeout(-1); }
    // Nothing to release: the state is a field of the object, and the mutex and condition variable
    // belong to the static stripe table.
    void Dispose() {}
};

// System.AppDomain: one domain; its UnhandledException handlers in a program-data global the collector scans.
struct AppDomainObject : VelmirObject
{
};

// Combined delegate of all subscribed handlers, null when there are none. AddHandler,
// RemoveHandler and OnUnhandledException access it through atomic_ref rather than a lock.
VelmirDelegate* s_UnhandledHandlers = nullptr;
VelmirObject* s_CurrentDomain = nullptr;
// Guards the lazy creation of s_CurrentDomain, so that two threads asking at the same time get the
// same object.
std::mutex s_DomainMutex;

struct EventArgs : VelmirObject
{
    void Construct() {}
};

// Registered below as a child of EventArgs although the struct derives from VelmirObject directly.
// This fits while EventArgs has no fields; a field added there would need this struct to derive
// from it so that the offsets agree.
struct UnhandledExceptionEventArgs : VelmirObject
{
    VelmirObject* m_Exception;
    bool m_IsTerminating;

    void Construct(VelmirObject* exception, bool isTerminating)
    {
        m_Exception = exception;
        m_IsTerminating = isTerminating;
    }
    VelmirObject* GetExceptionObject() { return m_Exception; }
    bool GetIsTerminating() { return m_IsTerminating; }
};

struct AppDomainFunctions
{
    static VelmirObject* GetCurrentDomain()
    {
        std::lock_guard<std::mutex> lock(s_DomainMutex);
        // If creation returns null, null is also what stays stored, so the next call tries again.
        if (s_CurrentDomain == nullptr)
            s_CurrentDomain = VelmirObjectNew(VelmirBase().classes.appDomain);
        return s_CurrentDomain;
    }
    static VelmirString* GetFriendlyName(AppDomainObject*) { return VelmirStringNew(VelmirDomainGetName(VelmirDomainGet())); }
    // Handlers change by compare-and-swap: Combine and Remove make new delegates.
    static void AddHandler(AppDomainObject*, VelmirDelegate* handler)
    {
        std::atomic_ref<VelmirDelegate*> field(s_UnhandledHandlers);
        VelmirDelegate* current = field.load();
        // On failure compare_exchange_weak reloads current with the value it found, and Combine
        // runs again on that newer list. If two threads add A and B together, the loser rebuilds
        // its list on top of the winner's, so neither handler is lost. A spurious failure just
        // costs another round.
        while (!field.compare_exchange_weak(current, VelmirDelegateCombine(current, handler)))
        {
        }
    }
    static void RemoveHandler(AppDomainObject*, VelmirDelegate* handler)
    {
        std::atomic_ref<VelmirDelegate*> field(s_UnhandledHandlers);
        VelmirDelegate* current = field.load();
        // Same retry scheme as AddHandler: the removal is recomputed from the latest list, so a
        // handler added meanwhile is kept.
        while (!field.compare_exchange_weak(current, VelmirDelegateRemove(current, handler)))
        {
        }
    }
};

// Hook called by the runtime with an exception nobody caught. It runs the managed handlers when it
// can, and otherwise writes the exception to the log itself, so the report isn't lost.
void OnUnhandledException(VelmirException* exception)
{
    // Takes one snapshot of the list. Handlers added or removed while the invocation runs don't
    // affect this report.
    VelmirDelegate* handlers = std::atomic_ref<VelmirDelegate*>(s_UnhandledHandlers).load();
    // Running handlers means executing managed code, so a thread with no current runtime thread
    // goes to the log instead, as does the case without subscribers.
    if (handlers == nullptr || VelmirThreadCurrent() == nullptr)
    {
        VelmirReportUnhandledExceptionToLog(exception);
        return;
    }
    auto* arguments =
        static_cast<UnhandledExceptionEventArgs*>(VelmirObjectNew(VelmirBase().classes.unhandledExceptionEventArgs));
    if (arguments == nullptr)
    {
        VelmirReportUnhandledExceptionToLog(exception);
        return;
    }
    // Sets the fields directly in place of running the managed constructor, so both must be filled
    // here. A field added to Construct needs a line here as well.
    arguments->m_Exception = exception;
    arguments->m_IsTerminating = VelmirRuntimeGetUnhandledExceptionPolicy() == kVelmirUnhandledPolicyCurrent;
    // Sender first, then the arguments, in the parameter order with which
    // UnhandledExceptionEventHandler is registered.
    void* slots[] = {AppDomainFunctions::GetCurrentDomain(), arguments};
    VelmirException* raised = nullptr;
    VelmirDelegateInvoke(handlers, slots, &raised);
    // The runtime logs an exception raised by a handler together with the one being reported.
    if (raised != nullptr)
        VelmirRaiseException(raised);
}
} // namespace

void VelmirBaseRegisterThreading(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const char* threading = "System.Threading";
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* longType = BaseType(kVelmirCorlibInt64);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);

    // Clears what an earlier registration left behind. GetCurrentDomain creates a domain only when
    // the pointer is null, so a stale pointer would be returned instead of an object of the class
    // registered below.
    s_UnhandledHandlers = nullptr;
    s_CurrentDomain = nullptr;

    c.synchronizationLockException = BaseAddClass(image, threading, "SynchronizationLockException", sizeof(VelmirException),
                                                  VelmirGetCorlibClass(kVelmirCorlibSystemException));
    // The literal has its top bit set and does not fit a positive int32_t, hence the cast; it is
    // stored as -2146233064.
    state.hresults[c.synchronizationLockException] = static_cast<int32_t>(0x80131518);

    c.thread =
        BaseAddClass(image, threading, "Thread", sizeof(ThreadObject), nullptr, kBaseClassFlags | kVelmirTypeAttributeSealed);
    const VelmirType* threadType = BaseType(c.thread);
    VelmirClassBuilder(c.thread)
        .Field("m_ManagedThreadId", intType, &ThreadObject::m_ManagedThreadId, kVelmirFieldAttributePrivate)
        .Field("m_Name", stringType, &ThreadObject::m_Name, kVelmirFieldAttributePrivate)
        .Method<&ThreadObject::GetCurrentThread>("get_CurrentThread", threadType, {}, kBaseStatic)
        .Method<&ThreadObject::GetManagedThreadId>("get_ManagedThreadId", intType, {})
        .Method<&ThreadObject::GetName>("get_Name", stringType, {})
        .Method<&ThreadObject::SetName>("set_Name", voidType, {{stringType, "value"}})
        .Method<&ThreadObject::Sleep>("Sleep", voidType, {{intType, "millisecondsTimeout"}}, kBaseStatic)
        .Method<&ThreadObject::MemoryBarrier>("MemoryBarrier", voidType, {}, kBaseStatic)
        .Property("CurrentThread", "get_CurrentThread", nullptr)
        .Property("ManagedThreadId", "get_ManagedThreadId", nullptr)
        .Property("Name", "get_Name", "set_Name");

    using M = MonitorFunctions;
    // Abstract and sealed together is how .NET metadata marks a static class. It has no instances,
    // so the bare header size is enough.
    c.monitor = BaseAddClass(image, threading, "Monitor", kVelmirObjectHeaderSize, nullptr,
                             kBaseClassFlags | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed);
    // The two Enter overloads share a name and are told apart by their parameters. The by-ref
    // Boolean type corresponds to the bool& of EnterTaken.
    VelmirClassBuilder(c.monitor)
        .Method<&M::Enter>("Enter", voidType, {{objectType, "obj"}}, kBaseStatic)
        .Method<&M::EnterTaken>(
            "Enter", voidType,
            {{objectType, "obj"}, {VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibBoolean)), "lockTaken"}},
            kBaseStatic)
        .Method<&M::TryEnter>("TryEnter", boolType, {{objectType, "obj"}}, kBaseStatic)
        .Method<&M::Exit>("Exit", voidType, {{objectType, "obj"}}, kBaseStatic)
        .Method<&M::IsEntered>("IsEntered", boolType, {{objectType, "obj"}}, kBaseStatic);

    using I = InterlockedFunctions;
    const VelmirType* intRef = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibInt32));
    const VelmirType* longRef = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibInt64));
    const VelmirType* objectRef = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibObject));
    c.interlocked = BaseAddClass(image, threading, "Interlocked", kVelmirObjectHeaderSize, nullptr,
                                 kBaseClassFlags | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed);
    VelmirClassBuilder(c.interlocked)
        .Method<&I::CompareExchangeInt>("CompareExchange", intType,
                                        {{intRef, "location1"}, {intType, "value"}, {intType, "comparand"}}, kBaseStatic)
        .Method<&I::CompareExchangeLong>("CompareExchange", longType,
                                         {{longRef, "location1"}, {longType, "value"}, {longType, "comparand"}}, kBaseStatic)
        .Method<&I::CompareExchangeObject>("CompareExchange", objectType,
                                           {{objectRef, "location1"}, {objectType, "value"}, {objectType, "comparand"}},
                                           kBaseStatic)
        .Method<&I::ExchangeInt>("Exchange", intType, {{intRef, "location1"}, {intType, "value"}}, kBaseStatic)
        .Method<&I::ExchangeObject>("Exchange", objectType, {{objectRef, "location1"}, {objectType, "value"}}, kBaseStatic)
        .Method<&I::IncrementInt>("Increment", intType, {{intRef, "location"}}, kBaseStatic)
        .Method<&I::DecrementInt>("Decrement", intType, {{intRef, "location"}}, kBaseStatic)
        .Method<&I::IncrementLong>("Increment", longType, {{longRef, "location"}}, kBaseStatic)
        .Method<&I::AddInt>("Add", intType, {{intRef, "location1"}, {intType, "value"}}, kBaseStatic);

    // Registered before SynchronizationContext because the signatures of Send and Post need the
    // callback type.
    c.sendOrPostCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = threading, .name = "SendOrPostCallback", .flags = kBaseClassFlags},
                                   voidType, {{objectType, "state"}});
    const VelmirType* callbackType = BaseType(c.sendOrPostCallback);
    using S = SynchronizationContext;
    c.synchronizationContext = BaseAddClass(image, threading, "SynchronizationContext", sizeof(SynchronizationContext));
    const VelmirType* contextType = BaseType(c.synchronizationContext);
    VelmirClassBuilder(c.synchronizationContext)
        .Method<&S::Construct>(".ctor", voidType, {}, kBaseConstructor)
        .Method<&S::Send>("Send", voidType, {{callbackType, "d"}, {objectType, "state"}}, kBaseVirtual)
        .Method<&S::Post>("Post", voidType, {{callbackType, "d"}, {objectType, "state"}}, kBaseVirtual)
        .Method<&S::CreateCopy>("CreateCopy", contextType, {}, kBaseVirtual)
        .Method<&S::GetCurrent>("get_Current", contextType, {}, kBaseStatic)
        .Method<&S::SetCurrent>("SetSynchronizationContext", voidType, {{contextType, "syncContext"}}, kBaseStatic)
        .Property("Current", "get_Current", nullptr);

    using E = ManualResetEvent;
    c.manualResetEvent = BaseAddClass(image, threading, "ManualResetEvent", sizeof(ManualResetEvent), nullptr,
                                      kBaseClassFlags | kVelmirTypeAttributeSealed);
    VelmirClassBuilder(c.manualResetEvent)
        .Field("_state", intType, &ManualResetEvent::m_State, kVelmirFieldAttributePrivate)
        .Method<&E::Construct>(".ctor", voidType, {{boolType, "initialState"}}, kBaseConstructor)
        .Method<&E::Set>("Set", boolType, {})
        .Method<&E::Reset>("Reset", boolType, {})
        .Method<&E::Wait>("WaitOne", boolType, {}, kBaseVirtual)
        .Method<&E::WaitTimeout>("WaitOne", boolType, {{intType, "millisecondsTimeout"}}, kBaseVirtual)
        .Method<&E::Dispose>("Dispose", voidType, {}, kBaseVirtual)
        .Method<&E::Dispose>("Close", voidType, {}, kBaseVirtual)
        .Implements(c.iDisposable);

    // Must come before UnhandledExceptionEventArgs, which passes this class as its parent.
    c.eventArgs = BaseAddClass(image, "System", "EventArgs", sizeof(EventArgs));
    VelmirClassBuilder(c.eventArgs).Method<&EventArgs::Construct>(".ctor", voidType, {}, kBaseConstructor);
    c.unhandledExceptionEventArgs =
        BaseAddClass(image, "System", "UnhandledExceptionEventArgs", sizeof(UnhandledExceptionEventArgs), c.eventArgs);
    using U = UnhandledExceptionEventArgs;
    VelmirClassBuilder(c.unhandledExceptionEventArgs)
        .Field("_exception", objectType, &U::m_Exception, kVelmirFieldAttributePrivate)
        .Field("_isTerminating", boolType, &U::m_IsTerminating, kVelmirFieldAttributePrivate)
        .Method<&U::Construct>(".ctor", voidType, {{objectType, "exception"}, {boolType, "isTerminating"}}, kBaseConstructor)
        .Method<&U::GetExceptionObject>("get_ExceptionObject", objectType, {})
        .Method<&U::GetIsTerminating>("get_IsTerminating", boolType, {})
        .Property("ExceptionObject", "get_ExceptionObject", nullptr)
        .Property("IsTerminating", "get_IsTerminating", nullptr);
    c.unhandledExceptionEventHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "System", .name = "UnhandledExceptionEventHandler", .flags = kBaseClassFlags}, voidType,
        {{objectType, "sender"}, {BaseType(c.unhandledExceptionEventArgs), "e"}});

    using A = AppDomainFunctions;
    c.appDomain = BaseAddClass(image, "System", "AppDomain", sizeof(AppDomainObject), nullptr,
                               kBaseClassFlags | kVelmirTypeAttributeSealed);
    const VelmirType* handlerType = BaseType(c.unhandledExceptionEventHandler);
    // A named builder rather than a temporary, since the VelmirSelfMethod calls below take it as
    // an argument.
    VelmirClassBuilder domain(c.appDomain);
    // The static field is given the address of s_UnhandledHandlers, so the managed field and the
    // native code work on the same storage.
    domain.Method<&A::GetCurrentDomain>("get_CurrentDomain", BaseType(c.appDomain), {}, kBaseStatic)
        .StaticField("UnhandledException", handlerType, &s_UnhandledHandlers,
                     kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic);
    // These functions are static in C++ and take the domain as an explicit first parameter, so the
    // parameter list given here leaves it out.
    VelmirSelfMethod<&A::GetFriendlyName>(domain, "get_FriendlyName", stringType, {});
    VelmirSelfMethod<&A::AddHandler>(domain, "add_UnhandledException", voidType, {{handlerType, "value"}},
                                     kBasePublic | kVelmirMethodAttributeSpecialName);
    VelmirSelfMethod<&A::RemoveHandler>(domain, "remove_UnhandledException", voidType, {{handlerType, "value"}},
                                        kBasePublic | kVelmirMethodAttributeSpecialName);
    domain.Property("CurrentDomain", "get_CurrentDomain", nullptr).Property("FriendlyName", "get_FriendlyName", nullptr);

    // Installed last, once the event-argument and domain classes that OnUnhandledException creates
    // objects from have been stored.
    VelmirSetUnhandledExceptionHook(&OnUnhandledException);
}
