// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Utilities/BasicString.h"

namespace ScriptingTests
{
namespace
{
// Adds nothing to ScriptingTest; the separate name gives these tests their own suite while they
// share the base's running runtime and test classes.
class ScriptingBackend : public ScriptingTest
{
};

// Text of `count` characters that mixes one-, two- and three-byte UTF-8 sequences.
std::string MixedText(int count)
{
    static const char* const kPieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC"}; // a, e-acute, euro sign
    // The pieces repeat in the order one, two, three bytes: MixedText(4) is a, e-acute, euro, a,
    // which makes 7 bytes for 4 characters. Code that mixes up byte and character counts fails on
    // such text.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += kPieces[i % 3];
    return text;
}

TEST_F(ScriptingBackend, StringsConvertToTheSameTextOnBothSidesOfTheStackBufferLimit)
{
    // 499 and 500 lie on the two sides of the limit; their texts take 997 and 999 UTF-8 bytes. 0
    // covers the empty string, and 2000 is well past the limit.
    for (int units : {0, 1, 499, 500, 2000})
    {
        SCOPED_TRACE(units);
        const std::string text = MixedText(units);
        ScriptingStringPtr managed = ScriptingStringNew(text.c_str());
        // Each piece is a single UTF-16 unit, so the managed length equals the character count
        // whatever the byte count is.
        ASSERT_EQ(ScriptingStringLength(managed), units);
        const core::string converted = ScriptingStringToCoreString(managed);
        // Built from pointer and size, so a wrong size shows as well as wrong text.
        EXPECT_EQ(std::string(converted.c_str(), converted.size()), text);
        // The label has to be the string label on both paths, as the owner of the result frees it
        // under that label.
        EXPECT_EQ(converted.get_memory_label(), MemLabelId(kMemString));
    }
}

TEST_F(ScriptingBackend, NullStringsGiveTheEmptyEngineString)
{
    // A null managed string is not an error; it becomes an empty string with the usual label.
    EXPECT_TRUE(ScriptingStringToCoreString(nullptr).empty());
    EXPECT_EQ(ScriptingStringToCoreString(nullptr).get_memory_label(), MemLabelId(kMemString));
    ScriptingStringPtr none = nullptr;
    // Here the reference itself is valid and the string it refers to is null.
    EXPECT_TRUE(ScriptingStringRefToCoreString(&none).empty());
    ScriptingStringPtr some = ScriptingStringNew("held");
    EXPECT_STREQ(ScriptingStringRefToCoreString(&some).c_str(), "held");
}

TEST_F(ScriptingBackend, StringWithLengthTakesExactlyThoseBytes)
{
    const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
    // 4 of the 5 bytes are taken: the zero in the middle does not end the text, and the final 'd'
    // stays out.
    ScriptingStringPtr managed = ScriptingStringNewWithLength(bytes, 4);
    EXPECT_EQ(ScriptingStringLength(managed), 4);
    const core::string converted = ScriptingStringToCoreString(managed);
    // The explicit length is needed here too, since a plain literal would stop at the zero and
    // compare just "ab".
    EXPECT_EQ(std::string(converted.c_str(), converted.size()), std::string("ab\0c", 4));
}

TEST_F(ScriptingBackend, ArraysAddressTheirElementsFromByte32)
{
    ScriptingClassPtr intClass = VelmirGetCorlibClass(kVelmirCorlibInt32);
    ScriptingArrayPtr array = ScriptingArrayNew(intClass, sizeof(int32_t), 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(ScriptingArrayLength(array), 3u);
    // A null array counts as empty, so callers may ask for the length without checking first.
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0u);
    // The elements follow a 32-byte header; element 2 of a 4-byte type starts 2 * 4 = 8 bytes into
    // them, at byte 40.
    EXPECT_EQ(static_cast<char*>(ScriptingArrayElementAddress(array, 2, sizeof(int32_t))) - reinterpret_cast<char*>(array),
              32 + 8);

    ScriptingArrayPtr objects = ScriptingArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), sizeof(void*), 2);
    ScriptingObjectPtr item = ScriptingStringNew("item");
    ScriptingArraySetElement(objects, 1, item);
    // Reads the slot through its address, so the setter and the address calculation have to agree
    // on where element 1 lies.
    EXPECT_EQ(*static_cast<ScriptingObjectPtr*>(ScriptingArrayElementAddress(objects, 1, sizeof(void*))), item);
    // An array of a value type stores the structs inline, so its element size is that of the
    // struct and not of a pointer.
    EXPECT_EQ(ScriptingArrayClassGetElementSize(ScriptingArrayClassOf(C().point, 1)), sizeof(Point));
}

TEST_F(ScriptingBackend, InstantiatedObjectsAreZeroedAndUnboxAtByte16)
{
    ScriptingObjectPtr probe = ScriptingInstantiateObject(C().probe);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(probe), C().probe);
    // Instantiating clears the memory, so fields read as zero before anything has been written to
    // them.
    EXPECT_EQ(static_cast<Probe*>(probe)->m_Tag, 0);
    // The payload starts behind the 16-byte object header, and unboxing is a matter of skipping
    // that header.
    EXPECT_EQ(static_cast<char*>(ScriptingObjectUnbox(probe)) - reinterpret_cast<char*>(probe), 16);
}

TEST_F(ScriptingBackend, SystemTypeObjectsConvertBackToTheirClassAndValueSize)
{
    ScriptingObjectPtr systemType = ScriptingClassGetSystemType(C().point);
    ASSERT_NE(systemType, nullptr);
    EXPECT_EQ(ScriptingClassFromSystemType(systemType), C().point);
    // The size is that of the bare struct, without the header a boxed copy would carry.
    EXPECT_EQ(ScriptingClassGetValueSizeFromSystemType(systemType), sizeof(Point));
    // Null passes through both conversions, so a failed class lookup can be handed on without a
    // check in between.
    EXPECT_EQ(ScriptingClassGetSystemType(nullptr), nullptr);
    EXPECT_EQ(ScriptingClassFromSystemType(nullptr), nullptr);
}

TEST_F(ScriptingBackend, ListAndDictionaryAreRecognisedOnlyInTheBaseLibrary)
{
    // The number after the backtick is part of the metadata name and gives the count of generic
    // parameters: 1 for List, 2 for Dictionary.
    ScriptingClassPtr list = ScriptingClassFromName(ScriptingGetCorlibImage(), "System.Collections.Generic", "List`1");
    ScriptingClassPtr dictionary =
        ScriptingClassFromName(ScriptingGetCorlibImage(), "System.Collections.Generic", "Dictionary`2");
    EXPECT_TRUE(ScriptingClassIsList(list));
    EXPECT_FALSE(ScriptingClassIsList(dictionary));
    EXPECT_TRUE(ScriptingClassIsDictionary(dictionary));
    EXPECT_FALSE(ScriptingClassIsDictionary(C().probe));
    ScriptingFieldPtr items = ScriptingListItemsField(list);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(ScriptingFieldGetName(items), "_items");
    // A class that is no list gives null here, so the result needs a check before use.
    EXPECT_EQ(ScriptingListItemsField(C().probe), nullptr);

    // Instances answer like their definition; a class of the same name in another image does not.
    VelmirClass* listOfString = VelmirGenericInstanceGet(list, {VelmirCorlibType(kVelmirCorlibString)});
    EXPECT_TRUE(ScriptingClassIsList(listOfString));
    ScriptingFieldPtr instanceItems = ScriptingListItemsField(listOfString);
    ASSERT_NE(instanceItems, nullptr);
    // On the instance the field's type has its argument filled in: `_items` is an array of String,
    // not of the open parameter the definition has.
    EXPECT_EQ(VelmirClassGetElementClass(VelmirClassFromType(VelmirFieldGetType(instanceItems))),
              VelmirGetCorlibClass(kVelmirCorlibString));
    // The fakes go into the image of an ordinary test class. They match in namespace, name and
    // parameter count, so the image is what tells them from the real ones.
    VelmirImage* other = ScriptingClassGetImage(C().probe);
    VelmirClass* fakeList =
        VelmirImageAddClass(other, {.nameSpace = "System.Collections.Generic", .name = "List`1", .genericParameterCount = 1});
    VelmirClass* fakeDictionary = VelmirImageAddClass(
        other, {.nameSpace = "System.Collections.Generic", .name = "Dictionary`2", .genericParameterCount = 2});
    EXPECT_FALSE(ScriptingClassIsList(fakeList));
    EXPECT_FALSE(ScriptingClassIsDictionary(fakeDictionary));
}

TEST_F(ScriptingBackend, ClassQueriesCollectMembersInOrder)
{
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ScriptingClassGetMethods(C().searchDerived, methods);
    // An ASSERT, because the lines below index the array and must not run on a shorter one.
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_STREQ(ScriptingMethodGetName(methods[0]), "Take");
    EXPECT_STREQ(ScriptingMethodGetName(methods[1]), "Describe");

    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    ScriptingClassGetNestedClasses(C().outer, nested);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0], C().inner);

    ScriptingFieldPtr tag = ScriptingClassGetFieldFromName(C().probe, "m_Tag");
    // The first field follows the 16-byte object header directly; offsets count from the start of
    // the object.
    EXPECT_EQ(ScriptingFieldGetOffset(tag), 16);
    EXPECT_EQ(ScriptingClassFromType(ScriptingFieldGetType(tag)), VelmirGetCorlibClass(kVelmirCorlibInt32));
    EXPECT_TRUE(ScriptingClassHasParent(C().gameCamera, C().object));
    EXPECT_FALSE(ScriptingClassHasParent(C().object, C().gameCamera));
    // The value size leaves out the object header: `m_Tag` alone ends at byte 20, so the whole
    // object cannot fit in 8 bytes.
    EXPECT_EQ(ScriptingClassGetValueSize(C().probe), 8u);
}

TEST_F(ScriptingBackend, TheCallingThreadIsAttachedAfterStartUp)
{
    EXPECT_TRUE(ScriptingThreadIsAttached());
    EXPECT_NE(ScriptingGetCurrentDomain(), nullptr);
}

// A plain TEST without the fixture: the marker has to be in the list through static
// initialisation, with no runtime started for it here.
TEST(ScriptingGarbageCollection, ItsEngineMarkerIsLinkedAtLoad)
{
    const ProfilerMarker* found = nullptr;
    // Compares the text and not the pointer, since equal literals from different translation units
    // may have different addresses.
    for (const ProfilerMarker* marker = GetProfilerMarkerListHead(); marker != nullptr; marker = marker->m_Next)
        if (std::string(marker->m_Name) == "GC.Collect")
            found = marker;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_Category, kProfilerCategoryGC);
    EXPECT_EQ(found->m_Flags, kProfilerMarkerFlagEngine);
}
} // namespace
} // namespace ScriptingTests
