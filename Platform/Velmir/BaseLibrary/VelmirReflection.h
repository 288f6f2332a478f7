// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reflection over the runtime's metadata: System.Type's members, MemberInfo and its kinds, BindingFlags and
// custom attributes, with the native entry points the engine uses for the same lookups.
#pragma once

#include <cstdint>
#include <string>

struct VelmirArray;
struct VelmirClass;
struct VelmirMethod;
struct VelmirObject;

// System.Reflection.BindingFlags.
enum VelmirBindingFlags : int32_t
{
    kVelmirBindingDefault = 0,
    kVelmirBindingIgnoreCase = 1,
    kVelmirBindingDeclaredOnly = 2,
    kVelmirBindingInstance = 4,
    kVelmirBindingStatic = 8,
    kVelmirBindingPublic = 16,
    kVelmirBindingNonPublic = 32,
    kVelmirBindingFlattenHierarchy = 64,
    kVelmirBindingInvokeMethod = 256,
    kVelmirBindingCreateInstance = 512,
    kVelmirBindingGetField = 1024,
    kVelmirBindingSetField = 2048,
    kVelmirBindingGetProperty = 4096,
    kVelmirBindingSetProperty = 8192,
};

/// The class a type name names, as Type.GetType reads it: "Ns.Class", "Ns.Outer+Inner", "Ns.Class[]",
/// generic instances "Ns.Name`1[[Arg, Assembly]]", each optionally followed by ", Assembly" and ignored
/// version, culture and token parts. Without an assembly only the base image is searched. Null when
/// unknown; any attached thread.
VelmirClass* VelmirReflectionFindClass(const char* name);
/// The name Type.FullName gives ("Ns.Outer+Inner", "Ns.Name`1[[Arg, Assembly, ...]]").
std::string VelmirReflectionFullName(const VelmirClass* klass);
/// FullName, the assembly's simple name and the fixed version, culture and token parts.
std::string VelmirReflectionAssemblyQualifiedName(const VelmirClass* klass);
/// A System.Reflection.MethodInfo (ConstructorInfo for constructors) over the method; attached threads.
VelmirObject* VelmirReflectionMethodObject(const VelmirMethod* method);
/// The method of a MethodInfo or ConstructorInfo; null for other objects.
const VelmirMethod* VelmirReflectionMethodOf(const VelmirObject* methodInfo);
/// The custom attributes of the class as Type.GetCustomAttributes(attributeType, inherit) gives them: new
/// instances in an object[], the class's own first, then (with `inherit`) those of its bases that their
/// AttributeUsage lets through; `attributeClass` null takes all. Raises what an attribute's initializer raises;
/// attached threads.
VelmirArray* VelmirReflectionClassAttributes(const VelmirClass* klass, const VelmirClass* attributeClass, bool inherit);
/// The custom attributes of the method as MethodInfo.GetCustomAttributes(attributeType, inherit) gives them (with
/// `inherit`, those of the base definitions it overrides too); same rules as for classes.
VelmirArray* VelmirReflectionMethodAttributes(const VelmirMethod* method, const VelmirClass* attributeClass, bool inherit);
