// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The persistent object store of one write (DataBuilder.cpp, SceneWriter.cpp). Main thread.
#pragma once

#include "Runtime/BaseClasses/PersistentObjectStore.h"

// Sets the store for the scope of one write and puts the previous one back.
class ScopedPersistentObjectStore
{
public:
    explicit ScopedPersistentObjectStore(IPersistentObjectStore* store) : m_Previous(GetPersistentObjectStore())
    {
        SetPersistentObjectStore(store);
    }
    ~ScopedPersistentObjectStore() { SetPersistentObjectStore(m_Previous); }

private:
    IPersistentObjectStore* m_Previous;
};
