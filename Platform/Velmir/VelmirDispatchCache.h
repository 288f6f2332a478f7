// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The targets of virtual and interface calls already resolved, by the receiver's class and the called method: a
// call made every frame walks the class chain once. Each thread keeps its own table, so a lookup takes no lock. Any
// change to what classes declare (a class, method or interface registered, an array class made) empties every
// thread's table, so that an override registered later is found and a class made at a freed class's address is
// not mistaken for it.
#pragma once

struct VelmirClass;
struct VelmirMethod;

using VelmirDispatchResolver = const VelmirMethod* (*)(const VelmirClass* klass, const VelmirMethod* method);

/// The target of `method` called on an object of `klass`: the cached one, or `resolve`'s answer, then cached.
const VelmirMethod* VelmirDispatchCacheLookup(const VelmirClass* klass, const VelmirMethod* method,
                                              VelmirDispatchResolver resolve);
/// Forgets every cached target on every thread; called after the metadata changed.
void VelmirDispatchCacheInvalidate();
