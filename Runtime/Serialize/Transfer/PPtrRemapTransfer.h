// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The reference-remapping kind: runs an object's Transfer function without any stream, hands every object
// reference to a GenerateIDFunctor in declaration order and, when writing back, stores the answer in the
// reference. Duplication points copies at copies with it; the collectors follow references with it.
#pragma once

#include <cstddef>
#include <utility>

#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class PPtrRemapTransfer : public TransferBase
{
public:
    /// A walk with the given transfer flags; with `writeBack` every reference takes the functor's answer.
    /// The functor is set afterwards with SetGenerateIDFunctor.
    PPtrRemapTransfer(TransferFlags flags, bool writeBack);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return true; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    /// True when references take the functor's answers.
    bool IsWritingBack() const { return m_WriteBack; }

    /// Pushes `flags` ORed with the current meta flags; the result becomes current.
    void PushMetaFlag(TransferMetaFlags flags);
    /// Drops the top entry; the one below becomes current. The bottom entry (0) is never dropped.
    void PopMetaFlag();
    TransferMetaFlags GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }

    /// One reference: the functor gets its ID with the current meta flags; the answer is stored when writing
    /// back. The functor must be set.
    void RemapReference(InstanceID& id);

    /// One named field. Only references do anything; compound values pass the walk on to their own Transfer
    /// with the field's meta flags pushed around it, so nested references see them.
    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)name;
        if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            if (metaFlags != kNoMetaFlags)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != kNoMetaFlags)
                PopMetaFlag();
        }
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    /// Basic values hold no references.
    template <class T> void TransferBasicData(T& data) { (void)data; }

    /// Each element in order with meta flags 0, under the array's own meta flags; arrays of basic values are
    /// skipped whole.
    template <class Container> void TransferSTLStyleArray(Container& container, TransferMetaFlags metaFlags)
    {
        using Element = typename Container::value_type;
        if constexpr (!SerializeTraits<Element>::kIsBasicType)
        {
            if (metaFlags != kNoMetaFlags)
                PushMetaFlag(metaFlags);
            for (Element& element : container)
                Transfer(element, "data");
            if (metaFlags != kNoMetaFlags)
                PopMetaFlag();
        }
    }

    /// Each pair in map order: "first", then "second". A key that takes a new value moves to its new place in
    /// the map once the walk is over; should it collide with another key, the entry already there stays and
    /// the moved one is reported and dropped.
    template <class Map> void TransferSTLStyleMap(Map& map, TransferMetaFlags metaFlags);

    // Alignment, raw data and streaming information carry no references.
    void Align() {}
    template <class... Arguments> void TransferTypelessDataHeader(Arguments&&...) {}
    template <class... Arguments> void TransferTypelessData(Arguments&&...) {}
    template <class... Arguments> void TransferStreamingInfo(Arguments&&...) {}

private:
    static void ReportDroppedMapEntries(size_t count);

    GenerateIDFunctor* m_Functor = nullptr;
    dynamic_array<TransferMetaFlags> m_MetaFlagStack;
    TransferMetaFlags m_CurrentMetaFlags = kNoMetaFlags;
    bool m_WriteBack;
};

template <class Map> void PPtrRemapTransfer::TransferSTLStyleMap(Map& map, TransferMetaFlags metaFlags)
{
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    if constexpr (!SerializeTraits<Key>::kIsBasicType || !SerializeTraits<Value>::kIsBasicType)
    {
        if (metaFlags != kNoMetaFlags)
            PushMetaFlag(metaFlags);
        Map movedEntries(map.key_comp());
        size_t droppedCount = 0;
        for (auto entry = map.begin(); entry != map.end();)
        {
            auto next = std::next(entry);
            Key key = entry->first;
            Transfer(key, "first");
            Transfer(entry->second, "second");
            // Keys are const inside the map: a changed key is re-inserted after the walk so that every entry
            // is visited exactly once.
            if (map.key_comp()(key, entry->first) || map.key_comp()(entry->first, key))
            {
                auto node = map.extract(entry);
                node.key() = std::move(key);
                if (!movedEntries.insert(std::move(node)).inserted)
                    ++droppedCount;
            }
            entry = next;
        }
        map.merge(movedEntries);
        droppedCount += movedEntries.size();
        if (droppedCount != 0)
            ReportDroppedMapEntries(droppedCount);
        if (metaFlags != kNoMetaFlags)
            PopMetaFlag();
    }
}
