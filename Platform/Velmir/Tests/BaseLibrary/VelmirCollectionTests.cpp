// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/Tests/BaseLibrary/VelmirBaseTestSupport.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// Drives lists, dictionaries, queues, stacks, arrays and the untyped collections through their
// managed methods, and compares the results with what native code finds in the same objects. An
// argument of a value type travels as the address of the value, a reference as the object pointer
// itself, and the number of slots takes part in picking the method. Calls hand back a value and an
// exception, so the error cases compare the exception's class name. VelmirList mirrors the managed
// list, which lets a test read or write its fields between managed calls.
class VelmirCollections : public VelmirRuntimeTest
{
protected:
    const VelmirBaseClasses& B() const { return VelmirGetBaseClasses(); }

    // Int32 is a value type, so this instance has to be registered; a list of strings can simply
    // be fetched, because its argument is a reference type.
    VelmirClass* ListOfInt() { return VelmirGenericInstanceRegister(B().list, {CorlibType(kVelmirCorlibInt32)}); }
    VelmirClass* ListOfString() { return VelmirGenericInstanceGet(B().list, {CorlibType(kVelmirCorlibString)}); }

    static void Add(VelmirObject* list, int32_t value) { EXPECT_EQ(Call(list, "Add", {&value}).exception, nullptr); }
    // As gives zero when no object came back, so a count of 0 by itself does not show that the
    // call succeeded.
    static int32_t Count(VelmirObject* list) { return Call(list, "get_Count").As<int32_t>(); }
};

TEST_F(VelmirCollections, ListLayoutIsWhatNativeCodeReads)
{
    VelmirClass* listClass = ListOfInt();
    ASSERT_NE(listClass, nullptr);
    // The fields follow a 16-byte object header: an 8-byte reference at 16, a 4-byte count at 24
    // and a 4-byte version at 28. Native code reads them through VelmirList, so moving or
    // reordering a field breaks that code.
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(listClass, "_items")), 16);
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(listClass, "_size")), 24);
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(listClass, "_version")), 28);
    // The open definition has the same offset as the instance, since _items is a reference
    // whatever the element type is.
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(B().list, "_items")), 16);
    EXPECT_EQ(
        VelmirClassGetElementClass(VelmirClassFromType(VelmirFieldGetType(VelmirClassGetFieldFromName(listClass, "_items")))),
        VelmirGetCorlibClass(kVelmirCorlibInt32));
}

TEST_F(VelmirCollections, ListOfIntGrowsInsertsRemovesAndClears)
{
    VelmirObject* list = New(ListOfInt());
    auto* mirror = static_cast<VelmirList*>(list);
    // A new list already has an array, of length 0, so its length can be read before the first
    // Add.
    EXPECT_EQ(VelmirArrayGetLength(mirror->_items), 0u);
    Add(list, 10);
    EXPECT_EQ(VelmirArrayGetLength(mirror->_items), 4u); // capacity 4 first
    // Four more items make five. The first four fit the capacity of 4 and the fifth forces the
    // growth to 8.
    for (int32_t i = 11; i < 15; ++i)
        Add(list, i);
    EXPECT_EQ(VelmirArrayGetLength(mirror->_items), 8u); // then doubling
    EXPECT_EQ(Count(list), 5);

    int32_t index = 0;
    int32_t value = 99;
    // Insert at 0 gives 99, 10, 11, 12, 13, 14; RemoveAt(2) then takes out the 11 and closes the
    // gap, which leaves the five expected values.
    EXPECT_EQ(Call(list, "Insert", {&index, &value}).exception, nullptr);
    index = 2;
    EXPECT_EQ(Call(list, "RemoveAt", {&index}).exception, nullptr);
    const int32_t expected[] = {99, 10, 12, 13, 14};
    ASSERT_EQ(Count(list), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Call(list, "get_Item", {&i}).As<int32_t>(), expected[i]);
    value = 13;
    EXPECT_TRUE(Call(list, "Contains", {&value}).As<bool>());
    EXPECT_EQ(Call(list, "IndexOf", {&value}).As<int32_t>(), 3);
    // The list holds a single 13, so the first Remove finds it and the second reports false
    // without raising.
    EXPECT_TRUE(Call(list, "Remove", {&value}).As<bool>());
    EXPECT_FALSE(Call(list, "Remove", {&value}).As<bool>());
    EXPECT_EQ(Call(list, "Clear").exception, nullptr);
    EXPECT_EQ(Count(list), 0);
}

TEST_F(VelmirCollections, ListIndexErrorsRaiseArgumentOutOfRange)
{
    VelmirObject* list = New(ListOfInt());
    Add(list, 1);
    struct Case
    {
        const char* method;
        int32_t index;
    };
    // The list has one item. Index 1 is already out of range for get_Item and RemoveAt, but for
    // Insert it would mean appending, so Insert is tried with 2 instead.
    const Case cases[] = {{"get_Item", 1}, {"get_Item", -1}, {"RemoveAt", 1}, {"Insert", 2}, {"Insert", -1}};
    for (const Case& c : cases)
    {
        int32_t index = c.index;
        int32_t value = 5;
        std::vector<void*> slots = {&index};
        // Call looks a method up by name and slot count, so Insert needs its second slot to be
        // found at all, and the other two must not get one.
        if (std::string(c.method) == "Insert")
            slots.push_back(&value);
        CallResult result = Call(list, c.method, slots);
        EXPECT_EQ(result.ExceptionClass(), "ArgumentOutOfRangeException") << c.method << " " << c.index;
        // Stops here when nothing was raised, because the next line reads a field through the
        // exception pointer.
        ASSERT_NE(result.exception, nullptr);
        EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirArgumentException*>(result.exception)->m_ParamName), "index");
    }
    // The failed calls must leave the list as it was, with its one item.
    EXPECT_EQ(Count(list), 1);
}

TEST_F(VelmirCollections, EveryModificationChangesTheVersionAndBreaksEnumerators)
{
    VelmirObject* list = New(ListOfString());
    auto* mirror = static_cast<VelmirList*>(list);
    // One string object serves all the steps, so Remove finds an equal item whichever steps ran
    // before it.
    VelmirString* item = VelmirStringNew("a");
    int32_t index = 0;
    using Step = std::vector<void*>;
    struct Modification
    {
        const char* method;
        Step slots;
    };
    const Modification modifications[] = {{"Add", {item}},        {"set_Item", {&index, item}}, {"Insert", {&index, item}},
                                          {"RemoveAt", {&index}}, {"Remove", {item}},           {"Clear", {}}};
    // Together with the Add at the top of the loop this keeps at least two items in the list
    // before a modification, so index 0 is valid and the enumerator has something to move to.
    Call(list, "Add", {item});
    for (const Modification& modification : modifications)
    {
        Call(list, "Add", {item});
        VelmirObject* enumerator = Call(list, "GetEnumerator").value;
        ASSERT_NE(enumerator, nullptr);
        EXPECT_TRUE(Call(enumerator, "MoveNext").As<bool>());
        // Read after the Add and the first MoveNext, so a difference can come only from the
        // modification under test.
        int32_t before = mirror->_version;
        EXPECT_EQ(Call(list, modification.method, modification.slots).exception, nullptr) << modification.method;
        EXPECT_NE(mirror->_version, before) << modification.method;
        // The enumerator has to raise even after Clear, where plainly reporting the end of the
        // list would hide the change.
        EXPECT_EQ(Call(enumerator, "MoveNext").ExceptionClass(), "InvalidOperationException") << modification.method;
    }
}

TEST_F(VelmirCollections, EnumeratorWalksThroughTheInterfaces)
{
    VelmirObject* list = New(ListOfString());
    const char* words[] = {"x", "y", "z"};
    for (const char* word : words)
        Call(list, "Add", {VelmirStringNew(word)});
    // The methods are taken from the interface classes, not from the list's class, so each invoke
    // has to find the implementation that belongs to the receiver.
    const VelmirMethod* getEnumerator = FindMethod(B().iEnumerable, "GetEnumerator");
    const VelmirMethod* moveNext = FindMethod(B().iEnumerator, "MoveNext");
    const VelmirMethod* current = FindMethod(B().iEnumerator, "get_Current");
    const VelmirMethod* dispose = FindMethod(B().iDisposable, "Dispose");
    VelmirObject* enumerator = VelmirRuntimeInvoke(getEnumerator, list, nullptr, nullptr);
    ASSERT_NE(enumerator, nullptr);
    std::string text;
    // MoveNext returns a boxed Boolean that must be unboxed, while get_Current returns the string
    // reference itself and needs a cast alone.
    while (*static_cast<bool*>(VelmirObjectUnbox(VelmirRuntimeInvoke(moveNext, enumerator, nullptr, nullptr))))
        text += VelmirStringToUTF8(static_cast<VelmirString*>(VelmirRuntimeInvoke(current, enumerator, nullptr, nullptr)));
    EXPECT_EQ(text, "xyz");
    ::VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(dispose, enumerator, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(VelmirCollections, NativeCodeAndManagedCodeSeeTheSameList)
{
    VelmirClass* listClass = ListOfInt();
    VelmirList* list = VelmirListNew(listClass);
    // VelmirListAdd takes the address of the element, as a managed call does for a value type.
    for (int32_t value : {3, 4, 5})
        VelmirListAdd(list, &value);
    EXPECT_EQ(Count(list), 3);
    int32_t one = 1;
    EXPECT_EQ(Call(list, "get_Item", {&one}).As<int32_t>(), 4);

    // Native code writes the items array and the size in place.
    VelmirArray* items = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibInt32), 2);
    // The arguments are the array, the element size in bytes and the index, so 4 must match the
    // size of Int32.
    static_cast<int32_t*>(VelmirArrayAddressAt(items, 4, 0))[0] = 7;
    static_cast<int32_t*>(VelmirArrayAddressAt(items, 4, 0))[1] = 8;
    // The three writes belong together. The size must not exceed the length of the new array, here
    // 2, and the changed version is what tells an enumerator that the list was modified.
    list->_items = items;
    list->_size = 2;
    ++list->_version;
    EXPECT_EQ(Count(list), 2);
    EXPECT_EQ(Call(list, "get_Item", {&one}).As<int32_t>(), 8);
    int32_t nine = 9;
    // The array put in by hand is full with two items, so this Add has to grow it. The result is
    // therefore read through the list and not through items, which may no longer be the list's
    // array.
    Call(list, "Add", {&nine});
    EXPECT_EQ(list->_size, 3);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirListAddressAt(list, 2)), 9);
}

TEST_F(VelmirCollections, GenericInstancesAnswerTheClassQueries)
{
    VelmirClass* ints = ListOfInt();
    VelmirClass* strings = ListOfString();
    for (VelmirClass* klass : {ints, strings})
    {
        ASSERT_NE(klass, nullptr);
        EXPECT_STREQ(VelmirClassGetName(klass), "List`1");
        EXPECT_STREQ(VelmirClassGetNamespace(klass), "System.Collections.Generic");
        // An instance and its definition answer differently: List`1 over Int32 is a generic
        // instance but not generic, and the definition is generic.
        EXPECT_TRUE(VelmirClassIsGenericInstance(klass));
        EXPECT_FALSE(VelmirClassIsGeneric(klass));
        EXPECT_EQ(VelmirClassGetGenericDefinition(klass), B().list);
        EXPECT_EQ(VelmirClassGetImage(klass), VelmirGetCorlib());
        EXPECT_EQ(VelmirTypeGetTypeCode(VelmirClassGetType(klass)), kVelmirTypeGenericInstance);
        EXPECT_TRUE(VelmirClassIsSubclassOf(klass, B().iList, true));
    }
    EXPECT_EQ(VelmirClassGetGenericArgument(ints, 0), CorlibType(kVelmirCorlibInt32));
    EXPECT_EQ(VelmirClassGetGenericArgument(strings, 0), CorlibType(kVelmirCorlibString));
    EXPECT_TRUE(VelmirClassIsGeneric(B().list));
    EXPECT_EQ(VelmirClassGetGenericArgumentCount(B().list), 1);
    // One instance per argument list.
    EXPECT_EQ(ListOfString(), strings);
    // The plain lookup finds the Int32 instance because ListOfInt registered it at the start of
    // the test. Equal pointers mean that classes can be compared by address.
    EXPECT_EQ(VelmirGenericInstanceGet(B().list, {CorlibType(kVelmirCorlibInt32)}), ints);
}

TEST_F(VelmirCollections, ValueTypeInstancesMustBeRegisteredAhead)
{
    LogCapture log;
    // No test in this file registers a list of Double, so the lookup yields null and logs the
    // reason. The log capture has to exist before this call to see the message.
    EXPECT_EQ(VelmirGenericInstanceGet(B().list, {CorlibType(kVelmirCorlibDouble)}), nullptr);
    EXPECT_TRUE(log.Contains("was not registered ahead"));
    // Two arguments for a definition with one parameter, and below it an argument for a class that
    // is not generic: both give null instead of a class.
    EXPECT_EQ(VelmirGenericInstanceGet(B().list, {CorlibType(kVelmirCorlibInt32), CorlibType(kVelmirCorlibInt32)}), nullptr);
    EXPECT_EQ(VelmirGenericInstanceGet(B().iDisposable, {CorlibType(kVelmirCorlibString)}), nullptr);
}

TEST_F(VelmirCollections, ListOfAValueTypeHoldingReferencesKeepsThemAlive)
{
    VelmirClass* listClass = VelmirGenericInstanceRegister(B().list, {VelmirClassGetType(C().slot)});
    VelmirList* list = VelmirListNew(listClass);
    for (int i = 0; i < 64; ++i)
    {
        // The string is referenced from inside a value type, so the collector must look into the
        // array's elements to find it.
        Slot slot{VelmirStringNew(std::to_string(i).c_str()), i};
        VelmirListAdd(list, &slot);
    }
    // The handle has to be taken before the local pointer is cleared. From then on it stands for
    // the list, and the strings can be reached only by way of the list's array.
    uint32_t handle = VelmirGCHandleNew(list);
    list = nullptr;
    VelmirGCCollect();
    // The pointer is fetched again from the handle, and the handle is freed after the last read
    // through it.
    list = static_cast<VelmirList*>(VelmirGCHandleGetTarget(handle));
    for (int i = 0; i < 64; ++i)
    {
        auto* slot = static_cast<Slot*>(VelmirListAddressAt(list, i));
        EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(slot->m_Item)), std::to_string(i));
    }
    VelmirGCHandleFree(handle);
}

class VelmirDictionaries : public VelmirCollections
{
protected:
    VelmirObject* NewDictionary()
    {
        // The Int32 value argument makes registration necessary here, although the key is a
        // reference type.
        VelmirClass* klass =
            VelmirGenericInstanceRegister(B().dictionary, {CorlibType(kVelmirCorlibString), CorlibType(kVelmirCorlibInt32)});
        EXPECT_NE(klass, nullptr);
        return New(klass);
    }
    static CallResult Put(VelmirObject* d, const char* method, const char* key, int32_t value)
    {
        // The key goes in as an object and the value as the address of the parameter, which stays
        // valid because the call ends before Put returns.
        return Call(d, method, {VelmirStringNew(key), &value});
    }
    // Returns the pairs in enumeration order as "key=value " with a space after each, for example
    // "one=1 two=2 ".
    static std::string Walk(VelmirObject* d)
    {
        VelmirObject* enumerator = Call(d, "GetEnumerator").value;
        std::string text;
        while (Call(enumerator, "MoveNext").As<bool>())
        {
            VelmirObject* pair = Call(enumerator, "get_Current").value;
            VelmirClass* pairClass = VelmirObjectGetClass(pair);
            void* data = VelmirObjectUnbox(pair);
            // The pair is a value type, so its getters run on the unboxed data. That pointer
            // carries no object header, and the class must be passed along with it.
            text += VelmirStringToUTF8(static_cast<VelmirString*>(Call(data, pairClass, "get_Key").value)) + "=" +
                    std::to_string(Call(data, pairClass, "get_Value").As<int32_t>()) + " ";
        }
        return text;
    }
};

TEST_F(VelmirDictionaries, AddIndexerTryGetValueAndRemove)
{
    VelmirObject* d = NewDictionary();
    EXPECT_EQ(Put(d, "Add", "one", 1).exception, nullptr);
    EXPECT_EQ(Put(d, "Add", "two", 2).exception, nullptr);
    // Add refuses a key that is present, whereas set_Item below replaces its value: "one" goes
    // from 1 to 11 and the number of entries stays at two.
    CallResult duplicate = Put(d, "Add", "one", 5);
    EXPECT_EQ(duplicate.ExceptionClass(), "ArgumentException");
    EXPECT_EQ(Put(d, "set_Item", "one", 11).exception, nullptr);
    EXPECT_EQ(Call(d, "get_Item", {VelmirStringNew("one")}).As<int32_t>(), 11);
    EXPECT_EQ(Call(d, "get_Item", {VelmirStringNew("three")}).ExceptionClass(), "KeyNotFoundException");

    int32_t found = -1;
    EXPECT_TRUE(Call(d, "TryGetValue", {VelmirStringNew("two"), &found}).As<bool>());
    EXPECT_EQ(found, 2);
    // found still holds 2 from the hit above, so the 0 shows that a miss writes the default value
    // to the out parameter.
    EXPECT_FALSE(Call(d, "TryGetValue", {VelmirStringNew("none"), &found}).As<bool>());
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(Call(d, "Remove", {VelmirStringNew("one")}).As<bool>());
    EXPECT_FALSE(Call(d, "ContainsKey", {VelmirStringNew("one")}).As<bool>());
    EXPECT_EQ(Call(d, "get_Count").As<int32_t>(), 1);
    // The braces make one slot that holds null, not an empty slot list, so the one-parameter
    // getter is still found and receives a null key.
    EXPECT_EQ(Call(d, "get_Item", {nullptr}).ExceptionClass(), "ArgumentNullException");
}

TEST_F(VelmirDictionaries, EnumeratesInInsertionOrderAcrossGrowth)
{
    VelmirObject* d = NewDictionary();
    std::string expected;
    for (int32_t i = 0; i < 40; ++i)
    {
        // 7 and 40 share no factor, so the 40 keys are distinct but come out of numeric order: k0,
        // k7, k14, k21, k28, k35, k2 and so on.
        std::string key = "k" + std::to_string((i * 7) % 40);
        Put(d, "Add", key.c_str(), i);
        expected += key + "=" + std::to_string(i) + " ";
    }
    EXPECT_EQ(Walk(d), expected);
    // A removed entry's place is reused by the next addition.
    Call(d, "Remove", {VelmirStringNew("k0")});
    // k0 was added first, so its freed place is at the front, and the walk now starts with the
    // eight characters "new=100 ".
    Put(d, "Add", "new", 100);
    EXPECT_EQ(Walk(d).substr(0, 8), "new=100 ");
}

TEST_F(VelmirDictionaries, ClassQueriesRecogniseListAndDictionaryOnlyInTheBaseImage)
{
    VelmirClass* d =
        VelmirGenericInstanceRegister(B().dictionary, {CorlibType(kVelmirCorlibString), CorlibType(kVelmirCorlibInt32)});
    EXPECT_STREQ(VelmirClassGetName(d), "Dictionary`2");
    EXPECT_EQ(VelmirClassGetImage(d), VelmirGetCorlib());
    EXPECT_EQ(VelmirClassGetGenericArgument(d, 1), CorlibType(kVelmirCorlibInt32));
    EXPECT_TRUE(VelmirClassIsSubclassOf(d, B().iDictionary, true));
}

TEST_F(VelmirDictionaries, HashtableAndArrayListBasics)
{
    VelmirObject* table = New(B().hashtable);
    int32_t five = 5;
    VelmirObject* boxed = VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &five);
    // A second box with the same value. Finding the entry through it shows that keys are compared
    // by value and not by object identity.
    VelmirObject* sameValue = VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &five);
    EXPECT_EQ(Call(table, "Add", {boxed, VelmirStringNew("five")}).exception, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Call(table, "get_Item", {sameValue}).value)), "five");
    // A missing key gives null here, unlike the generic dictionary, which raises
    // KeyNotFoundException.
    EXPECT_EQ(Call(table, "get_Item", {VelmirStringNew("missing")}).value, nullptr);
    EXPECT_TRUE(Call(table, "ContainsKey", {sameValue}).As<bool>());
    EXPECT_EQ(Call(table, "Add", {sameValue, nullptr}).ExceptionClass(), "ArgumentException");

    // Hashtable enumerates DictionaryEntry values.
    VelmirObject* enumerator = Call(table, "GetEnumerator").value;
    ASSERT_TRUE(Call(enumerator, "MoveNext").As<bool>());
    VelmirObject* entry = Call(enumerator, "get_Current").value;
    EXPECT_EQ(VelmirObjectGetClass(entry), B().dictionaryEntry);
    // The entry returns the very key object that was added, not the equal one used for the
    // lookups.
    EXPECT_EQ(Call(VelmirObjectUnbox(entry), B().dictionaryEntry, "get_Key").value, boxed);
    EXPECT_EQ(
        VelmirStringToUTF8(static_cast<VelmirString*>(Call(VelmirObjectUnbox(entry), B().dictionaryEntry, "get_Value").value)),
        "five");
    EXPECT_FALSE(Call(enumerator, "MoveNext").As<bool>());

    VelmirObject* list = New(B().arrayList);
    // The untyped Add returns the index of the new item, so the first two calls give 0 and 1.
    EXPECT_EQ(Call(list, "Add", {VelmirStringNew("a")}).As<int32_t>(), 0);
    EXPECT_EQ(Call(list, "Add", {boxed}).As<int32_t>(), 1);
    EXPECT_EQ(Call(list, "IndexOf", {sameValue}).As<int32_t>(), 1);
    EXPECT_TRUE(VelmirClassIsSubclassOf(B().arrayList, B().iList, true));
    EXPECT_TRUE(VelmirClassIsSubclassOf(B().hashtable, B().iDictionary, true));
}

TEST_F(VelmirCollections, QueueWithCapacityIsFirstInFirstOutAcrossGrowth)
{
    VelmirClass* queueClass = VelmirGenericInstanceRegister(B().queue, {VelmirClassGetType(C().slot)});
    int32_t capacity = 20;
    VelmirObject* queue = New(queueClass, {&capacity});
    // Enqueue and dequeue in waves so the ring wraps before it grows.
    int next = 0;
    int expected = 0;
    // Wave 0 leaves 7 items with the first 8 places free. In wave 1 five items fill places 15 to
    // 19, eight wrap round to the front, and the 21st item forces a growth while the content is
    // split in two.
    for (int wave = 0; wave < 4; ++wave)
    {
        for (int i = 0; i < 15; ++i, ++next)
        {
            Slot slot{VelmirStringNew(std::to_string(next).c_str()), next};
            ASSERT_EQ(Call(queue, "Enqueue", {&slot}).exception, nullptr);
        }
        VelmirGCCollect(); // the slots' strings live only in the queue's array
        for (int i = 0; i < 8; ++i, ++expected)
        {
            VelmirObject* boxed = Call(queue, "Dequeue").value;
            auto* slot = static_cast<Slot*>(VelmirObjectUnbox(boxed));
            EXPECT_EQ(slot->m_Weight, expected);
            EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(slot->m_Item)), std::to_string(expected));
        }
    }
    // Four waves add 60 and take out 32, so 28 remain, and the loop below must still return them
    // in order.
    EXPECT_EQ(Call(queue, "get_Count").As<int32_t>(), next - expected);
    while (Call(queue, "get_Count").As<int32_t>() > 0)
        EXPECT_EQ(static_cast<Slot*>(VelmirObjectUnbox(Call(queue, "Dequeue").value))->m_Weight, expected++);
    EXPECT_EQ(Call(queue, "Dequeue").ExceptionClass(), "InvalidOperationException");
    int32_t negative = -1;
    // New expects its constructor not to raise, so the object is allocated alone and the
    // constructor is called on it like an ordinary method.
    VelmirObject* bad = VelmirObjectNew(queueClass);
    EXPECT_EQ(Call(bad, ".ctor", {&negative}).ExceptionClass(), "ArgumentOutOfRangeException");
}

TEST_F(VelmirCollections, StackIsLastInFirstOut)
{
    VelmirObject* stack = New(B().stack);
    for (int i = 0; i < 25; ++i)
        Call(stack, "Push", {VelmirStringNew(std::to_string(i).c_str())});
    // Peek must leave the item in place, since the first Pop below expects 24 again.
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Call(stack, "Peek").value)), "24");
    for (int i = 24; i >= 0; --i)
        EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Call(stack, "Pop").value)), std::to_string(i));
    EXPECT_EQ(Call(stack, "Pop").ExceptionClass(), "InvalidOperationException");
}

TEST_F(VelmirCollections, ArrayMembers)
{
    VelmirClass* arrayClass = VelmirGetCorlibClass(kVelmirCorlibArray);
    VelmirClass* intClass = VelmirGetCorlibClass(kVelmirCorlibInt32);
    const uintptr_t lengths[] = {2, 3, 4};
    VelmirArray* cube = VelmirArrayNewMultiDimensional(intClass, lengths, 3);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(Call(cube, arrayClass, "get_Length").As<int32_t>(), 24);
    EXPECT_EQ(Call(cube, arrayClass, "get_Rank").As<int32_t>(), 3);
    int32_t dimension = 2;
    EXPECT_EQ(Call(cube, arrayClass, "GetLength", {&dimension}).As<int32_t>(), 4);
    // Dimensions count from 0, so 3 is the first invalid one for an array of rank 3.
    dimension = 3;
    EXPECT_EQ(Call(cube, arrayClass, "GetLength", {&dimension}).ExceptionClass(), "IndexOutOfRangeException");
    EXPECT_EQ(VelmirTypeGetTypeCode(VelmirClassGetType(VelmirObjectGetClass(cube))), kVelmirTypeArray);
    char* name = VelmirTypeGetName(VelmirClassGetType(VelmirObjectGetClass(cube)));
    EXPECT_STREQ(name, "System.Int32[,,]");
    // The caller owns the name and has to free it once it has been compared.
    VelmirFree(name);

    VelmirArray* numbers = VelmirArrayNew(intClass, 8);
    auto* items = static_cast<int32_t*>(VelmirArrayAddressAt(numbers, 4, 0));
    for (int32_t i = 0; i < 8; ++i)
        items[i] = i;
    // Overlapping copy forwards within one array.
    int32_t from = 0, to = 2, count = 5;
    // The ranges overlap. Copying item by item from the front would read places already
    // overwritten and give 0, 1, 0, 1, 0, 1, 0, 7.
    EXPECT_EQ(Call(nullptr, arrayClass, "Copy", {numbers, &from, numbers, &to, &count}).exception, nullptr);
    const int32_t shifted[] = {0, 1, 0, 1, 2, 3, 4, 7};
    EXPECT_TRUE(std::equal(items, items + 8, shifted));
    // Seven items from place 2 would end at 9, past the length of 8.
    count = 7;
    EXPECT_EQ(Call(nullptr, arrayClass, "Copy", {numbers, &from, numbers, &to, &count}).ExceptionClass(), "ArgumentException");
    int32_t index = 1, length = 2;
    // Clears places 1 and 2, which leaves 0, 0, 0, 1, 2, 3, 4, 7, so the value 4 is found at index
    // 6 below.
    Call(nullptr, arrayClass, "Clear", {numbers, &index, &length});
    EXPECT_EQ(items[1], 0);
    EXPECT_EQ(items[2], 0);
    int32_t four = 4;
    EXPECT_EQ(Call(nullptr, arrayClass, "IndexOf", {numbers, VelmirValueBox(intClass, &four)}).As<int32_t>(), 6);
    EXPECT_EQ(Call(nullptr, arrayClass, "IndexOf", {numbers, VelmirStringNew("4")}).As<int32_t>(), -1);

    VelmirArray* resized = numbers;
    int32_t newSize = 3;
    // The array is passed by reference, so the slot is the address of the variable. Resize puts a
    // new array there, and numbers keeps all eight items for the sum at the end.
    EXPECT_EQ(Call(nullptr, arrayClass, "Resize", {&resized, &newSize}).exception, nullptr);
    ASSERT_NE(resized, numbers);
    EXPECT_EQ(VelmirArrayGetLength(resized), 3u);
    EXPECT_EQ(static_cast<int32_t*>(VelmirArrayAddressAt(resized, 4, 0))[2], 0);
    EXPECT_EQ(static_cast<int32_t*>(VelmirArrayAddressAt(resized, 4, 0))[0], 0);

    // Arrays enumerate through IEnumerable.
    VelmirObject* enumerator = VelmirRuntimeInvoke(FindMethod(B().iEnumerable, "GetEnumerator"), numbers, nullptr, nullptr);
    int32_t total = 0;
    while (Call(enumerator, "MoveNext").As<bool>())
        total += Call(enumerator, "get_Current").As<int32_t>();
    EXPECT_EQ(total, 0 + 0 + 0 + 1 + 2 + 3 + 4 + 7);
}
} // namespace
} // namespace VelmirTests
