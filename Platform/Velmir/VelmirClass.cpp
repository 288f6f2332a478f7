// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Queries on classes, fields, methods, properties, attributes, images and assemblies. Null metadata
// pointers give null, 0 or false.
#include "Platform/Velmir/VelmirMetadata.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Platform/Velmir/VelmirMetadataInternal.h"

namespace
{
// The cursor of an iteration is the index of the next item.
template <typename T> T* NextItem(const std::vector<T*>& items, void** iterator)
{
    if (iterator == nullptr)
        return nullptr;
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return items[index];
}

const VelmirAttribute* NextAttribute(const std::vector<VelmirAttribute>& items, void** iterator)
{
    if (iterator == nullptr)
        return nullptr;
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return &items[index];
}

bool ListHasAttribute(const std::vector<VelmirAttribute>& attributes, const VelmirClass* attributeClass)
{
    for (const VelmirAttribute& attribute : attributes)
    {
        if (VelmirClassHasParent(attribute.klass, attributeClass))
            return true;
    }
    return false;
}

bool IsPrimitiveCode(VelmirTypeCode code)
{
    return (code >= kVelmirTypeVoid && code <= kVelmirTypeDouble) || code == kVelmirTypeIntPtr || code == kVelmirTypeUIntPtr;
}

bool InterfaceExtends(const VelmirClass* interfaceClass, const VelmirClass* target)
{
    if (interfaceClass == target)
        return true;
    for (const VelmirInterfaceEntry& entry : interfaceClass->interfaces)
    {
        if (InterfaceExtends(entry.interfaceClass, target))
            return true;
    }
    return false;
}
} // namespace

bool VelmirClassHasReferences(const VelmirClass* klass)
{
    if (!VelmirIsValueShape(klass))
        return true;
    if (klass->shape == VelmirClassShape::Enum || IsPrimitiveCode(klass->byvalType.code))
        return false;
    for (const VelmirField* field : klass->fields)
    {
        if ((field->flags & kVelmirFieldAttributeStatic) == 0 && VelmirClassHasReferences(field->type->klass))
            return true;
    }
    return false;
}

VelmirClass* VelmirClassFromName(const VelmirImage* image, const char* nameSpace, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    std::string key = std::string(nameSpace != nullptr ? nameSpace : "") + '\n' + name;
    auto found = image->classesByName.find(key);
    return found != image->classesByName.end() ? found->second : nullptr;
}

const char* VelmirClassGetName(const VelmirClass* klass)
{
    return klass != nullptr ? klass->name.c_str() : nullptr;
}

const char* VelmirClassGetNamespace(const VelmirClass* klass)
{
    return klass != nullptr ? klass->nameSpace.c_str() : nullptr;
}

VelmirClass* VelmirClassGetParent(const VelmirClass* klass)
{
    return klass != nullptr ? klass->parent : nullptr;
}

VelmirClass* VelmirClassGetDeclaringType(const VelmirClass* klass)
{
    return klass != nullptr ? klass->declaringClass : nullptr;
}

VelmirImage* VelmirClassGetImage(const VelmirClass* klass)
{
    return klass != nullptr ? klass->image : nullptr;
}

const char* VelmirClassGetAssemblyName(const VelmirClass* klass)
{
    return klass != nullptr ? klass->image->assembly->name.c_str() : nullptr;
}

uint32_t VelmirClassGetFlags(const VelmirClass* klass)
{
    return klass != nullptr ? klass->flags : 0;
}

uint32_t VelmirClassInstanceSize(const VelmirClass* klass)
{
    return klass != nullptr ? klass->instanceSize : 0;
}

uint32_t VelmirClassValueSize(const VelmirClass* klass)
{
    return klass != nullptr ? klass->valueSize : 0;
}

bool VelmirClassIsValueType(const VelmirClass* klass)
{
    return klass != nullptr && VelmirIsValueShape(klass);
}

bool VelmirClassIsEnum(const VelmirClass* klass)
{
    return klass != nullptr && klass->shape == VelmirClassShape::Enum;
}

bool VelmirClassIsInterface(const VelmirClass* klass)
{
    return klass != nullptr && klass->shape == VelmirClassShape::Interface;
}

bool VelmirClassIsAbstract(const VelmirClass* klass)
{
    return klass != nullptr && (klass->flags & kVelmirTypeAttributeAbstract) != 0;
}

bool VelmirClassIsGeneric(const VelmirClass* klass)
{
    return klass != nullptr && klass->genericParameterCount > 0;
}

bool VelmirClassIsGenericInstance(const VelmirClass* klass)
{
    return klass != nullptr && klass->genericClass != nullptr;
}

VelmirClass* VelmirClassGetGenericDefinition(const VelmirClass* klass)
{
    return klass != nullptr ? klass->genericClass : nullptr;
}

int VelmirClassGetGenericArgumentCount(const VelmirClass* klass)
{
    if (klass == nullptr)
        return 0;
    return klass->genericClass != nullptr ? static_cast<int>(klass->genericArguments.size()) : klass->genericParameterCount;
}

const VelmirType* VelmirClassGetGenericArgument(const VelmirClass* klass, int index)
{
    if (klass == nullptr || index < 0 || index >= static_cast<int>(klass->genericArguments.size()))
        return nullptr;
    return klass->genericArguments[index];
}

bool VelmirClassIsBlittable(const VelmirClass* klass)
{
    if (klass == nullptr)
        return false;
    if (klass->shape == VelmirClassShape::Enum)
        return true;
    if (klass->shape != VelmirClassShape::ValueType)
        return false;
    if (IsPrimitiveCode(klass->byvalType.code))
        return klass->blittablePrimitive;
    for (const VelmirField* field : klass->fields)
    {
        if ((field->flags & kVelmirFieldAttributeStatic) == 0 && !VelmirClassIsBlittable(field->type->klass))
            return false;
    }
    return true;
}

bool VelmirClassIsSubclassOf(const VelmirClass* klass, const VelmirClass* parent, bool checkInterfaces)
{
    if (klass == nullptr || parent == nullptr)
        return false;
    if (VelmirClassHasParent(klass, parent))
        return true;
    if (!checkInterfaces || parent->shape != VelmirClassShape::Interface)
        return false;
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        if (current->shape == VelmirClassShape::Interface && InterfaceExtends(current, parent))
            return true;
        for (const VelmirInterfaceEntry& entry : current->interfaces)
        {
            if (InterfaceExtends(entry.interfaceClass, parent))
                return true;
        }
    }
    return false;
}

bool VelmirClassHasParent(const VelmirClass* klass, const VelmirClass* parent)
{
    if (parent == nullptr)
        return false;
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        if (current == parent)
            return true;
    }
    return false;
}

bool VelmirClassHasAttribute(const VelmirClass* klass, const VelmirClass* attributeClass)
{
    return klass != nullptr && ListHasAttribute(klass->attributes, attributeClass);
}

const VelmirMethod* VelmirClassGetMethods(const VelmirClass* klass, void** iterator)
{
    return klass != nullptr ? NextItem(klass->methods, iterator) : nullptr;
}

const VelmirMethod* VelmirClassFindMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(current, &iterator))
            if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
                (parameterCount < 0 || VelmirMethodGetParamCount(method) == parameterCount))
                return method;
    }
    return nullptr;
}

VelmirField* VelmirClassGetFields(const VelmirClass* klass, void** iterator)
{
    return klass != nullptr ? NextItem(klass->fields, iterator) : nullptr;
}

const VelmirProperty* VelmirClassGetProperties(const VelmirClass* klass, void** iterator)
{
    return klass != nullptr ? NextItem(klass->properties, iterator) : nullptr;
}

VelmirClass* VelmirClassGetNestedTypes(const VelmirClass* klass, void** iterator)
{
    return klass != nullptr ? NextItem(klass->nestedClasses, iterator) : nullptr;
}

VelmirClass* VelmirClassGetInterfaces(const VelmirClass* klass, void** iterator)
{
    if (klass == nullptr || iterator == nullptr)
        return nullptr;
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= klass->interfaces.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return klass->interfaces[index].interfaceClass;
}

const VelmirAttribute* VelmirClassGetAttributes(const VelmirClass* klass, void** iterator)
{
    return klass != nullptr ? NextAttribute(klass->attributes, iterator) : nullptr;
}

VelmirField* VelmirClassGetFieldFromName(const VelmirClass* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        for (VelmirField* field : current->fields)
        {
            if (field->name == name)
                return field;
        }
    }
    return nullptr;
}

const VelmirType* VelmirClassGetType(const VelmirClass* klass)
{
    return klass != nullptr ? &klass->byvalType : nullptr;
}

const VelmirType* VelmirClassGetByRefType(const VelmirClass* klass)
{
    return klass != nullptr ? &klass->byrefType : nullptr;
}

VelmirClass* VelmirClassGetElementClass(const VelmirClass* klass)
{
    return klass != nullptr ? klass->elementClass : nullptr;
}

const VelmirType* VelmirClassEnumBaseType(const VelmirClass* klass)
{
    return klass != nullptr && klass->shape == VelmirClassShape::Enum ? &klass->elementClass->byvalType : nullptr;
}

const char* VelmirFieldGetName(const VelmirField* field)
{
    return field != nullptr ? field->name.c_str() : nullptr;
}

uint32_t VelmirFieldGetFlags(const VelmirField* field)
{
    return field != nullptr ? field->flags : 0;
}

VelmirClass* VelmirFieldGetParent(const VelmirField* field)
{
    return field != nullptr ? field->parent : nullptr;
}

const VelmirType* VelmirFieldGetType(const VelmirField* field)
{
    return field != nullptr ? field->type : nullptr;
}

int32_t VelmirFieldGetOffset(const VelmirField* field)
{
    return field != nullptr ? field->offset : -1;
}

void* VelmirFieldGetStaticAddress(const VelmirField* field)
{
    return field != nullptr ? field->staticAddress : nullptr;
}

bool VelmirFieldHasAttribute(const VelmirField* field, const VelmirClass* attributeClass)
{
    return field != nullptr && ListHasAttribute(field->attributes, attributeClass);
}

const VelmirAttribute* VelmirFieldGetAttributes(const VelmirField* field, void** iterator)
{
    return field != nullptr ? NextAttribute(field->attributes, iterator) : nullptr;
}

const char* VelmirMethodGetName(const VelmirMethod* method)
{
    return method != nullptr ? method->name.c_str() : nullptr;
}

int VelmirMethodGetParamCount(const VelmirMethod* method)
{
    return method != nullptr ? static_cast<int>(method->parameters.size()) : 0;
}

const VelmirType* VelmirMethodGetParam(const VelmirMethod* method, int index)
{
    if (method == nullptr || index < 0 || index >= static_cast<int>(method->parameters.size()))
        return nullptr;
    return method->parameters[index].type;
}

const char* VelmirMethodGetParamName(const VelmirMethod* method, int index)
{
    if (method == nullptr || index < 0 || index >= static_cast<int>(method->parameters.size()))
        return nullptr;
    return method->parameters[index].name.c_str();
}

const VelmirType* VelmirMethodGetReturnType(const VelmirMethod* method)
{
    return method != nullptr ? method->returnType : nullptr;
}

VelmirClass* VelmirMethodGetClass(const VelmirMethod* method)
{
    return method != nullptr ? method->klass : nullptr;
}

uint32_t VelmirMethodGetFlags(const VelmirMethod* method)
{
    return method != nullptr ? method->flags : 0;
}

bool VelmirMethodIsInstance(const VelmirMethod* method)
{
    return method != nullptr && (method->flags & kVelmirMethodAttributeStatic) == 0;
}

bool VelmirMethodIsGenericDefinition(const VelmirMethod* method)
{
    return method != nullptr && method->genericDefinition;
}

bool VelmirMethodHasAttribute(const VelmirMethod* method, const VelmirClass* attributeClass)
{
    return method != nullptr && ListHasAttribute(method->attributes, attributeClass);
}

const VelmirAttribute* VelmirMethodGetAttributes(const VelmirMethod* method, void** iterator)
{
    return method != nullptr ? NextAttribute(method->attributes, iterator) : nullptr;
}

bool VelmirMethodSameParameters(const VelmirMethod* a, const VelmirMethod* b)
{
    if (a->parameters.size() != b->parameters.size())
        return false;
    for (size_t i = 0; i < a->parameters.size(); ++i)
    {
        if (!VelmirTypeEquals(a->parameters[i].type, b->parameters[i].type))
            return false;
    }
    return true;
}

const char* VelmirPropertyGetName(const VelmirProperty* property)
{
    return property != nullptr ? property->name.c_str() : nullptr;
}

VelmirClass* VelmirPropertyGetParent(const VelmirProperty* property)
{
    return property != nullptr ? property->parent : nullptr;
}

const VelmirMethod* VelmirPropertyGetGetMethod(const VelmirProperty* property)
{
    return property != nullptr ? property->getter : nullptr;
}

const VelmirMethod* VelmirPropertyGetSetMethod(const VelmirProperty* property)
{
    return property != nullptr ? property->setter : nullptr;
}

VelmirClass* VelmirAttributeGetClass(const VelmirAttribute* attribute)
{
    return attribute != nullptr ? attribute->klass : nullptr;
}

const char* VelmirImageGetName(const VelmirImage* image)
{
    return image != nullptr ? image->name.c_str() : nullptr;
}

VelmirAssembly* VelmirImageGetAssembly(const VelmirImage* image)
{
    return image != nullptr ? image->assembly : nullptr;
}

VelmirClass* VelmirImageGetClasses(const VelmirImage* image, void** iterator)
{
    return image != nullptr ? NextItem(image->classes, iterator) : nullptr;
}

VelmirImage* VelmirAssemblyGetImage(const VelmirAssembly* assembly)
{
    return assembly != nullptr ? assembly->image : nullptr;
}

const char* VelmirAssemblyGetName(const VelmirAssembly* assembly)
{
    return assembly != nullptr ? assembly->name.c_str() : nullptr;
}
