// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/UtilityBindings.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Serves several unrelated script classes from one table: connection stubs, list and type queries,
// a sorting-layer lookup and the RectOffset records. Only RectOffset keeps state here.
// RectOffsetCreate hands the script a raw pointer to a new record, the side accessors find that
// record again through the script object, and RectOffsetDestroy frees it. This counter follows the
// create and destroy calls; it is a plain int without a lock, so both have to stay on one thread.
int s_LiveRectOffsets = 0;

// The development connection: never connected; registrations, messages and polls are dropped.
bool IsConnected()
{
    return false;
}
// The stubs keep their parameter lists although they use none of the arguments, since the script
// side still passes them.
void Initialize() {}
void RegisterInternal(ScriptingStringPtr) {}
void UnregisterInternal(ScriptingStringPtr) {}
void SendMessage(ScriptingStringPtr, ScriptingArrayPtr, int32_t) {}
void PollInternal() {}
void DisconnectAll() {}

// A managed List`1 keeps its backing array in its first field, right after the object header.
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list)
{
    // A null list gives a null array instead of an exception; the test must come before the read,
    // which would otherwise start from address 16.
    if (list == nullptr)
        return nullptr;
    ScriptingArrayPtr items = nullptr;
    // The object header is two 8-byte pointers on a 64-bit runtime, which puts the first field at
    // byte 16. A runtime with another object layout needs another offset.
    std::memcpy(&items, reinterpret_cast<const char*>(list) + 16, sizeof(items));
    // This is the list's own array, so its length is the list's capacity, not its count: five
    // items may sit in an array of eight. Callers must take the count from the list, and writes to
    // the array change the list.
    return items;
}

// The null check raises an exception naming "type", so the runtime query below it gets a real type
// object.
int32_t SizeOf(ScriptingObjectPtr type)
{
    ScriptingCheckArgumentNotNull(type, "type");
    return static_cast<int32_t>(ScriptingClassGetValueSizeFromSystemType(type));
}

bool IsBlittable(ScriptingObjectPtr type)
{
    ScriptingCheckArgumentNotNull(type, "type");
    // Works in two steps, from the System.Type object to the runtime class and then to its layout.
    // A struct of plain ints is blittable; one holding an object reference is not.
    return ScriptingClassIsBlittable(ScriptingClassFromSystemType(type));
}

// The caller owns the returned record and must give it back through RectOffsetDestroy, or the live
// count stays up by one.
void* RectOffsetCreate()
{
    ++s_LiveRectOffsets;
    // The trailing parentheses value-initialise the record, so all four sides start at 0.
    return KORVA_NEW(RectOffsetRecord, kMemDefault)();
}

void RectOffsetDestroy(void* record)
{
    // Null returns before the counter is touched; otherwise destroying nothing would lower the
    // count below the number of live records.
    if (record == nullptr)
        return;
    --s_LiveRectOffsets;
    // The cast restores the record type that the void pointer lost, and the memory label has to be
    // the one used in RectOffsetCreate.
    KORVA_DELETE(static_cast<RectOffsetRecord*>(record), kMemDefault);
}

// Returns a reference into the native record, which is why the setters below can assign to it
// directly and the next getter sees the change.
RectOffsetRecord& UtilityBindingsSelf(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<RectOffsetRecord>(self);
}

int32_t GetLeft(ScriptingObjectPtr self)
{
    return UtilityBindingsSelf(self).left;
}
void SetLeft(ScriptingObjectPtr self, int32_t value)
{
    // Stored as given: a negative side is kept, and the sums below include it.
    UtilityBindingsSelf(self).left = value;
}
int32_t GetRight(ScriptingObjectPtr self)
{
    return UtilityBindingsSelf(self).right;
}
void SetRight(ScriptingObjectPtr self, int32_t value)
{
    UtilityBindingsSelf(self).right = value;
}
int32_t GetTop(ScriptingObjectPtr self)
{
    return UtilityBindingsSelf(self).top;
}
void SetTop(ScriptingObjectPtr self, int32_t value)
{
    UtilityBindingsSelf(self).top = value;
}
int32_t GetBottom(ScriptingObjectPtr self)
{
    return UtilityBindingsSelf(self).bottom;
}
void SetBottom(ScriptingObjectPtr self, int32_t value)
{
    UtilityBindingsSelf(self).bottom = value;
}
// The sum is worked out on every read and not stored, so it cannot go stale after a setter: left 4
// and right 6 give 10.
int32_t GetHorizontal(ScriptingObjectPtr self)
{
    const RectOffsetRecord& record = UtilityBindingsSelf(self);
    return record.left + record.right;
}
int32_t GetVertical(ScriptingObjectPtr self)
{
    const RectOffsetRecord& record = UtilityBindingsSelf(self);
    return record.top + record.bottom;
}

// KorvaEngine.SortingLayer::GetLayerValueFromID: the layer's position relative to "Default"; 0 without tag manager.
int32_t SortingLayerValueFromID(int32_t id)
{
    // The table hands back a general manager pointer; the cast relies on the kManagerTag entry
    // holding a TagManager.
    const auto* tags = static_cast<const TagManager*>(GetManagerFromTable(kManagerTag));
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(id) : 0;
}

// KorvaEngine.SystemInfo::GetOperatingSystemFamily: this system reports no desktop family (0).
int32_t OperatingSystemFamily()
{
    return 0;
}

const ScriptingBinding kUtilityBindings[] = {
    {"KorvaEngine.PlayerConnectionInternal::IsConnected", reinterpret_cast<const void*>(&IsConnected)},
    {"KorvaEngine.PlayerConnectionInternal::Initialize", reinterpret_cast<const void*>(&Initialize)},
    {"KorvaEngine.PlayerConnectionInternal::RegisterInternal", reinterpret_cast<const void*>(&RegisterInternal)},
    {"KorvaEngine.PlayerConnectionInternal::UnregisterInternal", reinterpret_cast<const void*>(&UnregisterInternal)},
    {"KorvaEngine.PlayerConnectionInternal::SendMessage", reinterpret_cast<const void*>(&SendMessage)},
    {"KorvaEngine.PlayerConnectionInternal::PollInternal", reinterpret_cast<const void*>(&PollInternal)},
    {"KorvaEngine.PlayerConnectionInternal::DisconnectAll", reinterpret_cast<const void*>(&DisconnectAll)},
    {"KorvaEngine.NoAllocHelpers::ExtractArrayFromList", reinterpret_cast<const void*>(&ExtractArrayFromList)},
    {"Korva.Collections.LowLevel.Unsafe.UnsafeUtility::SizeOf", reinterpret_cast<const void*>(&SizeOf)},
    {"Korva.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable", reinterpret_cast<const void*>(&IsBlittable)},
    {"KorvaEngine.SortingLayer::GetLayerValueFromID", reinterpret_cast<const void*>(&SortingLayerValueFromID)},
    {"KorvaEngine.SystemInfo::GetOperatingSystemFamily", reinterpret_cast<const void*>(&OperatingSystemFamily)},
    {"KorvaEngine.RectOffset::InternalCreate", reinterpret_cast<const void*>(&RectOffsetCreate)},
    {"KorvaEngine.RectOffset::InternalDestroy", reinterpret_cast<const void*>(&RectOffsetDestroy)},
    {"KorvaEngine.RectOffset::get_left", reinterpret_cast<const void*>(&GetLeft)},
    {"KorvaEngine.RectOffset::set_left", reinterpret_cast<const void*>(&SetLeft)},
    {"KorvaEngine.RectOffset::get_right", reinterpret_cast<const void*>(&GetRight)},
    {"KorvaEngine.RectOffset::set_right", reinterpret_cast<const void*>(&SetRight)},
    {"KorvaEngine.RectOffset::get_top", reinterpret_cast<const void*>(&GetTop)},
    {"KorvaEngine.RectOffset::set_top", reinterpret_cast<const void*>(&SetTop)},
    {"KorvaEngine.RectOffset::get_bottom", reinterpret_cast<const void*>(&GetBottom)},
    {"KorvaEngine.RectOffset::set_bottom", reinterpret_cast<const void*>(&SetBottom)},
    {"KorvaEngine.RectOffset::get_horizontal", reinterpret_cast<const void*>(&GetHorizontal)},
    {"KorvaEngine.RectOffset::get_vertical", reinterpret_cast<const void*>(&GetVertical)},
};
} // namespace

// Creates minus destroys: three records made and one freed give 2.
int GetLiveRectOffsetRecordCount()
{
    return s_LiveRectOffsets;
}

void RegisterUtilityBindings()
{
    RegisterBindings(kUtilityBindings);
}
