// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirObject.h"

#include <gc.h>

#include <cstring>

#include "Platform/Velmir/VelmirDispatchCache.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Creates managed objects on the collector's heap, boxes values, picks the method a virtual call
// runs and runs parameterless constructors. VelmirObjectNew and VelmirValueBox both take their
// memory from VelmirAllocateObject, which fills in the header; only VelmirObjectNew goes on to
// register a finalizer. Creation runs no managed code, so a caller that wants the constructor
// follows it with VelmirRuntimeObjectInit. Virtual lookups go through the dispatch cache, which is
// handed ResolveVirtualMethod as the way to work out an answer from the metadata.
bool VelmirObjectIsValueShape(const VelmirClass* klass)
{
    return klass->shape == VelmirClassShape::ValueType || klass->shape == VelmirClassShape::Enum;
}

// True when `candidate` overrides the virtual `method` (same name and parameters, not a new slot).
bool Overrides(const VelmirMethod* candidate, const VelmirMethod* method)
{
    // Masking with both bits and comparing with the virtual bit alone checks two things at once:
    // virtual is set and static is clear.
    constexpr uint32_t kVirtualInstance = kVelmirMethodAttributeVirtual | kVelmirMethodAttributeStatic;
    return (candidate->flags & kVirtualInstance) == kVelmirMethodAttributeVirtual &&
           (candidate->flags & kVelmirMethodAttributeNewSlot) == 0 && candidate->name == method->name &&
           VelmirMethodSameParameters(candidate, method);
}

// The override of the virtual class method `method` in `klass` or its nearest base below the declaring class.
const VelmirMethod* FindOverride(const VelmirClass* klass, const VelmirMethod* method)
{
    // The nearest override wins. With C deriving from B and B from A, a method declared in A is
    // looked for in C, then in B, and the walk stops before A. When `klass` is the declaring class
    // itself, the loop body never runs and the method stands for itself.
    for (const VelmirClass* current = klass; current != nullptr && current != method->klass; current = current->parent)
    {
        for (const VelmirMethod* candidate : current->methods)
        {
            if (Overrides(candidate, method))
                return candidate;
        }
    }
    return method;
}

// The method a call of the virtual `method` on an object of `klass` runs: its override, or for an interface method
// the implementation (itself overridden further down when virtual).
const VelmirMethod* ResolveVirtualMethod(const VelmirClass* klass, const VelmirMethod* method)
{
    if (method->klass->shape != VelmirClassShape::Interface)
        return FindOverride(klass, method);
    // Starting at the object's own class lets a class that implements the interface again take
    // precedence over the mapping of its base. The maps already hold the methods of base
    // interfaces, so no recursion is needed here.
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        for (const VelmirInterfaceEntry& entry : current->interfaces)
        {
            for (const auto& [interfaceMethod, implementation] : entry.methodMap)
            {
                // The implementing method may itself be virtual and overridden further down.
                if (interfaceMethod == method)
                    return (implementation->flags & kVelmirMethodAttributeVirtual) != 0 ? FindOverride(klass, implementation)
                                                                                        : implementation;
            }
        }
    }
    // No class in the chain maps the method, so the caller gets the interface method itself back.
    return method;
}
} // namespace

VelmirObject* VelmirAllocateObject(VelmirClass* klass, size_t size, bool scanned)
{
    if (VelmirThreadCurrent() == nullptr)
    {
        VelmirLogNotAttached("Cannot allocate a managed object");
        return nullptr;
    }
    // The collector does not look for references inside atomic memory, so an object reachable only
    // from there could be reclaimed while still in use.
    void* memory = scanned ? GC_MALLOC(size) : GC_MALLOC_ATOMIC(size);
    KORVA_FAIL_COND_V(memory == nullptr, nullptr, "Out of managed memory allocating %zu bytes for %s", size,
                      VelmirClassFullName(klass).c_str());
    // Scanned memory comes zeroed from the collector; memory without references does not.
    if (!scanned)
        std::memset(memory, 0, size);
    VelmirObject* object = static_cast<VelmirObject*>(memory);
    object->m_Class = klass;
    object->m_Monitor = nullptr;
    return object;
}

VelmirObject* VelmirObjectNew(VelmirClass* klass)
{
    KORVA_FAIL_COND_V(klass == nullptr, nullptr, "Cannot create an object of a null class");
    KORVA_FAIL_COND_V(klass->shape == VelmirClassShape::Interface || (klass->flags & kVelmirTypeAttributeAbstract) != 0, nullptr,
                      "Cannot create an instance of the abstract class or interface %s", VelmirClassFullName(klass).c_str());
    KORVA_FAIL_COND_V(klass->shape == VelmirClassShape::String || klass->shape == VelmirClassShape::Array, nullptr,
                      "Cannot create %s as a plain object: strings and arrays have their own makers",
                      VelmirClassFullName(klass).c_str());
    KORVA_FAIL_COND_V(klass->genericParameterCount > 0, nullptr, "Cannot create an instance of the generic definition %s",
                      VelmirClassFullName(klass).c_str());
    // The instance size already includes the 16-byte header. The memory is scanned whatever the
    // fields hold.
    VelmirObject* object = VelmirAllocateObject(klass, klass->instanceSize, true);
    if (object != nullptr)
        VelmirRegisterFinalizer(object);
    return object;
}

VelmirClass* VelmirObjectGetClass(const VelmirObject* object)
{
    return object != nullptr ? object->m_Class : nullptr;
}

void* VelmirObjectUnbox(VelmirObject* object)
{
    return object != nullptr ? reinterpret_cast<char*>(object) + kVelmirObjectHeaderSize : nullptr;
}

VelmirObject* VelmirValueBox(VelmirClass* klass, const void* value)
{
    KORVA_FAIL_COND_V(klass == nullptr || value == nullptr, nullptr, "Cannot box: missing class or value");
    KORVA_FAIL_COND_V(!VelmirObjectIsValueShape(klass), nullptr, "Cannot box a value of %s: it is not a value type",
                      VelmirClassFullName(klass).c_str());
    // A 12-byte value type has an instance size of 28, and the copy below fills bytes 16 to 27.
    // Scanned memory keeps references inside the boxed value visible to the collector.
    VelmirObject* object = VelmirAllocateObject(klass, klass->instanceSize, true);
    if (object != nullptr)
        std::memcpy(VelmirObjectUnbox(object), value, klass->valueSize);
    return object;
}

const VelmirMethod* VelmirObjectGetVirtualMethod(const VelmirObject* object, const VelmirMethod* method)
{
    if (object == nullptr || method == nullptr || (method->flags & kVelmirMethodAttributeVirtual) == 0)
        return method;
    return VelmirDispatchCacheLookup(object->m_Class, method, &ResolveVirtualMethod);
}
void VelmirRuntimeObjectInit(VelmirObject* object, VelmirException** exception)
{
    // Cleared before the early return, so the caller never reads a stale exception when nothing
    // runs.
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    for (const VelmirClass* current = object->m_Class; current != nullptr; current = current->parent)
    {
        for (const VelmirMethod* method : current->methods)
        {
            if (method->name == ".ctor" && method->parameters.empty() && (method->flags & kVelmirMethodAttributeStatic) == 0 &&
                method->invoker != nullptr)
            {
                // The declaring class of the constructor decides, not the class of the object: a
                // value type's constructor expects `this` to point at the data behind the header,
                // a reference class's at the object.
                void* receiver = VelmirObjectIsValueShape(current) ? VelmirObjectUnbox(object) : object;
                VelmirRuntimeInvoke(method, receiver, nullptr, exception);
                // Only the nearest match is invoked; this loop does not go on to run the
                // constructors of further bases.
                return;
            }
        }
    }
}
