// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Type descriptors: codes, names, equality and their System.Type objects.
#include "Platform/Velmir/VelmirMetadata.h"

#include <gc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// System.Type (and System.RuntimeType): the descriptor it stands for in its one field.
struct VelmirTypeObject : VelmirObject
{
    const VelmirType* m_Type;
};
VELMIR_ASSERT_OFFSET(VelmirTypeObject, m_Type, kVelmirObjectHeaderSize)

void AppendTypeName(std::string& out, const VelmirType* type);

void AppendClassName(std::string& out, const VelmirClass* klass)
{
    if (klass->shape == VelmirClassShape::Array)
    {
        AppendClassName(out, klass->elementClass);
        out += "[" + std::string(klass->rank > 1 ? static_cast<size_t>(klass->rank - 1) : 0, ',') + "]";
        return;
    }
    if (klass->declaringClass != nullptr)
    {
        AppendClassName(out, klass->declaringClass);
        out += '/';
    }
    else if (!klass->nameSpace.empty())
    {
        out += klass->nameSpace;
        out += '.';
    }
    out += klass->name;
    if (klass->genericClass != nullptr)
    {
        out += '<';
        for (size_t i = 0; i < klass->genericArguments.size(); ++i)
        {
            if (i != 0)
                out += ',';
            AppendTypeName(out, klass->genericArguments[i]);
        }
        out += '>';
    }
}

void AppendTypeName(std::string& out, const VelmirType* type)
{
    AppendClassName(out, type->klass);
    if (type->byRef)
        out += '&';
}

bool SameClass(const VelmirClass* a, const VelmirClass* b)
{
    if (a == b)
        return true;
    if (a->genericClass == nullptr || a->genericClass != b->genericClass ||
        a->genericArguments.size() != b->genericArguments.size())
        return false;
    for (size_t i = 0; i < a->genericArguments.size(); ++i)
    {
        if (!VelmirTypeEquals(a->genericArguments[i], b->genericArguments[i]))
            return false;
    }
    return true;
}
} // namespace

std::string VelmirClassFullName(const VelmirClass* klass)
{
    std::string name;
    if (klass != nullptr)
        AppendClassName(name, klass);
    return name;
}

std::string VelmirMethodFullName(const VelmirMethod* method)
{
    return VelmirClassFullName(method->klass) + "::" + method->name;
}

VelmirTypeCode VelmirTypeGetTypeCode(const VelmirType* type)
{
    return type != nullptr ? type->code : static_cast<VelmirTypeCode>(0);
}

bool VelmirTypeIsByRef(const VelmirType* type)
{
    return type != nullptr && type->byRef;
}

VelmirClass* VelmirClassFromType(const VelmirType* type)
{
    return type != nullptr ? type->klass : nullptr;
}

char* VelmirTypeGetName(const VelmirType* type)
{
    if (type == nullptr)
        return nullptr;
    std::string name;
    AppendTypeName(name, type);
    char* text = static_cast<char*>(std::malloc(name.size() + 1));
    KORVA_FAIL_COND_V(text == nullptr, nullptr, "Out of memory naming the type %s", name.c_str());
    std::memcpy(text, name.c_str(), name.size() + 1);
    return text;
}

void VelmirFree(void* memory)
{
    std::free(memory);
}

bool VelmirTypeEquals(const VelmirType* a, const VelmirType* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->byRef != b->byRef)
        return false;
    return SameClass(a->klass, b->klass);
}

VelmirObject* VelmirTypeGetObject(const VelmirType* type)
{
    if (type == nullptr)
        return nullptr;
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    KORVA_FAIL_COND_V(state == nullptr, nullptr, "Cannot make a System.Type object: the scripting runtime is not initialised");
    if (VelmirThreadCurrent() == nullptr)
    {
        VelmirLogNotAttached("Cannot make a System.Type object");
        return nullptr;
    }
    Mutex::ScopedLock lock(VelmirMetadataMutex());
    // Descriptors live inside their class, which the runtime owns; the object is cached in the descriptor.
    VelmirType* descriptor = const_cast<VelmirType*>(type);
    if (descriptor->typeObject == nullptr)
    {
        VelmirClass* runtimeType = state->corlibClasses[kVelmirCorlibRuntimeType];
        // Uncollectable: the object is reachable only through the descriptor, in memory the collector ignores.
        auto* object = static_cast<VelmirTypeObject*>(GC_MALLOC_UNCOLLECTABLE(runtimeType->instanceSize));
        KORVA_FAIL_COND_V(object == nullptr, nullptr, "Out of managed memory making a System.Type object");
        object->m_Class = runtimeType;
        object->m_Monitor = nullptr;
        object->m_Type = type;
        descriptor->typeObject = object;
        state->typeObjects.push_back(object);
    }
    return descriptor->typeObject;
}

const VelmirType* VelmirTypeFromObject(const VelmirObject* typeObject)
{
    if (typeObject == nullptr || !VelmirClassHasParent(typeObject->m_Class, VelmirGetCorlibClass(kVelmirCorlibType)))
        return nullptr;
    return static_cast<const VelmirTypeObject*>(typeObject)->m_Type;
}

void VelmirReleaseTypeObjects(VelmirRuntimeState& state)
{
    for (VelmirObject* object : state.typeObjects)
        GC_FREE(object);
    state.typeObjects.clear();
}
