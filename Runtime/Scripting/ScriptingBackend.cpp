// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingBackend.h"

#include <cstring>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirLiveness.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/UTF16String.h"

// Puts the engine's scripting functions on top of the Velmir runtime, so that engine code can work
// with managed strings, arrays, objects, classes and members through Scripting names. Many
// functions forward their arguments unchanged; others add null handling, text conversion,
// enumeration into engine arrays or recognition of core library collections. Lookup usually runs
// from domain to assembly to image to class, and from there to methods, fields and types. The
// layout constants the engine uses must equal the runtime's, and a difference in header size stops
// the build here.
static_assert(kScriptingObjectHeaderSize == kVelmirObjectHeaderSize);
// Array elements must start at the same offset on both sides, or native code using the engine's
// constant would address the wrong bytes.
static_assert(kScriptingArrayElementsOffset == kVelmirArrayElementsOffset);

namespace
{
// Strings whose UTF-8 form fits below this many bytes (4 per UTF-16 unit) convert on the stack.
constexpr size_t kStackConversionLimit = 2000;

// The image is compared as well as the name, so a script class that merely shares the name of a
// core library class does not match. The null test comes first because the name is read from the
// class.
bool IsCorlibClassNamed(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr && std::strcmp(VelmirClassGetName(klass), name) == 0 &&
           VelmirClassGetImage(klass) == VelmirGetCorlib();
}
} // namespace

// Converts into a temporary buffer first, because the exact UTF-8 size is known only after
// conversion, then builds the result from the bytes actually written. Null and empty strings both
// give an empty result.
core::string ScriptingStringToCoreString(ScriptingStringPtr string)
{
    const int32_t length = VelmirStringGetLength(string);
    if (string == nullptr || length == 0)
        return core::string(kMemString);

    // Four bytes per unit is always enough: a single UTF-16 unit needs at most three bytes in
    // UTF-8, and a surrogate pair needs four for its two units.
    const size_t capacity = static_cast<size_t>(length) * 4;
    char stackBuffer[kStackConversionLimit];
    // The comparison is strict: 499 units give 1996 bytes and use the stack, while 500 units give
    // exactly 2000 and take a temporary allocation.
    char* buffer = capacity < kStackConversionLimit ? stackBuffer : static_cast<char*>(KORVA_MALLOC(kMemTempAlloc, capacity));
    int byteCount = 0;
    ConvertUTF16toUTF8(reinterpret_cast<const uint16_t*>(VelmirStringGetChars(string)), length, buffer, &byteCount);
    core::string result(buffer, static_cast<size_t>(byteCount), kMemString);
    // Only the allocated buffer may be freed. This happens after the result has been built from
    // it, and with the label it was allocated under.
    if (buffer != stackBuffer)
        KORVA_FREE(kMemTempAlloc, buffer);
    return result;
}

// Takes the address of a string reference, as by-reference parameters supply it. A null address
// and a null string behind it give the same empty result.
core::string ScriptingStringRefToCoreString(const ScriptingStringPtr* stringReference)
{
    return ScriptingStringToCoreString(stringReference != nullptr ? *stringReference : nullptr);
}

ScriptingStringPtr ScriptingStringNew(const char* text)
{
    return VelmirStringNew(text);
}

// The count is in bytes of the source text, not in characters, which differ as soon as the text is
// not plain ASCII.
ScriptingStringPtr ScriptingStringNewWithLength(const char* text, size_t byteCount)
{
    return VelmirStringNewLength(text, byteCount);
}

int32_t ScriptingStringLength(ScriptingStringPtr string)
{
    return VelmirStringGetLength(string);
}

const char16_t* ScriptingStringChars(ScriptingStringPtr string)
{
    return VelmirStringGetChars(string);
}

// The unnamed size argument is ignored: only the element class and the length reach the runtime.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t, uint32_t length)
{
    return VelmirArrayNew(elementClass, length);
}

uint32_t ScriptingArrayLength(ScriptingArrayPtr array)
{
    return static_cast<uint32_t>(VelmirArrayGetLength(array));
}

void* ScriptingArrayElementAddress(ScriptingArrayPtr array, uint32_t index, size_t elementSize)
{
    // The runtime takes the element size before the index, the reverse of this function's order.
    // Both are integers, so swapping them would compile and give wrong addresses.
    return VelmirArrayAddressAt(array, elementSize, index);
}

// Stores the reference itself, not the object's contents, so the array must hold references. With
// 8-byte pointers, index 3 writes the 8 bytes that start 24 bytes after the first element. The
// index is not checked here and must be below the array's length.
void ScriptingArraySetElement(ScriptingArrayPtr array, uint32_t index, ScriptingObjectPtr element)
{
    std::memcpy(ScriptingArrayElementAddress(array, index, sizeof(ScriptingObjectPtr)), &element, sizeof(element));
}

ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank)
{
    return VelmirArrayClassGet(elementClass, rank);
}

// Expects the class of the array, such as ScriptingArrayClassOf returns, and not the class of its
// elements.
uint32_t ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass)
{
    return VelmirArrayElementSize(arrayClass);
}

ScriptingObjectPtr ScriptingInstantiateObject(ScriptingClassPtr klass)
{
    return VelmirObjectNew(klass);
}

// Gives an address to read the boxed value through, as InvokeApplicationWantsToQuit does for a
// bool. The caller must cast it to the type that was really boxed.
void* ScriptingObjectUnbox(ScriptingObjectPtr object)
{
    return VelmirObjectUnbox(object);
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return VelmirObjectGetClass(object);
}

ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return VelmirObjectGetVirtualMethod(object, method);
}

const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    return VelmirClassGetName(klass);
}

const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    return VelmirClassGetNamespace(klass);
}

ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass)
{
    return VelmirClassGetParent(klass);
}

ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass)
{
    return VelmirClassGetDeclaringType(klass);
}

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass)
{
    return VelmirClassGetImage(klass);
}

const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass)
{
    return VelmirClassGetAssemblyName(klass);
}

uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass)
{
    return VelmirClassGetFlags(klass);
}

uint32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass)
{
    return VelmirClassInstanceSize(klass);
}

uint32_t ScriptingClassGetValueSize(ScriptingClassPtr klass)
{
    return VelmirClassValueSize(klass);
}

bool ScriptingClassIsEnum(ScriptingClassPtr klass)
{
    return VelmirClassIsEnum(klass);
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return VelmirClassIsValueType(klass);
}

bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    return VelmirClassIsInterface(klass);
}

bool ScriptingClassIsAbstract(ScriptingClassPtr klass)
{
    return VelmirClassIsAbstract(klass);
}

bool ScriptingClassIsGeneric(ScriptingClassPtr klass)
{
    return VelmirClassIsGeneric(klass);
}

bool ScriptingClassIsGenericInstance(ScriptingClassPtr klass)
{
    return VelmirClassIsGenericInstance(klass);
}

bool ScriptingClassIsBlittable(ScriptingClassPtr klass)
{
    return VelmirClassIsBlittable(klass);
}

// WrapperOfClass uses this as its type test and counts on a class being accepted as a subclass of
// itself.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return VelmirClassIsSubclassOf(klass, parent, true);
}

bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return VelmirClassHasParent(klass, parent);
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return VelmirClassHasAttribute(klass, attributeClass);
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    // The iterator is the runtime's cursor: it must start as null, and each call advances it
    // through its address until a null method ends the loop.
    void* iterator = nullptr;
    while (ScriptingMethodPtr method = VelmirClassGetMethods(klass, &iterator))
        out.push_back(method);
}

// Appends to the array without clearing it, so a caller can gather the fields of several classes,
// for instance while walking up the parents.
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
{
    void* iterator = nullptr;
    while (ScriptingFieldPtr field = VelmirClassGetFields(klass, &iterator))
        out.push_back(field);
}

// Nested classes found here are not searched in turn; a caller who wants deeper levels must call
// again for each one.
void ScriptingClassGetNestedClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    void* iterator = nullptr;
    while (ScriptingClassPtr nested = VelmirClassGetNestedTypes(klass, &iterator))
        out.push_back(nested);
}

ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name)
{
    return VelmirClassGetFieldFromName(klass, name);
}

ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass)
{
    return VelmirClassGetType(klass);
}

ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass)
{
    // A null class is answered with null before its type is looked up.
    // ScriptingClassFromSystemType goes the opposite way with the same rule.
    return klass != nullptr ? VelmirTypeGetObject(VelmirClassGetType(klass)) : nullptr;
}

ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    return systemType != nullptr ? VelmirClassFromType(VelmirTypeFromObject(systemType)) : nullptr;
}

uint32_t ScriptingClassGetValueSizeFromSystemType(ScriptingObjectPtr systemType)
{
    // The instance size counts the object header, which an unboxed value does not have. With a
    // 16-byte header, an instance size of 28 gives a value of 12 bytes. The subtraction is
    // unsigned, so the type must be one whose instance size includes the header.
    return VelmirClassInstanceSize(ScriptingClassFromSystemType(systemType)) - static_cast<uint32_t>(kScriptingObjectHeaderSize);
}

// Managed metadata names of generic types end in a backtick and the number of type parameters,
// hence the 2 for key and value. A class derived from the dictionary has its own name and does not
// match.
bool ScriptingClassIsDictionary(ScriptingClassPtr klass)
{
    return IsCorlibClassNamed(klass, "Dictionary`2");
}

bool ScriptingClassIsList(ScriptingClassPtr klass)
{
    return IsCorlibClassNamed(klass, "List`1");
}

// Finds the list's backing array field by its position instead of its name, which ties it to the
// field order of the core library's List class. Any other class gives null.
ScriptingFieldPtr ScriptingListItemsField(ScriptingClassPtr klass)
{
    if (!ScriptingClassIsList(klass))
        return nullptr;
    void* iterator = nullptr;
    while (ScriptingFieldPtr field = VelmirClassGetFields(klass, &iterator))
    {
        // An offset equal to the header size marks the first instance field, since nothing else
        // lies between the header and the fields.
        if (VelmirFieldGetOffset(field) == static_cast<int32_t>(kScriptingObjectHeaderSize))
            return field;
    }
    return nullptr;
}

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return VelmirFieldGetName(field);
}

uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return VelmirFieldGetFlags(field);
}

ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field)
{
    return VelmirFieldGetParent(field);
}

int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return VelmirFieldGetOffset(field);
}

ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return VelmirFieldGetType(field);
}

bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return VelmirFieldHasAttribute(field, attributeClass);
}

const char* ScriptingMethodGetName(ScriptingMethodPtr method)
{
    return VelmirMethodGetName(method);
}

int ScriptingMethodGetParameterCount(ScriptingMethodPtr method)
{
    return VelmirMethodGetParamCount(method);
}

ScriptingTypePtr ScriptingMethodGetParameterType(ScriptingMethodPtr method, int index)
{
    return VelmirMethodGetParam(method, index);
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method)
{
    return VelmirMethodGetReturnType(method);
}

ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method)
{
    return VelmirMethodGetClass(method);
}

bool ScriptingMethodIsInstance(ScriptingMethodPtr method)
{
    return VelmirMethodIsInstance(method);
}

bool ScriptingMethodIsGenericDefinition(ScriptingMethodPtr method)
{
    return VelmirMethodIsGenericDefinition(method);
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return VelmirMethodHasAttribute(method, attributeClass);
}

ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type)
{
    return VelmirClassFromType(type);
}

int ScriptingTypeGetTypeCode(ScriptingTypePtr type)
{
    return VelmirTypeGetTypeCode(type);
}

// Reduces an array type to the class of its elements, so callers can treat a field of type T and
// one of type T[] alike. When there is no element class, the type's own class is returned.
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    ScriptingClassPtr klass = VelmirClassFromType(type);
    ScriptingClassPtr element = VelmirClassGetElementClass(klass);
    return element != nullptr ? element : klass;
}

// The caller owns the returned text and must hand it to ScriptingFreeTypeName when done with it.
char* ScriptingTypeGetName(ScriptingTypePtr type)
{
    return VelmirTypeGetName(type);
}

void ScriptingFreeTypeName(char* name)
{
    // The name is released by the runtime's own function because the runtime allocated it; the
    // engine's KORVA_FREE does not apply to it.
    VelmirFree(name);
}

bool ScriptingTypeEquals(ScriptingTypePtr a, ScriptingTypePtr b)
{
    return VelmirTypeEquals(a, b);
}

ScriptingDomainPtr ScriptingGetCurrentDomain()
{
    return VelmirDomainGet();
}

ScriptingAssemblyPtr ScriptingDomainOpenAssembly(ScriptingDomainPtr domain, const char* fileName)
{
    // Opening an assembly is restricted to the main thread; the plain lookups that follow it carry
    // no such assertion.
    KORVA_ASSERT_MAIN_THREAD();
    return VelmirDomainAssemblyOpen(domain, fileName);
}

ScriptingImagePtr ScriptingAssemblyGetImage(ScriptingAssemblyPtr assembly)
{
    return VelmirAssemblyGetImage(assembly);
}

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return VelmirClassFromName(image, nameSpace, name);
}

ScriptingImagePtr ScriptingGetCorlibImage()
{
    // This is the same image that IsCorlibClassNamed compares against when it recognises lists and
    // dictionaries.
    return VelmirGetCorlib();
}

bool ScriptingThreadIsAttached()
{
    // A thread counts as attached when the runtime has a thread object for it, so a caller can
    // test this before using ScriptingThreadAttach.
    return VelmirThreadCurrent() != nullptr;
}

ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    return VelmirThreadAttach(domain);
}

// The engine's marker for script garbage collections, linked into the process-wide marker list at load.
ProfilerMarker gProfilerMarkerGCCollect(kProfilerCategoryGC, "GC.Collect", kProfilerMarkerFlagEngine);

void ScriptingCollectGarbage()
{
    VelmirGCCollect();
}

// Opens a liveness pass and returns the state that the other liveness functions take. The order is
// begin, then searches from objects or statics, then ScriptingLivenessEnd. The user data is passed
// along for the callbacks, so it must stay valid for the whole pass.
VelmirLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int capacity, ScriptingLivenessCallback callback,
                                            void* userData, ScriptingLivenessWorldHook onWorldStopped,
                                            ScriptingLivenessWorldHook onWorldStarted)
{
    return VelmirLivenessBegin(filter, capacity, callback, userData, onWorldStopped, onWorldStarted);
}

void ScriptingLivenessFromObject(VelmirLivenessState* state, ScriptingObjectPtr root)
{
    VelmirLivenessFromObject(state, root);
}

// Complements the search from a single root: objects held only by static fields are reached this
// way.
void ScriptingLivenessFromStatics(VelmirLivenessState* state)
{
    VelmirLivenessFromStatics(state);
}

// Ends the pass; the state must not be given to the search functions afterwards.
void ScriptingLivenessEnd(VelmirLivenessState* state)
{
    VelmirLivenessEnd(state);
}
