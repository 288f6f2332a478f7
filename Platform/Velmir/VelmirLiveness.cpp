// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirLiveness.h"

#include <gc.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// The visited set and the pending list live in native memory the collector does not scan; collections stay
// disabled for the whole walk, so the objects they name cannot be freed meanwhile.
struct VelmirLivenessState
{
    VelmirClass* filter = nullptr;
    // At least 1, so Drain's size test also works for a caller that asked for no batching.
    size_t capacity = 1;
    VelmirLivenessCallback callback = nullptr;
    void* userData = nullptr;
    VelmirLivenessWorldHook onWorldStarted = nullptr;
    std::vector<VelmirObject*> batch;
    // Kept for the whole walk, across several roots and the statics, so an object reached from two
    // of them is reported once.
    std::unordered_set<const VelmirObject*> visited;
    // An explicit stack in place of recursion: a linked list of a million nodes does not deepen
    // the native stack.
    std::vector<VelmirObject*> pending;
};

namespace
{
bool VelmirLivenessIsValueShape(const VelmirClass* klass)
{
    return klass->shape == VelmirClassShape::ValueType || klass->shape == VelmirClassShape::Enum;
}

// The callback gets a pointer into `batch`, valid only during the call because the batch is
// cleared right after. An empty batch makes no call.
void Flush(VelmirLivenessState& state)
{
    if (state.batch.empty())
        return;
    state.callback(state.batch.data(), static_cast<int>(state.batch.size()), state.userData);
    state.batch.clear();
}

// Takes the address of a slot that holds a reference, not the object. The object is marked when
// pushed, not when popped, so it is pending at most once and a cycle such as A to B to A ends.
void Reach(VelmirLivenessState& state, const void* address)
{
    VelmirObject* object;
    std::memcpy(&object, address, sizeof(object));
    if (object != nullptr && state.visited.insert(object).second)
        state.pending.push_back(object);
}

// Declared ahead because ScanSlot and ScanValue call each other for structs nested in structs.
// References are pushed to the pending list, so the recursion goes no deeper than that nesting.
void ScanValue(VelmirLivenessState& state, const VelmirClass* valueClass, const char* data);

// A field or element of `type` stored at `address`.
void ScanSlot(VelmirLivenessState& state, const VelmirType* type, const char* address)
{
    const VelmirClass* klass = type->klass;
    if (!VelmirLivenessIsValueShape(klass))
        Reach(state, address);
    else if (VelmirClassHasReferences(klass))
        ScanValue(state, klass, address);
}

// Value data of a value type: its field offsets count the object header, the data does not.
void ScanValue(VelmirLivenessState& state, const VelmirClass* valueClass, const char* data)
{
    for (const VelmirField* field : valueClass->fields)
    {
        // With the 16-byte header, a field at offset 24 lies 8 bytes into the data. Static fields
        // have their own storage and are left to VelmirLivenessFromStatics.
        if ((field->flags & kVelmirFieldAttributeStatic) == 0)
            ScanSlot(state, field->type, data + field->offset - kVelmirObjectHeaderSize);
    }
}

// Pushes what the object refers to, going by its actual class rather than the type of the slot it
// was found in.
void ScanObject(VelmirLivenessState& state, VelmirObject* object)
{
    const VelmirClass* klass = object->m_Class;
    const char* base = reinterpret_cast<const char*>(object);
    if (klass->shape == VelmirClassShape::Array)
    {
        const VelmirClass* element = klass->elementClass;
        // Leaves early for arrays of plain data, so a large integer array costs nothing per
        // element.
        if (!VelmirClassHasReferences(element))
            return;
        VelmirArray* array = static_cast<VelmirArray*>(object);
        for (uintptr_t i = 0; i < array->m_Length; ++i)
            ScanSlot(state, &element->byvalType, static_cast<const char*>(VelmirArrayAddressAt(array, element->valueSize, i)));
        return;
    }
    // `fields` lists a class's own fields, so the bases are visited too. Offsets count from the
    // object start here, so the header is not subtracted, not even for a boxed value.
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        for (const VelmirField* field : current->fields)
        {
            if ((field->flags & kVelmirFieldAttributeStatic) == 0)
                ScanSlot(state, field->type, base + field->offset);
        }
    }
}

void Drain(VelmirLivenessState& state)
{
    while (!state.pending.empty())
    {
        VelmirObject* object = state.pending.back();
        state.pending.pop_back();
        // The filter decides what is reported, not what is followed: an object that does not match
        // is still scanned below, since matching ones may be reachable only through it.
        if (state.filter == nullptr || VelmirClassIsSubclassOf(object->m_Class, state.filter, true))
        {
            state.batch.push_back(object);
            // With a capacity of 2, five matching objects arrive as batches of 2, 2 and 1, the
            // last from the flush after the loop.
            if (state.batch.size() >= state.capacity)
                Flush(state);
        }
        ScanObject(state, object);
    }
    Flush(state);
}
} // namespace

VelmirLivenessState* VelmirLivenessBegin(VelmirClass* filter, int capacity, VelmirLivenessCallback callback, void* userData,
                                         VelmirLivenessWorldHook onWorldStopped, VelmirLivenessWorldHook onWorldStarted)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND_V(callback == nullptr, nullptr, "A reachability walk needs a callback");
    KORVA_FAIL_COND_V(VelmirGetRuntimeState() == nullptr, nullptr,
                      "Cannot walk the managed heap: the scripting runtime is not initialised");
    VelmirLivenessState* state = KORVA_NEW(VelmirLivenessState, kMemScriptingNativeRuntime)();
    state->filter = filter;
    // Clamped before the cast, as a negative capacity would turn into a huge unsigned size.
    state->capacity = capacity > 1 ? static_cast<size_t>(capacity) : 1;
    state->callback = callback;
    state->userData = userData;
    state->onWorldStarted = onWorldStarted;
    state->batch.reserve(state->capacity);
    // Comes after the checks that can return null, so a failed begin leaves collections as they
    // were and needs no end. The collector counts these calls; VelmirLivenessEnd makes the
    // matching GC_enable.
    GC_disable();
    if (onWorldStopped != nullptr)
        onWorldStopped(userData);
    return state;
}

void VelmirLivenessFromObject(VelmirLivenessState* state, VelmirObject* root)
{
    KORVA_FAIL_COND(state == nullptr, "Reachability walk from an object without a walk");
    // Reach reads a slot, so it gets the address of the local. A root that is null or already
    // reached adds nothing to the pending list.
    Reach(*state, &root);
    Drain(*state);
}

void VelmirLivenessFromStatics(VelmirLivenessState* state)
{
    KORVA_FAIL_COND(state == nullptr, "Reachability walk from the statics without a walk");
    VelmirRuntimeState* runtime = VelmirGetRuntimeState();
    KORVA_FAIL_COND(runtime == nullptr, "Cannot walk the statics: the scripting runtime is not initialised");
    {
        // Held only while the roots are gathered. ScanSlot just fills the pending list; the
        // callback runs from Drain, after the lock is released.
        Mutex::ScopedLock lock(VelmirMetadataMutex());
        for (const VelmirImage& image : runtime->images)
        {
            for (const VelmirClass* klass : image.classes)
            {
                // Generic definitions are skipped; their fields may be of open type parameters.
                if (klass->genericParameterCount > 0)
                    continue;
                for (const VelmirField* field : klass->fields)
                {
                    // A static value type is stored without an object header, which is the layout
                    // ScanValue expects.
                    if ((field->flags & kVelmirFieldAttributeStatic) != 0 && field->staticAddress != nullptr)
                        ScanSlot(*state, field->type, static_cast<const char*>(field->staticAddress));
                }
            }
        }
    }
    Drain(*state);
}

void VelmirLivenessEnd(VelmirLivenessState* state)
{
    KORVA_FAIL_COND(state == nullptr, "Ending a reachability walk that was not begun");
    Flush(*state);
    // Runs while collections are still off, like the hook at begin, and before the state that
    // holds `userData` is deleted.
    if (state->onWorldStarted != nullptr)
        state->onWorldStarted(state->userData);
    GC_enable();
    KORVA_DELETE(state, kMemScriptingNativeRuntime);
}
