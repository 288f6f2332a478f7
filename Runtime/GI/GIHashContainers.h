// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Hash128-keyed containers of the realtime GI: sets (and records with a key first) that take insertions in any
// order and sort once before the next read, with an order-independent content hash that tells in one comparison
// whether two sets differ; and a plain sorted vector. Keys order by the first 64-bit word, then the second, both
// unsigned. Single-threaded: even reads sort and may write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"

/// The GI key order: first word, then second, unsigned.
inline bool Hash128KeyLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

/// A record with a 16-byte value after its key.
struct SortedHashMapElement
{
    Hash128 key;
    uint8_t value[16];
};

/// A light record: the key and 120 bytes the GI runtime fills.
struct LightRecordElement
{
    Hash128 key;
    uint8_t record[120];
};
static_assert(sizeof(LightRecordElement) == 136);

/// Keys and records added in any order; every read sorts first (ascending, one element per key, the first of a
/// run kept).
template <class Element> class LazySortedHashContainer
{
public:
    struct DifferenceResult
    {
        dynamic_array<Hash128> added;   // in the requested set only
        dynamic_array<Hash128> removed; // in the current set only
    };

    explicit LazySortedHashContainer(MemLabelId label = kMemDynamicArray) : m_Elements(label) {}

    /// Appends a zeroed element for the caller to fill; the container becomes unsorted.
    Element& Push()
    {
        m_Elements.push_back(Element{}); // value-initialised: key and record bytes zero
        MarkChanged();
        return m_Elements.back();
    }
    void PushKey(const Hash128& key) { KeyOf(Push()) = key; }
    void Assign(const dynamic_array<Element>& source)
    {
        m_Elements.assign(source.begin(), source.end());
        MarkChanged();
    }
    void Sort()
    {
        if (m_NeedsSort && m_Elements.size() >= 2)
        {
            std::stable_sort(m_Elements.begin(), m_Elements.end(),
                             [](const Element& a, const Element& b) { return Hash128KeyLess(KeyOf(a), KeyOf(b)); });
            auto last = std::unique(m_Elements.begin(), m_Elements.end(),
                                    [](const Element& a, const Element& b) { return KeyOf(a) == KeyOf(b); });
            m_Elements.erase(last, m_Elements.end());
        }
        m_NeedsSort = false;
    }
    /// The element with `key`, or null.
    Element* Find(const Hash128& key)
    {
        Sort();
        auto it = std::lower_bound(m_Elements.begin(), m_Elements.end(), key,
                                   [](const Element& element, const Hash128& wanted)
                                   { return Hash128KeyLess(KeyOf(element), wanted); });
        return it != m_Elements.end() && KeyOf(*it) == key ? &*it : nullptr;
    }
    /// Removes the key's element by moving the last element into its slot; the next read sorts again.
    void Erase(const Hash128& key)
    {
        Element* found = Find(key);
        if (found == nullptr)
            return;
        if (m_Elements.size() > 1)
            *found = m_Elements.back();
        m_Elements.pop_back();
        MarkChanged();
    }
    /// Chained 128-bit hashes of the sorted keys; zero when empty.
    const Hash128& GetContentHash()
    {
        Sort();
        if (m_HashStale)
        {
            uint64_t seeds[2] = {0, 0};
            for (const Element& element : m_Elements)
                SpookyHash::Hash128(&KeyOf(element), sizeof(Hash128), &seeds[0], &seeds[1]);
            m_ContentHash.u64[0] = seeds[0];
            m_ContentHash.u64[1] = seeds[1];
            m_HashStale = false;
        }
        return m_ContentHash;
    }
    /// The keys to add and remove to turn this set into `requested`; 0 at once when the content hashes agree.
    int Difference(LazySortedHashContainer& requested, DifferenceResult& out)
    {
        if (GetContentHash() == requested.GetContentHash())
            return 0;
        size_t i = 0;
        size_t j = 0;
        while (i < m_Elements.size() || j < requested.m_Elements.size())
        {
            if (j == requested.m_Elements.size() ||
                (i < m_Elements.size() && Hash128KeyLess(KeyOf(m_Elements[i]), KeyOf(requested.m_Elements[j]))))
                out.removed.push_back(KeyOf(m_Elements[i++]));
            else if (i == m_Elements.size() || Hash128KeyLess(KeyOf(requested.m_Elements[j]), KeyOf(m_Elements[i])))
                out.added.push_back(KeyOf(requested.m_Elements[j++]));
            else
                ++i, ++j;
        }
        return static_cast<int>(out.added.size() + out.removed.size());
    }
    void Clear()
    {
        m_Elements.clear_dealloc();
        MarkChanged();
    }

    size_t size()
    {
        Sort();
        return m_Elements.size();
    }
    const Element* begin()
    {
        Sort();
        return m_Elements.data();
    }
    const Element* end()
    {
        Sort();
        return m_Elements.data() + m_Elements.size();
    }
    /// The elements in their current (possibly unsorted) order, without sorting.
    const dynamic_array<Element>& GetUnsortedElements() const { return m_Elements; }

private:
    static Hash128& KeyOf(Element& element)
    {
        if constexpr (std::is_same_v<Element, Hash128>)
            return element;
        else
            return element.key;
    }
    static const Hash128& KeyOf(const Element& element)
    {
        if constexpr (std::is_same_v<Element, Hash128>)
            return element;
        else
            return element.key;
    }
    void MarkChanged()
    {
        m_NeedsSort = true;
        m_HashStale = true;
    }

    dynamic_array<Element> m_Elements;
    bool m_NeedsSort = false;
    Hash128 m_ContentHash;
    bool m_HashStale = false;
};

using SortedHashSet = LazySortedHashContainer<Hash128>;
using SortedHashMap = LazySortedHashContainer<SortedHashMapElement>;
using LightRecordSet = LazySortedHashContainer<LightRecordElement>;

/// Hash128 keys kept ascending without duplicates (GI label).
class SortedHash128Vector
{
public:
    SortedHash128Vector() : m_Keys(kMemGI) {}
    /// The key's position and whether it was inserted (false: it was present).
    std::pair<size_t, bool> InsertUnique(const Hash128& key)
    {
        const size_t position = LowerBound(key);
        if (position < m_Keys.size() && m_Keys[position] == key)
            return {position, false};
        m_Keys.insert(m_Keys.begin() + position, key);
        return {position, true};
    }
    bool Erase(const Hash128& key)
    {
        const size_t position = LowerBound(key);
        if (position == m_Keys.size() || !(m_Keys[position] == key))
            return false;
        m_Keys.erase(m_Keys.begin() + position);
        return true;
    }
    const dynamic_array<Hash128>& GetKeys() const { return m_Keys; }

private:
    size_t LowerBound(const Hash128& key) const
    {
        return static_cast<size_t>(std::lower_bound(m_Keys.begin(), m_Keys.end(), key, Hash128KeyLess) - m_Keys.begin());
    }

    dynamic_array<Hash128> m_Keys;
};
