// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirGC.h"

#include <gc.h>
#include <gc/javaxfc.h>

#include <atomic>
#include <vector>

#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::atomic<bool> s_CollectorInitialized{false};

enum class HandleKind : uint8_t
{
    Free,
    Strong,
    Weak,
};

struct HandleSlotInfo
{
    HandleKind kind = HandleKind::Free;
    uint8_t generation = 0;
};

// Slot cells live in blocks of uncollectable memory: the collector scans them, so a strong cell (a plain
// pointer) is a root, while a weak cell holds the hidden form of its pointer, registered as a disappearing
// link that the collector clears when the target becomes unreachable. Blocks are never freed or moved.
struct HandleTable
{
    Mutex mutex;
    std::vector<void**> blocks;
    std::vector<HandleSlotInfo> slots;
    std::vector<uint32_t> freeSlots;
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

void** CellOf(HandleTable& table, uint32_t index)
{
    return &table.blocks[index / kVelmirHandleBlockSize][index % kVelmirHandleBlockSize];
}

uint32_t EncodeHandle(uint32_t index, uint8_t generation)
{
    return (static_cast<uint32_t>(generation) << kVelmirHandleIndexBits) | (index + 1);
}

// The slot index of a live handle; -1 for 0, unknown or stale numbers. Call with the table locked.
int64_t DecodeHandle(const HandleTable& table, uint32_t handle)
{
    uint32_t index = (handle & kVelmirHandleMaxSlots) - 1;
    if ((handle & kVelmirHandleMaxSlots) == 0 || index >= table.slots.size())
        return -1;
    const HandleSlotInfo& slot = table.slots[index];
    if (slot.kind == HandleKind::Free || slot.generation != (handle >> kVelmirHandleIndexBits))
        return -1;
    return index;
}

void* GC_CALLBACK RevealWeakCell(void* cell)
{
    void* hidden = *static_cast<void**>(cell);
    return hidden != nullptr ? GC_REVEAL_POINTER(reinterpret_cast<GC_hidden_pointer>(hidden)) : nullptr;
}

// Call with the table locked.
void FreeSlot(HandleTable& table, uint32_t index)
{
    void** cell = CellOf(table, index);
    if (table.slots[index].kind == HandleKind::Weak)
        GC_unregister_disappearing_link(cell);
    *cell = nullptr;
    table.slots[index].kind = HandleKind::Free;
    // The generation has 8 bits. A slot whose generation comes round to its first value again is retired, never
    // reused: a number freed 256 reuses earlier would otherwise name the slot's new object.
    if (++table.slots[index].generation != 0)
        table.freeSlots.push_back(index);
}

uint32_t NewHandle(VelmirObject* object, HandleKind kind)
{
    if (object == nullptr)
        return 0;
    KORVA_FAIL_COND_V(VelmirGetRuntimeState() == nullptr, 0, "Cannot make a GC handle: the scripting runtime is not initialised");
    // Growing the table allocates from the collector, which only attached threads may do.
    if (VelmirThreadCurrent() == nullptr)
    {
        VelmirLogNotAttached("Cannot make a GC handle");
        return 0;
    }
    HandleTable& table = Handles();
    Mutex::ScopedLock lock(table.mutex);
    uint32_t index;
    if (!table.freeSlots.empty())
    {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    }
    else
    {
        index = static_cast<uint32_t>(table.slots.size());
        KORVA_FAIL_COND_V(index >= kVelmirHandleMaxSlots, 0, "Cannot make a GC handle: all %u handles are in use",
                          kVelmirHandleMaxSlots);
        if (index % kVelmirHandleBlockSize == 0)
        {
            void* block = GC_MALLOC_UNCOLLECTABLE(kVelmirHandleBlockSize * sizeof(void*));
            KORVA_FAIL_COND_V(block == nullptr, 0, "Out of memory growing the GC handle table");
            table.blocks.push_back(static_cast<void**>(block));
        }
        table.slots.emplace_back();
    }
    void** cell = CellOf(table, index);
    if (kind == HandleKind::Weak)
    {
        *cell = reinterpret_cast<void*>(GC_HIDE_POINTER(object));
        if (GC_general_register_disappearing_link(cell, object) == GC_NO_MEMORY)
        {
            *cell = nullptr;
            table.freeSlots.push_back(index);
            KORVA_ERROR("Out of memory making a weak GC handle");
            return 0;
        }
    }
    else
        *cell = object;
    table.slots[index].kind = kind;
    return EncodeHandle(index, table.slots[index].generation);
}

// Finalization entry of the collector, reached from GC_invoke_finalizers on the main thread's pass. The client
// data is the session the object was made in; objects of an earlier session have no metadata any more.
void GC_CALLBACK FinalizeObject(void* memory, void* clientData)
{
    if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(clientData)) != VelmirCurrentSession())
        return;
    VelmirObject* object = static_cast<VelmirObject*>(memory);
    VelmirFinalizer finalizer = VelmirFindFinalizer(object->m_Class);
    if (finalizer == nullptr)
        return;
    try
    {
        finalizer(object);
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirUnhandledException(raised.GetException());
    }
}
} // namespace

void VelmirGCInitialize()
{
    if (s_CollectorInitialized.load())
        return;
    KORVA_ASSERT_MAIN_THREAD();
    // Native code holds pointers into objects (value data at +16, array elements at +32) on its stack.
    GC_set_all_interior_pointers(1);
    // Finalizers run only in VelmirGCRunFinalizers, never inside an allocation or on a collector thread.
    GC_set_finalize_on_demand(1);
    // One marker per processor the process may run on (the collector itself counts the machine's processors).
    GC_set_markers_count(static_cast<unsigned>(GetAvailableProcessorCount()));
    GC_INIT();
    GC_allow_register_threads();
    s_CollectorInitialized.store(true);
}

bool VelmirGCIsInitialized()
{
    return s_CollectorInitialized.load();
}

void VelmirGCCollect()
{
    if (VelmirThreadCurrent() == nullptr)
    {
        VelmirLogNotAttached("Cannot collect the managed heap");
        return;
    }
    GC_gcollect();
}

uint32_t VelmirGCHandleNew(VelmirObject* object)
{
    return NewHandle(object, HandleKind::Strong);
}

uint32_t VelmirGCHandleNewWeak(VelmirObject* object)
{
    return NewHandle(object, HandleKind::Weak);
}

VelmirObject* VelmirGCHandleGetTarget(uint32_t handle)
{
    HandleTable& table = Handles();
    Mutex::ScopedLock lock(table.mutex);
    int64_t index = DecodeHandle(table, handle);
    if (index < 0)
        return nullptr;
    void** cell = CellOf(table, static_cast<uint32_t>(index));
    if (table.slots[index].kind == HandleKind::Strong)
        return static_cast<VelmirObject*>(*cell);
    // The collector may clear the cell at any moment; read it under its lock so the pointer is not revealed
    // between its decision and the clearing.
    return static_cast<VelmirObject*>(GC_call_with_alloc_lock(RevealWeakCell, cell));
}

void VelmirGCHandleFree(uint32_t handle)
{
    if (handle == 0)
        return;
    HandleTable& table = Handles();
    Mutex::ScopedLock lock(table.mutex);
    int64_t index = DecodeHandle(table, handle);
    KORVA_FAIL_COND(index < 0, "Freeing GC handle %u, which is not in use", handle);
    FreeSlot(table, static_cast<uint32_t>(index));
}

void VelmirGCHandlesReset()
{
    HandleTable& table = Handles();
    Mutex::ScopedLock lock(table.mutex);
    for (uint32_t index = 0; index < table.slots.size(); ++index)
    {
        if (table.slots[index].kind != HandleKind::Free)
            FreeSlot(table, index);
    }
}

VelmirFinalizer VelmirFindFinalizer(const VelmirClass* klass)
{
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        if (current->finalizer != nullptr)
            return current->finalizer;
    }
    return nullptr;
}

void VelmirRegisterFinalizer(VelmirObject* object)
{
    if (VelmirFindFinalizer(object->m_Class) == nullptr)
        return;
    // Unordered: like managed finalizers, objects that reference each other are finalized in one pass.
    void* session = reinterpret_cast<void*>(static_cast<uintptr_t>(VelmirCurrentSession()));
    GC_REGISTER_FINALIZER_NO_ORDER(object, FinalizeObject, session, nullptr, nullptr);
}

int VelmirGCRunFinalizers()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (!VelmirGCIsInitialized())
        return 0;
    return GC_invoke_finalizers();
}

void VelmirGCFinalizeAll()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (!VelmirGCIsInitialized())
        return;
    // Enqueues every registered object and runs the queue, again while finalizers register new ones.
    GC_finalize_all();
}

void VelmirGCSuppressFinalize(VelmirObject* object)
{
    if (object != nullptr)
        GC_REGISTER_FINALIZER_NO_ORDER(object, nullptr, nullptr, nullptr, nullptr);
}
