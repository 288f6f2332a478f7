// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ManagedStreamHelpers.h"

#include <cstring>
#include <initializer_list>

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"

namespace KorvaEngine
{
namespace
{
// Calls System.IO.Stream's member on the stream (dispatched to its override); exceptions propagate.
template <typename T> T CallStream(VelmirObject* stream, const char* name, std::initializer_list<void*> arguments)
{
    void* iterator = nullptr;
    const VelmirMethod* declared = nullptr;
    // The member is looked up on the Stream base class by name and parameter count; the invoke
    // below then swaps it for the override of the stream's own class, which needs a non-null
    // stream.
    while (const VelmirMethod* method = VelmirClassGetMethods(VelmirGetBaseClasses().stream, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
            VelmirMethodGetParamCount(method) == static_cast<int>(arguments.size()))
        {
            declared = method;
            break;
        }
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(VelmirObjectGetVirtualMethod(stream, declared), stream,
                                               const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    // T has to be the exact type the member returns, because sizeof(T) bytes are copied out of the
    // box: 4 for Read, 8 for Seek and get_Length. A null result gives zero.
    T value{};
    if (result != nullptr)
        std::memcpy(&value, VelmirObjectUnbox(result), sizeof(T));
    return value;
}

void RaiseArgument(const char* message)
{
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), message);
}

void CheckResultAddress(const void* address)
{
    if (address == nullptr)
        RaiseArgument(kManagedStreamNullResultMessage);
}
} // namespace

void ManagedStreamHelpers::ValidateLoadFromStream(VelmirObject* stream)
{
    // Null is tested first because the property calls below need an object. A stream that can
    // neither read nor seek is reported as not readable, as that test comes earlier.
    if (stream == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.", "stream");
    if (!CallStream<bool>(stream, "get_CanRead", {}))
        RaiseArgument(kManagedStreamNotReadableMessage);
    if (!CallStream<bool>(stream, "get_CanSeek", {}))
        RaiseArgument(kManagedStreamNotSeekableMessage);
}

void ManagedStreamHelpers::ManagedStreamRead(VelmirArray* buffer, int32_t offset, int32_t count, VelmirObject* stream,
                                             void* returnValueAddress)
{
    // The address is checked before the stream is touched, so the position does not move when
    // there is nowhere to store the count.
    CheckResultAddress(returnValueAddress);
    ValidateLoadFromStream(stream);
    // The array is passed as itself and the two integers by address. Read may deliver fewer bytes
    // than count, and 0 at the end of the stream; that number is passed on without another
    // attempt.
    const int32_t read = CallStream<int32_t>(stream, "Read", {buffer, &offset, &count});
    // The address is untyped, so a byte copy avoids assuming its alignment; the caller must
    // provide room for 4 bytes here, and for 8 in the seek and length methods.
    std::memcpy(returnValueAddress, &read, sizeof(read));
}

void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, uint32_t origin, VelmirObject* stream, void* returnValueAddress)
{
    CheckResultAddress(returnValueAddress);
    ValidateLoadFromStream(stream);
    // Seek takes a SeekOrigin, a 32-bit signed enumeration (0 begin, 1 current, 2 end), so the
    // origin is copied to a local of that type whose address can be passed.
    int32_t seekOrigin = static_cast<int32_t>(origin);
    const int64_t position = CallStream<int64_t>(stream, "Seek", {&offset, &seekOrigin});
    std::memcpy(returnValueAddress, &position, sizeof(position));
}

void ManagedStreamHelpers::ManagedStreamLength(VelmirObject* stream, void* returnValueAddress)
{
    CheckResultAddress(returnValueAddress);
    ValidateLoadFromStream(stream);
    // Streams that cannot seek generally do not support Length, and the validation above has
    // already turned them away.
    const int64_t length = CallStream<int64_t>(stream, "get_Length", {});
    std::memcpy(returnValueAddress, &length, sizeof(length));
}
} // namespace KorvaEngine
