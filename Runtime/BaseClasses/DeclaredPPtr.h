// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A persistent reference to a class that this program only declares: its code lives in a library that is not
// linked here (shaders, materials, ...). A PPtr<T> takes its type-tree name "PPtr<ClassName>" from T's
// registration, which such a class does not have, so this reference carries the name itself. Everything else
// is PPtr<T>'s: the instance ID, the serialized pair {m_FileID, m_PathID} with its meta flags, remapping, and
// following the reference, which compiles only where T is defined. Once T is registered, PPtr<T> gives the
// same name and the two are interchangeable in stored data.
#pragma once

#include "Runtime/BaseClasses/PPtr.h"

// `kTypeName` is the full reference type name ("PPtr<Shader>"), a namespace-scope character array.
template <typename T, const char* kTypeName> class DeclaredPPtr : public PPtr<T>
{
public:
    DeclaredPPtr() = default;
    explicit DeclaredPPtr(InstanceID id) : PPtr<T>(id) {}

    static const char* GetTypeString() { return kTypeName; }
};
