// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Metadata registration from C++: script-side code describes its managed classes, fields, methods,
// properties, interfaces and custom attributes here, as ahead-of-time compiled script code would carry them.
// Each assembly has one loader function (VelmirRegisterAssembly) that adds its classes to its image.
//
//   VelmirClass* shape = VelmirImageAddClass(image, {.nameSpace = "Demo", .name = "Shape", .size = sizeof(Shape)});
//   VelmirClassBuilder(shape)
//       .Field("m_Name", VelmirCorlibType(kVelmirCorlibString), &Shape::m_Name)
//       .Method<&Shape::Area>("Area", VelmirCorlibType(kVelmirCorlibSingle), {})
//       .Method<&Shape_Create>("Create", VelmirClassGetType(shape), {{VelmirCorlibType(kVelmirCorlibInt32), "sides"}});
//
// Sizes and offsets come from the C++ mirror structs, so the runtime and the C++ code agree on the layout.
// Registration runs on the main thread; every function logs and ignores what it cannot accept.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirThunk.h"

enum VelmirClassKind : uint8_t
{
    kVelmirClassKindReference,
    kVelmirClassKindValueType,
    kVelmirClassKindEnum,
    kVelmirClassKindInterface,
};

struct VelmirClassDefinition
{
    const char* nameSpace = "";
    const char* name = nullptr;
    VelmirClassKind kind = kVelmirClassKindReference;
    // Reference classes: the base class; null means System.Object. Value types, enums and interfaces ignore it.
    VelmirClass* parent = nullptr;
    // The enclosing class of a nested class; nested classes are found through it, not by name in the image.
    VelmirClass* declaringClass = nullptr;
    // Reference classes: instance size with the header (sizeof the mirror). Value types: data size (sizeof the
    // struct). Enums and interfaces: unused.
    uint32_t size = 0;
    uint32_t flags = kVelmirTypeAttributePublic;
    // Enums: the underlying integer class; null means System.Int32.
    VelmirClass* enumBase = nullptr;
    // Generic definitions: the number of type parameters (the name carries it too, e.g. "List`1").
    int genericParameterCount = 0;
    // Generic instances: the definition and the type arguments; the instance takes the definition's name and
    // is not listed by name in the image.
    VelmirClass* genericDefinition = nullptr;
    std::span<const VelmirType* const> genericArguments = {};
};

/// Adds a class to the image and returns it. Null after an error log for a null image or name, a name
/// already registered in the same scope, a reference class smaller than its base, or an enum base that is
/// not an integer primitive; main thread.
VelmirClass* VelmirImageAddClass(VelmirImage* image, const VelmirClassDefinition& definition);

/// Fills the fields of a new attribute instance (constructor arguments and named values).
using VelmirAttributeInitializer = void (*)(VelmirObject* attribute);
/// Finalizer of a class: runs on the main thread's finalizer pass after the object became unreachable.
using VelmirFinalizer = void (*)(VelmirObject* object);

struct VelmirParameterDefinition
{
    const VelmirType* type;
    const char* name;
};

// Maps an interface method to an implementing method of another name (explicit implementations such as
// "System.Collections.IEnumerator.MoveNext").
struct VelmirInterfaceMapping
{
    const char* interfaceMethod;
    const char* implementation;
};

/// Byte offset of a data member in its class, for members of classes that derive from VelmirObject (offsetof
/// does not apply to them).
template <typename C, typename M> uint32_t VelmirOffsetOf(M C::*member)
{
    alignas(C) unsigned char storage[sizeof(C)];
    const C* object = reinterpret_cast<const C*>(storage);
    return static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(&(object->*member)) - storage);
}

// Adds members to a class, in the order the calls are made (iteration and overload lookup keep that order).
class VelmirClassBuilder
{
public:
    explicit VelmirClassBuilder(VelmirClass* klass) : m_Class(klass) {}

    VelmirClass* GetClass() const { return m_Class; }
    /// The method added by the last successful method call; null before.
    const VelmirMethod* GetLastMethod() const { return m_LastMethod; }

    /// Instance field at `offset` in the C++ mirror: from the object start for reference classes, from the
    /// data start for value types (the runtime then adds the header).
    VelmirClassBuilder& Field(const char* name, const VelmirType* type, uint32_t offset,
                              uint32_t flags = kVelmirFieldAttributePublic);
    template <typename C, typename M>
    VelmirClassBuilder& Field(const char* name, const VelmirType* type, M C::*member,
                              uint32_t flags = kVelmirFieldAttributePublic)
    {
        return Field(name, type, VelmirOffsetOf(member), flags);
    }
    /// Static field stored at `address`, which stays valid for the program's life. The collector finds
    /// references there only when the storage is in the program's data (a C++ global or static member).
    VelmirClassBuilder& StaticField(const char* name, const VelmirType* type, void* address,
                                    uint32_t flags = kVelmirFieldAttributePublic);

    /// Method implemented by `Function`: a member function makes an instance method, a free or static member
    /// function a static one. The C++ signature must match the managed parameter and return types.
    template <auto Function>
    VelmirClassBuilder& Method(const char* name, const VelmirType* returnType,
                               std::initializer_list<VelmirParameterDefinition> parameters,
                               uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig)
    {
        using Thunk = VelmirThunk<Function>;
        AddMethod(name, returnType, parameters, flags, &Thunk::Invoke, &Thunk::kSignature, &VelmirMethodOf<Function>);
        return *this;
    }
    /// Method run by an invoker that reads the argument slots itself (see VelmirThunk.h for what each slot
    /// holds): code shared by every instance of a generic class, and the Invoke of delegate types. Nothing
    /// checks the slots against a C++ signature; the static flag decides whether `self` is passed.
    VelmirClassBuilder& RawMethod(const char* name, const VelmirType* returnType,
                                  std::initializer_list<VelmirParameterDefinition> parameters, VelmirMethodInvoker invoker,
                                  uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig);
    /// Method without a body: abstract and interface methods (flagged abstract and virtual).
    VelmirClassBuilder& AbstractMethod(const char* name, const VelmirType* returnType,
                                       std::initializer_list<VelmirParameterDefinition> parameters,
                                       uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig);
    /// Generic method definition: listed with the methods, never invoked.
    VelmirClassBuilder& GenericMethodDefinition(const char* name, const VelmirType* returnType,
                                                std::initializer_list<VelmirParameterDefinition> parameters,
                                                uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig);
    /// Property over methods of this class found by name (the first of that name); null names mean none.
    VelmirClassBuilder& Property(const char* name, const char* getterName, const char* setterName);
    /// Declares an implemented interface. Each method of the interface and of its base interfaces maps to the
    /// method named in `mappings`, else to a method of this class or a base with the same name and parameter
    /// types. Add the methods first. An interface may list its base interfaces this way (no mapping is made).
    VelmirClassBuilder& Implements(VelmirClass* interfaceClass, std::initializer_list<VelmirInterfaceMapping> mappings = {});
    /// Custom attribute on the class.
    VelmirClassBuilder& ClassAttribute(VelmirClass* attributeClass, VelmirAttributeInitializer initializer = nullptr);
    /// Custom attribute on the field or method added last.
    VelmirClassBuilder& Attribute(VelmirClass* attributeClass, VelmirAttributeInitializer initializer = nullptr);
    /// Finalizer for instances of this class and of derived classes that have none of their own.
    VelmirClassBuilder& Finalizer(VelmirFinalizer finalizer);

private:
    void AddMethod(const char* name, const VelmirType* returnType, std::initializer_list<VelmirParameterDefinition> parameters,
                   uint32_t flags, VelmirMethodInvoker invoker, const VelmirNativeSignature* signature,
                   const VelmirMethod** methodCell);

    VelmirClass* m_Class;
    const VelmirMethod* m_LastMethod = nullptr;
    VelmirField* m_LastField = nullptr;
    bool m_LastMemberIsField = false;
};
