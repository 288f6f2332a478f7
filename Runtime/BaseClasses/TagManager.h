// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The project's names for the small numbers game objects carry: tags (found by name), the 32 layers (one bit of
// the layer masks of rendering and physics) and the sorting layers that order 2D renderers and canvases. A global
// manager, loaded with the global managers and kept for the whole run. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID; // 0 always denotes the layer "Default"

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

// Map nodes live under the Manager label.
template <typename T> struct TagManagerAllocator
{
    using value_type = T;

    TagManagerAllocator() = default;
    template <typename U> TagManagerAllocator(const TagManagerAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemManager, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemManager, pointer); }

    template <typename U> bool operator==(const TagManagerAllocator<U>&) const { return true; }
};

class TagManager : public GlobalGameManager
{
public:
    static constexpr uint32_t kLayerCount = 32;
    static constexpr uint32_t kFirstUserLayer = 8;
    static constexpr uint32_t kFirstUserTag = 20000;
    static constexpr uint32_t kLastUserTag = 30000;
    static constexpr uint32_t kMainCameraTag = 5;
    // Bit of the write flags: user tags with an empty name are left out.
    static constexpr uint32_t kOmitEmptyTags = 1;

    using TagByName =
        std::map<core::string, uint32_t, std::less<core::string>, TagManagerAllocator<std::pair<const core::string, uint32_t>>>;
    using NameByTag =
        std::map<uint32_t, core::string, std::less<uint32_t>, TagManagerAllocator<std::pair<const uint32_t, core::string>>>;

    explicit TagManager(MemLabelId label);
    ~TagManager() override;

    const Type* GetType() const override { return TypeOf<TagManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    /// The built-in state: tags 0..3 and 5..7, layers "Default", "TransparentFX", "Ignore Raycast", "Water" and "UI",
    /// the sorting layer "Default" (unique ID 0) alone.
    void Reset() override;

    /// Maps the name to the number and the number to the name, each unless already taken (the first registration
    /// wins; a duplicate is logged).
    void RegisterDefaultTag(uint32_t number, const core::string& name);
    /// Maps the name to the layer and stores it as the layer's name, each unless already taken (logged).
    void RegisterDefaultLayer(uint32_t layer, const core::string& name);

    /// The tag's name; the shared empty string for an unknown number.
    const core::string& TagToString(uint32_t number) const;
    /// The tag's number, or -1 for an unknown name.
    int64_t StringToTag(const core::string& name) const;
    /// The layer's name (possibly empty); a layer of 32 or more logs "Layer index out of bounds" and yields the
    /// shared empty string.
    const core::string& LayerToString(uint32_t layer) const;
    /// The layer of the name, or -1 for an unknown name.
    int32_t StringToLayer(const core::string& name) const;

    /// 0 for id 0 and unknown ids; otherwise the entry's position minus the position of "Default".
    int GetSortingLayerValueFromUniqueID(int id) const;
    /// The unique ID at position value + the position of "Default"; 0 outside the array.
    uint32_t GetSortingLayerUniqueIDFromValue(int value) const;
    /// True for 0 and for every unique ID of the array.
    bool IsSortingLayerUniqueIDValid(int id) const;
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    // The serialized form: "tags" (the user tags in ascending number), "layers" (32 names; files of version 1 store
    // "Builtin Layer %d" and "User Layer %d" fields instead) and "m_SortingLayers". The transfer functions move
    // these fields in and out through the two calls below.
    /// Replaces the state by what was read: Reset, entry i of `tags` (null when the file had no such field) as tag
    /// 20000 + i, the user layers 8..31 of `layers` (built-in layers keep their names), the sorting layers as
    /// stored with "Default" (0) inserted first when missing.
    void ApplySerializedState(const dynamic_array<core::string>* tags, const core::string* layers, size_t layerCount,
                              const dynamic_array<SortingLayerEntry>& sortingLayers);
    /// The names of the tags numbered 20000..30000 in ascending order; with kOmitEmptyTags in `transferFlags`
    /// empty names are left out.
    void CollectUserTags(uint32_t transferFlags, dynamic_array<core::string>& out) const;
    /// The 32 layer names, index = layer.
    const core::string* GetLayerNames() const { return m_LayerNames; }

    static constexpr int kSerializeVersion = 2;
    /// Version 2: "tags", "layers", "m_SortingLayers" (see above). Reading replaces the state through
    /// ApplySerializedState; there are no references to remap.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    TagByName* m_TagByName;
    NameByTag* m_NameByTag;
    TagByName* m_LayerByName;
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

/// The tag manager of the manager table; main thread, once the global managers are loaded.
TagManager& GetTagManager();

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    if constexpr (TransferFunction::IsRemapping())
        return;

    dynamic_array<core::string> tags(kMemManager);
    dynamic_array<core::string> layers(kMemManager);
    dynamic_array<SortingLayerEntry> sortingLayers(kMemManager);
    if constexpr (TransferFunction::IsWriting())
    {
        CollectUserTags(transfer.GetFlags(), tags);
        layers.assign(m_LayerNames, m_LayerNames + kLayerCount);
        sortingLayers = m_SortingLayers;
    }

    transfer.Transfer(tags, "tags");
    const bool readTags = transfer.DidReadLastField();

    bool perLayerFields = false;
    if constexpr (TransferFunction::IsReadingTypeTree())
        perLayerFields = transfer.IsVersion(1);
    if (perLayerFields)
    {
        // Version 1 kept one string field per layer.
        layers.resize_initialized(kLayerCount, core::string(kMemManager));
        char name[32];
        for (uint32_t layer = 0; layer < kLayerCount; ++layer)
        {
            std::snprintf(name, sizeof(name), layer < kFirstUserLayer ? "Builtin Layer %u" : "User Layer %u", layer);
            transfer.Transfer(layers[layer], name);
        }
    }
    else
    {
        transfer.Transfer(layers, "layers");
    }

    transfer.Transfer(sortingLayers, "m_SortingLayers");

    if constexpr (TransferFunction::IsReading())
        ApplySerializedState(readTags ? &tags : nullptr, layers.data(), layers.size(), sortingLayers);
}
