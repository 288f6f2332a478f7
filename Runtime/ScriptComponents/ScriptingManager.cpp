// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptingManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Threads/Thread.h"

// Keeps the scripting system's lookup state: reference-counted script caches by class key, the
// list of script assets, the assembly lists and the maps between native types and managed classes.
// A mutex guards the cache map, which owns one reference per cache, while each successful find
// adds one for the caller. The script list and the class-to-native map are searched by bisection
// and therefore must stay sorted.
ScriptingManager::ScriptingManager(MemLabelId label)
    : GlobalGameManager(label), m_Scripts(kMemScriptManager), m_CommonClasses(), m_ClassesByNativeType(kMemScriptManager),
      m_NativeTypesByClass(kMemScriptManager), m_AssemblyNames(kMemScriptManager), m_AssemblyTypes(kMemScriptManager),
      m_Images(kMemScriptManager)
{
}

ScriptingManager::~ScriptingManager() = default;

ScriptAssetCache* ScriptingManager::FindScriptCache(ScriptingClassPtr klass) const
{
    const uint64_t key = GetScriptClassKey(klass);
    Mutex::ScopedLock lock(m_ScriptCachesMutex);
    const auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end() || found->second == nullptr)
        return nullptr;
    // Retained under the lock: an erase decides under the same lock, so it sees this reference and keeps the cache.
    // The map holds its reference already: a plain count, never the first retain's hand-over to the map.
    found->second->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return found->second;
}

bool ScriptingManager::InsertScriptCache(ScriptAssetCache* cache)
{
    const uint64_t key = cache->GetClassKey();
    Mutex::ScopedLock lock(m_ScriptCachesMutex);
    ScriptAssetCache*& entry = m_ScriptCaches[key];
    // An entry holding null counts as free. If another cache is stored, it stays and the map takes
    // no reference to the new one.
    if (entry == nullptr)
        entry = cache;
    // Also true when this same cache was stored before; the map then still counts a single
    // reference.
    return entry == cache;
}

void ScriptingManager::RemoveUnusedScriptCache(uint64_t classKey)
{
    KORVA_ASSERT_MAIN_THREAD();
    ScriptAssetCache* cache = nullptr;
    {
        Mutex::ScopedLock lock(m_ScriptCachesMutex);
        const auto found = m_ScriptCaches.find(classKey);
        // One reference is the map's own, so a count of 2 means somebody still uses the cache.
        // Test and erase share one lock, so FindScriptCache cannot hand the cache out in between.
        if (found == m_ScriptCaches.end() || found->second == nullptr || found->second->GetRefCount() >= 2)
            return;
        cache = found->second;
        m_ScriptCaches.erase(found);
    }
    // Released after the lock is dropped, so that a release reaching back into the map does not
    // meet a mutex this thread holds.
    ScriptAssetCache::Release(cache);
}

size_t ScriptingManager::GetScriptCacheCount() const
{
    Mutex::ScopedLock lock(m_ScriptCachesMutex);
    return m_ScriptCaches.size();
}

void ScriptingManager::ReleaseScriptCaches()
{
    // Emptied first, so that releases reaching back into the map find nothing to erase.
    ScriptCacheMap caches;
    {
        Mutex::ScopedLock lock(m_ScriptCachesMutex);
        caches.swap(m_ScriptCaches);
    }
    for (const auto& [key, cache] : caches)
        ScriptAssetCache::Release(cache);
}

void ScriptingManager::SetAssemblyList(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_AssemblyNames.assign(names.begin(), names.end());
    m_AssemblyTypes.assign(types.begin(), types.end());
}

void ScriptingManager::AddScript(PPtr<ScriptAsset> script)
{
    KORVA_ASSERT_MAIN_THREAD();
    // The first element not less than the script is both where a duplicate would be and where
    // insertion keeps the order: 5 goes before the 7 in 3, 7.
    PPtr<ScriptAsset>* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), script);
    if (position != m_Scripts.end() && *position == script)
        return;
    m_Scripts.insert(position, script);
}

void ScriptingManager::SortScripts()
{
    // Only neighbouring duplicates are removed, so sorting comes first: 7, 3, 7 becomes 3, 7, 7
    // and then 3, 7.
    std::sort(m_Scripts.begin(), m_Scripts.end());
    PPtr<ScriptAsset>* last = std::unique(m_Scripts.begin(), m_Scripts.end());
    m_Scripts.resize_uninitialized(static_cast<size_t>(last - m_Scripts.begin()));
}

ScriptingClassPtr ScriptingManager::GetClassForNativeType(const Type* type) const
{
    return type != nullptr ? GetClassForRuntimeTypeIndex(type->runtimeTypeIndex) : nullptr;
}

ScriptingClassPtr ScriptingManager::GetClassForRuntimeTypeIndex(uint32_t runtimeTypeIndex) const
{
    // The bounds test also covers a map that has not been filled yet.
    return runtimeTypeIndex < m_ClassesByNativeType.size() ? m_ClassesByNativeType[runtimeTypeIndex] : nullptr;
}

const Type* ScriptingManager::GetNativeTypeForClass(ScriptingClassPtr klass) const
{
    // std::less orders unrelated pointers consistently, which a plain less-than does not
    // guarantee; the map must be sorted by that same order.
    const NativeTypeForClass* position = std::lower_bound(m_NativeTypesByClass.begin(), m_NativeTypesByClass.end(), klass,
                                                          [](const NativeTypeForClass& entry, ScriptingClassPtr key)
                                                          { return std::less<ScriptingClassPtr>()(entry.klass, key); });
    // The search stops at the next greater class when `klass` is absent, so the hit has to be
    // confirmed.
    if (position == m_NativeTypesByClass.end() || position->klass != klass)
        return nullptr;
    return position->nativeType;
}
