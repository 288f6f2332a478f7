// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The thin layer every engine part uses to touch managed code: queries on classes, methods, fields and types,
// managed strings and arrays, objects, the domain and attached threads, collections and the reachability walk.
// Most calls forward to one runtime operation; those with behaviour of their own say so. Lookups by name are in
// ScriptingClassLookup.h. Queries on null metadata answer null, 0 or false.
//
// Layout facts the engine relies on (64-bit): a managed object starts with a 16-byte header; the data of a boxed
// value lies 16 bytes after the object start; array elements start 32 bytes after the array start; a string is
// its length in UTF-16 units followed by the units.
//
// Threads: the main thread, or threads attached to the runtime, unless a line says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/ScriptingTypes.h"
#include "Runtime/Utilities/StringFwd.h"

struct VelmirLivenessState;

inline constexpr size_t kScriptingObjectHeaderSize = 16;
inline constexpr size_t kScriptingArrayElementsOffset = 32;

// Strings.
/// UTF-8 copy under the "String" label; null gives the empty string. Strings up to 499 UTF-16 units convert
/// through a stack buffer, longer ones through a temporary heap buffer; any thread.
core::string ScriptingStringToCoreString(ScriptingStringPtr string);
/// The same for the string a reference variable holds.
core::string ScriptingStringRefToCoreString(const ScriptingStringPtr* stringReference);
/// New managed string of the NUL-terminated UTF-8 text; null for null text or when the runtime refused (logged).
ScriptingStringPtr ScriptingStringNew(const char* text);
/// New managed string of exactly `byteCount` bytes of UTF-8.
ScriptingStringPtr ScriptingStringNewWithLength(const char* text, size_t byteCount);
/// Length in UTF-16 units; 0 for null; any thread.
int32_t ScriptingStringLength(ScriptingStringPtr string);
/// The UTF-16 units; null for null; any thread.
const char16_t* ScriptingStringChars(ScriptingStringPtr string);

// Arrays.
/// New zeroed array of `length` elements of the class (`elementSize` is not used: the class gives it); null
/// when the runtime refused (logged).
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t elementSize, uint32_t length);
/// 32-bit length; 0 for null; any thread.
uint32_t ScriptingArrayLength(ScriptingArrayPtr array);
/// array + 32 + index x size; no bounds check: callers pass valid indexes; any thread.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, uint32_t index, size_t elementSize);
/// Stores a reference as element `index` of an array of references; no bounds check.
void ScriptingArraySetElement(ScriptingArrayPtr array, uint32_t index, ScriptingObjectPtr element);
/// The class of arrays of the element class; only rank 1 exists (others give null after a log).
ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank);
/// Element size of an array class; 0 for other classes.
uint32_t ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass);

// Objects.
/// New object of the class without running a constructor; null when the runtime refused the allocation.
ScriptingObjectPtr ScriptingInstantiateObject(ScriptingClassPtr klass);
/// The value data of a boxed value: object + 16; any thread.
void* ScriptingObjectUnbox(ScriptingObjectPtr object);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
/// The method that runs for `method` on this object (its override, or the method itself).
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);

// Classes.
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
/// Bytes of an instance with its 16-byte header.
uint32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
/// Bytes of one value as a field or array element (8 for references).
uint32_t ScriptingClassGetValueSize(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
/// True for a generic definition (open type parameters).
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
/// True for a class made from a generic definition with type arguments.
bool ScriptingClassIsGenericInstance(ScriptingClassPtr klass);
bool ScriptingClassIsBlittable(ScriptingClassPtr klass);
/// True when the class is `parent`, derives from it or implements it.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent);
/// True when the class is `parent` or derives from it (interfaces not considered).
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr parent);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
/// The class's own methods, fields and nested classes appended to `out` in the runtime's order.
void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out);
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out);
void ScriptingClassGetNestedClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
/// The field of that name in the class or its bases; null when none.
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name);
/// The class's type descriptor.
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
/// The class's System.Type object; null for a null class.
ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass);
/// The class of a System.Type object; null for null.
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType);
/// Instance size minus the 16-byte header: the data size of a value type. The object must not be null.
uint32_t ScriptingClassGetValueSizeFromSystemType(ScriptingObjectPtr systemType);
/// True for the base library's Dictionary`2 (and its instances) and List`1.
bool ScriptingClassIsDictionary(ScriptingClassPtr klass);
bool ScriptingClassIsList(ScriptingClassPtr klass);
/// For a base-library list class: its field at byte offset 16 (the list's backing array); null otherwise.
ScriptingFieldPtr ScriptingListItemsField(ScriptingClassPtr klass);

// Fields.
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
/// Byte offset from the object start; -1 for static fields.
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);

// Methods.
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
int ScriptingMethodGetParameterCount(ScriptingMethodPtr method);
/// Type of parameter `index`; null when out of range.
ScriptingTypePtr ScriptingMethodGetParameterType(ScriptingMethodPtr method, int index);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
/// True for a generic method definition (open type parameters); such methods cannot be invoked.
bool ScriptingMethodIsGenericDefinition(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);

// Types.
/// The class of a type: the class itself, the class of a primitive, the array class of an array type.
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
/// The runtime's element-type code.
int ScriptingTypeGetTypeCode(ScriptingTypePtr type);
/// The element class of an array or enum type's class, else the type's class.
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
/// Full name of a type; the caller frees it with ScriptingFreeTypeName; null for null.
char* ScriptingTypeGetName(ScriptingTypePtr type);
void ScriptingFreeTypeName(char* name);
bool ScriptingTypeEquals(ScriptingTypePtr a, ScriptingTypePtr b);

// Domain, images and threads.
/// The current domain, made on first use; any thread.
ScriptingDomainPtr ScriptingGetCurrentDomain();
/// The assembly of that file name, loading it on first request; null when absent; main thread.
ScriptingAssemblyPtr ScriptingDomainOpenAssembly(ScriptingDomainPtr domain, const char* fileName);
ScriptingImagePtr ScriptingAssemblyGetImage(ScriptingAssemblyPtr assembly);
/// The class of that namespace and name in the image; null when absent; any thread.
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
/// The base library's image; null while the runtime is down; any thread.
ScriptingImagePtr ScriptingGetCorlibImage();
/// True when the calling thread is attached to the runtime; any thread.
bool ScriptingThreadIsAttached();
/// Attaches the calling thread to the domain; it stays attached until it exits; any thread.
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);

// Collector.
/// One full collection of the managed heap.
void ScriptingCollectGarbage();

// Reachability walk (see VelmirLiveness.h): begin with a class filter and callbacks, walk from objects and from
// the statics, end. Main thread.
using ScriptingLivenessCallback = void (*)(ScriptingObjectPtr* objects, int count, void* userData);
using ScriptingLivenessWorldHook = void (*)(void* userData);
VelmirLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int capacity, ScriptingLivenessCallback callback,
                                            void* userData, ScriptingLivenessWorldHook onWorldStopped,
                                            ScriptingLivenessWorldHook onWorldStarted);
void ScriptingLivenessFromObject(VelmirLivenessState* state, ScriptingObjectPtr root);
void ScriptingLivenessFromStatics(VelmirLivenessState* state);
void ScriptingLivenessEnd(VelmirLivenessState* state);
