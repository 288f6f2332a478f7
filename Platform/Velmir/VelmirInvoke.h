// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Calls into managed methods. A managed exception never leaves these functions: it is handed back in the
// exception slot, or reported as unhandled when the caller gave none. Argument arrays and the exception slot
// belong on the caller's stack, where the collector sees the references they hold.
#pragma once

struct VelmirObject;
struct VelmirMethod;
struct VelmirException;

/// Runs `method`. `object` is the receiver of an instance method: a managed object, or for methods of value
/// types the address of the value data; it is ignored for static methods. Virtual and interface methods
/// dispatch to the receiver's override. `arguments` holds one slot per parameter (see VelmirThunk.h: values by
/// address, references as themselves, by-reference parameters as the variable's address). Returns the result,
/// boxed for value types, null for void. On a managed exception (also NullReferenceException for a missing
/// receiver, MissingMethodException for a method without body) the result is null and the exception goes to
/// `*exception` when given, else it is reported as unhandled. `*exception` is cleared first. Null method:
/// error log, null. Attached threads.
VelmirObject* VelmirRuntimeInvoke(const VelmirMethod* method, void* object, void** arguments, VelmirException** exception);
/// Same, with every argument as a managed object: values boxed (a null box passes the default value),
/// references as themselves. A count that differs from the parameter count, or an argument of the wrong class,
/// raises ArgumentException into the slot. By-reference arguments point into `arguments`: a reference written
/// by the method replaces the array entry, a value is written into its box.
VelmirObject* VelmirRuntimeInvokeConvertArgs(const VelmirMethod* method, void* object, VelmirObject** arguments,
                                             int argumentCount, VelmirException** exception);
