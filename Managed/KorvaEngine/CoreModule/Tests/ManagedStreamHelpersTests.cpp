// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ManagedStreamHelpers.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::ManagedStreamHelpers;

// Tests how the stream helpers check their arguments and how they deliver results through a raw
// address. LoadStreamTestTypes derives two classes from MemoryStream, each with one capability
// switched off, and NewStream fills an instance of any of these classes with ten known bytes. The
// tests then call the helpers and look either at the class and message of the raised exception or
// at the memory around the result. The two class pointers are filled when the test assembly is
// loaded, so SetUp opens it before a test creates a stream.
VelmirClass* s_WriteOnlyStream = nullptr;
VelmirClass* s_ForwardOnlyStream = nullptr;

// Overrides of MemoryStream's capabilities for the refused streams.
struct StreamCapabilityOverrides : VelmirObject
{
    // Reads no fields, so one body can stand in for both get_CanRead and get_CanSeek.
    bool No() { return false; }
};

void LoadStreamTestTypes(VelmirImage* image)
{
    VelmirClass* memoryStream = VelmirGetBaseClasses().memoryStream;
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    // The subclasses add no fields, and MemoryStream's constructor runs on their instances, so
    // they need the full instance size of the parent.
    const uint32_t size = VelmirClassInstanceSize(memoryStream);
    // The getters must be virtual to take the place of the inherited ones when the stream is asked
    // for its capabilities.
    constexpr uint32_t kVirtual = kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual;
    s_WriteOnlyStream =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "WriteOnlyStream", .parent = memoryStream, .size = size});
    VelmirClassBuilder(s_WriteOnlyStream).Method<&StreamCapabilityOverrides::No>("get_CanRead", boolType, {}, kVirtual);
    s_ForwardOnlyStream =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "ForwardOnlyStream", .parent = memoryStream, .size = size});
    VelmirClassBuilder(s_ForwardOnlyStream).Method<&StreamCapabilityOverrides::No>("get_CanSeek", boolType, {}, kVirtual);
}

// A MemoryStream (or subclass) over the bytes 10, 11, ..., 19.
VelmirObject* NewStream(VelmirClass* klass)
{
    VelmirArray* bytes = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), 10);
    // The byte at position p is 10 + p, so a value read back tells where it came from: 14 was at
    // position 4.
    for (uint8_t i = 0; i < 10; ++i)
        *static_cast<uint8_t*>(VelmirArrayAddressAt(bytes, 1, i)) = static_cast<uint8_t>(10 + i);
    const VelmirType* byteArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1));
    void* iterator = nullptr;
    const VelmirMethod* constructor = nullptr;
    // The constructor is looked up on MemoryStream, not on klass, because the test subclasses
    // declare none. Comparing the parameter type singles out the overload that takes a byte array.
    while (const VelmirMethod* method = VelmirClassGetMethods(VelmirGetBaseClasses().memoryStream, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), ".ctor") == 0 && VelmirMethodGetParamCount(method) == 1 &&
            VelmirMethodGetParam(method, 0) == byteArray)
            constructor = method;
    // Allocation does not fill the stream; the constructor invoked below attaches the bytes to it.
    VelmirObject* stream = VelmirObjectNew(klass);
    void* arguments[] = {bytes};
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(constructor, stream, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    return stream;
}

class ManagedStreamHelpersTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("StreamTests.dll", &LoadStreamTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "StreamTests.dll"), nullptr);
    }
};

TEST_F(ManagedStreamHelpersTest, AZeroResultAddressRaisesBeforeTheStreamIsChecked)
{
    // Buffer, stream and result address are all null here. Getting the message about the result
    // shows that this check wins over the one for the stream.
    std::optional<Raised> raised = CatchManaged([] { ManagedStreamHelpers::ManagedStreamRead(nullptr, 0, 1, nullptr, nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, KorvaEngine::kManagedStreamNullResultMessage);
    int64_t result = 0;
    // With a valid address the null stream is what remains to be refused, and the exception class
    // changes accordingly.
    raised = CatchManaged([&] { ManagedStreamHelpers::ManagedStreamLength(nullptr, &result); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentNullException");
}

TEST_F(ManagedStreamHelpersTest, StreamsThatCannotReadOrSeekAreRefusedInThatOrder)
{
    int64_t result = 0;
    // This stream overrides only get_CanRead and the one below only get_CanSeek, so each message
    // can be traced to a single capability.
    std::optional<Raised> raised =
        CatchManaged([&] { ManagedStreamHelpers::ManagedStreamLength(NewStream(s_WriteOnlyStream), &result); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, KorvaEngine::kManagedStreamNotReadableMessage);
    raised = CatchManaged([&] { ManagedStreamHelpers::ManagedStreamSeek(0, 0, NewStream(s_ForwardOnlyStream), &result); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, KorvaEngine::kManagedStreamNotSeekableMessage);
    // Neither refused call wrote to the result.
    EXPECT_EQ(result, 0);
}

TEST_F(ManagedStreamHelpersTest, ReadSeekAndLengthWriteTheirResultsAtTheAddress)
{
    VelmirObject* stream = NewStream(VelmirGetBaseClasses().memoryStream);
    // Guard words around each result show its width.
    int64_t words[3] = {-1, -1, -1};
    ManagedStreamHelpers::ManagedStreamLength(stream, &words[1]);
    EXPECT_EQ(words[1], 10);
    // Offset 4 from origin 0, the beginning of the stream. The position stays there and decides
    // what the read below returns.
    ManagedStreamHelpers::ManagedStreamSeek(4, 0, stream, &words[1]);
    EXPECT_EQ(words[1], 4);

    // The read count is 32 bits wide: a 64-bit write at read[1] would also overwrite the guard in
    // read[2].
    int32_t read[3] = {-1, -1, -1};
    VelmirArray* buffer = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), 8);
    // Three bytes from stream position 4, namely 14, 15 and 16, land in buffer elements 2 to 4.
    ManagedStreamHelpers::ManagedStreamRead(buffer, 2, 3, stream, &read[1]);
    EXPECT_EQ(read[0], -1);
    EXPECT_EQ(read[1], 3);
    EXPECT_EQ(read[2], -1);
    EXPECT_EQ(*static_cast<uint8_t*>(VelmirArrayAddressAt(buffer, 1, 2)), 14);
    EXPECT_EQ(*static_cast<uint8_t*>(VelmirArrayAddressAt(buffer, 1, 4)), 16);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[2], -1);
}
} // namespace
} // namespace CoreModuleTests
