// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ComputeBuffer.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Manages the life of a native GPU buffer owned by a managed object, and registers that class with
// the scripting runtime. Construct checks its arguments and has the init binding set up the
// object; Dispose and Release end in ReleaseBuffer(true), the finalizer in ReleaseBuffer(false).
// All of them share m_BufferPtr, whose null value means there is nothing to warn about. SetData
// and CopyCount keep no state here and pass their work to bindings.
Binding<void(ComputeBuffer*, int32_t, int32_t, int32_t)> s_ComputeBufferInit(
    "KorvaEngine.ComputeBuffer::InitBuffer(KorvaEngine.ComputeBuffer,System.Int32,System.Int32,KorvaEngine.ComputeBufferType)");
Binding<void(ComputeBuffer*)> s_ComputeBufferDestroy("KorvaEngine.ComputeBuffer::DestroyBuffer(KorvaEngine.ComputeBuffer)");
} // namespace

ComputeBuffer* ComputeBuffer::New(int32_t count, int32_t stride, int32_t type)
{
    // Allocation alone runs no constructor, so Construct has to follow before the object is handed
    // out. GetCoreModuleClasses().computeBuffer is null until the core module is loaded, so New
    // needs a loaded module.
    auto* buffer = static_cast<ComputeBuffer*>(VelmirObjectNew(GetCoreModuleClasses().computeBuffer));
    buffer->Construct(count, stride, type);
    return buffer;
}

void ComputeBuffer::Construct(int32_t count, int32_t stride, int32_t type)
{
    // Both checks come before the native call, so a bad size never reaches the engine. Count is
    // tested first: a count of 0 with a stride of 0 is reported as "count".
    if (count <= 0)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), "Attempting to create a zero length compute buffer",
                        "count");
    if (stride <= 0)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException),
                        "Attempting to create a compute buffer with a zero stride", "stride");
    // The init binding returns nothing and receives the object itself. Clearing the field first
    // means that a failure before a buffer is stored leaves null, and the finalizer then stays
    // silent.
    m_BufferPtr = nullptr;
    s_ComputeBufferInit(this, count, stride, type);
}

void ComputeBuffer::ReleaseBuffer(bool disposing)
{
    // The flag tells an explicit release from a collection. Only the explicit path calls the
    // destroy binding, and it does so without looking at m_BufferPtr; the collector's path reads
    // the pointer just to decide whether to warn.
    if (disposing)
        s_ComputeBufferDestroy(this);
    else if (m_BufferPtr != nullptr)
        DebugLog::LogWarning(VelmirStringNew("The collector found a ComputeBuffer that was never released; call Release() or "
                                             "Dispose() on it when it is no longer needed."));
    // Cleared on both paths, so a finalizer running after an explicit release finds null and logs
    // nothing.
    m_BufferPtr = nullptr;
}

void ComputeBuffer::Dispose()
{
    ReleaseBuffer(true);
    // Reached only when the release has returned normally. If the destroy binding raised, the
    // pointer would still be set and the object would stay finalizable, so the warning could still
    // appear.
    VelmirGCSuppressFinalize(this);
}

void ComputeBuffer::Release()
{
    Dispose();
}

void ComputeBuffer::Finalize(VelmirObject* object)
{
    // System.Object's finalizer, which would run after this, does nothing.
    try
    {
        static_cast<ComputeBuffer*>(object)->ReleaseBuffer(false);
    }
    catch (const VelmirRaisedException& raised)
    {
        // Logging the warning can run code that raises. The exception is reported here as
        // unhandled instead of leaving the finalizer and unwinding into its caller.
        VelmirUnhandledException(raised.GetException());
    }
}

void ComputeBuffer::SetData(VelmirArray* data)
{
    static Binding<void(ComputeBuffer*, VelmirArray*, int32_t, int32_t, int32_t, int32_t)> s_SetData(
        "KorvaEngine.ComputeBuffer::InternalSetData(System.Array,System.Int32,System.Int32,System.Int32,System.Int32)");
    if (data == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.", "data");
    VelmirClass* element = VelmirClassGetElementClass(VelmirObjectGetClass(data));
    // The type object of the array's element class serves both the blittable test and the element
    // size, so the two cannot disagree.
    VelmirObject* type = VelmirTypeGetObject(VelmirClassGetType(element));
    if (!UnsafeUtility::IsBlittable(type))
    {
        const std::string message = std::string("Array passed to ComputeBuffer.SetData(array) must be blittable.\n") +
                                    VelmirClassGetName(element) + " is not blittable.";
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), message.c_str());
    }
    // The element size comes from the array, not from the stride given to Construct. An array of 4
    // Vector4 values passes 0, 0, 4, 16, which is 64 bytes; an empty array still reaches the
    // binding, with a count of 0.
    s_SetData(this, data, 0, 0, static_cast<int32_t>(VelmirArrayGetLength(data)), UnsafeUtility::SizeOf(type));
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffsetBytes)
{
    static Binding<void(ComputeBuffer*, ComputeBuffer*, int32_t)> s_CopyCount(
        "KorvaEngine.ComputeBuffer::CopyCount(KorvaEngine.ComputeBuffer,KorvaEngine.ComputeBuffer,System.Int32)");
    // The offset counts bytes, not elements: 4 addresses the second 32-bit value of the
    // destination. The arguments are passed on as given.
    s_CopyCount(source, destination, destinationOffsetBytes);
}

void RegisterComputeBufferClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    // Passed through as its 32-bit value.
    c.computeBufferType =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "ComputeBufferType", .kind = kVelmirClassKindEnum});
    c.computeBuffer = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                  .name = "ComputeBuffer",
                                                  .size = sizeof(ComputeBuffer),
                                                  .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Taken only after the class has been added, because CopyCount's parameters are of the class
    // being registered. The enum is added earlier for the same reason: the constructor's signature
    // names it.
    const VelmirType* self = VelmirClassGetType(c.computeBuffer);
    // Scripts construct through ".ctor", which maps to Construct; New is not registered and serves
    // native callers. The size given above covers the object header and m_BufferPtr, so a new
    // field must be added both to the struct and to this list.
    VelmirClassBuilder(c.computeBuffer)
        .Field("m_BufferPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &ComputeBuffer::m_BufferPtr, kVelmirFieldAttributePrivate)
        .Method<&ComputeBuffer::Construct>(
            ".ctor", voidType, {{int32Type, "count"}, {int32Type, "stride"}, {VelmirClassGetType(c.computeBufferType), "type"}},
            kCoreConstructor)
        .Method<&ComputeBuffer::Dispose>("Dispose", voidType, {}, kCoreMethod)
        .Method<&ComputeBuffer::Release>("Release", voidType, {}, kCoreMethod)
        .Method<&ComputeBuffer::SetData>("SetData", voidType, {{VelmirCorlibType(kVelmirCorlibArray), "data"}}, kCoreMethod)
        .Method<&ComputeBuffer::CopyCount>("CopyCount", voidType, {{self, "src"}, {self, "dst"}, {int32Type, "dstOffsetBytes"}},
                                           kCoreMethod | kVelmirMethodAttributeStatic)
        .Finalizer(&ComputeBuffer::Finalize);
}
} // namespace KorvaEngine
