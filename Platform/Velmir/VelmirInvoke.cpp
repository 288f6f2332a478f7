// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirInvoke.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirCallStack.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Runs the method, raising on failure; the public entry points catch.
VelmirObject* InvokeOrRaise(const VelmirMethod* method, void* object, void** arguments)
{
    // Stays the called method unless virtual dispatch picks an override; the body check, the
    // call-stack frame and the call all use this one.
    const VelmirMethod* target = method;
    void* self = nullptr;
    if ((method->flags & kVelmirMethodAttributeStatic) == 0)
    {
        if (object == nullptr)
            VelmirRaiseNullReferenceException();
        self = object;
        // A receiver of a reference-type method is an object, so virtual dispatch can read its class. When the
        // override belongs to a value type, the object is a box and the override takes the value data.
        if (!VelmirIsValueShape(method->klass) && (method->flags & kVelmirMethodAttributeVirtual) != 0)
        {
            target = VelmirObjectGetVirtualMethod(static_cast<VelmirObject*>(object), method);
            if (VelmirIsValueShape(target->klass))
                self = VelmirObjectUnbox(static_cast<VelmirObject*>(object));
        }
    }
    // Tested on the dispatch result, not on `method`: an abstract base method without a body is
    // still callable when the receiver's class overrides it.
    if (target->invoker == nullptr)
        VelmirRaiseCorlibException(kVelmirCorlibMissingMethodException,
                                   ("Method has no body: " + VelmirMethodFullName(target)).c_str());
    // A named local, so the frame lives until the invoker has returned or thrown.
    VelmirCallStackScope frame(target, VelmirCallStackScope::FromInvoke{});
    return target->invoker(target, self, arguments);
}

// Ends a failed call for the entry points, which then return null. With no slot the caller cannot
// tell that null from a null result, so the exception is reported here instead.
void HandOver(const VelmirRaisedException& raised, VelmirException** exception)
{
    if (exception != nullptr)
        *exception = raised.GetException();
    else
        VelmirUnhandledException(raised.GetException());
}

// Reduces an enum to its integer class, so that a boxed enum and a box of its underlying integer
// compare equal.
const VelmirClass* UnderlyingClass(const VelmirClass* klass)
{
    return klass->shape == VelmirClassShape::Enum ? klass->elementClass : klass;
}

// Value types need the same class after enum reduction: a boxed Int32 fits an enum over Int32 and
// the reverse, but not an Int64 parameter, since the method reads the box's bytes unconverted.
// References may be of a derived or implementing class. `argument` must not be null.
bool ArgumentFits(const VelmirObject* argument, const VelmirClass* parameterClass)
{
    if (VelmirIsValueShape(parameterClass))
        return UnderlyingClass(argument->m_Class) == UnderlyingClass(parameterClass);
    return VelmirClassIsSubclassOf(argument->m_Class, parameterClass, true);
}

// Checks the boxed arguments and turns them into the slot array that InvokeOrRaise takes. Raises
// on a mismatch, so it must run inside an entry point's try block.
VelmirObject* InvokeConverted(const VelmirMethod* method, void* object, VelmirObject** arguments, int argumentCount)
{
    int parameterCount = static_cast<int>(method->parameters.size());
    // A null array is accepted when the method takes no parameters.
    if (argumentCount != parameterCount || (argumentCount > 0 && arguments == nullptr))
    {
        std::string message = "Parameter count mismatch: " + VelmirMethodFullName(method) + " takes " +
                              std::to_string(parameterCount) + " arguments, " + std::to_string(argumentCount) + " were given.";
        VelmirRaiseCorlibException(kVelmirCorlibArgumentException, message.c_str());
    }
    // Null boxes of by-value parameters read as the default value from one zeroed buffer.
    size_t largestValue = sizeof(void*);
    for (const VelmirParameter& parameter : method->parameters)
        largestValue = std::max<size_t>(largestValue, parameter.type->klass->valueSize);
    // Rounded up to whole 8-byte words, which also aligns the buffer: a largest value of 12 bytes
    // gives (12 + 7) / 8 = 2 words. Starting the maximum at pointer size keeps the buffer from
    // being empty.
    std::vector<uint64_t> zeroes((largestValue + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    std::vector<void*> slots(static_cast<size_t>(parameterCount));
    for (int i = 0; i < parameterCount; ++i)
    {
        const VelmirType* type = method->parameters[i].type;
        VelmirClass* parameterClass = type->klass;
        // A reference to the caller's array entry, not a copy: a box made below must appear in
        // that array, both for the caller to find and for the collector to see, and a by-reference
        // slot points at the entry itself.
        VelmirObject*& argument = arguments[i];
        // Null has no class to test; it is passed on as a null reference, a default value or a new
        // box.
        if (argument != nullptr && !ArgumentFits(argument, parameterClass))
        {
            std::string message = "Object of type '" + VelmirClassFullName(argument->m_Class) +
                                  "' cannot be converted to type '" + VelmirClassFullName(parameterClass) +
                                  (type->byRef ? "&" : "") + "'.";
            // Raised before the method runs, but null entries earlier in the array may already
            // have been replaced by new boxes.
            VelmirRaiseCorlibException(kVelmirCorlibArgumentException, message.c_str());
        }
        bool value = VelmirIsValueShape(parameterClass);
        if (type->byRef && value)
        {
            // The method writes through the address into a box that the caller finds in its array.
            if (argument == nullptr)
                argument = VelmirObjectNew(parameterClass);
            if (argument == nullptr)
                VelmirRaiseCorlibException(kVelmirCorlibArgumentException,
                                           "Cannot box the default value of a by-reference argument.");
            slots[i] = VelmirObjectUnbox(argument);
        }
        else if (type->byRef)
            slots[i] = &argument;
        else if (value)
            slots[i] = argument != nullptr ? VelmirObjectUnbox(argument) : zeroes.data();
        else
            slots[i] = argument;
    }
    // `slots` and `zeroes` are locals of this function, so the addresses passed here hold only
    // until the call returns.
    return InvokeOrRaise(method, object, slots.data());
}
} // namespace

// Boxes by the return type declared on `method`, so `value` must point to data of that type.
VelmirObject* VelmirBoxMethodResult(const VelmirMethod* method, const void* value)
{
    return VelmirValueBox(method->returnType->klass, value);
}

VelmirObject* VelmirRuntimeInvoke(const VelmirMethod* method, void* object, void** arguments, VelmirException** exception)
{
    KORVA_FAIL_COND_V(method == nullptr, nullptr, "Cannot invoke a null method");
    // Cleared before the call, so that a non-null slot afterwards means this call failed, even if
    // the caller reuses the variable.
    if (exception != nullptr)
        *exception = nullptr;
    try
    {
        return InvokeOrRaise(method, object, arguments);
    }
    catch (const VelmirRaisedException& raised)
    {
        HandOver(raised, exception);
    }
    return nullptr;
}

VelmirObject* VelmirRuntimeInvokeConvertArgs(const VelmirMethod* method, void* object, VelmirObject** arguments,
                                             int argumentCount, VelmirException** exception)
{
    KORVA_FAIL_COND_V(method == nullptr, nullptr, "Cannot invoke a null method");
    if (exception != nullptr)
        *exception = nullptr;
    // The conversion runs inside the try as well, so a wrong count or class reaches the caller the
    // same way as an exception from the method itself.
    try
    {
        return InvokeConverted(method, object, arguments, argumentCount);
    }
    catch (const VelmirRaisedException& raised)
    {
        HandOver(raised, exception);
    }
    return nullptr;
}

VelmirObject* VelmirAttributeCreateInstance(const VelmirAttribute* attribute, VelmirException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (attribute == nullptr)
        return nullptr;
    VelmirObject* instance = VelmirObjectNew(attribute->klass);
    // Without an initializer the new instance is already the result; a failed allocation must not
    // reach the initializer.
    if (instance == nullptr || attribute->initializer == nullptr)
        return instance;
    try
    {
        // If this raises, the partly filled instance is dropped and null is returned.
        attribute->initializer(instance);
        return instance;
    }
    catch (const VelmirRaisedException& raised)
    {
        HandOver(raised, exception);
    }
    return nullptr;
}
