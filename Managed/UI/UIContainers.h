// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The widget library's small containers. `IndexedUniqueList`: a set with constant-time membership and removal
// that is still walked by position and sorted (removal moves the last item into the gap, so order is not kept);
// the registries keep their entries in it. `ObjectPool`: a stack of reusable objects with get and release
// actions. `ListRecycler`: one process-wide pool of lists per element kind, so per-frame code borrows scratch
// lists instead of allocating them. Main thread only; the pools take no locks.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirClass;
struct VelmirImage;
struct VelmirList;

namespace KorvaUI
{
// "Korva.UI.IndexedUniqueList": items are references compared by the index map's equality (identity for
// engine objects and interface implementations).
struct IndexedUniqueList : VelmirObject
{
    VelmirList* m_List;    // List<object>: the items by position
    VelmirObject* m_Index; // Dictionary<object, int>: item -> position

    /// A new empty set; main thread.
    static IndexedUniqueList* New();
    void Construct();

    /// Appends; an item already present raises the index map's duplicate-key ArgumentException.
    void Add(VelmirObject* item);
    /// False when the item is present; else Add and true.
    bool AddIfAbsent(VelmirObject* item);
    /// False when absent; else RemoveAt its position and true.
    bool Remove(VelmirObject* item);
    /// The last item fills the gap. A position outside 0..Count-1 raises ArgumentOutOfRangeException.
    void RemoveAt(int32_t position);
    void Clear();
    bool Contains(VelmirObject* item);
    /// The position, or -1.
    int32_t IndexOf(VelmirObject* item);
    int32_t get_Count();
    VelmirObject* get_Item(int32_t position);
    /// Replaces the item at the position; the other positions keep their items.
    void set_Item(int32_t position, VelmirObject* item);
    void CopyTo(VelmirArray* array, int32_t start);
    bool get_IsReadOnly() { return false; }
    /// The set keeps no order: raises NotSupportedException.
    void Insert(int32_t position, VelmirObject* item);
    /// Callers walk by position: raises NotImplementedException.
    VelmirObject* GetEnumerator();

    /// Removes every item the predicate holds for (the item moved into a freed position is tested next).
    template <typename Predicate> void RemoveAll(Predicate&& matches)
    {
        int32_t position = 0;
        while (position < get_Count())
        {
            VelmirObject* item = get_Item(position);
            if (matches(item))
                Remove(item);
            else
                ++position;
        }
    }
    /// Sorts by `less` (a strict weak order) and rewrites every item's position.
    template <typename Less> void Sort(Less&& less)
    {
        SortItems(
            [](const void* a, const void* b, void* context) {
                return (*static_cast<Less*>(context))(*static_cast<VelmirObject* const*>(a),
                                                      *static_cast<VelmirObject* const*>(b));
            },
            &less);
    }

private:
    using LessFunction = bool (*)(const void* a, const void* b, void* context);
    void SortItems(LessFunction less, void* context);
    void SetIndex(VelmirObject* item, int32_t position);
    bool RemoveIndex(VelmirObject* item);
};

// "Korva.UI.ObjectPool": objects of one class, made with its parameterless constructor (lists of a List<T>
// class empty) and reused from the top of the stack.
struct ObjectPool : VelmirObject
{
    using Action = void (*)(VelmirObject* item);

    VelmirList* m_Stack;        // List<object>, top at the end
    intptr_t m_ActionOnGet;     // Action, or 0
    intptr_t m_ActionOnRelease; // Action, or 0
    intptr_t m_ElementClass;    // the VelmirClass of the pooled objects
    int32_t createdCount;

    /// A new pool of `elementClass`; either action may be null.
    static ObjectPool* New(VelmirClass* elementClass, Action onGet, Action onRelease);
    /// The top of the stack, or a new object (createdCount + 1); then the get action.
    VelmirObject* Get();
    /// Releasing the object already on top of the stack (a double release) logs an error and leaves the stack
    /// as it is; otherwise the release action runs and the object is pushed.
    void Release(VelmirObject* item);
    int32_t get_createdCount() { return createdCount; }
    int32_t get_idleCount();
    int32_t get_inUseCount() { return createdCount - get_idleCount(); }
};

// The element kinds the widget library borrows lists of.
enum class ListKind : int32_t
{
    Component,
    Canvas,
    Vector2,
    Vector3,
    Vector4,
    Color32,
    Int32,
    UIVertex,
    Count,
};

// One pool of List<T> per element kind, created on first use; a released list is cleared.
struct ListRecycler
{
    /// An empty list of the kind's List<T> class.
    static VelmirList* Get(ListKind kind);
    static void Release(ListKind kind, VelmirList* list);
    /// The kind's pool (created on first use); for tests and diagnostics.
    static ObjectPool* Pool(ListKind kind);
    /// Forgets every pool: the assembly's loader calls it, since the pools belonged to the old domain.
    static void Reset();
};

// Registers the container classes (and the value-type list instances the recycler needs).
void RegisterUIContainerClasses(VelmirImage* image);
} // namespace KorvaUI
