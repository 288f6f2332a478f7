// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirRegistration.h"

#include <cstring>
#include <string>

#include "Platform/Velmir/VelmirDispatchCache.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Builds the runtime's class metadata from definitions supplied by native code.
// VelmirImageAddClass turns a class kind into a shape and type code, VelmirImageAddClassWithCode
// checks the definition, works out the sizes and stores the class, and the VelmirClassBuilder
// methods then attach members, interfaces and attributes to it. A builder call that fails its
// checks logs an error, adds nothing and still returns the builder, so a chain of calls carries
// on. Order matters: base classes and interface methods come before their users, and Property and
// Implements see only the methods added so far.
const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

bool VelmirRegistrationIsValueShape(const VelmirClass* klass)
{
    return klass->shape == VelmirClassShape::ValueType || klass->shape == VelmirClassShape::Enum;
}

// A range test, so it relies on the enum keeping the integer codes next to one another from SByte
// to UInt64.
bool IsIntegerCode(VelmirTypeCode code)
{
    return code >= kVelmirTypeSByte && code <= kVelmirTypeUInt64;
}

// The newline keeps the two parts apart. With a dot, namespace "A" with name "B.C" and namespace
// "A.B" with name "C" would share one key.
std::string ClassKey(const std::string& nameSpace, const std::string& name)
{
    return nameSpace + '\n' + name;
}

// Why the managed type cannot travel in a slot of the C++ signature; empty when it can.
std::string SlotMismatch(const VelmirNativeSlot& slot, const VelmirType* type)
{
    const VelmirClass* klass = type->klass;
    bool value = VelmirRegistrationIsValueShape(klass);
    // Void is tested apart from the shape, so it is turned down as a value even if its class has a
    // value shape.
    bool isVoid = type->code == kVelmirTypeVoid;
    switch (slot.kind)
    {
    case kVelmirNativeVoid:
        return isVoid && !type->byRef ? "" : "the C++ function returns void";
    case kVelmirNativeValue:
    // Native pointers follow the rule for plain values: the managed side must be a value type of
    // the same byte count, such as IntPtr, and not a reference type.
    case kVelmirNativePointer:
        if (type->byRef)
            return "a by-reference managed type needs a C++ reference";
        if (!value || isVoid)
            return "the C++ type is a value but the managed type is not";
        // The comparison is by byte count alone: a 12-byte C++ struct matches any 12-byte managed
        // value type, whatever its fields are.
        if (klass->valueSize != slot.size)
            return "the managed value has " + std::to_string(klass->valueSize) + " bytes, the C++ value " +
                   std::to_string(slot.size);
        return "";
    case kVelmirNativeObject:
        return !type->byRef && !value ? "" : "a C++ object pointer needs a managed reference type";
    case kVelmirNativeByRefValue:
        if (!type->byRef || !value || isVoid)
            return "a C++ reference to a value needs a by-reference managed value type";
        if (klass->valueSize != slot.size)
            return "the managed value has " + std::to_string(klass->valueSize) + " bytes, the C++ value " +
                   std::to_string(slot.size);
        return "";
    case kVelmirNativeByRefObject:
        return type->byRef && !value ? "" : "a C++ reference to an object pointer needs a by-reference managed reference type";
    }
    // Each case above returns, so only a kind without a case gets here.
    return "unknown slot kind";
}

// Gathers the interface's own methods first, then those of its base interfaces, depth first. The
// result is what a class has to provide to implement the interface.
void CollectInterfaceMethods(const VelmirClass* interfaceClass, std::vector<const VelmirMethod*>& methods)
{
    for (const VelmirMethod* method : interfaceClass->methods)
    {
        bool known = false;
        // An interface can be reached along two paths, for example when two base interfaces share
        // a third, and its methods must be mapped only once. Comparing pointers still keeps
        // equally named methods of different interfaces as separate entries.
        for (const VelmirMethod* existing : methods)
            known = known || existing == method;
        if (!known)
            methods.push_back(method);
    }
    for (const VelmirInterfaceEntry& base : interfaceClass->interfaces)
        CollectInterfaceMethods(base.interfaceClass, methods);
}

// Searches from the class up through its bases, so an inherited method can satisfy an interface,
// and the first match wins. The name is passed separately because a mapping may have replaced it,
// while the parameter types still come from the interface method.
const VelmirMethod* FindImplementation(const VelmirClass* klass, const std::string& name, const VelmirMethod* interfaceMethod)
{
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        for (const VelmirMethod* method : current->methods)
        {
            if ((method->flags & kVelmirMethodAttributeStatic) == 0 && method->name == name &&
                VelmirMethodSameParameters(method, interfaceMethod))
                return method;
        }
    }
    return nullptr;
}
} // namespace

VelmirClass* VelmirImageAddClass(VelmirImage* image, const VelmirClassDefinition& definition)
{
    VelmirClassShape shape = VelmirClassShape::Reference;
    VelmirTypeCode code = kVelmirTypeClass;
    switch (definition.kind)
    {
    case kVelmirClassKindReference:
        break;
    case kVelmirClassKindValueType:
        shape = VelmirClassShape::ValueType;
        code = kVelmirTypeValueType;
        break;
    case kVelmirClassKindEnum:
        shape = VelmirClassShape::Enum;
        // Enums share the value type code; the shape is what tells the two apart.
        code = kVelmirTypeValueType;
        break;
    case kVelmirClassKindInterface:
        shape = VelmirClassShape::Interface;
        break;
    default:
        KORVA_ERROR("Cannot register class '%s': unknown class kind %d", TextOrEmpty(definition.name),
                    static_cast<int>(definition.kind));
        return nullptr;
    }
    // Replaces whatever code the kind gave, while the shape stays. An instance of a generic struct
    // thus has the generic instance code and the ValueType shape, and size and boxing decisions go
    // by the shape.
    if (definition.genericDefinition != nullptr)
        code = kVelmirTypeGenericInstance;
    return VelmirImageAddClassWithCode(image, definition, shape, code);
}

// Runs all its checks before the class is stored, so a rejected definition leaves the image as it
// was. Sizes depend on the parent or the underlying class, which therefore has to be registered
// first.
VelmirClass* VelmirImageAddClassWithCode(VelmirImage* image, const VelmirClassDefinition& definition, VelmirClassShape shape,
                                         VelmirTypeCode code)
{
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    KORVA_FAIL_COND_V(state == nullptr || image == nullptr, nullptr, "Cannot register class '%s': no image",
                      TextOrEmpty(definition.name));
    const VelmirClass* genericDefinition = definition.genericDefinition;
    // An instance of a generic takes namespace and name from its definition, so only other classes
    // must bring a name of their own.
    KORVA_FAIL_COND_V(genericDefinition == nullptr && (definition.name == nullptr || *definition.name == '\0'), nullptr,
                      "Cannot register a class without a name in '%s'", image->name.c_str());
    std::string nameSpace = genericDefinition != nullptr ? genericDefinition->nameSpace : TextOrEmpty(definition.nameSpace);
    std::string name = genericDefinition != nullptr ? genericDefinition->name : definition.name;
    std::string displayName = nameSpace.empty() ? name : nameSpace + "." + name;

    if (genericDefinition != nullptr)
    {
        KORVA_FAIL_COND_V(genericDefinition->genericParameterCount == 0, nullptr,
                          "Cannot register an instance of %s: it is not a generic definition", displayName.c_str());
        // A definition with two parameters accepts exactly two arguments; the null check on each
        // argument follows.
        KORVA_FAIL_COND_V(definition.genericArguments.size() != static_cast<size_t>(genericDefinition->genericParameterCount),
                          nullptr, "Cannot register an instance of %s with %zu type arguments", displayName.c_str(),
                          definition.genericArguments.size());
        for (const VelmirType* argument : definition.genericArguments)
            KORVA_FAIL_COND_V(argument == nullptr, nullptr, "Cannot register an instance of %s with a null type argument",
                              displayName.c_str());
    }
    else if (definition.declaringClass != nullptr)
    {
        // Nested classes are not in the image's name map, so duplicates are looked for in the
        // declaring class. The same name may occur in different declaring classes.
        for (const VelmirClass* nested : definition.declaringClass->nestedClasses)
            KORVA_FAIL_COND_V(nested->name == name, nullptr, "Class %s/%s is already registered",
                              VelmirClassFullName(definition.declaringClass).c_str(), name.c_str());
    }
    else
    {
        KORVA_FAIL_COND_V(image->classesByName.count(ClassKey(nameSpace, name)) != 0, nullptr,
                          "Class %s is already registered in '%s'", displayName.c_str(), image->name.c_str());
    }

    VelmirClass* parent = nullptr;
    uint32_t instanceSize = 0;
    // Holds for reference classes and interfaces: a field of such a type stores one reference,
    // however large the object is. Value types and enums replace it below.
    uint32_t valueSize = kVelmirReferenceSize;
    uint32_t flags = definition.flags;
    VelmirClass* elementClass = nullptr;
    switch (shape)
    {
    case VelmirClassShape::ValueType:
        parent = state->corlibClasses[kVelmirCorlibValueType];
        valueSize = definition.size;
        // A boxed value is the header plus the data: a 12-byte struct has value size 12 and
        // instance size 16 + 12 = 28.
        instanceSize = static_cast<uint32_t>(kVelmirObjectHeaderSize) + valueSize;
        flags |= kVelmirTypeAttributeSealed;
        break;
    case VelmirClassShape::Enum:
        // Without an explicit base the enum is stored as Int32, giving 4 value bytes and a 20-byte
        // boxed instance.
        elementClass = definition.enumBase != nullptr ? definition.enumBase : state->corlibClasses[kVelmirCorlibInt32];
        KORVA_FAIL_COND_V(!IsIntegerCode(elementClass->byvalType.code), nullptr,
                          "Enum %s: the underlying type %s is not an integer type", displayName.c_str(),
                          elementClass->name.c_str());
        parent = state->corlibClasses[kVelmirCorlibEnum];
        valueSize = elementClass->valueSize;
        instanceSize = static_cast<uint32_t>(kVelmirObjectHeaderSize) + valueSize;
        flags |= kVelmirTypeAttributeSealed;
        break;
    case VelmirClassShape::Interface:
        // Interfaces get no parent and no fields. The abstract flag added below goes with the
        // interface shape, and VelmirObjectNew refuses either one.
        instanceSize = static_cast<uint32_t>(kVelmirObjectHeaderSize);
        flags |= kVelmirTypeAttributeInterface | kVelmirTypeAttributeAbstract;
        break;
    default:
        // The parent can stay null only while the corlib slot for Object is still empty, as when
        // the root class itself is being registered. The size then comes from the definition
        // alone.
        parent = definition.parent != nullptr ? definition.parent : state->corlibClasses[kVelmirCorlibObject];
        if (parent != nullptr)
        {
            // Only plain reference classes can be bases, which rules out strings, arrays, value
            // types, enums and interfaces.
            KORVA_FAIL_COND_V(parent->shape != VelmirClassShape::Reference, nullptr, "Class %s cannot derive from %s",
                              displayName.c_str(), VelmirClassFullName(parent).c_str());
            // A size of 0 means that the class adds no bytes: below a 24-byte parent it becomes
            // 24. An explicit 32 is kept, while 20 is refused because the inherited fields would
            // not fit.
            instanceSize = definition.size != 0 ? definition.size : parent->instanceSize;
            KORVA_FAIL_COND_V(instanceSize < parent->instanceSize, nullptr,
                              "Class %s: instance size %u is smaller than the %u bytes of %s", displayName.c_str(), instanceSize,
                              parent->instanceSize, VelmirClassFullName(parent).c_str());
        }
        else
            instanceSize = definition.size;
        KORVA_FAIL_COND_V(instanceSize < kVelmirObjectHeaderSize, nullptr,
                          "Class %s: instance size %u is smaller than the object header", displayName.c_str(), instanceSize);
        break;
    }

    // Array classes are added to the same storage lazily from any thread.
    Mutex::ScopedLock lock(VelmirMetadataMutex());
    // Growing a deque at its end leaves existing elements where they are, so the pointers to this
    // class taken below and by later registrations stay valid.
    VelmirClass& klass = image->classStorage.emplace_back();
    klass.image = image;
    klass.nameSpace = nameSpace;
    klass.name = name;
    klass.parent = parent;
    klass.declaringClass = definition.declaringClass;
    klass.flags = flags;
    klass.instanceSize = instanceSize;
    klass.valueSize = valueSize;
    klass.shape = shape;
    // An instance gets 0 even if its definition struct carries a count; otherwise VelmirObjectNew
    // would take it for an open generic definition and refuse to create objects. Negative counts
    // become 0 as well.
    klass.genericParameterCount =
        genericDefinition == nullptr && definition.genericParameterCount > 0 ? definition.genericParameterCount : 0;
    klass.genericClass = definition.genericDefinition;
    klass.genericArguments.assign(definition.genericArguments.begin(), definition.genericArguments.end());
    klass.elementClass = elementClass;
    // Both type records live inside the class and point back to it, so their addresses last as
    // long as the class does. The last member, the System.Type object, starts out null.
    klass.byvalType = {code, false, &klass, nullptr};
    klass.byrefType = {code, true, &klass, nullptr};
    image->classes.push_back(&klass);
    VelmirDispatchCacheInvalidate();
    // Instances carry the name of their definition. Entering them in the name map would replace
    // the definition there, so they are listed only in `classes`.
    if (genericDefinition != nullptr)
        return &klass;
    if (definition.declaringClass != nullptr)
        definition.declaringClass->nestedClasses.push_back(&klass);
    else
        image->classesByName[ClassKey(nameSpace, name)] = &klass;
    return &klass;
}

// Adds an instance field. For value types and enums `offset` counts from the start of the value,
// for reference classes from the start of the object; the stored offset counts from the object
// start in both cases.
VelmirClassBuilder& VelmirClassBuilder::Field(const char* name, const VelmirType* type, uint32_t offset, uint32_t flags)
{
    KORVA_FAIL_COND_V(m_Class == nullptr || name == nullptr || type == nullptr, *this,
                      "Cannot add field '%s': missing class, name or type", TextOrEmpty(name));
    std::string owner = VelmirClassFullName(m_Class);
    KORVA_FAIL_COND_V(m_Class->shape == VelmirClassShape::Interface, *this, "Interface %s cannot have the instance field '%s'",
                      owner.c_str(), name);
    KORVA_FAIL_COND_V(type->byRef, *this, "Field %s.%s cannot have a by-reference type", owner.c_str(), name);
    // Offset 8 in a struct becomes 24, while offset 24 in a reference class stays 24. The sum is
    // made in 64 bits, so an offset near the 32-bit limit cannot wrap around and slip past the
    // range check.
    uint64_t objectOffset =
        VelmirRegistrationIsValueShape(m_Class) ? uint64_t(offset) + kVelmirObjectHeaderSize : uint64_t(offset);
    uint32_t size = type->klass->valueSize;
    // In a 28-byte instance, a 4-byte field at object offset 24 just fits, as 24 + 4 = 28; at 25
    // it is refused. The lower bound keeps fields of reference classes out of the header.
    KORVA_FAIL_COND_V(objectOffset < kVelmirObjectHeaderSize || objectOffset + size > m_Class->instanceSize, *this,
                      "Field %s.%s at offset %u (%u bytes) lies outside the %u-byte instance", owner.c_str(), name, offset, size,
                      m_Class->instanceSize);
    // The collector finds references only at pointer-aligned addresses.
    KORVA_FAIL_COND_V(VelmirClassHasReferences(type->klass) && objectOffset % alignof(void*) != 0, *this,
                      "Field %s.%s holds references but its offset %u is not pointer-aligned", owner.c_str(), name, offset);

    VelmirField& field = m_Class->image->fieldStorage.emplace_back();
    field.name = name;
    field.type = type;
    field.parent = m_Class;
    field.offset = static_cast<int32_t>(objectOffset);
    // The static bit is dropped whatever the caller passes, since this field is found by its
    // offset.
    field.flags = flags & ~kVelmirFieldAttributeStatic;
    m_Class->fields.push_back(&field);
    m_LastField = &field;
    m_LastMemberIsField = true;
    return *this;
}

// Records the address of storage that the caller provides; nothing is copied or allocated for the
// value, so that storage has to outlive the metadata. Interfaces are accepted here, unlike for
// instance fields.
VelmirClassBuilder& VelmirClassBuilder::StaticField(const char* name, const VelmirType* type, void* address, uint32_t flags)
{
    KORVA_FAIL_COND_V(m_Class == nullptr || name == nullptr || type == nullptr || address == nullptr, *this,
                      "Cannot add static field '%s': missing class, name, type or storage", TextOrEmpty(name));
    std::string owner = VelmirClassFullName(m_Class);
    KORVA_FAIL_COND_V(type->byRef, *this, "Field %s.%s cannot have a by-reference type", owner.c_str(), name);
    KORVA_FAIL_COND_V(VelmirClassHasReferences(type->klass) && reinterpret_cast<uintptr_t>(address) % alignof(void*) != 0, *this,
                      "Static field %s.%s holds references but its storage is not pointer-aligned", owner.c_str(), name);

    VelmirField& field = m_Class->image->fieldStorage.emplace_back();
    field.name = name;
    field.type = type;
    field.parent = m_Class;
    // The offset keeps its default of -1, so this address is the only way to the value.
    field.staticAddress = address;
    field.flags = flags | kVelmirFieldAttributeStatic;
    m_Class->fields.push_back(&field);
    m_LastField = &field;
    m_LastMemberIsField = true;
    return *this;
}

// Common path of the method adders. On failure it returns before touching `m_LastMethod`, which
// GenericMethodDefinition relies on. A null invoker is accepted here, because abstract methods and
// generic definitions have none.
void VelmirClassBuilder::AddMethod(const char* name, const VelmirType* returnType,
                                   std::initializer_list<VelmirParameterDefinition> parameters, uint32_t flags,
                                   VelmirMethodInvoker invoker, const VelmirNativeSignature* signature,
                                   const VelmirMethod** methodCell)
{
    KORVA_FAIL_COND(m_Class == nullptr || name == nullptr || returnType == nullptr,
                    "Cannot add method '%s': missing class, name or return type", TextOrEmpty(name));
    std::string fullName = VelmirClassFullName(m_Class) + "::" + name;
    int index = 0;
    for (const VelmirParameterDefinition& parameter : parameters)
    {
        KORVA_FAIL_COND(parameter.type == nullptr, "Method %s: parameter %d has no type", fullName.c_str(), index);
        ++index;
    }

    // With a signature, the managed declaration is checked against the C++ function slot by slot.
    // RawMethod, AbstractMethod and GenericMethodDefinition pass none, so their types and flags
    // are taken as given.
    if (signature != nullptr)
    {
        // The C++ function decides between static and instance, whatever the caller's flags say.
        flags = signature->instance ? flags & ~kVelmirMethodAttributeStatic : flags | kVelmirMethodAttributeStatic;
        // Must come before the loop below, which reads one signature slot for each managed
        // parameter.
        KORVA_FAIL_COND(signature->parameterCount != static_cast<int>(parameters.size()),
                        "Method %s: the C++ function takes %d parameters, not %zu", fullName.c_str(), signature->parameterCount,
                        parameters.size());
        std::string problem = SlotMismatch(signature->result, returnType);
        KORVA_FAIL_COND(!problem.empty(), "Method %s: return type: %s", fullName.c_str(), problem.c_str());
        index = 0;
        for (const VelmirParameterDefinition& parameter : parameters)
        {
            problem = SlotMismatch(signature->parameters[index], parameter.type);
            KORVA_FAIL_COND(!problem.empty(), "Method %s: parameter %d (%s): %s", fullName.c_str(), index,
                            TextOrEmpty(parameter.name), problem.c_str());
            ++index;
        }
        if (signature->instance)
        {
            // For a value type `this` points at the bare value, so the sizes must be equal. For a
            // reference class the C++ class may cover just the front of the object: 24 bytes fit a
            // 32-byte instance, but 40 would reach past its end.
            bool fits = VelmirRegistrationIsValueShape(m_Class) ? signature->selfSize == m_Class->valueSize
                                                                : signature->selfSize <= m_Class->instanceSize;
            KORVA_FAIL_COND(!fits, "Method %s: the C++ class of 'this' has %u bytes, which does not fit the managed class",
                            fullName.c_str(), signature->selfSize);
        }
    }

    VelmirMethod& method = m_Class->image->methodStorage.emplace_back();
    method.name = name;
    method.klass = m_Class;
    for (const VelmirParameterDefinition& parameter : parameters)
        method.parameters.push_back({parameter.type, TextOrEmpty(parameter.name)});
    method.returnType = returnType;
    method.flags = flags;
    method.invoker = invoker;
    m_Class->methods.push_back(&method);
    // The new method may override one that was already resolved for this class or a derived one; a
    // cached answer would go on hiding it.
    VelmirDispatchCacheInvalidate();
    m_LastMethod = &method;
    m_LastMemberIsField = false;
    if (methodCell != nullptr)
    {
        *methodCell = &method;
        // Noted so that shutdown can clear the cell, which would otherwise keep pointing at a
        // method whose storage is gone.
        VelmirGetRuntimeState()->methodCells.push_back(methodCell);
    }
}

VelmirClassBuilder& VelmirClassBuilder::RawMethod(const char* name, const VelmirType* returnType,
                                                  std::initializer_list<VelmirParameterDefinition> parameters,
                                                  VelmirMethodInvoker invoker, uint32_t flags)
{
    // Checked here because AddMethod itself lets a null invoker through.
    KORVA_FAIL_COND_V(invoker == nullptr, *this, "Cannot add method '%s' without an invoker", TextOrEmpty(name));
    AddMethod(name, returnType, parameters, flags, invoker, nullptr, nullptr);
    return *this;
}

VelmirClassBuilder& VelmirClassBuilder::AbstractMethod(const char* name, const VelmirType* returnType,
                                                       std::initializer_list<VelmirParameterDefinition> parameters,
                                                       uint32_t flags)
{
    // The virtual bit is forced because VelmirObjectGetVirtualMethod returns non-virtual methods
    // unchanged: without it, a call would never get from the abstract method to its override.
    AddMethod(name, returnType, parameters,
              (flags | kVelmirMethodAttributeAbstract | kVelmirMethodAttributeVirtual) & ~kVelmirMethodAttributeStatic, nullptr,
              nullptr, nullptr);
    return *this;
}

VelmirClassBuilder& VelmirClassBuilder::GenericMethodDefinition(const char* name, const VelmirType* returnType,
                                                                std::initializer_list<VelmirParameterDefinition> parameters,
                                                                uint32_t flags)
{
    // AddMethod returns no result, so a changed last method is the sign of success. Without the
    // comparison, a failed call would mark the previously added method as a generic definition.
    const VelmirMethod* previous = m_LastMethod;
    AddMethod(name, returnType, parameters, flags, nullptr, nullptr, nullptr);
    if (m_LastMethod != previous)
        const_cast<VelmirMethod*>(m_LastMethod)->genericDefinition = true;
    return *this;
}

// Accessors are looked up by name among the methods this class has so far, so they must be added
// first; base classes are not searched. A null accessor name means that there is no such accessor,
// whereas a name that is not found rejects the whole property.
VelmirClassBuilder& VelmirClassBuilder::Property(const char* name, const char* getterName, const char* setterName)
{
    KORVA_FAIL_COND_V(m_Class == nullptr || name == nullptr, *this, "Cannot add property '%s': missing class or name",
                      TextOrEmpty(name));
    auto find = [this](const char* methodName) -> const VelmirMethod*
    {
        for (const VelmirMethod* method : m_Class->methods)
        {
            // With overloads, the one added first is taken.
            if (method->name == methodName)
                return method;
        }
        return nullptr;
    };
    const VelmirMethod* getter = getterName != nullptr ? find(getterName) : nullptr;
    const VelmirMethod* setter = setterName != nullptr ? find(setterName) : nullptr;
    std::string owner = VelmirClassFullName(m_Class);
    KORVA_FAIL_COND_V(getterName != nullptr && getter == nullptr, *this, "Property %s.%s: no method '%s'", owner.c_str(), name,
                      getterName);
    KORVA_FAIL_COND_V(setterName != nullptr && setter == nullptr, *this, "Property %s.%s: no method '%s'", owner.c_str(), name,
                      setterName);

    VelmirProperty& property = m_Class->image->propertyStorage.emplace_back();
    property.name = name;
    property.parent = m_Class;
    property.getter = getter;
    property.setter = setter;
    m_Class->properties.push_back(&property);
    return *this;
}

// Works out the method map once, at the time of the call. The interface's methods, its base
// interfaces and the implementing methods of this class therefore have to be registered before it.
VelmirClassBuilder& VelmirClassBuilder::Implements(VelmirClass* interfaceClass,
                                                   std::initializer_list<VelmirInterfaceMapping> mappings)
{
    KORVA_FAIL_COND_V(m_Class == nullptr || interfaceClass == nullptr, *this,
                      "Cannot declare an interface: missing class or interface");
    std::string owner = VelmirClassFullName(m_Class);
    KORVA_FAIL_COND_V(interfaceClass->shape != VelmirClassShape::Interface, *this,
                      "%s cannot implement %s: it is not an interface", owner.c_str(),
                      VelmirClassFullName(interfaceClass).c_str());

    VelmirInterfaceEntry entry;
    entry.interfaceClass = interfaceClass;
    // An interface that extends another only records the link, with an empty map.
    // CollectInterfaceMethods follows that link later, when a class implements the derived
    // interface.
    if (m_Class->shape != VelmirClassShape::Interface)
    {
        std::vector<const VelmirMethod*> interfaceMethods;
        CollectInterfaceMethods(interfaceClass, interfaceMethods);
        // An abstract class may leave methods out without an error. They are simply absent from
        // its map, and dispatch returns the interface method unless a derived class maps it.
        bool mustImplement = (m_Class->flags & kVelmirTypeAttributeAbstract) == 0;
        for (const VelmirMethod* interfaceMethod : interfaceMethods)
        {
            std::string name = interfaceMethod->name;
            for (const VelmirInterfaceMapping& mapping : mappings)
            {
                // Mappings go by name alone, so one entry redirects all overloads of that name;
                // the parameter types then pick the right one in FindImplementation.
                if (mapping.interfaceMethod != nullptr && mapping.implementation != nullptr && name == mapping.interfaceMethod)
                    name = mapping.implementation;
            }
            const VelmirMethod* implementation = FindImplementation(m_Class, name, interfaceMethod);
            if (implementation == nullptr)
            {
                if (mustImplement)
                    KORVA_ERROR("%s does not implement %s (looked for '%s')", owner.c_str(),
                                VelmirMethodFullName(interfaceMethod).c_str(), name.c_str());
                // Only the unmatched method is skipped; the interface is still recorded with the
                // methods that were found.
                continue;
            }
            entry.methodMap.emplace_back(interfaceMethod, implementation);
        }
    }
    m_Class->interfaces.push_back(std::move(entry));
    // A lookup made before this call may have found no mapping and fallen back to the interface
    // method.
    VelmirDispatchCacheInvalidate();
    return *this;
}

VelmirClassBuilder& VelmirClassBuilder::ClassAttribute(VelmirClass* attributeClass, VelmirAttributeInitializer initializer)
{
    KORVA_FAIL_COND_V(m_Class == nullptr || attributeClass == nullptr, *this,
                      "Cannot add a class attribute: missing class or attribute class");
    // The initializer is only stored at this point, not run.
    m_Class->attributes.push_back({attributeClass, initializer});
    return *this;
}

// Goes to the field or method added last, so it belongs right after that member. Property and
// Implements do not move the target: an attribute added after a method and then a property lands
// on the method. After a rejected field or method, the target is still the one before it.
VelmirClassBuilder& VelmirClassBuilder::Attribute(VelmirClass* attributeClass, VelmirAttributeInitializer initializer)
{
    KORVA_FAIL_COND_V(m_Class == nullptr || attributeClass == nullptr, *this,
                      "Cannot add an attribute: missing class or attribute class");
    KORVA_FAIL_COND_V(m_LastMemberIsField ? m_LastField == nullptr : m_LastMethod == nullptr, *this,
                      "Cannot add an attribute to %s: no field or method was added yet", VelmirClassFullName(m_Class).c_str());
    if (m_LastMemberIsField)
        m_LastField->attributes.push_back({attributeClass, initializer});
    else
        const_cast<VelmirMethod*>(m_LastMethod)->attributes.push_back({attributeClass, initializer});
    return *this;
}

// A class holds one finalizer, so a second call replaces the first, and null leaves the class with
// none of its own. VelmirObjectNew registers objects as they are created, so this should be set
// before the first instance is made.
VelmirClassBuilder& VelmirClassBuilder::Finalizer(VelmirFinalizer finalizer)
{
    KORVA_FAIL_COND_V(m_Class == nullptr, *this, "Cannot set a finalizer of a null class");
    m_Class->finalizer = finalizer;
    return *this;
}
