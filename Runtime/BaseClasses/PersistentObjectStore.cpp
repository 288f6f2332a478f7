// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>

namespace
{
// Holds the one process-wide pointer to the installed store and forwards loads and ID translations
// through it. Each forwarding function copies the pointer into a local once, so its null test and
// its call use the same store even if another thread swaps the pointer in between. The store is
// borrowed: nothing here deletes it.
std::atomic<IPersistentObjectStore*> s_PersistentObjectStore{nullptr};
}

void SetPersistentObjectStore(IPersistentObjectStore* store)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Pairs with the acquire load in the getter: a thread that sees the new pointer also sees
    // everything written to the store before it was installed.
    s_PersistentObjectStore.store(store, std::memory_order_release);
}

IPersistentObjectStore* GetPersistentObjectStore()
{
    return s_PersistentObjectStore.load(std::memory_order_acquire);
}

Object* LoadPersistentObject(InstanceID id)
{
    if (id <= 0)
        return nullptr;
    IPersistentObjectStore* store = GetPersistentObjectStore();
    return store != nullptr ? store->LoadObject(id) : nullptr;
}

LocalFileReference InstanceIDToFileReference(InstanceID id)
{
    IPersistentObjectStore* store = GetPersistentObjectStore();
    if (id == kInstanceIDNone || store == nullptr)
        return LocalFileReference();
    return store->InstanceIDToFileReference(id);
}

InstanceID FileReferenceToInstanceID(const LocalFileReference& reference)
{
    IPersistentObjectStore* store = GetPersistentObjectStore();
    // Both fields must be zero to mean no reference: {0, 5} is object 5 of the file itself and is
    // forwarded.
    if ((reference.m_FileID == 0 && reference.m_PathID == 0) || store == nullptr)
        return kInstanceIDNone;
    return store->FileReferenceToInstanceID(reference);
}

InstanceID PathAndLocalIDToInstanceID(const char* path, int64_t localID)
{
    IPersistentObjectStore* store = GetPersistentObjectStore();
    return store != nullptr ? store->PathAndLocalIDToInstanceID(path, localID) : kInstanceIDNone;
}
