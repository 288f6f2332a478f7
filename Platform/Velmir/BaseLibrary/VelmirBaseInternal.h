// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shared by the base library's .cpp files only: its state, registration steps and helpers over values.
#pragma once

#include <cstdint>
#include <forward_list>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <gc/gc_allocator.h>

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"

struct VelmirString;
struct VelmirArray;

struct VelmirBaseState
{
    VelmirBaseClasses classes;
    std::unordered_map<const VelmirClass*, VelmirGenericMaker> makers;
    std::unordered_map<const VelmirClass*, std::vector<VelmirClass*>> instances;
    std::unordered_map<const VelmirClass*, int32_t> hresults;
    // Values of enum members registered through VelmirEnumAddMember (their static fields point here).
    std::forward_list<int64_t> enumValues;
    // System.Object's virtual members, for calls that dispatch to overrides.
    const VelmirMethod* objectEquals = nullptr;
    const VelmirMethod* objectGetHashCode = nullptr;
    const VelmirMethod* objectToString = nullptr;
};

VelmirBaseState& VelmirBase();

// A vector whose storage the collector scans: for managed references made one by one before they land in a
// managed array (plain malloc memory is invisible to the collector, so such objects could be collected).
template <typename T> using BaseTracedVector = std::vector<T, traceable_allocator<T>>;
using BaseObjectList = BaseTracedVector<VelmirObject*>;

// Registration steps, run in this order by the loader.
void VelmirBaseRegisterObject(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterExceptions(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterCollections(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterDelegates(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterPrimitives(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterStrings(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterReflection(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterThreading(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterConsoleIO(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterValueTypes(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterDiagnostics(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterRegex(VelmirImage* image, VelmirBaseState& state);

/// Simple case mapping of one UTF-16 unit: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters.
char16_t VelmirCharToLower(char16_t c);
char16_t VelmirCharToUpper(char16_t c);

constexpr uint32_t kBasePublic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig;
constexpr uint32_t kBaseVirtual = kBasePublic | kVelmirMethodAttributeVirtual;
constexpr uint32_t kBaseStatic = kBasePublic | kVelmirMethodAttributeStatic;
constexpr uint32_t kBaseConstructor = kBasePublic | kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName;
constexpr uint32_t kBaseProtectedVirtual = (kBaseVirtual & ~kVelmirMethodAttributeAccessMask) | kVelmirMethodAttributeFamily;
constexpr uint32_t kBaseProtectedConstructor =
    (kBaseConstructor & ~kVelmirMethodAttributeAccessMask) | kVelmirMethodAttributeFamily;
constexpr uint32_t kBaseClassFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable;

inline const VelmirType* BaseType(VelmirCorlibClass id)
{
    return VelmirCorlibType(id);
}
inline const VelmirType* BaseType(const VelmirClass* klass)
{
    return VelmirClassGetType(klass);
}
/// The type of one-dimensional arrays of the class.
const VelmirType* BaseArrayType(VelmirClass* elementClass);

// One value as it sits in a field, an array element or an argument slot.
struct VelmirElement
{
    VelmirClass* klass = nullptr;
    uint32_t size = 0;
    bool reference = true;
};
VelmirElement BaseElementOf(const VelmirType* type);
/// Address of the value in argument slot `index`: references travel as themselves, values by address.
inline const void* BaseSlotValue(void** arguments, int index, const VelmirElement& element)
{
    return element.reference ? static_cast<const void*>(&arguments[index]) : arguments[index];
}
/// The value at `data` as a method result: the reference itself, or a box of the value.
VelmirObject* BaseResult(const VelmirElement& element, const void* data);
/// The value at `data` as an object: the reference itself, or a box (null when boxing fails).
inline VelmirObject* BaseBox(const VelmirElement& element, const void* data)
{
    return BaseResult(element, data);
}
/// Writes the value of `object` to `data`: a reference (checked against the class), or an unboxed value of
/// that exact class; null stores null or the default value. Raises InvalidCastException on a mismatch.
void BaseUnboxInto(const VelmirElement& element, VelmirObject* object, void* data);

/// Value equality and hash of values of the class at the given addresses. References compare through
/// Object.Equals and hash through Object.GetHashCode (overrides run); floats treat NaN as equal to NaN and
/// 0 as equal to -0; value types compare field by field unless they override Equals.
bool BaseValueEquals(const VelmirClass* klass, const void* a, const void* b);
int32_t BaseValueHash(const VelmirClass* klass, const void* value);
bool BaseObjectEquals(VelmirObject* a, VelmirObject* b);
int32_t BaseObjectHash(VelmirObject* object);
/// Object.ToString of the object (its override); "" for null.
VelmirString* BaseObjectToString(VelmirObject* object);
int32_t BaseIdentityHash(const VelmirObject* object);
int32_t BaseStringHash(const VelmirString* string);
bool BaseStringEquals(const VelmirString* a, const VelmirString* b);

/// Runs the method; a managed exception continues to unwind from here.
VelmirObject* BaseInvoke(const VelmirMethod* method, void* self, void** arguments);

/// The instance class `klass` was made from, with its arguments, or the defaults for the non-generic
/// collections (System.Object for every argument).
VelmirElement BaseGenericElement(const VelmirClass* klass, int index);

// Exceptions the library raises with fixed texts.
[[noreturn]] void BaseRaiseArgument(const char* message, const char* paramName = nullptr);
[[noreturn]] void BaseRaiseArgumentNull(const char* paramName);
[[noreturn]] void BaseRaiseArgumentOutOfRange(const char* paramName, const char* message = nullptr);
[[noreturn]] void BaseRaiseInvalidOperation(const char* message);
[[noreturn]] void BaseRaiseInvalidCast(const char* message);
[[noreturn]] void BaseRaiseFormat(const char* message);
[[noreturn]] void BaseRaiseOverflow(const char* message);
[[noreturn]] void BaseRaiseNotSupported(const char* message);
[[noreturn]] void BaseRaiseKeyNotFound(const char* message);

/// Registers a reference class of the base library; `parent` null means System.Object.
VelmirClass* BaseAddClass(VelmirImage* image, const char* nameSpace, const char* name, uint32_t size,
                          VelmirClass* parent = nullptr, uint32_t flags = kBaseClassFlags);
VelmirClass* BaseAddInterface(VelmirImage* image, const char* nameSpace, const char* name, int genericParameterCount = 0);

/// The instance for the arguments, value types allowed: makers use it for the classes an instance needs
/// (its enumerator, its interfaces), which the instance's own registration covers.
VelmirClass* BaseGenericInstance(VelmirClass* definition, std::span<const VelmirType* const> arguments);
