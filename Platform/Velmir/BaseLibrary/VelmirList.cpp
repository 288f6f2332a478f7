// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Collections.Generic.List`1 with its enumerator, and System.Collections.ArrayList over the same code.
// One implementation serves every instance: it reads the element class from the list's class.
#include <cstring>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Implements the growable list behind List`1 and ArrayList, plus its enumerator, as byte copies
// sized by the element class. Managed calls reach the raw methods, which unpack their arguments
// and pass the work to helpers such as InsertAt, RemoveItemAt and FindIndex; native callers use
// the functions after the namespace. Lists and enumerators are tied together by _version: a change
// of contents raises it, and an enumerator holding another number refuses to go on. Registration
// installs a maker for each of the two generic definitions, and the makers add the members when an
// instance is requested.
constexpr int32_t kDefaultCapacity = 4;
const char kVelmirListModified[] = "Collection was modified; enumeration operation may not execute.";

struct ListEnumerator : VelmirObject
{
    // Held by reference, not as a snapshot: MoveNext reads the list's present size and array on
    // each call.
    VelmirList* m_List;
    // Index of the item that the next MoveNext copies, so it runs one ahead of the current item;
    // once the end is reached it is _size + 1.
    int32_t m_Index;
    // The list's _version when the enumerator was made. Nothing refreshes it later, not even
    // Reset.
    int32_t m_Version;
    // The current item follows at byte 32, sized for the element class.
};
// With 8-byte pointers the object header takes bytes 0 to 15, m_List 16 to 23 and the two integers
// 24 to 31, so the item starts at 32. A new field in ListEnumerator would move the item, and the
// assertion then stops the build.
constexpr uint32_t kEnumeratorCurrentOffset = sizeof(ListEnumerator);
static_assert(kEnumeratorCurrentOffset == 32);

// Finds the element class and item size from the list object's own class, which lets one set of
// raw methods serve lists of differing item widths. The list must not be null.
VelmirElement ElementOf(const VelmirList* list)
{
    return BaseGenericElement(list->m_Class, 0);
}

VelmirList* VelmirListSelf(void* self)
{
    return static_cast<VelmirList*>(self);
}

// An integer argument arrives as a pointer to its value, whereas an object argument is the
// reference itself; that is why the object variants below cast arguments[i] directly.
int32_t VelmirListIntArgument(void** arguments, int index)
{
    int32_t value;
    std::memcpy(&value, arguments[index], sizeof(value));
    return value;
}

// Raw methods return an object pointer whatever their declared type, so an integer result has to
// be boxed. Methods declared void return nullptr instead.
VelmirObject* VelmirListBoxInt(int32_t value)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &value);
}

VelmirObject* VelmirListBoxBool(bool value)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibBoolean), &value);
}

// Makes no range check of its own; callers check the index first. The address belongs to the
// present _items array, so it must be computed again after anything that may grow the list.
char* ItemAddress(VelmirList* list, const VelmirElement& element, int32_t index)
{
    return static_cast<char*>(VelmirArrayAddressAt(list->_items, element.size, static_cast<uintptr_t>(index)));
}

int32_t Capacity(const VelmirList* list)
{
    return static_cast<int32_t>(VelmirArrayGetLength(list->_items));
}

// Replaces the array by one of exactly `capacity` items. The capacity must not be below _size, or
// the copy would run past the new array; EnsureCapacity and SetCapacityMethod both see to that.
// _version stays as it is, because the contents do not change and enumerators look up _items anew.
void SetCapacity(VelmirList* list, const VelmirElement& element, int32_t capacity)
{
    VelmirArray* items = VelmirArrayNew(element.klass, static_cast<uintptr_t>(capacity));
    // Raised before the list is touched, so a failed growth leaves the old array and size in
    // place.
    if (items == nullptr)
        VelmirBaseRaise(VelmirBase().classes.invalidOperationException, "Out of memory growing a list.");
    if (list->_size > 0)
        std::memcpy(VelmirArrayAddressAt(items, element.size, 0), ItemAddress(list, element, 0),
                    static_cast<size_t>(list->_size) * element.size);
    list->_items = items;
}

// Capacity 4 first, then doubling.
void EnsureCapacity(VelmirList* list, const VelmirElement& element, int32_t minimum)
{
    int32_t capacity = Capacity(list);
    if (list->_items != nullptr && capacity >= minimum)
        return;
    // Growth from an empty list runs 0, 4, 8, 16. 0x3FFFFFFF is the largest capacity that can be
    // doubled within int32_t (giving 0x7FFFFFFE); above it the capacity jumps straight to the
    // maximum. A minimum larger than the doubled value wins.
    int32_t grown = capacity == 0 ? kDefaultCapacity : (capacity > 0x3FFFFFFF ? 0x7FFFFFFF : capacity * 2);
    SetCapacity(list, element, grown < minimum ? minimum : grown);
}

// Tests against _size, not capacity: with 3 items in an array of 4, index 3 is refused although
// the slot exists. Callers go on to form an address, so they depend on the raise not returning.
void CheckIndex(const VelmirList* list, int32_t index)
{
    if (index < 0 || index >= list->_size)
        BaseRaiseArgumentOutOfRange("index",
                                    "Index was out of range. Must be non-negative and less than the size of the collection.");
}

// Shared by Add and Insert: index == _size is allowed and means appending. `value` is read only
// after the tail has moved, so it must not point into the part of this list's array that is
// shifted.
void InsertAt(VelmirList* list, const VelmirElement& element, int32_t index, const void* value)
{
    if (index < 0 || index > list->_size)
        BaseRaiseArgumentOutOfRange("index", "Index must be within the bounds of the List.");
    EnsureCapacity(list, element, list->_size + 1);
    // Opens a gap by moving the tail up one slot. With 5 items and index 2, items 2 to 4 go to 3
    // to 5. The ranges overlap, so memmove is needed. An append has no tail and skips this.
    if (index < list->_size)
        std::memmove(ItemAddress(list, element, index + 1), ItemAddress(list, element, index),
                     static_cast<size_t>(list->_size - index) * element.size);
    std::memcpy(ItemAddress(list, element, index), value, element.size);
    ++list->_size;
    ++list->_version;
}

// Closes the gap left by one item. The size drops first, so it then serves both as the number of
// items to shift from and as the index of the slot that falls free.
void RemoveItemAt(VelmirList* list, const VelmirElement& element, int32_t index)
{
    CheckIndex(list, index);
    --list->_size;
    // With 5 items and index 1, _size is now 4, and the 3 items at 2 to 4 move down to 1 to 3.
    // Removing the last item moves nothing.
    if (index < list->_size)
        std::memmove(ItemAddress(list, element, index), ItemAddress(list, element, index + 1),
                     static_cast<size_t>(list->_size - index) * element.size);
    // Slot 4 in that example still holds a copy of the last item. Without clearing it, the array
    // would go on referring to an object that the list no longer contains.
    std::memset(ItemAddress(list, element, list->_size), 0, element.size);
    ++list->_version;
}

// Linear search from the front, so the lowest index wins among duplicates: looking for 7 in 7, 3,
// 7 gives 0. Returns -1 when nothing matches, and for an empty list. Equality is decided by
// BaseValueEquals for the element class.
int32_t FindIndex(VelmirList* list, const VelmirElement& element, const void* value)
{
    for (int32_t i = 0; i < list->_size; ++i)
    {
        if (BaseValueEquals(element.klass, ItemAddress(list, element, i), value))
            return i;
    }
    return -1;
}

// A value of the element class taken from an object argument (IList's members).
// Scratch storage for one unboxed value. The value's references stay reachable through the argument object.
struct VelmirListUnboxed
{
    // Whole 64-bit words give the unboxed value 8-byte alignment, which a plain byte buffer would
    // not promise.
    std::vector<uint64_t> words;
    void* Reserve(size_t size)
    {
        // Rounds up and never reserves zero words: 12 bytes take 12 / 8 + 1 = 2 words, 8 bytes
        // also take 2. The words are zeroed on each call, and a second Reserve may invalidate the
        // earlier pointer.
        words.assign(size / sizeof(uint64_t) + 1, 0);
        return words.data();
    }
};
// The returned pointer leads into `storage`, so the caller must keep that object alive until the
// value has been copied or compared. Callers here use a local that lasts to the end of the method.
const void* FromObject(const VelmirElement& element, VelmirObject* object, VelmirListUnboxed& storage)
{
    void* data = storage.Reserve(element.size);
    BaseUnboxInto(element, object, data);
    return data;
}

// Starts with an array of length 0 rather than none, so Capacity reports 0 and the first added
// item allocates the default capacity.
VelmirObject* VelmirListConstruct(const VelmirMethod*, void* self, void**)
{
    VelmirList* list = VelmirListSelf(self);
    list->_items = VelmirArrayNew(ElementOf(list).klass, 0);
    return nullptr;
}

// The negative check has to come first: cast to uintptr_t, -1 would become a huge length. Zero is
// accepted and gives the same state as the plain constructor.
VelmirObject* VelmirListConstructCapacity(const VelmirMethod*, void* self, void** arguments)
{
    int32_t capacity = VelmirListIntArgument(arguments, 0);
    if (capacity < 0)
        BaseRaiseArgumentOutOfRange("capacity", "Non-negative number required.");
    VelmirList* list = VelmirListSelf(self);
    list->_items = VelmirArrayNew(ElementOf(list).klass, static_cast<uintptr_t>(capacity));
    return nullptr;
}

VelmirObject* VelmirListGetCount(const VelmirMethod*, void* self, void**)
{
    return VelmirListBoxInt(VelmirListSelf(self)->_size);
}

VelmirObject* GetCapacity(const VelmirMethod*, void* self, void**)
{
    return VelmirListBoxInt(Capacity(VelmirListSelf(self)));
}

VelmirObject* SetCapacityMethod(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    int32_t capacity = VelmirListIntArgument(arguments, 0);
    // Shrinking is allowed down to the number of items, not below it. With 3 items, 3 trims the
    // spare slots and 2 raises. This also refuses negative values, since _size is at least 0.
    if (capacity < list->_size)
        BaseRaiseArgumentOutOfRange("value", "capacity was less than the current size.");
    if (capacity != Capacity(list))
        SetCapacity(list, ElementOf(list), capacity);
    return nullptr;
}

VelmirObject* VelmirListGetItem(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    int32_t index = VelmirListIntArgument(arguments, 0);
    CheckIndex(list, index);
    VelmirElement element = ElementOf(list);
    return BaseResult(element, ItemAddress(list, element, index));
}

// Overwrites in place, so the index must name an existing item; _size cannot be used to append
// here. The version still rises, so assigning an item during an enumeration ends that enumeration.
VelmirObject* VelmirListSetItem(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    int32_t index = VelmirListIntArgument(arguments, 0);
    CheckIndex(list, index);
    VelmirElement element = ElementOf(list);
    std::memcpy(ItemAddress(list, element, index), BaseSlotValue(arguments, 1, element), element.size);
    ++list->_version;
    return nullptr;
}

// Object-typed counterpart of VelmirListSetItem. The index is checked before the object is
// unboxed, so a bad index is reported first.
VelmirObject* VelmirListSetItemObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    int32_t index = VelmirListIntArgument(arguments, 0);
    CheckIndex(list, index);
    VelmirElement element = ElementOf(list);
    VelmirListUnboxed storage;
    std::memcpy(ItemAddress(list, element, index), FromObject(element, static_cast<VelmirObject*>(arguments[1]), storage),
                element.size);
    ++list->_version;
    return nullptr;
}

VelmirObject* VelmirListAdd(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    InsertAt(list, element, list->_size, BaseSlotValue(arguments, 0, element));
    return nullptr;
}

// IList's Add returns the position of the new item. InsertAt has already raised _size, so that
// position is _size - 1: the first item added gives 0.
VelmirObject* VelmirListAddObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    VelmirListUnboxed storage;
    InsertAt(list, element, list->_size, FromObject(element, static_cast<VelmirObject*>(arguments[0]), storage));
    return VelmirListBoxInt(list->_size - 1);
}

VelmirObject* Insert(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    InsertAt(list, element, VelmirListIntArgument(arguments, 0), BaseSlotValue(arguments, 1, element));
    return nullptr;
}

VelmirObject* InsertObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    VelmirListUnboxed storage;
    InsertAt(list, element, VelmirListIntArgument(arguments, 0),
             FromObject(element, static_cast<VelmirObject*>(arguments[1]), storage));
    return nullptr;
}

VelmirObject* RemoveAt(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    RemoveItemAt(list, ElementOf(list), VelmirListIntArgument(arguments, 0));
    return nullptr;
}

// Removes the first equal item and leaves later duplicates. When nothing matches, the list and its
// version stay untouched, so running enumerators remain valid.
bool RemoveValue(VelmirList* list, const VelmirElement& element, const void* value)
{
    int32_t index = FindIndex(list, element, value);
    if (index < 0)
        return false;
    RemoveItemAt(list, element, index);
    return true;
}

VelmirObject* VelmirListRemove(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    return VelmirListBoxBool(RemoveValue(list, element, BaseSlotValue(arguments, 0, element)));
}

// IList.VelmirListRemove and ArrayList.VelmirListRemove return nothing; a value that is not of the element class is simply
// absent.
VelmirObject* VelmirListRemoveObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    auto* object = static_cast<VelmirObject*>(arguments[0]);
    // The class is tested before unboxing, because the object's data would otherwise be read as an
    // item of another class. A null object has no class to test and goes on to the search.
    if (object == nullptr || VelmirClassIsSubclassOf(object->m_Class, element.klass, true))
    {
        VelmirListUnboxed storage;
        RemoveValue(list, element, FromObject(element, object, storage));
    }
    return nullptr;
}

VelmirObject* VelmirListClear(const VelmirMethod*, void* self, void**)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    // Zeroes the used slots so that the array lets go of the objects it referred to. The array
    // itself is kept, so Capacity is unchanged and refilling up to it needs no allocation.
    if (list->_size > 0)
        std::memset(ItemAddress(list, element, 0), 0, static_cast<size_t>(list->_size) * element.size);
    list->_size = 0;
    // Raised even when the list was already empty, so clearing an empty list also invalidates its
    // enumerators.
    ++list->_version;
    return nullptr;
}

VelmirObject* Contains(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    return VelmirListBoxBool(FindIndex(list, element, BaseSlotValue(arguments, 0, element)) >= 0);
}

VelmirObject* IndexOf(const VelmirMethod*, void* self, void** arguments)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    return VelmirListBoxInt(FindIndex(list, element, BaseSlotValue(arguments, 0, element)));
}

// Common search for the object-typed Contains and IndexOf. An object of an unrelated class gives
// -1 rather than an error, as no item could equal it.
int32_t FindObject(VelmirList* list, VelmirObject* object)
{
    VelmirElement element = ElementOf(list);
    if (object != nullptr && !VelmirClassIsSubclassOf(object->m_Class, element.klass, true))
        return -1;
    VelmirListUnboxed storage;
    return FindIndex(list, element, FromObject(element, object, storage));
}

VelmirObject* VelmirListContainsObject(const VelmirMethod*, void* self, void** arguments)
{
    return VelmirListBoxBool(FindObject(VelmirListSelf(self), static_cast<VelmirObject*>(arguments[0])) >= 0);
}

VelmirObject* IndexOfObject(const VelmirMethod*, void* self, void** arguments)
{
    return VelmirListBoxInt(FindObject(VelmirListSelf(self), static_cast<VelmirObject*>(arguments[0])));
}

// Copies _size items into an array of exactly that length, leaving out spare capacity. Later
// changes to the list do not reach the copy, although reference items still point to the same
// objects.
VelmirObject* ToArray(const VelmirMethod*, void* self, void**)
{
    VelmirList* list = VelmirListSelf(self);
    VelmirElement element = ElementOf(list);
    VelmirArray* array = VelmirArrayNew(element.klass, static_cast<uintptr_t>(list->_size));
    if (array != nullptr && list->_size > 0)
        std::memcpy(VelmirArrayAddressAt(array, element.size, 0), ItemAddress(list, element, 0),
                    static_cast<size_t>(list->_size) * element.size);
    return array;
}

// Turns the element class back into a type argument and asks for the matching Enumerator instance.
// Going through ElementOf lets ArrayList use the same route, with its own element class.
VelmirClass* EnumeratorClassOf(const VelmirList* list)
{
    const VelmirBaseState& state = VelmirBase();
    const VelmirType* argument = VelmirClassGetType(ElementOf(list).klass);
    return BaseGenericInstance(state.classes.listEnumerator, std::span<const VelmirType* const>(&argument, 1));
}

VelmirObject* VelmirListGetEnumerator(const VelmirMethod*, void* self, void**)
{
    VelmirList* list = VelmirListSelf(self);
    auto* enumerator = static_cast<ListEnumerator*>(VelmirObjectNew(EnumeratorClassOf(list)));
    if (enumerator == nullptr)
        BaseRaiseInvalidOperation("Cannot create a list enumerator.");
    // m_Index is not set here, so enumeration starts at item 0 only if the new object comes
    // zeroed.
    enumerator->m_List = list;
    enumerator->m_Version = list->_version;
    return enumerator;
}

ListEnumerator* VelmirListEnumerator(void* self)
{
    return static_cast<ListEnumerator*>(self);
}

// The item lies behind the C++ struct, where no member names it, so its address is formed from the
// byte offset registered for `_current`.
char* CurrentAddress(ListEnumerator* enumerator)
{
    return reinterpret_cast<char*>(enumerator) + kEnumeratorCurrentOffset;
}

// Copies the next item into the enumerator and steps the index. For items A, B the index goes 0,
// 1, 2 while A and B are returned, then the third call sets 3 and returns false.
VelmirObject* VelmirListEnumeratorMoveNext(const VelmirMethod*, void* self, void**)
{
    ListEnumerator* enumerator = VelmirListEnumerator(self);
    VelmirList* list = enumerator->m_List;
    // Checked before the end test, so a change made after the last item was read still raises on
    // the next call.
    if (enumerator->m_Version != list->_version)
        BaseRaiseInvalidOperation(kVelmirListModified);
    VelmirElement element = ElementOf(list);
    if (enumerator->m_Index < list->_size)
    {
        std::memcpy(CurrentAddress(enumerator), ItemAddress(list, element, enumerator->m_Index), element.size);
        ++enumerator->m_Index;
        return VelmirListBoxBool(true);
    }
    // _size + 1 lies beyond every item, so further calls come back here and keep returning false.
    // The stored item is cleared, so Current no longer yields the last one.
    enumerator->m_Index = list->_size + 1;
    std::memset(CurrentAddress(enumerator), 0, element.size);
    return VelmirListBoxBool(false);
}

// Returns the copy that MoveNext stored and does not look at the list's items or version. Reading
// Current after the list was changed therefore gives the old item; the error comes with the next
// MoveNext.
VelmirObject* VelmirListEnumeratorCurrent(const VelmirMethod*, void* self, void**)
{
    ListEnumerator* enumerator = VelmirListEnumerator(self);
    return BaseResult(ElementOf(enumerator->m_List), CurrentAddress(enumerator));
}

// Goes back to the start only while the list is unchanged. Since the recorded version is not
// renewed, Reset cannot revive an enumerator after a modification.
VelmirObject* VelmirListEnumeratorReset(const VelmirMethod*, void* self, void**)
{
    ListEnumerator* enumerator = VelmirListEnumerator(self);
    if (enumerator->m_Version != enumerator->m_List->_version)
        BaseRaiseInvalidOperation(kVelmirListModified);
    enumerator->m_Index = 0;
    std::memset(CurrentAddress(enumerator), 0, ElementOf(enumerator->m_List).size);
    return nullptr;
}

// Nothing to release; the method exists so that the class can implement IDisposable.
VelmirObject* VelmirListEnumeratorDispose(const VelmirMethod*, void*, void**)
{
    return nullptr;
}

// Rounds up to a multiple of 8: 1 gives 8, 8 stays 8, 12 gives 16.
uint32_t RoundUp8(uint32_t size)
{
    return (size + 7u) & ~7u;
}

// Maker of Enumerator instances. The object size depends on the element: a 12-byte item needs 32 +
// 16 = 48 bytes, a 1-byte item 32 + 8 = 40. The single layout of ListEnumerator serves them all,
// because only the part behind it varies.
VelmirClass* VelmirListMakeEnumerator(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseState& state = VelmirBase();
    VelmirElement element = BaseElementOf(arguments[0]);
    VelmirClass* klass = VelmirImageAddClass(definition->image, {.size = kEnumeratorCurrentOffset + RoundUp8(element.size),
                                                                 .flags = definition->flags,
                                                                 .genericDefinition = definition,
                                                                 .genericArguments = arguments});
    if (klass == nullptr)
        return nullptr;
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    VelmirClassBuilder builder(klass);
    // The registered offsets must match the C++ struct, since the raw methods use the struct and
    // anything working from metadata uses these. `_current` takes its offset from the constant
    // because it is not a C++ member.
    builder
        .Field("_list", BaseType(VelmirClassGetDeclaringType(definition)), VelmirOffsetOf(&ListEnumerator::m_List),
               kVelmirFieldAttributePrivate)
        .Field("_index", BaseType(kVelmirCorlibInt32), VelmirOffsetOf(&ListEnumerator::m_Index), kVelmirFieldAttributePrivate)
        .Field("_version", BaseType(kVelmirCorlibInt32), VelmirOffsetOf(&ListEnumerator::m_Version), kVelmirFieldAttributePrivate)
        .Field("_current", arguments[0], kEnumeratorCurrentOffset, kVelmirFieldAttributePrivate)
        .RawMethod("MoveNext", boolType, {}, &VelmirListEnumeratorMoveNext, kBaseVirtual)
        .RawMethod("get_Current", arguments[0], {}, &VelmirListEnumeratorCurrent, kBaseVirtual)
        .RawMethod("Reset", voidType, {}, &VelmirListEnumeratorReset, kBaseVirtual)
        .RawMethod("Dispose", voidType, {}, &VelmirListEnumeratorDispose, kBaseVirtual)
        .Property("Current", "get_Current", nullptr)
        .Implements(state.classes.iEnumerator)
        .Implements(state.classes.iDisposable);
    // The generic interface is added only when its instance can be obtained; without it the
    // enumerator still works through the non-generic IEnumerator.
    if (VelmirClass* typed = BaseGenericInstance(state.classes.iEnumeratorOfT, arguments))
        builder.Implements(typed);
    return klass;
}

// The members List`1 and ArrayList share; `typed` adds those whose signatures use the element type.
void AddListMembers(VelmirClassBuilder& builder, const VelmirType* elementType, bool typed)
{
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    // `_items` is declared as an array of the element class, so instances over different classes
    // have differently typed fields at the same offset.
    const VelmirType* itemsType = BaseArrayType(elementType->klass);
    builder.Field("_items", itemsType, VelmirOffsetOf(&VelmirList::_items), kVelmirFieldAttributePrivate)
        .Field("_size", intType, VelmirOffsetOf(&VelmirList::_size), kVelmirFieldAttributePrivate)
        .Field("_version", intType, VelmirOffsetOf(&VelmirList::_version), kVelmirFieldAttributePrivate)
        .RawMethod(".ctor", voidType, {}, &VelmirListConstruct, kBaseConstructor)
        .RawMethod(".ctor", voidType, {{intType, "capacity"}}, &VelmirListConstructCapacity, kBaseConstructor)
        .RawMethod("get_Count", intType, {}, &VelmirListGetCount, kBaseVirtual)
        .RawMethod("get_Capacity", intType, {}, &GetCapacity, kBaseVirtual)
        .RawMethod("set_Capacity", voidType, {{intType, "value"}}, &SetCapacityMethod, kBaseVirtual)
        .RawMethod("get_Item", elementType, {{intType, "index"}}, &VelmirListGetItem, kBaseVirtual)
        .RawMethod("set_Item", voidType, {{intType, "index"}, {elementType, "value"}},
                   typed ? &VelmirListSetItem : &VelmirListSetItemObject, kBaseVirtual)
        .RawMethod("RemoveAt", voidType, {{intType, "index"}}, &RemoveAt, kBaseVirtual)
        .RawMethod("Clear", voidType, {}, &VelmirListClear, kBaseVirtual)
        .Property("Count", "get_Count", nullptr)
        .Property("Capacity", "get_Capacity", "set_Capacity")
        .Property("Item", "get_Item", "set_Item");
    // These take the item in its own representation and read it with BaseSlotValue. ArrayList
    // skips them: its elements are objects, and the object-taking methods below get the plain
    // names instead.
    if (typed)
    {
        builder.RawMethod("Add", voidType, {{elementType, "item"}}, &VelmirListAdd, kBaseVirtual)
            .RawMethod("Insert", voidType, {{intType, "index"}, {elementType, "item"}}, &Insert, kBaseVirtual)
            .RawMethod("Remove", boolType, {{elementType, "item"}}, &VelmirListRemove, kBaseVirtual)
            .RawMethod("Contains", boolType, {{elementType, "item"}}, &Contains, kBaseVirtual)
            .RawMethod("IndexOf", intType, {{elementType, "item"}}, &IndexOf, kBaseVirtual)
            .RawMethod("ToArray", itemsType, {}, &ToArray)
            .RawMethod("GetEnumerator", BaseType(VelmirBase().classes.iEnumerator), {}, &VelmirListGetEnumerator, kBaseVirtual);
    }
    // IList's members take and return objects: explicit implementations for the typed list, the public ones
    // for ArrayList.
    auto name = [typed](const char* typedName, const char* plainName) { return typed ? typedName : plainName; };
    // For a List`1 the long names keep these apart from the typed Add, Insert and so on registered
    // above. set_Item has the long name in both cases, because the plain set_Item is already
    // registered for both.
    builder
        .RawMethod(name("System.Collections.IList.Add", "Add"), intType, {{objectType, "value"}}, &VelmirListAddObject,
                   kBaseVirtual)
        .RawMethod(name("System.Collections.IList.Insert", "Insert"), voidType, {{intType, "index"}, {objectType, "value"}},
                   &InsertObject, kBaseVirtual)
        .RawMethod(name("System.Collections.IList.Remove", "Remove"), voidType, {{objectType, "value"}}, &VelmirListRemoveObject,
                   kBaseVirtual)
        .RawMethod(name("System.Collections.IList.Contains", "Contains"), boolType, {{objectType, "value"}},
                   &VelmirListContainsObject, kBaseVirtual)
        .RawMethod(name("System.Collections.IList.IndexOf", "IndexOf"), intType, {{objectType, "value"}}, &IndexOfObject,
                   kBaseVirtual)
        .RawMethod(name("System.Collections.IList.set_Item", "System.Collections.IList.set_Item"), voidType,
                   {{intType, "index"}, {objectType, "value"}}, &VelmirListSetItemObject, kBaseVirtual);
    if (!typed)
        builder.RawMethod("ToArray", BaseArrayType(elementType->klass), {}, &ToArray)
            .RawMethod("GetEnumerator", BaseType(VelmirBase().classes.iEnumerator), {}, &VelmirListGetEnumerator, kBaseVirtual);
}

// Connects IList's members to the methods that take objects. The names on the right must match
// those registered in AddListMembers, so a rename has to be made in both places.
void ImplementIList(VelmirClassBuilder& builder, bool typed)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    // A typed list needs every object-taking member mapped, or a call through IList would land on
    // a method expecting the raw element. ArrayList's plain methods already take objects, leaving
    // just set_Item to map.
    if (typed)
        builder.Implements(c.iList, {{"Add", "System.Collections.IList.Add"},
                                     {"Insert", "System.Collections.IList.Insert"},
                                     {"Remove", "System.Collections.IList.Remove"},
                                     {"Contains", "System.Collections.IList.Contains"},
                                     {"IndexOf", "System.Collections.IList.IndexOf"},
                                     {"set_Item", "System.Collections.IList.set_Item"}});
    else
        builder.Implements(c.iList, {{"set_Item", "System.Collections.IList.set_Item"}});
    builder.Implements(c.iCollection).Implements(c.iEnumerable);
}

// Maker of List`1 instances. The object size is the same for any element, as the items live in the
// separate array. Returns null when the class cannot be added, before any member is registered.
VelmirClass* MakeList(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    VelmirClass* klass = VelmirImageAddClass(
        definition->image,
        {.size = sizeof(VelmirList), .flags = definition->flags, .genericDefinition = definition, .genericArguments = arguments});
    if (klass == nullptr)
        return nullptr;
    VelmirClassBuilder builder(klass);
    AddListMembers(builder, arguments[0], true);
    ImplementIList(builder, true);
    // An interface whose instance cannot be made is left out, and the list class is still returned
    // without it.
    for (VelmirClass* typedInterface : {c.iEnumerableOfT, c.iCollectionOfT, c.iListOfT})
    {
        if (VelmirClass* instance = BaseGenericInstance(typedInterface, arguments))
            builder.Implements(instance);
    }
    return klass;
}
} // namespace

// Reads interface classes from VelmirBase() while building ArrayList, so those must be registered
// earlier. Within the function, List`1 has to come before its Enumerator, which names it as
// declaring class.
void VelmirBaseRegisterList(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    // The definition carries the layout too: the engine finds `_items` on it by offset.
    c.list = VelmirImageAddClass(image, {.nameSpace = "System.Collections.Generic",
                                         .name = "List`1",
                                         .size = sizeof(VelmirList),
                                         .flags = kBaseClassFlags,
                                         .genericParameterCount = 1});
    // The definition gets just its fields; the methods are added to each instance by MakeList. The
    // offsets here have to agree with those in AddListMembers.
    VelmirClassBuilder(c.list)
        .Field("_items", BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibObject)), VelmirOffsetOf(&VelmirList::_items),
               kVelmirFieldAttributePrivate)
        .Field("_size", BaseType(kVelmirCorlibInt32), VelmirOffsetOf(&VelmirList::_size), kVelmirFieldAttributePrivate)
        .Field("_version", BaseType(kVelmirCorlibInt32), VelmirOffsetOf(&VelmirList::_version), kVelmirFieldAttributePrivate);
    VelmirGenericSetMaker(c.list, &MakeList);
    // Nested in List`1, which is how VelmirListMakeEnumerator finds the type for its `_list`
    // field. The 8 extra bytes leave room for one reference-sized item; instances work out their
    // own size.
    c.listEnumerator = VelmirImageAddClass(image, {.nameSpace = "System.Collections.Generic",
                                                   .name = "Enumerator",
                                                   .declaringClass = c.list,
                                                   .size = kEnumeratorCurrentOffset + 8,
                                                   .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed,
                                                   .genericParameterCount = 1});
    VelmirGenericSetMaker(c.listEnumerator, &VelmirListMakeEnumerator);

    // ArrayList is no generic class, so no maker is involved and its members are added at once,
    // with Object as the element type.
    c.arrayList = BaseAddClass(image, "System.Collections", "ArrayList", sizeof(VelmirList));
    VelmirClassBuilder arrayList(c.arrayList);
    AddListMembers(arrayList, objectType, false);
    ImplementIList(arrayList, false);
}

// Creates a list without running a managed constructor, so it has to supply the array itself. Only
// an instance of List`1 or ArrayList is accepted; for other classes VelmirListElementClass returns
// null and the call fails with a log.
VelmirList* VelmirListNew(VelmirClass* listClass, int32_t capacity)
{
    VelmirClass* elementClass = VelmirListElementClass(listClass);
    KORVA_FAIL_COND_V(elementClass == nullptr || capacity < 0, nullptr, "Cannot make a list of %s with capacity %d",
                      VelmirClassFullName(listClass).c_str(), capacity);
    auto* list = static_cast<VelmirList*>(VelmirObjectNew(listClass));
    if (list == nullptr)
        return nullptr;
    list->_items = VelmirArrayNew(elementClass, static_cast<uintptr_t>(capacity));
    // A list is never handed out without its array; if the array could not be made, the new object
    // is dropped.
    return list->_items != nullptr ? list : nullptr;
}

// Native append, told apart from the raw method of the same name by its parameters. `value` is the
// address of an item, so for a list of references it points to the variable holding the reference,
// not to the object.
void VelmirListAdd(VelmirList* list, const void* value)
{
    KORVA_FAIL_COND(list == nullptr || value == nullptr, "Cannot add to a null list or from a null value");
    VelmirElement element = ElementOf(list);
    // Must precede ItemAddress: growing replaces the array, and an address taken before would lead
    // into the old one.
    EnsureCapacity(list, element, list->_size + 1);
    std::memcpy(ItemAddress(list, element, list->_size), value, element.size);
    ++list->_size;
    ++list->_version;
}

// Returns null for a bad index instead of raising. The pointer leads straight into the array, so
// it goes stale when the list grows, and a write through it does not raise _version.
void* VelmirListAddressAt(VelmirList* list, int32_t index)
{
    if (list == nullptr || index < 0 || index >= list->_size)
        return nullptr;
    VelmirElement element = ElementOf(list);
    return ItemAddress(list, element, index);
}

VelmirClass* VelmirListElementClass(const VelmirClass* listClass)
{
    const VelmirBaseState& state = VelmirBase();
    if (listClass == nullptr)
        return nullptr;
    // ArrayList has no generic arguments to read, so its element class is given here.
    if (listClass == state.classes.arrayList)
        return VelmirGetCorlibClass(kVelmirCorlibObject);
    // The null test matters before registration: a class whose genericClass is null would then
    // equal the unset list class, and the code would go on to read generic arguments it does not
    // have.
    if (listClass->genericClass != state.classes.list || state.classes.list == nullptr)
        return nullptr;
    return listClass->genericArguments[0]->klass;
}
