// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Collections.Generic.Queue`1 (a ring buffer) and System.Collections.Stack.
#include <cstring>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace
{
// Enumerators of these collections walk a copy taken when enumeration starts.
VelmirObject* EnumeratorOver(VelmirArray* snapshot)
{
    // Finds the array class's method by name and calls it on the copy, so iteration is left to the
    // array's own enumerator. The loop does not stop at a match, so the last method of that name
    // wins.
    const VelmirMethod* getEnumerator = nullptr;
    for (const VelmirMethod* method : VelmirGetCorlibClass(kVelmirCorlibArray)->methods)
    {
        if (method->name == "GetEnumerator")
            getEnumerator = method;
    }
    return BaseInvoke(getEnumerator, snapshot, nullptr);
}

// Live items fill m_Size slots from m_Head, wrapping at the end of the array, and m_Tail is the
// next slot to write. With capacity 4, head 3 and size 2, the items sit in slots 3 and 0 and the
// tail is 1. Head equals tail both when empty and when full, so only m_Size tells the two apart.
struct Queue : VelmirObject
{
    VelmirArray* m_Array;
    int32_t m_Head;
    int32_t m_Tail;
    int32_t m_Size;
    int32_t m_Version;
};

Queue* QueueSelf(void* self)
{
    return static_cast<Queue*>(self);
}

// Element type and size come from the object's first generic argument at run time, which lets one
// set of native functions serve queues of different item types.
VelmirElement QueueElement(const Queue* queue)
{
    return BaseGenericElement(queue->m_Class, 0);
}

// Does no wrapping of its own: callers must reduce a ring position modulo the capacity before
// passing it in.
char* Slot(VelmirArray* array, const VelmirElement& element, int32_t index)
{
    return static_cast<char*>(VelmirArrayAddressAt(array, element.size, static_cast<uintptr_t>(index)));
}

int32_t Capacity(const VelmirArray* array)
{
    return static_cast<int32_t>(VelmirArrayGetLength(array));
}

// Raises on a failed allocation, so callers use the result without a null test.
VelmirArray* NewArray(const VelmirElement& element, int32_t length)
{
    VelmirArray* array = VelmirArrayNew(element.klass, static_cast<uintptr_t>(length));
    if (array == nullptr)
        BaseRaiseInvalidOperation("Out of memory growing a collection.");
    return array;
}

// The queue's items in order into `target` from index 0.
void CopyQueue(Queue* queue, const VelmirElement& element, VelmirArray* target)
{
    // The copy goes item by item because the live range may wrap: with capacity 4, head 3 and size
    // 3, slots 3, 0 and 1 land in target 0, 1 and 2. A capacity of 0 implies a size of 0, so the
    // modulo is never reached with a zero divisor.
    int32_t capacity = Capacity(queue->m_Array);
    for (int32_t i = 0; i < queue->m_Size; ++i)
        std::memcpy(Slot(target, element, i), Slot(queue->m_Array, element, (queue->m_Head + i) % capacity), element.size);
}

// The new capacity must be at least m_Size, or the copy would run past the new array.
void SetQueueCapacity(Queue* queue, const VelmirElement& element, int32_t capacity)
{
    VelmirArray* array = NewArray(element, capacity);
    CopyQueue(queue, element, array);
    // The array and head change only after the copy, which still needs the old pair to find the
    // items.
    queue->m_Array = array;
    queue->m_Head = 0;
    // Items now start at slot 0, so the tail is normally m_Size. If they fill the array exactly,
    // that index would be one past the end and wraps to 0.
    queue->m_Tail = queue->m_Size == capacity ? 0 : queue->m_Size;
}

VelmirObject* QueueConstruct(const VelmirMethod*, void* self, void**)
{
    Queue* queue = QueueSelf(self);
    // Starts with a zero-length array, so the first Enqueue finds the queue full and allocates
    // real storage.
    queue->m_Array = NewArray(QueueElement(queue), 0);
    return nullptr;
}

VelmirObject* QueueConstructCapacity(const VelmirMethod*, void* self, void** arguments)
{
    int32_t capacity;
    std::memcpy(&capacity, arguments[0], sizeof(capacity));
    // Checked before the length is cast to an unsigned type, where a negative number would become
    // a huge one.
    if (capacity < 0)
        BaseRaiseArgumentOutOfRange("capacity", "Non-negative number required.");
    Queue* queue = QueueSelf(self);
    queue->m_Array = NewArray(QueueElement(queue), capacity);
    return nullptr;
}

VelmirObject* QueueEnqueue(const VelmirMethod*, void* self, void** arguments)
{
    Queue* queue = QueueSelf(self);
    VelmirElement element = QueueElement(queue);
    int32_t capacity = Capacity(queue->m_Array);
    if (queue->m_Size == capacity)
    {
        // Doubles, but adds at least 4 slots, so growth also works from nothing: 0 becomes 4, 2
        // becomes 6 and 4 becomes 8.
        int32_t grown = capacity * 2;
        if (grown < capacity + 4)
            grown = capacity + 4;
        SetQueueCapacity(queue, element, grown);
        // The tail below must wrap by the new capacity; the old one could be 0 or wrap too early.
        capacity = grown;
    }
    // Must follow any growth, since that replaces the array and moves m_Tail.
    std::memcpy(Slot(queue->m_Array, element, queue->m_Tail), BaseSlotValue(arguments, 0, element), element.size);
    queue->m_Tail = (queue->m_Tail + 1) % capacity;
    ++queue->m_Size;
    ++queue->m_Version;
    return nullptr;
}

// Shared guard for Dequeue and Peek. Past it the array has at least one slot, so Dequeue can take
// a modulo by the capacity.
Queue* NonEmpty(void* self)
{
    Queue* queue = QueueSelf(self);
    if (queue->m_Size == 0)
        BaseRaiseInvalidOperation("Queue empty.");
    return queue;
}

VelmirObject* QueueDequeue(const VelmirMethod*, void* self, void**)
{
    Queue* queue = NonEmpty(self);
    VelmirElement element = QueueElement(queue);
    char* slot = Slot(queue->m_Array, element, queue->m_Head);
    // The result is taken before the slot is zeroed, as the memset would wipe the value.
    VelmirObject* result = BaseResult(element, slot);
    // Leaves no stale reference to the removed item in the array.
    std::memset(slot, 0, element.size);
    queue->m_Head = (queue->m_Head + 1) % Capacity(queue->m_Array);
    --queue->m_Size;
    ++queue->m_Version;
    return result;
}

// Leaves head, size and version alone, so repeated calls see the same item until the queue
// changes.
VelmirObject* QueuePeek(const VelmirMethod*, void* self, void**)
{
    Queue* queue = NonEmpty(self);
    VelmirElement element = QueueElement(queue);
    return BaseResult(element, Slot(queue->m_Array, element, queue->m_Head));
}

VelmirObject* QueueCount(const VelmirMethod*, void* self, void**)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &QueueSelf(self)->m_Size);
}

VelmirObject* QueueClear(const VelmirMethod*, void* self, void**)
{
    Queue* queue = QueueSelf(self);
    VelmirElement element = QueueElement(queue);
    // Zeroes the whole array rather than working out the wrapped live range. The array itself is
    // kept, so refilling up to the old capacity needs no allocation.
    std::memset(Slot(queue->m_Array, element, 0), 0, element.size * static_cast<size_t>(Capacity(queue->m_Array)));
    queue->m_Head = queue->m_Tail = queue->m_Size = 0;
    ++queue->m_Version;
    return nullptr;
}

// The copy is sized by the item count, not the capacity, and starts at index 0 wherever the head
// is. ToArray and GetEnumerator both use it, so callers never hold the live ring; an empty queue
// gives a zero-length array.
VelmirArray* QueueSnapshot(Queue* queue)
{
    VelmirElement element = QueueElement(queue);
    VelmirArray* array = NewArray(element, queue->m_Size);
    CopyQueue(queue, element, array);
    return array;
}

VelmirObject* QueueContains(const VelmirMethod*, void* self, void** arguments)
{
    Queue* queue = QueueSelf(self);
    VelmirElement element = QueueElement(queue);
    bool found = false;
    int32_t capacity = Capacity(queue->m_Array);
    // Searches from the oldest item and stops at the first match. Only live slots are compared, so
    // a zeroed free slot cannot match a zero or null argument.
    for (int32_t i = 0; i < queue->m_Size && !found; ++i)
        found = BaseValueEquals(element.klass, Slot(queue->m_Array, element, (queue->m_Head + i) % capacity),
                                BaseSlotValue(arguments, 0, element));
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibBoolean), &found);
}

VelmirObject* QueueToArray(const VelmirMethod*, void* self, void**)
{
    return QueueSnapshot(QueueSelf(self));
}

VelmirObject* QueueGetEnumerator(const VelmirMethod*, void* self, void**)
{
    return EnumeratorOver(QueueSnapshot(QueueSelf(self)));
}

// Builds the concrete class for one item type; it is the maker registered for the generic
// definition below. Returns null if the class cannot be added.
VelmirClass* MakeQueue(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    VelmirClass* klass = VelmirImageAddClass(
        definition->image,
        {.size = sizeof(Queue), .flags = definition->flags, .genericDefinition = definition, .genericArguments = arguments});
    if (klass == nullptr)
        return nullptr;
    const VelmirType* item = arguments[0];
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    // The item type shapes the signatures and the array field, while the native functions stay the
    // same for each instantiation. Field offsets come from the Queue struct, so both must change
    // together.
    VelmirClassBuilder(klass)
        .Field("_array", BaseArrayType(item->klass), VelmirOffsetOf(&Queue::m_Array), kVelmirFieldAttributePrivate)
        .Field("_head", intType, VelmirOffsetOf(&Queue::m_Head), kVelmirFieldAttributePrivate)
        .Field("_tail", intType, VelmirOffsetOf(&Queue::m_Tail), kVelmirFieldAttributePrivate)
        .Field("_size", intType, VelmirOffsetOf(&Queue::m_Size), kVelmirFieldAttributePrivate)
        .Field("_version", intType, VelmirOffsetOf(&Queue::m_Version), kVelmirFieldAttributePrivate)
        .RawMethod(".ctor", voidType, {}, &QueueConstruct, kBaseConstructor)
        .RawMethod(".ctor", voidType, {{intType, "capacity"}}, &QueueConstructCapacity, kBaseConstructor)
        .RawMethod("Enqueue", voidType, {{item, "item"}}, &QueueEnqueue)
        .RawMethod("Dequeue", item, {}, &QueueDequeue)
        .RawMethod("Peek", item, {}, &QueuePeek)
        .RawMethod("get_Count", intType, {}, &QueueCount, kBaseVirtual)
        .RawMethod("Clear", voidType, {}, &QueueClear)
        .RawMethod("Contains", BaseType(kVelmirCorlibBoolean), {{item, "item"}}, &QueueContains)
        .RawMethod("ToArray", BaseArrayType(item->klass), {}, &QueueToArray)
        .RawMethod("GetEnumerator", BaseType(c.iEnumerator), {}, &QueueGetEnumerator, kBaseVirtual)
        .Property("Count", "get_Count", nullptr)
        .Implements(c.iCollection)
        .Implements(c.iEnumerable);
    return klass;
}

// System.Collections.Stack: objects, last in first out.
struct Stack : VelmirObject
{
    // Items occupy slots 0 to m_Size - 1 with the top last. Each slot is an object pointer, hence
    // the sizeof(void*) stride throughout.
    VelmirArray* m_Array;
    int32_t m_Size;
    int32_t m_Version;

    static constexpr int32_t kDefaultCapacity = 10;

    // Fetched afresh on each use because Push may replace the array; do not keep the pointer
    // across a Push.
    VelmirObject** Items() { return static_cast<VelmirObject**>(VelmirArrayAddressAt(m_Array, sizeof(void*), 0)); }
    // A null result is tolerated: Push allocates when m_Array is null, and the other methods do
    // not touch the array while m_Size is 0.
    void Construct() { m_Array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), kDefaultCapacity); }
    void ConstructCapacity(int32_t capacity)
    {
        if (capacity < 0)
            BaseRaiseArgumentOutOfRange("initialCapacity", "Non-negative number required.");
        // The default is also the minimum: a request for 3 gives 10 slots, and one for 25 gives
        // 25.
        m_Array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject),
                                 static_cast<uintptr_t>(capacity < kDefaultCapacity ? kDefaultCapacity : capacity));
    }
    void Push(VelmirObject* item)
    {
        // The null test comes first because Capacity reads the array.
        if (m_Array == nullptr || m_Size == Capacity(m_Array))
        {
            // Constructed arrays have at least 10 slots, so doubling makes room: 10, 20, 40.
            int32_t capacity = m_Array == nullptr ? kDefaultCapacity : Capacity(m_Array) * 2;
            VelmirArray* grown = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), static_cast<uintptr_t>(capacity));
            if (grown == nullptr)
                BaseRaiseInvalidOperation("Out of memory growing a stack.");
            if (m_Size > 0)
                std::memcpy(VelmirArrayAddressAt(grown, sizeof(void*), 0), Items(), sizeof(void*) * static_cast<size_t>(m_Size));
            // Swapped in only after the allocation and copy have succeeded, so a failed growth
            // leaves the stack as it was.
            m_Array = grown;
        }
        Items()[m_Size++] = item;
        ++m_Version;
    }
    VelmirObject* Pop()
    {
        if (m_Size == 0)
            BaseRaiseInvalidOperation("Stack empty.");
        // The decrement gives the index of the top item, and m_Size then names the slot just
        // freed. At size 3, slot 2 is read and then nulled, so the array keeps no reference to it.
        VelmirObject* item = Items()[--m_Size];
        Items()[m_Size] = nullptr;
        ++m_Version;
        return item;
    }
    VelmirObject* Peek()
    {
        if (m_Size == 0)
            BaseRaiseInvalidOperation("Stack empty.");
        return Items()[m_Size - 1];
    }
    int32_t GetCount() { return m_Size; }
    void Clear()
    {
        // Clearing the live slots is enough, since Pop nulls each slot it frees. The size test
        // also keeps Items() from being called on a null array.
        if (m_Size > 0)
            std::memset(Items(), 0, sizeof(void*) * static_cast<size_t>(m_Size));
        m_Size = 0;
        ++m_Version;
    }
    bool Contains(VelmirObject* item)
    {
        for (int32_t i = 0; i < m_Size; ++i)
        {
            // Identity is tested first, which lets a null argument match a stored null; the null
            // check keeps BaseObjectEquals from being called on a null item.
            if (Items()[i] == item || (Items()[i] != nullptr && BaseObjectEquals(Items()[i], item)))
                return true;
        }
        return false;
    }
    // Top first, the order Pop would give.
    VelmirArray* ToArray()
    {
        VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), static_cast<uintptr_t>(m_Size));
        if (array == nullptr)
            BaseRaiseInvalidOperation("Out of memory copying a stack.");
        // Reverses the storage order: at size 3, slot 2 goes to index 0 and slot 0 to index 2.
        for (int32_t i = 0; i < m_Size; ++i)
            static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(void*), 0))[i] = Items()[m_Size - 1 - i];
        return array;
    }
    // Inherits the top-first order of ToArray, and later pushes or pops do not affect a running
    // enumeration.
    VelmirObject* GetEnumerator() { return EnumeratorOver(ToArray()); }
};
} // namespace

void VelmirBaseRegisterQueueAndStack(VelmirImage* image, VelmirBaseState& state)
{
    // The collection and enumerator interfaces are read from this state below, so they must be
    // filled in before this function runs.
    VelmirBaseClasses& c = state.classes;
    c.queue = VelmirImageAddClass(image, {.nameSpace = "System.Collections.Generic",
                                          .name = "Queue`1",
                                          .size = sizeof(Queue),
                                          .flags = kBaseClassFlags,
                                          .genericParameterCount = 1});
    // The generic definition gets no members here, because their types depend on the item type;
    // MakeQueue adds them per instantiation.
    VelmirGenericSetMaker(c.queue, &MakeQueue);

    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    c.stack = BaseAddClass(image, "System.Collections", "Stack", sizeof(Stack));
    // Stack is not generic, so its class is completed at once. Its methods are bound as typed
    // member functions, unlike the queue's raw functions, which unpack their own argument arrays.
    VelmirClassBuilder(c.stack)
        .Field("_array", BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibObject)), &Stack::m_Array, kVelmirFieldAttributePrivate)
        .Field("_size", intType, &Stack::m_Size, kVelmirFieldAttributePrivate)
        .Field("_version", intType, &Stack::m_Version, kVelmirFieldAttributePrivate)
        .Method<&Stack::Construct>(".ctor", voidType, {}, kBaseConstructor)
        .Method<&Stack::ConstructCapacity>(".ctor", voidType, {{intType, "initialCapacity"}}, kBaseConstructor)
        .Method<&Stack::Push>("Push", voidType, {{objectType, "obj"}}, kBaseVirtual)
        .Method<&Stack::Pop>("Pop", objectType, {}, kBaseVirtual)
        .Method<&Stack::Peek>("Peek", objectType, {}, kBaseVirtual)
        .Method<&Stack::GetCount>("get_Count", intType, {}, kBaseVirtual)
        .Method<&Stack::Clear>("Clear", voidType, {}, kBaseVirtual)
        .Method<&Stack::Contains>("Contains", BaseType(kVelmirCorlibBoolean), {{objectType, "obj"}}, kBaseVirtual)
        .Method<&Stack::ToArray>("ToArray", BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibObject)), {}, kBaseVirtual)
        .Method<&Stack::GetEnumerator>("GetEnumerator", BaseType(c.iEnumerator), {}, kBaseVirtual)
        .Property("Count", "get_Count", nullptr)
        .Implements(c.iCollection)
        .Implements(c.iEnumerable);
}
