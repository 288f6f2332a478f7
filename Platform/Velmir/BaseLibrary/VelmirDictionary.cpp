// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Collections.Generic.Dictionary`2 with KeyValuePair`2 and its enumerator, and
// System.Collections.Hashtable over the same code (object keys and values).
#include <cstring>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kModified[] = "Collection was modified; enumeration operation may not execute.";
constexpr int32_t kPrimes[] = {3,        7,         17,        37,        79,         163,       331,      673,
                               1361,     2729,      5471,      10949,     21911,      43853,     87719,    175447,
                               350899,   701819,    1403641,   2807303,   5614657,    11229331,  22458671, 44917381,
                               89834777, 179669557, 359339171, 718678369, 1437356741, 2147483629};

int32_t SizeFor(int32_t minimum)
{
    for (int32_t prime : kPrimes)
    {
        if (prime >= minimum)
            return prime;
    }
    return 2147483629;
}

struct Slots
{
    VelmirElement key;
    VelmirElement value;
};

Slots SlotsOf(const VelmirObject* dictionary)
{
    return {BaseGenericElement(dictionary->m_Class, 0), BaseGenericElement(dictionary->m_Class, 1)};
}

VelmirDictionary* Self(void* self)
{
    return static_cast<VelmirDictionary*>(self);
}

int32_t* IntAt(VelmirArray* array, int32_t index)
{
    return static_cast<int32_t*>(VelmirArrayAddressAt(array, sizeof(int32_t), static_cast<uintptr_t>(index)));
}

char* KeyAt(VelmirDictionary* dictionary, const Slots& slots, int32_t index)
{
    return static_cast<char*>(VelmirArrayAddressAt(dictionary->_keys, slots.key.size, static_cast<uintptr_t>(index)));
}

char* ValueAt(VelmirDictionary* dictionary, const Slots& slots, int32_t index)
{
    return static_cast<char*>(VelmirArrayAddressAt(dictionary->_values, slots.value.size, static_cast<uintptr_t>(index)));
}

int32_t Capacity(const VelmirDictionary* dictionary)
{
    return static_cast<int32_t>(VelmirArrayGetLength(dictionary->_hashCodes));
}

VelmirArray* NewArray(VelmirClass* elementClass, int32_t length)
{
    VelmirArray* array = VelmirArrayNew(elementClass, static_cast<uintptr_t>(length));
    if (array == nullptr)
        BaseRaiseInvalidOperation("Out of memory growing a dictionary.");
    return array;
}

void Resize(VelmirDictionary* dictionary, const Slots& slots, int32_t size)
{
    VelmirClass* intClass = VelmirGetCorlibClass(kVelmirCorlibInt32);
    VelmirArray* buckets = NewArray(intClass, size);
    VelmirArray* hashCodes = NewArray(intClass, size);
    VelmirArray* next = NewArray(intClass, size);
    VelmirArray* keys = NewArray(slots.key.klass, size);
    VelmirArray* values = NewArray(slots.value.klass, size);
    int32_t count = dictionary->_count;
    if (count > 0)
    {
        std::memcpy(IntAt(hashCodes, 0), IntAt(dictionary->_hashCodes, 0), sizeof(int32_t) * static_cast<size_t>(count));
        std::memcpy(VelmirArrayAddressAt(keys, slots.key.size, 0), KeyAt(dictionary, slots, 0),
                    slots.key.size * static_cast<size_t>(count));
        std::memcpy(VelmirArrayAddressAt(values, slots.value.size, 0), ValueAt(dictionary, slots, 0),
                    slots.value.size * static_cast<size_t>(count));
    }
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t hash = *IntAt(hashCodes, i);
        if (hash < 0)
        {
            *IntAt(next, i) = -1;
            continue;
        }
        int32_t bucket = hash % size;
        *IntAt(next, i) = *IntAt(buckets, bucket) - 1;
        *IntAt(buckets, bucket) = i + 1;
    }
    // Free entries keep their chain through `next`; rebuild it in the new array.
    int32_t free = dictionary->_freeList;
    while (free >= 0)
    {
        int32_t following = *IntAt(dictionary->_next, free);
        *IntAt(next, free) = following;
        free = following;
    }
    dictionary->_buckets = buckets;
    dictionary->_hashCodes = hashCodes;
    dictionary->_next = next;
    dictionary->_keys = keys;
    dictionary->_values = values;
}

void Initialize(VelmirDictionary* dictionary, const Slots& slots, int32_t capacity)
{
    dictionary->_freeList = -1;
    Resize(dictionary, slots, SizeFor(capacity));
}

int32_t HashOf(const Slots& slots, const void* key)
{
    if (slots.key.reference)
    {
        VelmirObject* object;
        std::memcpy(&object, key, sizeof(object));
        if (object == nullptr)
            BaseRaiseArgumentNull("key");
    }
    return BaseValueHash(slots.key.klass, key) & 0x7FFFFFFF;
}

int32_t FindEntry(VelmirDictionary* dictionary, const Slots& slots, const void* key)
{
    int32_t hash = HashOf(slots, key);
    if (dictionary->_buckets == nullptr)
        return -1;
    int32_t size = Capacity(dictionary);
    for (int32_t i = *IntAt(dictionary->_buckets, hash % size) - 1; i >= 0; i = *IntAt(dictionary->_next, i))
    {
        if (*IntAt(dictionary->_hashCodes, i) == hash && BaseValueEquals(slots.key.klass, KeyAt(dictionary, slots, i), key))
            return i;
    }
    return -1;
}

void Insert(VelmirDictionary* dictionary, const Slots& slots, const void* key, const void* value, bool add)
{
    if (dictionary->_buckets == nullptr)
        Initialize(dictionary, slots, 0);
    int32_t found = FindEntry(dictionary, slots, key);
    if (found >= 0)
    {
        if (add)
            BaseRaiseArgument("An item with the same key has already been added.", "key");
        std::memcpy(ValueAt(dictionary, slots, found), value, slots.value.size);
        ++dictionary->_version;
        return;
    }
    int32_t index;
    if (dictionary->_freeCount > 0)
    {
        index = dictionary->_freeList;
        dictionary->_freeList = *IntAt(dictionary->_next, index);
        --dictionary->_freeCount;
    }
    else
    {
        if (dictionary->_count == Capacity(dictionary))
            Resize(dictionary, slots, SizeFor(dictionary->_count * 2));
        index = dictionary->_count++;
    }
    int32_t hash = HashOf(slots, key);
    int32_t bucket = hash % Capacity(dictionary);
    *IntAt(dictionary->_hashCodes, index) = hash;
    *IntAt(dictionary->_next, index) = *IntAt(dictionary->_buckets, bucket) - 1;
    std::memcpy(KeyAt(dictionary, slots, index), key, slots.key.size);
    std::memcpy(ValueAt(dictionary, slots, index), value, slots.value.size);
    *IntAt(dictionary->_buckets, bucket) = index + 1;
    ++dictionary->_version;
}

bool RemoveKey(VelmirDictionary* dictionary, const Slots& slots, const void* key)
{
    int32_t hash = HashOf(slots, key);
    if (dictionary->_buckets == nullptr)
        return false;
    int32_t bucket = hash % Capacity(dictionary);
    int32_t previous = -1;
    for (int32_t i = *IntAt(dictionary->_buckets, bucket) - 1; i >= 0; previous = i, i = *IntAt(dictionary->_next, i))
    {
        if (*IntAt(dictionary->_hashCodes, i) != hash || !BaseValueEquals(slots.key.klass, KeyAt(dictionary, slots, i), key))
            continue;
        int32_t following = *IntAt(dictionary->_next, i);
        if (previous < 0)
            *IntAt(dictionary->_buckets, bucket) = following + 1;
        else
            *IntAt(dictionary->_next, previous) = following;
        *IntAt(dictionary->_hashCodes, i) = -1;
        *IntAt(dictionary->_next, i) = dictionary->_freeList;
        std::memset(KeyAt(dictionary, slots, i), 0, slots.key.size);
        std::memset(ValueAt(dictionary, slots, i), 0, slots.value.size);
        dictionary->_freeList = i;
        ++dictionary->_freeCount;
        ++dictionary->_version;
        return true;
    }
    return false;
}

int32_t IntArgument(void** arguments, int index)
{
    int32_t value;
    std::memcpy(&value, arguments[index], sizeof(value));
    return value;
}

VelmirObject* BoxInt(int32_t value)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &value);
}

VelmirObject* BoxBool(bool value)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibBoolean), &value);
}

VelmirObject* Construct(const VelmirMethod*, void* self, void**)
{
    VelmirDictionary* dictionary = Self(self);
    dictionary->_freeList = -1;
    return nullptr;
}

VelmirObject* ConstructCapacity(const VelmirMethod*, void* self, void** arguments)
{
    int32_t capacity = IntArgument(arguments, 0);
    if (capacity < 0)
        BaseRaiseArgumentOutOfRange("capacity", "Non-negative number required.");
    VelmirDictionary* dictionary = Self(self);
    dictionary->_freeList = -1;
    if (capacity > 0)
        Initialize(dictionary, SlotsOf(dictionary), capacity);
    return nullptr;
}

VelmirObject* GetCount(const VelmirMethod*, void* self, void**)
{
    VelmirDictionary* dictionary = Self(self);
    return BoxInt(dictionary->_count - dictionary->_freeCount);
}

VelmirObject* GetItem(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    int32_t index = FindEntry(dictionary, slots, BaseSlotValue(arguments, 0, slots.key));
    if (index < 0)
        BaseRaiseKeyNotFound("The given key was not present in the dictionary.");
    return BaseResult(slots.value, ValueAt(dictionary, slots, index));
}

VelmirObject* SetItem(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    Insert(dictionary, slots, BaseSlotValue(arguments, 0, slots.key), BaseSlotValue(arguments, 1, slots.value), false);
    return nullptr;
}

VelmirObject* Add(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    Insert(dictionary, slots, BaseSlotValue(arguments, 0, slots.key), BaseSlotValue(arguments, 1, slots.value), true);
    return nullptr;
}

// TryGetValue(key, out value): the second slot is the address of the caller's variable.
VelmirObject* TryGetValue(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    int32_t index = FindEntry(dictionary, slots, BaseSlotValue(arguments, 0, slots.key));
    if (index < 0)
    {
        std::memset(arguments[1], 0, slots.value.size);
        return BoxBool(false);
    }
    std::memcpy(arguments[1], ValueAt(dictionary, slots, index), slots.value.size);
    return BoxBool(true);
}

VelmirObject* Remove(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    return BoxBool(RemoveKey(dictionary, slots, BaseSlotValue(arguments, 0, slots.key)));
}

VelmirObject* ContainsKey(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    return BoxBool(FindEntry(dictionary, slots, BaseSlotValue(arguments, 0, slots.key)) >= 0);
}

bool HasValue(VelmirDictionary* dictionary, const Slots& slots, const void* value)
{
    for (int32_t i = 0; i < dictionary->_count; ++i)
    {
        if (*IntAt(dictionary->_hashCodes, i) >= 0 && BaseValueEquals(slots.value.klass, ValueAt(dictionary, slots, i), value))
            return true;
    }
    return false;
}

VelmirObject* ContainsValue(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    return BoxBool(HasValue(dictionary, slots, BaseSlotValue(arguments, 0, slots.value)));
}

VelmirObject* Clear(const VelmirMethod*, void* self, void**)
{
    VelmirDictionary* dictionary = Self(self);
    if (dictionary->_count > 0)
    {
        Slots slots = SlotsOf(dictionary);
        int32_t size = Capacity(dictionary);
        std::memset(IntAt(dictionary->_buckets, 0), 0, sizeof(int32_t) * static_cast<size_t>(size));
        std::memset(KeyAt(dictionary, slots, 0), 0, slots.key.size * static_cast<size_t>(size));
        std::memset(ValueAt(dictionary, slots, 0), 0, slots.value.size * static_cast<size_t>(size));
        dictionary->_count = 0;
        dictionary->_freeList = -1;
        dictionary->_freeCount = 0;
    }
    ++dictionary->_version;
    return nullptr;
}

// The object-typed members of IDictionary (and Hashtable): keys and values arrive as objects.
// Scratch storage for one unboxed value. The value's references stay reachable through the argument object.
struct Unboxed
{
    std::vector<uint64_t> words;
    void* Reserve(size_t size)
    {
        words.assign(size / sizeof(uint64_t) + 1, 0);
        return words.data();
    }
};

const void* KeyFromObject(const Slots& slots, VelmirObject* key, Unboxed& storage)
{
    if (key == nullptr)
        BaseRaiseArgumentNull("key");
    void* data = storage.Reserve(slots.key.size);
    BaseUnboxInto(slots.key, key, data);
    return data;
}

bool KeyFits(const Slots& slots, VelmirObject* key)
{
    if (key == nullptr)
        BaseRaiseArgumentNull("key");
    if (slots.key.reference)
        return VelmirClassIsSubclassOf(key->m_Class, slots.key.klass, true);
    return key->m_Class == slots.key.klass;
}

VelmirObject* GetItemObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    auto* key = static_cast<VelmirObject*>(arguments[0]);
    if (!KeyFits(slots, key))
        return nullptr;
    Unboxed storage;
    int32_t index = FindEntry(dictionary, slots, KeyFromObject(slots, key, storage));
    return index >= 0 ? BaseResult(slots.value, ValueAt(dictionary, slots, index)) : nullptr;
}

void InsertObjects(void* self, void** arguments, bool add)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    Unboxed key;
    Unboxed value;
    const void* keyData = KeyFromObject(slots, static_cast<VelmirObject*>(arguments[0]), key);
    void* valueData = value.Reserve(slots.value.size);
    BaseUnboxInto(slots.value, static_cast<VelmirObject*>(arguments[1]), valueData);
    Insert(dictionary, slots, keyData, valueData, add);
}

VelmirObject* SetItemObject(const VelmirMethod*, void* self, void** arguments)
{
    InsertObjects(self, arguments, false);
    return nullptr;
}

VelmirObject* AddObject(const VelmirMethod*, void* self, void** arguments)
{
    InsertObjects(self, arguments, true);
    return nullptr;
}

VelmirObject* ContainsObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    auto* key = static_cast<VelmirObject*>(arguments[0]);
    if (!KeyFits(slots, key))
        return BoxBool(false);
    Unboxed storage;
    return BoxBool(FindEntry(dictionary, slots, KeyFromObject(slots, key, storage)) >= 0);
}

VelmirObject* ContainsValueObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    auto* value = static_cast<VelmirObject*>(arguments[0]);
    if (value != nullptr && !VelmirClassIsSubclassOf(value->m_Class, slots.value.klass, true))
        return BoxBool(false);
    Unboxed storage;
    void* data = storage.Reserve(slots.value.size);
    BaseUnboxInto(slots.value, value, data);
    return BoxBool(HasValue(dictionary, slots, data));
}

VelmirObject* RemoveObject(const VelmirMethod*, void* self, void** arguments)
{
    VelmirDictionary* dictionary = Self(self);
    Slots slots = SlotsOf(dictionary);
    auto* key = static_cast<VelmirObject*>(arguments[0]);
    if (KeyFits(slots, key))
    {
        Unboxed storage;
        RemoveKey(dictionary, slots, KeyFromObject(slots, key, storage));
    }
    return nullptr;
}

// Enumerators: the dictionary, the next entry to look at, the version, then the current pair at byte 32.
struct DictionaryEnumerator : VelmirObject
{
    VelmirDictionary* m_Dictionary;
    int32_t m_Index;
    int32_t m_Version;
};
constexpr uint32_t kCurrentOffset = sizeof(DictionaryEnumerator);
static_assert(kCurrentOffset == 32);

uint32_t AlignmentOf(const VelmirElement& element)
{
    if (element.reference)
        return 8;
    uint32_t size = element.size;
    if (VelmirClassHasReferences(element.klass) || size % 8 == 0)
        return 8;
    if (size % 4 == 0)
        return 4;
    return size % 2 == 0 ? 2 : 1;
}

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Where the value lies in a KeyValuePair of these slots, and the pair's size.
uint32_t PairValueOffset(const Slots& slots)
{
    return AlignUp(slots.key.size, AlignmentOf(slots.value));
}

uint32_t PairSize(const Slots& slots)
{
    uint32_t alignment = AlignmentOf(slots.key) > AlignmentOf(slots.value) ? AlignmentOf(slots.key) : AlignmentOf(slots.value);
    return AlignUp(PairValueOffset(slots) + slots.value.size, alignment);
}

DictionaryEnumerator* Enumerator(void* self)
{
    return static_cast<DictionaryEnumerator*>(self);
}

char* CurrentAddress(DictionaryEnumerator* enumerator)
{
    return reinterpret_cast<char*>(enumerator) + kCurrentOffset;
}

VelmirObject* EnumeratorMoveNext(const VelmirMethod*, void* self, void**)
{
    DictionaryEnumerator* enumerator = Enumerator(self);
    VelmirDictionary* dictionary = enumerator->m_Dictionary;
    if (enumerator->m_Version != dictionary->_version)
        BaseRaiseInvalidOperation(kModified);
    Slots slots = SlotsOf(dictionary);
    while (enumerator->m_Index < dictionary->_count)
    {
        int32_t index = enumerator->m_Index++;
        if (*IntAt(dictionary->_hashCodes, index) < 0)
            continue;
        std::memcpy(CurrentAddress(enumerator), KeyAt(dictionary, slots, index), slots.key.size);
        std::memcpy(CurrentAddress(enumerator) + PairValueOffset(slots), ValueAt(dictionary, slots, index), slots.value.size);
        return BoxBool(true);
    }
    enumerator->m_Index = dictionary->_count + 1;
    std::memset(CurrentAddress(enumerator), 0, PairSize(slots));
    return BoxBool(false);
}

VelmirObject* EnumeratorCurrent(const VelmirMethod* method, void* self, void**)
{
    return VelmirValueBox(method->returnType->klass, CurrentAddress(Enumerator(self)));
}

VelmirObject* EnumeratorReset(const VelmirMethod*, void* self, void**)
{
    DictionaryEnumerator* enumerator = Enumerator(self);
    if (enumerator->m_Version != enumerator->m_Dictionary->_version)
        BaseRaiseInvalidOperation(kModified);
    enumerator->m_Index = 0;
    std::memset(CurrentAddress(enumerator), 0, PairSize(SlotsOf(enumerator->m_Dictionary)));
    return nullptr;
}

VelmirObject* EnumeratorDispose(const VelmirMethod*, void*, void**)
{
    return nullptr;
}

VelmirObject* PairKey(const VelmirMethod* method, void* self, void**)
{
    return BaseResult(BaseElementOf(method->returnType), self);
}

VelmirObject* PairValue(const VelmirMethod* method, void* self, void**)
{
    Slots slots = {BaseGenericElement(method->klass, 0), BaseGenericElement(method->klass, 1)};
    return BaseResult(slots.value, static_cast<char*>(self) + PairValueOffset(slots));
}

VelmirObject* PairConstruct(const VelmirMethod* method, void* self, void** arguments)
{
    Slots slots = {BaseGenericElement(method->klass, 0), BaseGenericElement(method->klass, 1)};
    std::memcpy(self, BaseSlotValue(arguments, 0, slots.key), slots.key.size);
    std::memcpy(static_cast<char*>(self) + PairValueOffset(slots), BaseSlotValue(arguments, 1, slots.value), slots.value.size);
    return nullptr;
}

VelmirClass* MakePair(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    Slots slots = {BaseElementOf(arguments[0]), BaseElementOf(arguments[1])};
    VelmirClass* klass = VelmirImageAddClass(definition->image, {.kind = kVelmirClassKindValueType,
                                                                 .size = PairSize(slots),
                                                                 .flags = definition->flags,
                                                                 .genericDefinition = definition,
                                                                 .genericArguments = arguments});
    if (klass == nullptr)
        return nullptr;
    VelmirClassBuilder(klass)
        .Field("key", arguments[0], 0, kVelmirFieldAttributePrivate)
        .Field("value", arguments[1], PairValueOffset(slots), kVelmirFieldAttributePrivate)
        .RawMethod(".ctor", BaseType(kVelmirCorlibVoid), {{arguments[0], "key"}, {arguments[1], "value"}}, &PairConstruct,
                   kBaseConstructor)
        .RawMethod("get_Key", arguments[0], {}, &PairKey)
        .RawMethod("get_Value", arguments[1], {}, &PairValue)
        .Property("Key", "get_Key", nullptr)
        .Property("Value", "get_Value", nullptr);
    return klass;
}

VelmirClass* PairClassOf(std::span<const VelmirType* const> arguments)
{
    return BaseGenericInstance(VelmirBase().classes.keyValuePair, arguments);
}

VelmirClass* MakeEnumerator(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    VelmirClass* pair = PairClassOf(arguments);
    if (pair == nullptr)
        return nullptr;
    VelmirClass* klass = VelmirImageAddClass(definition->image, {.size = kCurrentOffset + AlignUp(pair->valueSize, 8),
                                                                 .flags = definition->flags,
                                                                 .genericDefinition = definition,
                                                                 .genericArguments = arguments});
    if (klass == nullptr)
        return nullptr;
    const VelmirType* pairType = BaseType(pair);
    VelmirClassBuilder builder(klass);
    builder.Field("_current", pairType, kCurrentOffset, kVelmirFieldAttributePrivate)
        .RawMethod("MoveNext", BaseType(kVelmirCorlibBoolean), {}, &EnumeratorMoveNext, kBaseVirtual)
        .RawMethod("get_Current", pairType, {}, &EnumeratorCurrent, kBaseVirtual)
        .RawMethod("Reset", BaseType(kVelmirCorlibVoid), {}, &EnumeratorReset, kBaseVirtual)
        .RawMethod("Dispose", BaseType(kVelmirCorlibVoid), {}, &EnumeratorDispose, kBaseVirtual)
        .Property("Current", "get_Current", nullptr)
        .Implements(c.iEnumerator)
        .Implements(c.iDisposable);
    const VelmirType* pairArgument = pairType;
    if (VelmirClass* typed = BaseGenericInstance(c.iEnumeratorOfT, std::span<const VelmirType* const>(&pairArgument, 1)))
        builder.Implements(typed);
    return klass;
}

VelmirObject* NewEnumerator(VelmirDictionary* dictionary, VelmirClass* enumeratorClass)
{
    auto* enumerator = static_cast<DictionaryEnumerator*>(VelmirObjectNew(enumeratorClass));
    if (enumerator == nullptr)
        BaseRaiseInvalidOperation("Cannot create a dictionary enumerator.");
    enumerator->m_Dictionary = dictionary;
    enumerator->m_Version = dictionary->_version;
    return enumerator;
}

// Hashtable enumerates DictionaryEntry values, laid out like KeyValuePair<object, object>.
VelmirObject* GetHashtableEnumerator(const VelmirMethod*, void* self, void**)
{
    return NewEnumerator(Self(self), VelmirBase().classes.hashtableEnumerator);
}

VelmirObject* GetEnumerator(const VelmirMethod*, void* self, void**)
{
    VelmirDictionary* dictionary = Self(self);
    const VelmirClass* klass = dictionary->m_Class;
    const VelmirClass* instance = klass;
    while (instance != nullptr && instance->genericClass == nullptr)
        instance = instance->parent;
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    const VelmirType* objectArguments[] = {objectType, objectType};
    std::span<const VelmirType* const> arguments = instance != nullptr
                                                       ? std::span<const VelmirType* const>(instance->genericArguments)
                                                       : std::span<const VelmirType* const>(objectArguments);
    return NewEnumerator(dictionary, BaseGenericInstance(VelmirBase().classes.dictionaryEnumerator, arguments));
}

void AddDictionaryFields(VelmirClassBuilder& builder, const VelmirType* keyType, const VelmirType* valueType)
{
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* intArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibInt32));
    constexpr uint32_t kPrivate = kVelmirFieldAttributePrivate;
    builder.Field("_buckets", intArray, VelmirOffsetOf(&VelmirDictionary::_buckets), kPrivate)
        .Field("_hashCodes", intArray, VelmirOffsetOf(&VelmirDictionary::_hashCodes), kPrivate)
        .Field("_next", intArray, VelmirOffsetOf(&VelmirDictionary::_next), kPrivate)
        .Field("_keys", BaseArrayType(keyType->klass), VelmirOffsetOf(&VelmirDictionary::_keys), kPrivate)
        .Field("_values", BaseArrayType(valueType->klass), VelmirOffsetOf(&VelmirDictionary::_values), kPrivate)
        .Field("_count", intType, VelmirOffsetOf(&VelmirDictionary::_count), kPrivate)
        .Field("_freeList", intType, VelmirOffsetOf(&VelmirDictionary::_freeList), kPrivate)
        .Field("_freeCount", intType, VelmirOffsetOf(&VelmirDictionary::_freeCount), kPrivate)
        .Field("_version", intType, VelmirOffsetOf(&VelmirDictionary::_version), kPrivate);
}

void AddCommonMembers(VelmirClassBuilder& builder)
{
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    builder.RawMethod(".ctor", voidType, {}, &Construct, kBaseConstructor)
        .RawMethod(".ctor", voidType, {{intType, "capacity"}}, &ConstructCapacity, kBaseConstructor)
        .RawMethod("get_Count", intType, {}, &GetCount, kBaseVirtual)
        .RawMethod("Clear", voidType, {}, &Clear, kBaseVirtual)
        .Property("Count", "get_Count", nullptr);
}

// IDictionary's object members under the given names (explicit names for Dictionary`2, plain for Hashtable).
void AddObjectMembers(VelmirClassBuilder& builder, bool explicitNames)
{
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    auto name = [explicitNames](const char* plain) -> const char*
    {
        if (!explicitNames)
            return plain;
        static const char* const kExplicit[][2] = {{"get_Item", "System.Collections.IDictionary.get_Item"},
                                                   {"set_Item", "System.Collections.IDictionary.set_Item"},
                                                   {"Add", "System.Collections.IDictionary.Add"},
                                                   {"Contains", "System.Collections.IDictionary.Contains"},
                                                   {"Remove", "System.Collections.IDictionary.Remove"}};
        for (const auto& entry : kExplicit)
        {
            if (std::strcmp(entry[0], plain) == 0)
                return entry[1];
        }
        return plain;
    };
    builder.RawMethod(name("get_Item"), objectType, {{objectType, "key"}}, &GetItemObject, kBaseVirtual)
        .RawMethod(name("set_Item"), voidType, {{objectType, "key"}, {objectType, "value"}}, &SetItemObject, kBaseVirtual)
        .RawMethod(name("Add"), voidType, {{objectType, "key"}, {objectType, "value"}}, &AddObject, kBaseVirtual)
        .RawMethod(name("Contains"), boolType, {{objectType, "key"}}, &ContainsObject, kBaseVirtual)
        .RawMethod(name("Remove"), voidType, {{objectType, "key"}}, &RemoveObject, kBaseVirtual);
}

VelmirClass* MakeDictionary(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    VelmirClass* klass = VelmirImageAddClass(definition->image, {.size = sizeof(VelmirDictionary),
                                                                 .flags = definition->flags,
                                                                 .genericDefinition = definition,
                                                                 .genericArguments = arguments});
    if (klass == nullptr || PairClassOf(arguments) == nullptr)
        return nullptr;
    const VelmirType* keyType = arguments[0];
    const VelmirType* valueType = arguments[1];
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    VelmirClassBuilder builder(klass);
    AddDictionaryFields(builder, keyType, valueType);
    AddCommonMembers(builder);
    builder.RawMethod("get_Item", valueType, {{keyType, "key"}}, &GetItem, kBaseVirtual)
        .RawMethod("set_Item", voidType, {{keyType, "key"}, {valueType, "value"}}, &SetItem, kBaseVirtual)
        .RawMethod("Add", voidType, {{keyType, "key"}, {valueType, "value"}}, &Add, kBaseVirtual)
        .RawMethod("TryGetValue", boolType, {{keyType, "key"}, {VelmirClassGetByRefType(valueType->klass), "value"}},
                   &TryGetValue, kBaseVirtual)
        .RawMethod("Remove", boolType, {{keyType, "key"}}, &Remove, kBaseVirtual)
        .RawMethod("ContainsKey", boolType, {{keyType, "key"}}, &ContainsKey, kBaseVirtual)
        .RawMethod("ContainsValue", boolType, {{valueType, "value"}}, &ContainsValue)
        .RawMethod("GetEnumerator", BaseType(c.iEnumerator), {}, &GetEnumerator, kBaseVirtual)
        .Property("Item", "get_Item", "set_Item");
    AddObjectMembers(builder, true);
    builder
        .Implements(c.iDictionary, {{"get_Item", "System.Collections.IDictionary.get_Item"},
                                    {"set_Item", "System.Collections.IDictionary.set_Item"},
                                    {"Add", "System.Collections.IDictionary.Add"},
                                    {"Contains", "System.Collections.IDictionary.Contains"},
                                    {"Remove", "System.Collections.IDictionary.Remove"}})
        .Implements(c.iCollection)
        .Implements(c.iEnumerable);
    if (VelmirClass* typed = BaseGenericInstance(c.iDictionaryOfT, arguments))
        builder.Implements(typed);
    return klass;
}
} // namespace

void VelmirBaseRegisterDictionary(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    c.keyValuePair = VelmirImageAddClass(image, {.nameSpace = "System.Collections.Generic",
                                                 .name = "KeyValuePair`2",
                                                 .kind = kVelmirClassKindValueType,
                                                 .size = 16,
                                                 .flags = kBaseClassFlags,
                                                 .genericParameterCount = 2});
    VelmirGenericSetMaker(c.keyValuePair, &MakePair);
    c.dictionary = VelmirImageAddClass(image, {.nameSpace = "System.Collections.Generic",
                                               .name = "Dictionary`2",
                                               .size = sizeof(VelmirDictionary),
                                               .flags = kBaseClassFlags,
                                               .genericParameterCount = 2});
    VelmirClassBuilder definition(c.dictionary);
    AddDictionaryFields(definition, objectType, objectType);
    VelmirGenericSetMaker(c.dictionary, &MakeDictionary);
    c.dictionaryEnumerator = VelmirImageAddClass(image, {.nameSpace = "System.Collections.Generic",
                                                         .name = "Enumerator",
                                                         .declaringClass = c.dictionary,
                                                         .size = kCurrentOffset + 16,
                                                         .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed,
                                                         .genericParameterCount = 2});
    VelmirGenericSetMaker(c.dictionaryEnumerator, &MakeEnumerator);

    // System.Collections.DictionaryEntry: key and value objects, as KeyValuePair<object, object> lays them out.
    c.dictionaryEntry = VelmirImageAddClass(image, {.nameSpace = "System.Collections",
                                                    .name = "DictionaryEntry",
                                                    .kind = kVelmirClassKindValueType,
                                                    .size = 16,
                                                    .flags = kBaseClassFlags});
    VelmirClassBuilder(c.dictionaryEntry)
        .Field("_key", objectType, 0, kVelmirFieldAttributePrivate)
        .Field("_value", objectType, 8, kVelmirFieldAttributePrivate)
        .RawMethod(".ctor", BaseType(kVelmirCorlibVoid), {{objectType, "key"}, {objectType, "value"}}, &PairConstruct,
                   kBaseConstructor)
        .RawMethod("get_Key", objectType, {}, &PairKey)
        .RawMethod("get_Value", objectType, {}, &PairValue)
        .Property("Key", "get_Key", nullptr)
        .Property("Value", "get_Value", nullptr);
    c.hashtableEnumerator = BaseAddClass(image, "System.Collections", "HashtableEnumerator", kCurrentOffset + 16, nullptr,
                                         kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed);
    VelmirClassBuilder(c.hashtableEnumerator)
        .Field("_current", BaseType(c.dictionaryEntry), kCurrentOffset, kVelmirFieldAttributePrivate)
        .RawMethod("MoveNext", BaseType(kVelmirCorlibBoolean), {}, &EnumeratorMoveNext, kBaseVirtual)
        .RawMethod("get_Current", BaseType(c.dictionaryEntry), {}, &EnumeratorCurrent, kBaseVirtual)
        .RawMethod("Reset", BaseType(kVelmirCorlibVoid), {}, &EnumeratorReset, kBaseVirtual)
        .Property("Current", "get_Current", nullptr)
        .Implements(c.iEnumerator);

    c.hashtable = BaseAddClass(image, "System.Collections", "Hashtable", sizeof(VelmirDictionary));
    VelmirClassBuilder hashtable(c.hashtable);
    AddDictionaryFields(hashtable, objectType, objectType);
    AddCommonMembers(hashtable);
    AddObjectMembers(hashtable, false);
    hashtable.RawMethod("ContainsKey", BaseType(kVelmirCorlibBoolean), {{objectType, "key"}}, &ContainsObject, kBaseVirtual)
        .RawMethod("ContainsValue", BaseType(kVelmirCorlibBoolean), {{objectType, "value"}}, &ContainsValueObject)
        .RawMethod("GetEnumerator", BaseType(c.iEnumerator), {}, &GetHashtableEnumerator, kBaseVirtual)
        .Property("Item", "get_Item", "set_Item")
        .Implements(c.iDictionary)
        .Implements(c.iCollection)
        .Implements(c.iEnumerable);
}
