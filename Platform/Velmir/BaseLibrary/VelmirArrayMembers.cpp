// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Array: lengths, rank, Copy, Clear, IndexOf, Resize, element access and enumeration. Every array
// class derives from System.Array, so these members serve arrays of any element class and rank.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Implements the managed array members as native functions and registers them on the corlib array
// class. The functions read the element class from the array they are given, so one body handles
// value and reference elements, using BaseBox and BaseUnboxInto where a value crosses to or from
// an object. Arguments are checked before any element is touched, and failures leave through the
// raise helpers. VelmirBaseRegisterArray must run before GetEnumerator, because it creates the
// enumerator class that GetEnumerator instantiates.
VelmirElement ElementOf(const VelmirArray* array)
{
    return BaseElementOf(VelmirClassGetType(array->m_Class->elementClass));
}

char* At(VelmirArray* array, const VelmirElement& element, uintptr_t index)
{
    return static_cast<char*>(VelmirArrayAddressAt(array, element.size, index));
}

VelmirArray* Required(VelmirArray* array, const char* name)
{
    // Callers go on to use the array right after this check, so the raise must not return.
    if (array == nullptr)
        BaseRaiseArgumentNull(name);
    return array;
}

int32_t GetLength(VelmirArray* self)
{
    uintptr_t length = NullCheck(self)->m_Length;
    // 2147483647 still fits the int32 result, while 2147483648 raises. GetLongLength has no such
    // limit.
    if (length > 0x7FFFFFFF)
        BaseRaiseOverflow("The array has more than 2147483647 elements.");
    return static_cast<int32_t>(length);
}

int64_t GetLongLength(VelmirArray* self)
{
    return static_cast<int64_t>(NullCheck(self)->m_Length);
}

int32_t GetRank(VelmirArray* self)
{
    return VelmirArrayGetRank(NullCheck(self));
}

int32_t GetLengthOf(VelmirArray* self, int32_t dimension)
{
    // Valid dimensions run from 0 to rank - 1, so a rank 2 array accepts 0 and 1. Once this test
    // passes, self is known to be non-null.
    if (dimension < 0 || dimension >= VelmirArrayGetRank(NullCheck(self)))
        VelmirBaseRaise(VelmirBase().classes.indexOutOfRangeException, "Index was outside the bounds of the array.");
    return static_cast<int32_t>(VelmirArrayGetDimensionLength(self, dimension));
}

void CheckRange(VelmirArray* array, int64_t index, int64_t length, const char* indexName)
{
    if (index < 0)
        BaseRaiseArgumentOutOfRange(indexName, "Non-negative number required.");
    if (length < 0)
        BaseRaiseArgumentOutOfRange("length", "Non-negative number required.");
    // The int64 parameters keep the sum from wrapping: index 2147483647 plus length 1 gives
    // 2147483648 and is rejected. A zero length at index == m_Length passes, so an empty range at
    // the very end is allowed.
    if (index + length > static_cast<int64_t>(array->m_Length))
        BaseRaiseArgument("Destination array was not long enough. Check destIndex and length, and the array's lower bounds.");
}

void CopyRange(VelmirArray* source, int32_t sourceIndex, VelmirArray* destination, int32_t destinationIndex, int32_t length)
{
    Required(source, "sourceArray");
    Required(destination, "destinationArray");
    // Only the number of dimensions has to match. Their lengths are not compared, and the ranges
    // below count against m_Length.
    if (VelmirArrayGetRank(source) != VelmirArrayGetRank(destination))
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException),
                        "Source and destination arrays must have the same rank.");
    CheckRange(source, sourceIndex, length, "srcIndex");
    CheckRange(destination, destinationIndex, length, "dstIndex");
    VelmirElement from = ElementOf(source);
    VelmirElement to = ElementOf(destination);
    // Raw bytes can be moved when the element classes are the same, or when each source reference
    // already fits the destination class, as from string[] to object[]. No element needs a check
    // of its own here.
    if (from.klass == to.klass || (from.reference && to.reference && VelmirClassIsSubclassOf(from.klass, to.klass, true)))
    {
        // memmove: source and destination may be the same array with overlapping ranges.
        std::memmove(At(destination, to, static_cast<uintptr_t>(destinationIndex)),
                     At(source, from, static_cast<uintptr_t>(sourceIndex)), static_cast<size_t>(length) * from.size);
        return;
    }
    // Exactly one side holds references here. Copying int[] {1, 2} to object[] boxes both values
    // first and then stores the two boxes; the other direction collects the objects and unboxes
    // them into the value slots.
    if (from.reference != to.reference && !(from.reference && to.reference))
    {
        // Boxing or unboxing element by element: values into object slots, objects into values.
        BaseObjectList boxes(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i)
            boxes[static_cast<size_t>(i)] = BaseBox(from, At(source, from, static_cast<uintptr_t>(sourceIndex + i)));
        for (int32_t i = 0; i < length; ++i)
            BaseUnboxInto(to, boxes[static_cast<size_t>(i)], At(destination, to, static_cast<uintptr_t>(destinationIndex + i)));
        return;
    }
    // Both sides hold references, but the source class does not guarantee a fit, as from object[]
    // to string[]. If one item is a boxed number, the copy raises and the destination keeps its
    // old contents.
    if (from.reference && to.reference)
    {
        // Down-casting copy: every element must fit the destination class; check all before writing any.
        BaseObjectList items(static_cast<size_t>(length));
        std::memcpy(items.data(), At(source, from, static_cast<uintptr_t>(sourceIndex)),
                    static_cast<size_t>(length) * sizeof(void*));
        for (VelmirObject* item : items)
        {
            // Null fits any reference slot and has no class to read, so it is skipped.
            if (item != nullptr && !VelmirClassIsSubclassOf(item->m_Class, to.klass, true))
                BaseRaiseInvalidCast(
                    "At least one element in the source array could not be cast down to the destination array type.");
        }
        if (length > 0)
            std::memcpy(At(destination, to, static_cast<uintptr_t>(destinationIndex)), items.data(),
                        static_cast<size_t>(length) * sizeof(void*));
        return;
    }
    // Reached when both sides hold values of different classes. Nothing is widened, so int[] to
    // long[] raises even for a zero length.
    BaseRaiseArgument("Arrays of different value types cannot be copied into each other.");
}

void Copy(VelmirArray* source, VelmirArray* destination, int32_t length)
{
    CopyRange(source, 0, destination, 0, length);
}

void Clear(VelmirArray* array, int32_t index, int32_t length)
{
    Required(array, "array");
    // One operand is widened before the addition, so a large index plus length cannot wrap past
    // the check. Rank is not tested: the range counts elements against m_Length whatever the
    // shape.
    if (index < 0 || length < 0 || int64_t(index) + length > static_cast<int64_t>(array->m_Length))
        VelmirBaseRaise(VelmirBase().classes.indexOutOfRangeException, "Index was outside the bounds of the array.");
    VelmirElement element = ElementOf(array);
    // Zero bytes give null in reference slots and zero in numeric ones.
    if (length > 0)
        std::memset(At(array, element, static_cast<uintptr_t>(index)), 0, static_cast<size_t>(length) * element.size);
}

int32_t IndexOf(VelmirArray* array, VelmirObject* value)
{
    Required(array, "array");
    if (VelmirArrayGetRank(array) != 1)
        BaseRaiseArgument("Only single dimension arrays are supported here.", "array");
    VelmirElement element = ElementOf(array);
    for (uintptr_t i = 0; i < array->m_Length; ++i)
    {
        VelmirObject* item = BaseBox(element, At(array, element, i));
        // Comparing pointers first lets a null value match a null slot, and the null test keeps
        // BaseObjectEquals from being called on an empty one. The first match wins: looking for 7
        // in {7, 3, 7} returns 0.
        if (item == value || (item != nullptr && BaseObjectEquals(item, value)))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Resize(ref T[] array, newSize): one implementation for every element class, read from the array.
void Resize(VelmirArray*& array, int32_t newSize)
{
    if (newSize < 0)
        BaseRaiseArgumentOutOfRange("newSize", "Non-negative number required.");
    if (array == nullptr)
        BaseRaiseArgumentNull("array");
    if (VelmirArrayGetRank(array) != 1)
        BaseRaiseArgument("Only single dimension arrays are supported here.", "array");
    // An unchanged size returns before allocating, so the caller keeps the very same array object.
    if (array->m_Length == static_cast<uintptr_t>(newSize))
        return;
    VelmirElement element = ElementOf(array);
    VelmirArray* resized = VelmirArrayNew(element.klass, static_cast<uintptr_t>(newSize));
    if (resized == nullptr)
        BaseRaiseInvalidOperation("Out of memory resizing an array.");
    // The smaller of the two lengths is copied: going from 5 to 3 keeps the first 3 elements, and
    // going from 3 to 5 keeps all 3 and leaves the last two slots as VelmirArrayNew made them.
    uintptr_t kept = array->m_Length < static_cast<uintptr_t>(newSize) ? array->m_Length : static_cast<uintptr_t>(newSize);
    if (kept > 0)
        std::memcpy(At(resized, element, 0), At(array, element, 0), kept * element.size);
    // Assigned last, so a raise above leaves the caller's reference as it was. Other references to
    // the old array do not see the new one.
    array = resized;
}

uintptr_t CheckedIndex(VelmirArray* array, int32_t index)
{
    // The negative test comes first because the cast to unsigned would turn -1 into a huge index.
    // Valid indexes are 0 to m_Length - 1.
    if (index < 0 || static_cast<uintptr_t>(index) >= NullCheck(array)->m_Length)
        VelmirBaseRaise(VelmirBase().classes.indexOutOfRangeException, "Index was outside the bounds of the array.");
    return static_cast<uintptr_t>(index);
}

VelmirObject* GetValue(VelmirArray* self, int32_t index)
{
    uintptr_t at = CheckedIndex(self, index);
    return BaseBox(ElementOf(self), At(self, ElementOf(self), at));
}

void SetValue(VelmirArray* self, VelmirObject* value, int32_t index)
{
    uintptr_t at = CheckedIndex(self, index);
    VelmirElement element = ElementOf(self);
    BaseUnboxInto(element, value, At(self, element, at));
}

// The enumerator arrays hand out: the array and the next index.
struct ArrayEnumerator : VelmirObject
{
    VelmirArray* m_Array;
    // Is -1 before the first MoveNext and m_Length once the enumeration has finished.
    int64_t m_Index;

    bool MoveNext()
    {
        // The index stops at m_Length, so further calls keep returning false. With two elements it
        // goes from -1 to 0, 1 and then 2, giving true, true, false.
        if (m_Index < static_cast<int64_t>(m_Array->m_Length))
            ++m_Index;
        return m_Index < static_cast<int64_t>(m_Array->m_Length);
    }
    VelmirObject* GetCurrent()
    {
        // Both end states are rejected, before the first MoveNext and after the last, since
        // neither names an element.
        if (m_Index < 0 || m_Index >= static_cast<int64_t>(m_Array->m_Length))
            BaseRaiseInvalidOperation("Enumeration has either not started or has already finished.");
        VelmirElement element = ElementOf(m_Array);
        return BaseBox(element, At(m_Array, element, static_cast<uintptr_t>(m_Index)));
    }
    void Reset() { m_Index = -1; }
};

VelmirObject* GetEnumerator(VelmirArray* self)
{
    auto* enumerator = static_cast<ArrayEnumerator*>(VelmirObjectNew(VelmirBase().classes.arrayEnumerator));
    if (enumerator == nullptr)
        BaseRaiseInvalidOperation("Cannot create an array enumerator.");
    // A null array raises here, when the enumerator is requested, so MoveNext and GetCurrent can
    // use m_Array without a check.
    enumerator->m_Array = NullCheck(self);
    // MoveNext advances before it tests, so starting at 0 would skip the first element.
    enumerator->m_Index = -1;
    return enumerator;
}

// Goes through GetLength, so the collection count has the same int32 limit and overflow error.
int32_t GetCount(VelmirArray* self)
{
    return GetLength(self);
}
} // namespace

// Expects the iEnumerator, iEnumerable and iCollection classes to be set in state already, because
// they are used below as a return type and as implemented interfaces.
void VelmirBaseRegisterArray(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    VelmirClass* arrayClass = VelmirGetCorlibClass(kVelmirCorlibArray);
    const VelmirType* arrayType = BaseType(arrayClass);

    // The instance size is that of the native struct, so an object created from this class has
    // room for m_Array and m_Index. The class is stored in state, where GetEnumerator looks it up.
    c.arrayEnumerator = BaseAddClass(image, "System", "ArrayEnumerator", sizeof(ArrayEnumerator), nullptr,
                                     kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed);
    VelmirClassBuilder(c.arrayEnumerator)
        .Field("_array", arrayType, &ArrayEnumerator::m_Array, kVelmirFieldAttributePrivate)
        .Field("_index", BaseType(kVelmirCorlibInt64), &ArrayEnumerator::m_Index, kVelmirFieldAttributePrivate)
        .Method<&ArrayEnumerator::MoveNext>("MoveNext", boolType, {}, kBaseVirtual)
        .Method<&ArrayEnumerator::GetCurrent>("get_Current", objectType, {}, kBaseVirtual)
        .Method<&ArrayEnumerator::Reset>("Reset", voidType, {}, kBaseVirtual)
        .Implements(c.iEnumerator);

    VelmirClassBuilder builder(arrayClass);
    // The functions registered this way take the array as their first parameter, self, which is
    // left out of the managed parameter lists.
    VelmirSelfMethod<&GetLength>(builder, "get_Length", intType, {});
    VelmirSelfMethod<&GetLongLength>(builder, "get_LongLength", BaseType(kVelmirCorlibInt64), {});
    VelmirSelfMethod<&GetRank>(builder, "get_Rank", intType, {});
    VelmirSelfMethod<&GetLengthOf>(builder, "GetLength", intType, {{intType, "dimension"}});
    VelmirSelfMethod<&GetValue>(builder, "GetValue", objectType, {{intType, "index"}});
    VelmirSelfMethod<&SetValue>(builder, "SetValue", voidType, {{objectType, "value"}, {intType, "index"}});
    VelmirSelfMethod<&GetEnumerator>(builder, "GetEnumerator", BaseType(c.iEnumerator), {}, kBaseVirtual);
    VelmirSelfMethod<&GetCount>(builder, "System.Collections.ICollection.get_Count", intType, {}, kBaseVirtual);
    // Properties name their getters, which are registered above; null means there is no setter.
    // The two Copy overloads differ by parameter list. Resize takes its array by reference so that
    // it can replace the caller's, and the collection's get_Count is mapped to the method with the
    // longer qualified name.
    builder.Property("Length", "get_Length", nullptr)
        .Property("LongLength", "get_LongLength", nullptr)
        .Property("Rank", "get_Rank", nullptr)
        .Method<&CopyRange>("Copy", voidType,
                            {{arrayType, "sourceArray"},
                             {intType, "sourceIndex"},
                             {arrayType, "destinationArray"},
                             {intType, "destinationIndex"},
                             {intType, "length"}},
                            kBaseStatic)
        .Method<&Copy>("Copy", voidType, {{arrayType, "sourceArray"}, {arrayType, "destinationArray"}, {intType, "length"}},
                       kBaseStatic)
        .Method<&Clear>("Clear", voidType, {{arrayType, "array"}, {intType, "index"}, {intType, "length"}}, kBaseStatic)
        .Method<&IndexOf>("IndexOf", intType, {{arrayType, "array"}, {objectType, "value"}}, kBaseStatic)
        .Method<&Resize>("Resize", voidType, {{VelmirClassGetByRefType(arrayClass), "array"}, {intType, "newSize"}}, kBaseStatic)
        .Implements(c.iEnumerable)
        .Implements(c.iCollection, {{"get_Count", "System.Collections.ICollection.get_Count"}});
}
