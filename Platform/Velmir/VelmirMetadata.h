// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Metadata of the scripting runtime as the engine queries it: classes, fields, methods, properties, custom
// attributes, type descriptors, images and assemblies. All of it is owned by the runtime and lives until
// VelmirRuntimeShutdown; the pointers handed out are plain borrowed references. Queries given null metadata
// answer null, 0 or false.
#pragma once

#include <cstdint>

struct VelmirObject;
struct VelmirException;
struct VelmirClass;
struct VelmirField;
struct VelmirMethod;
struct VelmirProperty;
struct VelmirType;
struct VelmirImage;
struct VelmirAssembly;
struct VelmirAttribute;

// Element-type code of a type descriptor. The primitives occupy 2..13 in this order.
enum VelmirTypeCode : int32_t
{
    kVelmirTypeVoid = 1,
    kVelmirTypeBoolean = 2,
    kVelmirTypeChar = 3,
    kVelmirTypeSByte = 4,
    kVelmirTypeByte = 5,
    kVelmirTypeInt16 = 6,
    kVelmirTypeUInt16 = 7,
    kVelmirTypeInt32 = 8,
    kVelmirTypeUInt32 = 9,
    kVelmirTypeInt64 = 10,
    kVelmirTypeUInt64 = 11,
    kVelmirTypeSingle = 12,
    kVelmirTypeDouble = 13,
    kVelmirTypeString = 14,
    kVelmirTypeValueType = 17, // structs and enums
    kVelmirTypeClass = 18,     // classes and interfaces
    kVelmirTypeArray = 20,     // multi-dimensional array
    kVelmirTypeGenericInstance = 21,
    kVelmirTypeIntPtr = 24,
    kVelmirTypeUIntPtr = 25,
    kVelmirTypeObject = 28,
    kVelmirTypeSZArray = 29, // one-dimensional array
};

// Class attribute bits.
enum : uint32_t
{
    kVelmirTypeAttributeVisibilityMask = 0x7,
    kVelmirTypeAttributeNotPublic = 0x0,
    kVelmirTypeAttributePublic = 0x1,
    kVelmirTypeAttributeNestedPublic = 0x2,
    kVelmirTypeAttributeNestedPrivate = 0x3,
    kVelmirTypeAttributeInterface = 0x20,
    kVelmirTypeAttributeAbstract = 0x80,
    kVelmirTypeAttributeSealed = 0x100,
    kVelmirTypeAttributeSerializable = 0x2000,
};

// Field attribute bits.
enum : uint32_t
{
    kVelmirFieldAttributeAccessMask = 0x7,
    kVelmirFieldAttributePrivate = 0x1,
    kVelmirFieldAttributeFamily = 0x4,
    kVelmirFieldAttributePublic = 0x6,
    kVelmirFieldAttributeStatic = 0x10,
    kVelmirFieldAttributeInitOnly = 0x20,
    kVelmirFieldAttributeLiteral = 0x40, // a constant (enum members)
    kVelmirFieldAttributeNotSerialized = 0x80,
};

// Method attribute bits.
enum : uint32_t
{
    kVelmirMethodAttributeAccessMask = 0x7,
    kVelmirMethodAttributePrivate = 0x1,
    kVelmirMethodAttributeFamily = 0x4,
    kVelmirMethodAttributePublic = 0x6,
    kVelmirMethodAttributeStatic = 0x10,
    kVelmirMethodAttributeFinal = 0x20,
    kVelmirMethodAttributeVirtual = 0x40,
    kVelmirMethodAttributeHideBySig = 0x80,
    kVelmirMethodAttributeNewSlot = 0x100, // a virtual method that starts a new slot instead of overriding
    kVelmirMethodAttributeAbstract = 0x400,
    kVelmirMethodAttributeSpecialName = 0x800,
    kVelmirMethodAttributeRTSpecialName = 0x1000,
};

// Iteration: pass the address of a null `void*` cursor; each call returns the next item in registration
// order, then null. Metadata is read-only after registration, so any thread may iterate.

/// The class of that namespace and name in the image (top-level classes; nested ones through
/// VelmirClassGetNestedTypes); null when absent or for a null image; any thread.
VelmirClass* VelmirClassFromName(const VelmirImage* image, const char* nameSpace, const char* name);
const char* VelmirClassGetName(const VelmirClass* klass);
/// The namespace; "" when none. Nested classes have the namespace given at registration.
const char* VelmirClassGetNamespace(const VelmirClass* klass);
/// The base class; null for System.Object and interfaces.
VelmirClass* VelmirClassGetParent(const VelmirClass* klass);
/// The class this one is nested in; null for top-level classes.
VelmirClass* VelmirClassGetDeclaringType(const VelmirClass* klass);
VelmirImage* VelmirClassGetImage(const VelmirClass* klass);
/// Name of the class's assembly (its file name without ".dll").
const char* VelmirClassGetAssemblyName(const VelmirClass* klass);
uint32_t VelmirClassGetFlags(const VelmirClass* klass);
/// Bytes of an instance including the 16-byte header (boxed size for value types).
uint32_t VelmirClassInstanceSize(const VelmirClass* klass);
/// Bytes of one value as a field or array element: the data size of value types and enums (their underlying
/// type), 8 for references.
uint32_t VelmirClassValueSize(const VelmirClass* klass);
bool VelmirClassIsValueType(const VelmirClass* klass);
bool VelmirClassIsEnum(const VelmirClass* klass);
bool VelmirClassIsInterface(const VelmirClass* klass);
bool VelmirClassIsAbstract(const VelmirClass* klass);
/// True for a generic definition (a class with open type parameters).
bool VelmirClassIsGeneric(const VelmirClass* klass);
/// True for a class made from a generic definition with type arguments.
bool VelmirClassIsGenericInstance(const VelmirClass* klass);
/// The generic definition of a generic instance; null otherwise.
VelmirClass* VelmirClassGetGenericDefinition(const VelmirClass* klass);
/// Number of type parameters of a generic definition, of type arguments of a generic instance; 0 otherwise.
int VelmirClassGetGenericArgumentCount(const VelmirClass* klass);
/// Type argument `index` of a generic instance; null when out of range or not an instance.
const VelmirType* VelmirClassGetGenericArgument(const VelmirClass* klass, int index);
/// True when values can be copied as raw bytes: numeric primitives, IntPtr, UIntPtr, enums and value types
/// made only of those (bool and char are not).
bool VelmirClassIsBlittable(const VelmirClass* klass);
/// True when `klass` is `parent`, derives from it, or (with `checkInterfaces`) implements it.
bool VelmirClassIsSubclassOf(const VelmirClass* klass, const VelmirClass* parent, bool checkInterfaces);
/// True when `klass` is `parent` or derives from it (interfaces not considered).
bool VelmirClassHasParent(const VelmirClass* klass, const VelmirClass* parent);
/// True when the class carries a custom attribute of `attributeClass` or of a class derived from it.
bool VelmirClassHasAttribute(const VelmirClass* klass, const VelmirClass* attributeClass);
/// The class's own methods, fields, properties, nested classes and implemented interfaces, in order.
const VelmirMethod* VelmirClassGetMethods(const VelmirClass* klass, void** iterator);
/// The first method named `name` with `parameterCount` parameters (any count when negative) that `klass` declares,
/// else its nearest base class; null when none does.
const VelmirMethod* VelmirClassFindMethod(const VelmirClass* klass, const char* name, int parameterCount);
VelmirField* VelmirClassGetFields(const VelmirClass* klass, void** iterator);
const VelmirProperty* VelmirClassGetProperties(const VelmirClass* klass, void** iterator);
VelmirClass* VelmirClassGetNestedTypes(const VelmirClass* klass, void** iterator);
VelmirClass* VelmirClassGetInterfaces(const VelmirClass* klass, void** iterator);
/// The class's custom attributes in order.
const VelmirAttribute* VelmirClassGetAttributes(const VelmirClass* klass, void** iterator);
/// The field of that name in the class or its bases (nearest first); null when none.
VelmirField* VelmirClassGetFieldFromName(const VelmirClass* klass, const char* name);
/// The byval type descriptor of the class.
const VelmirType* VelmirClassGetType(const VelmirClass* klass);
/// The by-reference type descriptor of the class (for ref and out parameters).
const VelmirType* VelmirClassGetByRefType(const VelmirClass* klass);
/// Element class of an array class, underlying class of an enum; null otherwise.
VelmirClass* VelmirClassGetElementClass(const VelmirClass* klass);
/// Underlying integer type of an enum; null for other classes.
const VelmirType* VelmirClassEnumBaseType(const VelmirClass* klass);

const char* VelmirFieldGetName(const VelmirField* field);
uint32_t VelmirFieldGetFlags(const VelmirField* field);
/// The class that declares the field.
VelmirClass* VelmirFieldGetParent(const VelmirField* field);
const VelmirType* VelmirFieldGetType(const VelmirField* field);
/// Byte offset from the object start (header included, also for fields of value types); -1 for static fields.
int32_t VelmirFieldGetOffset(const VelmirField* field);
/// Storage of a static field; null for instance fields.
void* VelmirFieldGetStaticAddress(const VelmirField* field);
bool VelmirFieldHasAttribute(const VelmirField* field, const VelmirClass* attributeClass);
const VelmirAttribute* VelmirFieldGetAttributes(const VelmirField* field, void** iterator);

const char* VelmirMethodGetName(const VelmirMethod* method);
int VelmirMethodGetParamCount(const VelmirMethod* method);
/// Type of parameter `index`; null when out of range.
const VelmirType* VelmirMethodGetParam(const VelmirMethod* method, int index);
/// Name of parameter `index`; null when out of range.
const char* VelmirMethodGetParamName(const VelmirMethod* method, int index);
/// The return type (System.Void's type for methods without result).
const VelmirType* VelmirMethodGetReturnType(const VelmirMethod* method);
VelmirClass* VelmirMethodGetClass(const VelmirMethod* method);
uint32_t VelmirMethodGetFlags(const VelmirMethod* method);
bool VelmirMethodIsInstance(const VelmirMethod* method);
/// True for a generic method definition; such methods cannot be invoked.
bool VelmirMethodIsGenericDefinition(const VelmirMethod* method);
bool VelmirMethodHasAttribute(const VelmirMethod* method, const VelmirClass* attributeClass);
const VelmirAttribute* VelmirMethodGetAttributes(const VelmirMethod* method, void** iterator);

const char* VelmirPropertyGetName(const VelmirProperty* property);
VelmirClass* VelmirPropertyGetParent(const VelmirProperty* property);
/// Getter and setter; null when the property has none.
const VelmirMethod* VelmirPropertyGetGetMethod(const VelmirProperty* property);
const VelmirMethod* VelmirPropertyGetSetMethod(const VelmirProperty* property);

VelmirClass* VelmirAttributeGetClass(const VelmirAttribute* attribute);
/// New instance of the attribute, filled by its registered initializer. Null on failure: a managed exception
/// raised by the initializer goes to `*exception` when given, else it is reported as unhandled; attached threads.
VelmirObject* VelmirAttributeCreateInstance(const VelmirAttribute* attribute, VelmirException** exception);

VelmirTypeCode VelmirTypeGetTypeCode(const VelmirType* type);
bool VelmirTypeIsByRef(const VelmirType* type);
/// The class of a type: the class itself, the corlib class of a primitive, the array class of an array type.
VelmirClass* VelmirClassFromType(const VelmirType* type);
/// Full name: namespace, "." and name; nested classes joined by "/"; "[]" for arrays, "&" for by-reference,
/// generic arguments in "<...>". The caller frees the text with VelmirFree; null for null.
char* VelmirTypeGetName(const VelmirType* type);
/// Frees text returned by the runtime; null is ignored.
void VelmirFree(void* memory);
/// True when both describe the same type.
bool VelmirTypeEquals(const VelmirType* a, const VelmirType* b);
/// The System.Type object of a type descriptor, made once and kept until shutdown; null for null or when the
/// runtime is not initialised; attached threads.
VelmirObject* VelmirTypeGetObject(const VelmirType* type);
/// The type descriptor held by a System.Type object; null for null or an object that is not a System.Type.
const VelmirType* VelmirTypeFromObject(const VelmirObject* typeObject);

/// The image's file name, e.g. "KorvaEngine.CoreModule.dll".
const char* VelmirImageGetName(const VelmirImage* image);
VelmirAssembly* VelmirImageGetAssembly(const VelmirImage* image);
/// The image's top-level and nested classes in registration order (array classes not included).
VelmirClass* VelmirImageGetClasses(const VelmirImage* image, void** iterator);
VelmirImage* VelmirAssemblyGetImage(const VelmirAssembly* assembly);
/// The assembly name: the file name without ".dll".
const char* VelmirAssemblyGetName(const VelmirAssembly* assembly);
