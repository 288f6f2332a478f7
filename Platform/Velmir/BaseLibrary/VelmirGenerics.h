// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Instances of generic classes. A generic definition registers one maker; every instance of it is made by
// that maker through one path, which native code, the base library and Type.MakeGenericType all use.
//
// Ahead-of-time code needs its own copy of a generic class for each value-type argument, so instances with a
// value-type argument exist only when the code that uses them registered them ahead
// (VelmirGenericInstanceRegister, during its assembly's loading). Instances over reference types share one
// implementation parameterised by the element class and are made on the first request from any thread.
#pragma once

#include <initializer_list>
#include <span>

struct VelmirClass;
struct VelmirType;

/// Makes the instance of `definition` for the type arguments: registers the class (VelmirImageAddClass with
/// the definition and arguments) and its members. Returns null after an error log when it cannot.
using VelmirGenericMaker = VelmirClass* (*)(VelmirClass* definition, std::span<const VelmirType* const> arguments);

/// Installs the maker of a generic definition; main thread, while its assembly loads.
void VelmirGenericSetMaker(VelmirClass* definition, VelmirGenericMaker maker);
/// The instance of `definition` for the arguments: the existing one, or a new one when every argument is a
/// reference type. Null after an error log for a class that is not a generic definition, a wrong argument
/// count, a definition without maker, or a value-type argument that nobody registered ahead; any attached thread.
VelmirClass* VelmirGenericInstanceGet(VelmirClass* definition, std::span<const VelmirType* const> arguments);
VelmirClass* VelmirGenericInstanceGet(VelmirClass* definition, std::initializer_list<const VelmirType*> arguments);
/// Makes (or returns) the instance for any arguments, value types included; main thread, at registration.
VelmirClass* VelmirGenericInstanceRegister(VelmirClass* definition, std::span<const VelmirType* const> arguments);
VelmirClass* VelmirGenericInstanceRegister(VelmirClass* definition, std::initializer_list<const VelmirType*> arguments);
