// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Object, System.ValueType and the attribute classes, and the value helpers the whole library uses:
// boxing, equality and hashing of values of any class.
#include <cmath>
#include <cstring>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The class's own override of a System.Object virtual method, if it registered one.
const VelmirMethod* OwnOverride(const VelmirClass* klass, const VelmirMethod* method)
{
    // The search covers this class's method list and never climbs to klass->parent. That matters
    // for structs: ValueType's own Equals and GetHashCode lead back into BaseValueEquals and
    // BaseValueHash, so finding them here would recurse without end.
    for (const VelmirMethod* candidate : klass->methods)
    {
        // The static two-argument Equals shares its name with the virtual one; the flag and
        // parameter tests keep it from being taken for an override.
        if (candidate->name == method->name && (candidate->flags & kVelmirMethodAttributeVirtual) != 0 &&
            (candidate->flags & kVelmirMethodAttributeStatic) == 0 && VelmirMethodSameParameters(candidate, method))
            return candidate;
    }
    return nullptr;
}

// Gives floats that count as equal the same bit pattern. BaseValueEquals and BaseValueHash both go
// through it, so equal values also hash alike; 1.0f gives 0x3F800000 in both.
uint32_t FloatBits(float value)
{
    if (std::isnan(value))
        return 0x7FC00000u; // every NaN hashes alike
    if (value == 0.0f)
        return 0; // -0 equals 0
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The 64-bit counterpart of FloatBits, with the same two rules: one pattern for every NaN and one
// for both zeros.
uint64_t DoubleBits(double value)
{
    if (std::isnan(value))
        return 0x7FF8000000000000ull;
    if (value == 0.0)
        return 0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// 32-bit FNV-1a over raw bytes; the unsigned multiplication wraps by design. With size 0 the loop
// does not run and the starting value comes back, so zero-length data does not hash to 0 as a null
// string does in BaseStringHash.
int32_t HashBytes(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

// Native bodies for System.Object's members. It adds no fields to VelmirObject, so it can stand
// for an object of any class.
struct BaseObject : VelmirObject
{
    void Construct() {}
    // The default is identity. BaseObjectEquals counts on this when it answers false without a
    // call for classes that do not override Equals.
    bool Equals(VelmirObject* other) { return this == other; }
    int32_t GetHashCode() { return BaseIdentityHash(this); }
    // Uses the class of the actual object, so a subclass without its own ToString prints its own
    // full name, not System.Object.
    VelmirString* ToString() { return VelmirStringNew(VelmirClassFullName(m_Class).c_str()); }
    VelmirObject* GetType() { return VelmirTypeGetObject(VelmirClassGetType(m_Class)); }
    static bool ReferenceEquals(VelmirObject* a, VelmirObject* b) { return a == b; }
    // Unlike ReferenceEquals, this handles nulls and then honours an override of Equals on the
    // first argument.
    static bool StaticEquals(VelmirObject* a, VelmirObject* b) { return BaseObjectEquals(a, b); }
};

// ValueType's members run on the box: the value lies 16 bytes in.
struct BaseValueTypeBox : VelmirObject
{
    bool Equals(VelmirObject* other)
    {
        // The classes must match exactly, because both payloads are then read with the layout of
        // m_Class. A boxed Int32 5 therefore never equals a boxed Int64 5.
        if (other == nullptr || other->m_Class != m_Class)
            return false;
        return BaseValueEquals(m_Class, VelmirObjectUnbox(this), VelmirObjectUnbox(other));
    }
    // Reached for a box whose class has no GetHashCode of its own; BaseValueHash then combines the
    // fields, matching the field-by-field comparison in Equals.
    int32_t GetHashCode() { return BaseValueHash(m_Class, VelmirObjectUnbox(this)); }
};

// Replaces Object's identity test with a comparison of contents. The class check has to come
// before the cast, since the argument may be any object.
bool StringEqualsObject(VelmirString* self, VelmirObject* other)
{
    if (other == nullptr || other->m_Class != self->m_Class)
        return false;
    return BaseStringEquals(self, static_cast<VelmirString*>(other));
}

// Overridden together with Equals: two separate strings with the same characters must hash alike
// to be found as the same key.
int32_t StringGetHashCode(VelmirString* self)
{
    return BaseStringHash(self);
}

// Returns the receiver itself, so no new string is made.
VelmirString* StringToString(VelmirString* self)
{
    return self;
}

// System.AttributeUsageAttribute.
struct AttributeUsage : VelmirObject
{
    // The enum value is kept as its 32-bit integer, while the managed field, constructor parameter
    // and getter are registered with the AttributeTargets type.
    int32_t m_ValidOn;
    bool m_AllowMultiple;
    bool m_Inherited;

    void Construct(int32_t validOn)
    {
        m_ValidOn = validOn;
        // Inherited starts as true and changes only through set_Inherited.
        m_Inherited = true;
    }
    int32_t GetValidOn() { return m_ValidOn; }
    bool GetAllowMultiple() { return m_AllowMultiple; }
    void SetAllowMultiple(bool value) { m_AllowMultiple = value; }
    bool GetInherited() { return m_Inherited; }
    void SetInherited(bool value) { m_Inherited = value; }
};

// System.Runtime.CompilerServices.FixedBufferAttribute.
struct FixedBuffer : VelmirObject
{
    // A reference to a System.Type object, as the registered type of the elementType field shows.
    VelmirObject* m_ElementType;
    int32_t m_Length;

    void Construct(VelmirObject* elementType, int32_t length)
    {
        m_ElementType = elementType;
        m_Length = length;
    }
    VelmirObject* GetElementType() { return m_ElementType; }
    int32_t GetLength() { return m_Length; }
};

// Registration order matters here. Attribute comes first because the other two attribute classes
// name it as their parent, and AttributeTargets must exist before AttributeUsageAttribute uses it
// in a field, a constructor and a getter.
void RegisterAttributes(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    c.attribute = BaseAddClass(image, "System", "Attribute", kVelmirObjectHeaderSize, nullptr,
                               kBaseClassFlags | kVelmirTypeAttributeAbstract);
    // Attribute has no state beyond the object header, so it can share Object's empty constructor
    // body.
    VelmirClassBuilder(c.attribute).Method<&BaseObject::Construct>(".ctor", voidType, {}, kBaseConstructor);

    c.attributeTargets = VelmirImageAddClass(
        image, {.nameSpace = "System", .name = "AttributeTargets", .kind = kVelmirClassKindEnum, .flags = kBaseClassFlags});
    // The instance size is that of the C++ mirror struct, so the member pointers given to Field
    // below fall inside the managed object.
    c.attributeUsageAttribute = BaseAddClass(image, "System", "AttributeUsageAttribute", sizeof(AttributeUsage), c.attribute,
                                             kBaseClassFlags | kVelmirTypeAttributeSealed);
    // The names passed to Property must match the accessor names registered above them; a null
    // setter name makes ValidOn read-only.
    VelmirClassBuilder(c.attributeUsageAttribute)
        .Field("m_ValidOn", BaseType(c.attributeTargets), &AttributeUsage::m_ValidOn, kVelmirFieldAttributePrivate)
        .Field("m_AllowMultiple", boolType, &AttributeUsage::m_AllowMultiple, kVelmirFieldAttributePrivate)
        .Field("m_Inherited", boolType, &AttributeUsage::m_Inherited, kVelmirFieldAttributePrivate)
        .Method<&AttributeUsage::Construct>(".ctor", voidType, {{BaseType(c.attributeTargets), "validOn"}}, kBaseConstructor)
        .Method<&AttributeUsage::GetValidOn>("get_ValidOn", BaseType(c.attributeTargets), {})
        .Method<&AttributeUsage::GetAllowMultiple>("get_AllowMultiple", boolType, {})
        .Method<&AttributeUsage::SetAllowMultiple>("set_AllowMultiple", voidType, {{boolType, "value"}})
        .Method<&AttributeUsage::GetInherited>("get_Inherited", boolType, {})
        .Method<&AttributeUsage::SetInherited>("set_Inherited", voidType, {{boolType, "value"}})
        .Property("ValidOn", "get_ValidOn", nullptr)
        .Property("AllowMultiple", "get_AllowMultiple", "set_AllowMultiple")
        .Property("Inherited", "get_Inherited", "set_Inherited");

    c.fixedBufferAttribute = BaseAddClass(image, "System.Runtime.CompilerServices", "FixedBufferAttribute", sizeof(FixedBuffer),
                                          c.attribute, kBaseClassFlags | kVelmirTypeAttributeSealed);
    const VelmirType* typeType = BaseType(kVelmirCorlibType);
    VelmirClassBuilder(c.fixedBufferAttribute)
        .Field("elementType", typeType, &FixedBuffer::m_ElementType, kVelmirFieldAttributePrivate)
        .Field("length", intType, &FixedBuffer::m_Length, kVelmirFieldAttributePrivate)
        .Method<&FixedBuffer::Construct>(".ctor", voidType, {{typeType, "elementType"}, {intType, "length"}}, kBaseConstructor)
        .Method<&FixedBuffer::GetElementType>("get_ElementType", typeType, {})
        .Method<&FixedBuffer::GetLength>("get_Length", intType, {})
        .Property("ElementType", "get_ElementType", nullptr)
        .Property("Length", "get_Length", nullptr);
}
} // namespace

const VelmirType* BaseArrayType(VelmirClass* elementClass)
{
    return VelmirClassGetType(VelmirArrayClassGet(elementClass, 1));
}

// Describes how a value of the type lies in a slot. A reference type takes one object pointer
// whatever the size of its instances, while a value type is stored inline with its valueSize, such
// as 4 bytes for Int32. BaseResult and BaseUnboxInto depend on this split.
VelmirElement BaseElementOf(const VelmirType* type)
{
    VelmirElement element;
    element.klass = type->klass;
    element.reference = !VelmirIsValueShape(type->klass);
    element.size = element.reference ? kVelmirReferenceSize : type->klass->valueSize;
    return element;
}

// Turns a storage slot into an object. A reference slot yields the very object it holds, null
// included; a value slot yields a box made from the data.
VelmirObject* BaseResult(const VelmirElement& element, const void* data)
{
    if (element.reference)
    {
        VelmirObject* object;
        // The slot is untyped memory, so the pointer is copied out rather than read through a
        // cast.
        std::memcpy(&object, data, sizeof(object));
        return object;
    }
    return VelmirValueBox(element.klass, data);
}

// The reverse of BaseResult: checks the object against the element's class and writes it into the
// slot. The type checks come before the copy, so a mismatch raises before anything is written to
// data.
void BaseUnboxInto(const VelmirElement& element, VelmirObject* object, void* data)
{
    // Null is accepted for value types too: the slot is zeroed, so an Int32 slot becomes 0 and a
    // reference slot becomes null. Code that must reject null for a value type has to test for it
    // before calling.
    if (object == nullptr)
    {
        std::memset(data, 0, element.size);
        return;
    }
    if (element.reference)
    {
        if (!VelmirClassIsSubclassOf(object->m_Class, element.klass, true))
            BaseRaiseInvalidCast(
                ("Cannot cast " + VelmirClassFullName(object->m_Class) + " to " + VelmirClassFullName(element.klass) + ".")
                    .c_str());
        std::memcpy(data, &object, sizeof(object));
        return;
    }
    const VelmirClass* have = object->m_Class;
    const VelmirClass* want = element.klass;
    // An enum is compared by its underlying class. A boxed enum over Int32 may thus go into an
    // Int32 slot, or into a slot of another enum over Int32, but not into an Int64 slot.
    auto underlying = [](const VelmirClass* k) { return k->shape == VelmirClassShape::Enum ? k->elementClass : k; };
    if (have != want && underlying(have) != underlying(want))
        BaseRaiseInvalidCast(("Cannot unbox " + VelmirClassFullName(have) + " as " + VelmirClassFullName(want) + ".").c_str());
    // The classes match or share an underlying class by now, so element.size is also the size of
    // the boxed payload.
    std::memcpy(data, VelmirObjectUnbox(object), element.size);
}

int32_t BaseIdentityHash(const VelmirObject* object)
{
    // Objects never move, so the address is a stable identity; mix it so nearby objects spread.
    uint64_t address = reinterpret_cast<uintptr_t>(object) >> 4;
    address *= 0x9E3779B97F4A7C15ull;
    // Shifting a 64-bit product right by 33 keeps its top 31 bits, so the hash lies between 0 and
    // 0x7FFFFFFF and is never negative.
    return static_cast<int32_t>(address >> 33);
}

// Hashes the UTF-16 code units as bytes, so a two-character string feeds four bytes to HashBytes.
// Null gives 0. The result is not stored, so each call walks the whole string.
int32_t BaseStringHash(const VelmirString* string)
{
    if (string == nullptr)
        return 0;
    return HashBytes(string->m_Chars, static_cast<size_t>(string->m_Length) * sizeof(char16_t));
}

// Ordinal comparison: case and culture play no part. Two nulls are equal through the pointer test,
// and one null is unequal to any string.
bool BaseStringEquals(const VelmirString* a, const VelmirString* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Length != b->m_Length)
        return false;
    // The lengths are known to be equal here, so one byte count serves both. Comparing by length
    // also means that a zero character inside a string does not end the comparison.
    return std::memcmp(a->m_Chars, b->m_Chars, static_cast<size_t>(a->m_Length) * sizeof(char16_t)) == 0;
}

// Calls a managed method from native code and raises any exception it threw again in the caller's
// context. Callers can therefore use the result without checking for an exception, though they
// still have to allow for a null result.
VelmirObject* BaseInvoke(const VelmirMethod* method, void* self, void** arguments)
{
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, self, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

// Value equality between two objects, either of which may be null. Identity is tested first, so an
// object equals itself without its Equals override being run.
bool BaseObjectEquals(VelmirObject* a, VelmirObject* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    const VelmirBaseState& state = VelmirBase();
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(a, state.objectEquals);
    // No override was found, so the base method would compare addresses, and those are already
    // known to differ. Answering here saves an invocation.
    if (method == state.objectEquals)
        return false;
    // Invoke the base method: the runtime dispatches and hands value-type overrides the unboxed value.
    void* arguments[] = {b};
    VelmirObject* result = BaseInvoke(state.objectEquals, a, arguments);
    // The bool comes back boxed; a null result counts as not equal.
    return result != nullptr && *static_cast<bool*>(VelmirObjectUnbox(result));
}

// Pairs with BaseObjectEquals: where that falls back to identity, this hashes the address, and
// where an override exists it is invoked. Null hashes to 0 instead of raising.
int32_t BaseObjectHash(VelmirObject* object)
{
    if (object == nullptr)
        return 0;
    const VelmirBaseState& state = VelmirBase();
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(object, state.objectGetHashCode);
    if (method == state.objectGetHashCode)
        return BaseIdentityHash(object);
    VelmirObject* result = BaseInvoke(state.objectGetHashCode, object, nullptr);
    return result != nullptr ? *static_cast<int32_t*>(VelmirObjectUnbox(result)) : 0;
}

// A null object gives a string rather than an exception. For other objects the base method is
// invoked and the runtime picks the override, whose result is passed on unchanged even if it is
// null.
VelmirString* BaseObjectToString(VelmirObject* object)
{
    if (object == nullptr)
        return VelmirStringNew("");
    VelmirObject* result = BaseInvoke(VelmirBase().objectToString, object, nullptr);
    return static_cast<VelmirString*>(result);
}

// Compares two storage slots of the same class. For a reference class the slots hold object
// pointers; for a value class they hold the raw value. The cases run from references through
// primitives and enums to structs, which use their own Equals if they have one and their fields
// otherwise. BaseValueHash must follow the same cases, or equal values could hash differently.
bool BaseValueEquals(const VelmirClass* klass, const void* a, const void* b)
{
    if (!VelmirIsValueShape(klass))
    {
        VelmirObject* left;
        VelmirObject* right;
        std::memcpy(&left, a, sizeof(left));
        std::memcpy(&right, b, sizeof(right));
        return BaseObjectEquals(left, right);
    }
    switch (klass->byvalType.code)
    {
    case kVelmirTypeSingle:
    {
        float x, y;
        std::memcpy(&x, a, sizeof(x));
        std::memcpy(&y, b, sizeof(y));
        // Comparing normalised bits makes NaN equal to NaN, which the == operator would not.
        // Without that, a NaN key could never be found again.
        return FloatBits(x) == FloatBits(y);
    }
    case kVelmirTypeDouble:
    {
        double x, y;
        std::memcpy(&x, a, sizeof(x));
        std::memcpy(&y, b, sizeof(y));
        return DoubleBits(x) == DoubleBits(y);
    }
    // Structs leave the switch here for the override and field handling below.
    case kVelmirTypeValueType:
        break;
    default:
        return std::memcmp(a, b, klass->valueSize) == 0; // primitives
    }
    if (klass->shape == VelmirClassShape::Enum)
        return std::memcmp(a, b, klass->valueSize) == 0;
    const VelmirBaseState& state = VelmirBase();
    // The null test on objectEquals skips the override search while Object's methods are not
    // registered yet; the fields are compared instead.
    if (const VelmirMethod* own = state.objectEquals != nullptr ? OwnOverride(klass, state.objectEquals) : nullptr)
    {
        // Equals takes an object, so the right-hand value has to be boxed. The receiver stays
        // unboxed, because an instance method of a value type gets a pointer to its data.
        void* arguments[] = {VelmirValueBox(const_cast<VelmirClass*>(klass), b)};
        VelmirObject* result = BaseInvoke(own, const_cast<void*>(a), arguments);
        return result != nullptr && *static_cast<bool*>(VelmirObjectUnbox(result));
    }
    // Comparing field by field, rather than all bytes at once, ignores padding and lets floats,
    // references and nested structs follow their own rules. The first difference ends the loop,
    // and a struct without instance fields is always equal.
    for (const VelmirField* field : klass->fields)
    {
        if ((field->flags & kVelmirFieldAttributeStatic) != 0)
            continue;
        // Field offsets count from the start of a boxed object, but a and b point past the header.
        // With the 16-byte header, a field registered at offset 20 lies 4 bytes into the value.
        size_t offset = static_cast<size_t>(field->offset) - kVelmirObjectHeaderSize;
        if (!BaseValueEquals(field->type->klass, static_cast<const char*>(a) + offset, static_cast<const char*>(b) + offset))
            return false;
    }
    return true;
}

// Hashes one storage slot under the same rules as BaseValueEquals. A new case or a changed
// comparison in one of the two needs its match in the other.
int32_t BaseValueHash(const VelmirClass* klass, const void* value)
{
    if (!VelmirIsValueShape(klass))
    {
        VelmirObject* object;
        std::memcpy(&object, value, sizeof(object));
        return BaseObjectHash(object);
    }
    switch (klass->byvalType.code)
    {
    case kVelmirTypeSingle:
    {
        float x;
        std::memcpy(&x, value, sizeof(x));
        uint32_t bits = FloatBits(x);
        return static_cast<int32_t>(bits);
    }
    case kVelmirTypeDouble:
    {
        double x;
        std::memcpy(&x, value, sizeof(x));
        uint64_t bits = DoubleBits(x);
        // Folds the upper half into the lower so that both count. The bits of 1.0 are
        // 0x3FF0000000000000, whose lower half is zero, and the fold gives 0x3FF00000.
        return static_cast<int32_t>(bits ^ (bits >> 32));
    }
    case kVelmirTypeBoolean:
    case kVelmirTypeByte:
    case kVelmirTypeSByte:
    case kVelmirTypeChar:
    case kVelmirTypeInt16:
    case kVelmirTypeUInt16:
    case kVelmirTypeInt32:
    case kVelmirTypeUInt32:
    {
        // Cleared first because types narrower than four bytes fill just part of it. Small
        // integers hash to their own value: an Int32 of 5 gives 5.
        uint32_t bits = 0;
        std::memcpy(&bits, value, klass->valueSize);
        return static_cast<int32_t>(bits);
    }
    case kVelmirTypeInt64:
    case kVelmirTypeUInt64:
    case kVelmirTypeIntPtr:
    case kVelmirTypeUIntPtr:
    {
        uint64_t bits;
        std::memcpy(&bits, value, sizeof(bits));
        // The same fold as for doubles: 0x0000000100000002 gives 1 ^ 2 = 3, and an Int64 of -1
        // gives 0 because its halves cancel out.
        return static_cast<int32_t>(bits ^ (bits >> 32));
    }
    default:
        break;
    }
    // An enum hashes as its underlying integer, so the width is handled by the cases above; the
    // value 7 of an enum over Int32 hashes to 7.
    if (klass->shape == VelmirClassShape::Enum)
        return BaseValueHash(klass->elementClass, value);
    const VelmirBaseState& state = VelmirBase();
    if (const VelmirMethod* own = state.objectGetHashCode != nullptr ? OwnOverride(klass, state.objectGetHashCode) : nullptr)
    {
        VelmirObject* result = BaseInvoke(own, const_cast<void*>(value), nullptr);
        return result != nullptr ? *static_cast<int32_t*>(VelmirObjectUnbox(result)) : 0;
    }
    // Mixes the instance fields in registration order, with unsigned wrap-around. Two Int32 fields
    // 1 and 2 give 17 * 31 + 1 = 528, then 528 * 31 + 2 = 16370; swapped they give 16400. A struct
    // without instance fields hashes to 17.
    uint32_t hash = 17;
    for (const VelmirField* field : klass->fields)
    {
        if ((field->flags & kVelmirFieldAttributeStatic) != 0)
            continue;
        size_t offset = static_cast<size_t>(field->offset) - kVelmirObjectHeaderSize;
        hash = hash * 31u + static_cast<uint32_t>(BaseValueHash(field->type->klass, static_cast<const char*>(value) + offset));
    }
    return static_cast<int32_t>(hash);
}

// Finds the type argument at the index for a class or the nearest ancestor that has one. The walk
// up the parents lets a plain class derived from a closed generic class find the arguments of its
// base.
VelmirElement BaseGenericElement(const VelmirClass* klass, int index)
{
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        if (current->genericClass != nullptr && index < static_cast<int>(current->genericArguments.size()))
            return BaseElementOf(current->genericArguments[index]);
    }
    // No class in the chain has such an argument, so the elements are treated as object
    // references.
    return BaseElementOf(VelmirCorlibType(kVelmirCorlibObject));
}

VelmirClass* BaseAddClass(VelmirImage* image, const char* nameSpace, const char* name, uint32_t size, VelmirClass* parent,
                          uint32_t flags)
{
    return VelmirImageAddClass(image, {.nameSpace = nameSpace, .name = name, .parent = parent, .size = size, .flags = flags});
}

// A generic parameter count above zero registers an open definition, which needs a maker before
// closed forms can be built from it; the others are complete once their methods are added.
VelmirClass* BaseAddInterface(VelmirImage* image, const char* nameSpace, const char* name, int genericParameterCount)
{
    return VelmirImageAddClass(image, {.nameSpace = nameSpace,
                                       .name = name,
                                       .kind = kVelmirClassKindInterface,
                                       .flags = kVelmirTypeAttributePublic,
                                       .genericParameterCount = genericParameterCount});
}

// Adds native members to Object, ValueType and String, which exist already and are looked up
// rather than created. It fills the three method pointers in the state that the equality, hash and
// string helpers invoke and compare against, so it has to run before anything relies on overrides.
void VelmirBaseRegisterObject(VelmirImage* image, VelmirBaseState& state)
{
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    VelmirClass* object = VelmirGetCorlibClass(kVelmirCorlibObject);
    VelmirClassBuilder objectBuilder(object);
    objectBuilder.Method<&BaseObject::Construct>(".ctor", BaseType(kVelmirCorlibVoid), {}, kBaseConstructor);
    objectBuilder.Method<&BaseObject::Equals>("Equals", boolType, {{objectType, "obj"}}, kBaseVirtual);
    // GetLastMethod returns the method added most recently, so it must be read before the next
    // Method call. BaseObjectEquals compares this pointer with the dispatched method to tell
    // whether a class overrides Equals.
    state.objectEquals = objectBuilder.GetLastMethod();
    objectBuilder.Method<&BaseObject::GetHashCode>("GetHashCode", intType, {}, kBaseVirtual);
    state.objectGetHashCode = objectBuilder.GetLastMethod();
    objectBuilder.Method<&BaseObject::ToString>("ToString", stringType, {}, kBaseVirtual);
    state.objectToString = objectBuilder.GetLastMethod();
    // GetType is registered without the virtual flags, so a class cannot replace the answer
    // through an override.
    objectBuilder.Method<&BaseObject::GetType>("GetType", BaseType(kVelmirCorlibType), {})
        .Method<&BaseObject::ReferenceEquals>("ReferenceEquals", boolType, {{objectType, "objA"}, {objectType, "objB"}},
                                              kBaseStatic)
        .Method<&BaseObject::StaticEquals>("Equals", boolType, {{objectType, "objA"}, {objectType, "objB"}}, kBaseStatic);

    // These overrides give boxed structs equality by value. Without them a box would fall back to
    // Object's identity, and two boxes of the same value would differ.
    VelmirClassBuilder(VelmirGetCorlibClass(kVelmirCorlibValueType))
        .Method<&BaseValueTypeBox::Equals>("Equals", boolType, {{objectType, "obj"}}, kBaseVirtual)
        .Method<&BaseValueTypeBox::GetHashCode>("GetHashCode", intType, {}, kBaseVirtual);

    // String's bodies are free functions that take the string as their first parameter, hence
    // VelmirSelfMethod instead of the builder's Method.
    VelmirClassBuilder stringBuilder(VelmirGetCorlibClass(kVelmirCorlibString));
    VelmirSelfMethod<&StringEqualsObject>(stringBuilder, "Equals", boolType, {{objectType, "obj"}}, kBaseVirtual);
    VelmirSelfMethod<&StringGetHashCode>(stringBuilder, "GetHashCode", intType, {}, kBaseVirtual);
    VelmirSelfMethod<&StringToString>(stringBuilder, "ToString", stringType, {}, kBaseVirtual);

    // Comes last because the attribute classes build on the members of Object registered above.
    RegisterAttributes(image, state);
}
