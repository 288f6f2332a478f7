// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// References of native code to things the scripting runtime owns. All are plain borrowed pointers: the engine
// counts no references, and a managed object kept beyond one call is held through a ScriptingObjectHandle.
#pragma once

struct VelmirObject; // a managed object of the scripting runtime; opaque here
struct VelmirArray;
struct VelmirString;
struct VelmirClass;
struct VelmirMethod;
struct VelmirField;
struct VelmirType;
struct VelmirImage;
struct VelmirException;
struct VelmirDomain;
struct VelmirAssembly;
struct VelmirThread;

using ScriptingObjectPtr = VelmirObject*;
using ScriptingArrayPtr = VelmirArray*;
using ScriptingStringPtr = VelmirString*;
using ScriptingClassPtr = VelmirClass*;
using ScriptingMethodPtr = const VelmirMethod*;
using ScriptingFieldPtr = VelmirField*;
// A runtime type descriptor: a class, a primitive, an array or a by-reference type.
using ScriptingTypePtr = const VelmirType*;
using ScriptingImagePtr = VelmirImage*;
using ScriptingExceptionPtr = VelmirException*;
using ScriptingDomainPtr = VelmirDomain*;
using ScriptingAssemblyPtr = VelmirAssembly*;
using ScriptingThreadPtr = VelmirThread*;
