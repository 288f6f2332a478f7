// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Delegates: System.Delegate and System.MulticastDelegate, delegate types, and their native entry points.
//
// A delegate type is a class derived from System.MulticastDelegate with an Invoke method whose signature
// the delegate's targets share. A delegate is immutable: Combine and Remove make new delegates and never
// change their operands, so fields holding delegates are updated with Interlocked.CompareExchange when
// several threads touch them.
#pragma once

#include <initializer_list>

#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"

struct VelmirArray;
struct VelmirException;

// System.Delegate / System.MulticastDelegate. A single delegate holds its target and method and no list; a
// combined one holds the flat list of single delegates in call order (its own target and method are those
// of the last entry).
struct VelmirDelegate : VelmirObject
{
    VelmirObject* m_Target;        // null for static methods
    const VelmirMethod* m_Method;  // the method called
    VelmirArray* m_InvocationList; // Delegate[] of two or more single delegates; null for a single delegate
};
VELMIR_ASSERT_OFFSET(VelmirDelegate, m_Target, 16)
VELMIR_ASSERT_OFFSET(VelmirDelegate, m_Method, 24)
VELMIR_ASSERT_OFFSET(VelmirDelegate, m_InvocationList, 32)

/// Registers a delegate type (a sealed class derived from System.MulticastDelegate) with an Invoke method of
/// the signature; main thread, while the assembly loads. `definition.parent` and `size` are ignored.
VelmirClass* VelmirDelegateTypeRegister(VelmirImage* image, VelmirClassDefinition definition, const VelmirType* returnType,
                                        std::initializer_list<VelmirParameterDefinition> parameters);
/// The Invoke method of a delegate type; null for other classes.
const VelmirMethod* VelmirDelegateTypeGetInvoke(const VelmirClass* delegateClass);
/// New delegate of the type over the method: `target` is the receiver of an instance method (null for a
/// static method). Raises ArgumentException when the method's signature does not match the type's Invoke,
/// or when an instance method gets no target; attached threads.
VelmirDelegate* VelmirDelegateCreate(VelmirClass* delegateClass, VelmirObject* target, const VelmirMethod* method);
/// The invocation list of `a` followed by that of `b` (either may be null). Raises ArgumentException when
/// both are set and of different types.
VelmirDelegate* VelmirDelegateCombine(VelmirDelegate* a, VelmirDelegate* b);
/// `source` without the last occurrence of `value`'s invocation list as a contiguous run; `source` itself
/// when the run is absent; null when nothing remains.
VelmirDelegate* VelmirDelegateRemove(VelmirDelegate* source, VelmirDelegate* value);
/// Same type and equal invocation lists (entries equal by target reference and method).
bool VelmirDelegateEquals(const VelmirDelegate* a, const VelmirDelegate* b);
/// Number of entries of the invocation list (1 for a single delegate, 0 for null).
int VelmirDelegateGetInvocationCount(const VelmirDelegate* d);
/// Entry `index` of the invocation list; null when out of range.
VelmirDelegate* VelmirDelegateGetInvocationEntry(const VelmirDelegate* d, int index);
/// Calls every entry in order with the argument slots (as VelmirRuntimeInvoke takes them) and returns the
/// last entry's result. An exception stops the walk: it goes to `*exception` when given, else it is
/// reported as unhandled. A null delegate raises NullReferenceException; attached threads.
VelmirObject* VelmirDelegateInvoke(VelmirDelegate* d, void** arguments, VelmirException** exception);
