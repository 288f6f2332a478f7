// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// Checks the memory layout of runtime arrays, the element sizes their classes report, the identity
// of those classes, and the requests the runtime turns down. Each test runs on the
// VelmirRuntimeTest fixture and takes its sample classes from C(). Because the fixture here has
// the same name as the runtime's array type, that type has to be written ::VelmirArray inside this
// namespace. Elements are reached through VelmirArrayAddressAt, which is handed the element size
// by the caller, so a wrong size would address the wrong bytes.
class VelmirArray : public VelmirRuntimeTest
{
};

TEST_F(VelmirArray, LengthAndElementsSitWhereTheEngineReadsThem)
{
    ::VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibInt32), 5);
    ASSERT_NE(array, nullptr);
    const char* bytes = reinterpret_cast<const char*>(array);
    uintptr_t length;
    // The length is a pointer-sized word at byte 24 and the elements start at byte 32, so code
    // that reads arrays by raw offset depends on both numbers.
    std::memcpy(&length, bytes + 24, sizeof(length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(VelmirArrayGetLength(array), 5u);
    // Element 2 of an Int32 array lies at 32 + 2 * 4 = 40.
    EXPECT_EQ(VelmirArrayAddressAt(array, 4, 2), bytes + 32 + 8);
    for (uintptr_t i = 0; i < 5; ++i)
        EXPECT_EQ(*static_cast<int32_t*>(VelmirArrayAddressAt(array, 4, i)), 0);
    EXPECT_EQ(VelmirArrayGetLength(nullptr), 0u);
}

TEST_F(VelmirArray, ElementSizeIsTheValueSize)
{
    struct Case
    {
        ::VelmirClass* element;
        uint32_t size;
    };
    // Value types occupy their own size in an array, while classes, strings and interfaces occupy
    // one 8-byte reference. The enum takes 4 bytes.
    const Case cases[] = {
        {VelmirGetCorlibClass(kVelmirCorlibByte), 1},
        {VelmirGetCorlibClass(kVelmirCorlibChar), 2},
        {VelmirGetCorlibClass(kVelmirCorlibDouble), 8},
        {C().point, sizeof(Point)},
        {C().color, 4},
        {C().shape, 8},
        {VelmirGetCorlibClass(kVelmirCorlibString), 8},
        {C().shapeInterface, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(VelmirClassGetName(c.element));
        EXPECT_EQ(VelmirArrayElementSize(VelmirArrayClassGet(c.element, 1)), c.size);
    }
    // Shape is not an array class, so the answer is 0 and not the size of a reference.
    EXPECT_EQ(VelmirArrayElementSize(C().shape), 0u);
}

TEST_F(VelmirArray, ArrayClassesAreMadeOncePerElementClass)
{
    ::VelmirClass* arrayClass = VelmirArrayClassGet(C().shape, 1);
    ASSERT_NE(arrayClass, nullptr);
    EXPECT_EQ(VelmirArrayClassGet(C().shape, 1), arrayClass);
    EXPECT_STREQ(VelmirClassGetName(arrayClass), "Shape[]");
    EXPECT_STREQ(VelmirClassGetNamespace(arrayClass), kNamespace);
    EXPECT_EQ(VelmirClassGetParent(arrayClass), VelmirGetCorlibClass(kVelmirCorlibArray));
    EXPECT_EQ(VelmirClassGetElementClass(arrayClass), C().shape);
    EXPECT_EQ(VelmirTypeGetTypeCode(VelmirClassGetType(arrayClass)), kVelmirTypeSZArray);
    EXPECT_EQ(VelmirObjectGetClass(VelmirArrayNew(C().shape, 1)), arrayClass);
    // Array classes are not registered classes of the image.
    EXPECT_EQ(VelmirClassFromName(C().image, kNamespace, "Shape[]"), nullptr);
}

TEST_F(VelmirArray, ReferenceElementsHoldObjects)
{
    ::VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 2);
    VelmirObject* shape = VelmirObjectNew(C().shape);
    // The slot holds the reference itself, so the 8 bytes copied are those of the pointer and not
    // the object's contents.
    std::memcpy(VelmirArrayAddressAt(array, 8, 1), &shape, sizeof(shape));
    VelmirObject* stored;
    std::memcpy(&stored, VelmirArrayAddressAt(array, 8, 1), sizeof(stored));
    EXPECT_EQ(stored, shape);
    std::memcpy(&stored, VelmirArrayAddressAt(array, 8, 0), sizeof(stored));
    EXPECT_EQ(stored, nullptr);
}

TEST_F(VelmirArray, RefusedRequests)
{
    struct Case
    {
        const char* message;
        // The lambdas below convert to this plain function pointer only because they capture
        // nothing, which is why the classes come in as a parameter.
        bool (*request)(const Classes& classes);
    };
    // For the last case, 2^61 elements of 8 bytes make 2^64, which wraps to 0 in 64 bits.
    const Case cases[] = {
        {"Arrays of rank 33 are not supported (element class Velmir.Tests.Shape)",
         [](const Classes& classes) { return VelmirArrayClassGet(classes.shape, 33) == nullptr; }},
        {"Arrays of rank 0 are not supported (element class Velmir.Tests.Shape)",
         [](const Classes& classes) { return VelmirArrayClassGet(classes.shape, 0) == nullptr; }},
        {"Cannot create an array of a null element class", [](const Classes&) { return VelmirArrayNew(nullptr, 1) == nullptr; }},
        {"Cannot create an array of 2305843009213693952 elements of System.Double: the size overflows",
         [](const Classes&) { return VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibDouble), uintptr_t(1) << 61) == nullptr; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A new capture for each case keeps an earlier message from satisfying a later check.
        LogCapture log;
        EXPECT_TRUE(c.request(C()));
        EXPECT_TRUE(log.Contains(c.message));
    }
}
} // namespace
} // namespace VelmirTests
