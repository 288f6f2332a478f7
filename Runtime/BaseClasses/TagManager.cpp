// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/TagManager.h"

#include <iterator>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Maps tag and layer numbers to names and back, and orders the sorting layers relative to
// "Default". Reset builds the built-in state; ApplySerializedState starts from it and adds what a
// file holds, while CollectUserTags produces the list that is written out. Tags and layers go
// through the two Register functions, where the first registration of a name or number wins, so
// built-in entries must come first. The sorting layer array and the index of its "Default" entry
// must change together, since the value lookups combine them.
struct BuiltinName
{
    uint32_t number;
    const char* name;
};

// In registration order; tag 4 is not assigned.
constexpr BuiltinName kBuiltinTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};
static_assert(std::size(kBuiltinTags) == 7);

// Layers 3, 6 and 7 are built-in too, without names.
constexpr BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};
static_assert(std::size(kBuiltinLayers) == 5);

constexpr uint32_t kDefaultSortingLayerID = 0;

// Gives the lookups that return a reference something to refer to when they find nothing; the
// string lives until program exit.
const core::string& EmptyString()
{
    static const core::string s_Empty;
    return s_Empty;
}
} // namespace

// The three maps are owned through raw pointers and must exist before Reset clears them. Called
// from a constructor, Reset runs this class's version, even when a derived object is being built.
TagManager::TagManager(MemLabelId label)
    : GlobalGameManager(label), m_TagByName(KORVA_NEW(TagByName, kMemManager)()),
      m_NameByTag(KORVA_NEW(NameByTag, kMemManager)()), m_LayerByName(KORVA_NEW(TagByName, kMemManager)()),
      m_SortingLayers(kMemManager), m_DefaultSortingLayerIndex(0)
{
    Reset();
}

TagManager::~TagManager()
{
    KORVA_DELETE(m_TagByName, kMemManager);
    KORVA_DELETE(m_NameByTag, kMemManager);
    KORVA_DELETE(m_LayerByName, kMemManager);
}

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    m_TagByName->clear();
    m_NameByTag->clear();
    m_LayerByName->clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    // The entry lands at position 0, which is what the index set next relies on.
    m_SortingLayers.push_back(SortingLayerEntry{core::string("Default", kMemManager), kDefaultSortingLayerID});
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterDefaultTag(tag.number, core::string(tag.name, kMemManager));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterDefaultLayer(layer.number, core::string(layer.name, kMemManager));
}

void TagManager::RegisterDefaultTag(uint32_t number, const core::string& name)
{
    // Game objects keep their tag in 16 bits, and the file keeps the user tags up to 30000 only: a tag with a
    // larger number could be neither stored nor written.
    if (number > kLastUserTag)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Tag '%s' cannot be registered: its number %u is above the last tag number %u",
                           name.c_str(), number, kLastUserTag);
        return;
    }
    // The two directions are filled independently. Registering "Player" as 20001 keeps the name
    // mapped to the built-in 6 but still maps 20001 to "Player", so the number resolves to a name
    // that leads back to 6. Repeated empty names are expected from gaps in the user tags and are
    // not logged here.
    if (!m_TagByName->try_emplace(name, number).second && !name.empty())
        KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(), "Default GameObject Tag: %s already registered", name.c_str());
    if (!m_NameByTag->try_emplace(number, name).second)
        KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(), "Default GameObject Tag for name: %s already registered", name.c_str());
}

void TagManager::RegisterDefaultLayer(uint32_t layer, const core::string& name)
{
    // Has to precede the array access below, which does no bounds check of its own.
    KORVA_FAIL_COND(layer >= kLayerCount, "Layer index out of bounds");
    if (!m_LayerByName->try_emplace(name, layer).second && !name.empty())
        KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(), "Default GameObject BitMask: %s already registered", name.c_str());
    // An empty slot counts as unnamed, so registering an empty name leaves the layer free for a
    // later one.
    if (!m_LayerNames[layer].empty())
        KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(), "Default GameObject BitMask for name: %s already registered",
                          name.c_str());
    else
        m_LayerNames[layer] = name;
}

const core::string& TagManager::TagToString(uint32_t number) const
{
    auto found = m_NameByTag->find(number);
    // The reference points into the map, so it is good only until Reset or ApplySerializedState
    // rebuilds the tags; copy the string to keep it longer.
    return found != m_NameByTag->end() ? found->second : EmptyString();
}

int64_t TagManager::StringToTag(const core::string& name) const
{
    auto found = m_TagByName->find(name);
    // The 64-bit result holds every 32-bit tag number and still leaves -1 free for "unknown".
    return found != m_TagByName->end() ? static_cast<int64_t>(found->second) : -1;
}

const core::string& TagManager::LayerToString(uint32_t layer) const
{
    KORVA_FAIL_COND_V(layer >= kLayerCount, EmptyString(), "Layer index out of bounds");
    return m_LayerNames[layer];
}

int32_t TagManager::StringToLayer(const core::string& name) const
{
    auto found = m_LayerByName->find(name);
    return found != m_LayerByName->end() ? static_cast<int32_t>(found->second) : -1;
}

int TagManager::GetSortingLayerValueFromUniqueID(int id) const
{
    if (id == static_cast<int>(kDefaultSortingLayerID))
        return 0;
    // With unique IDs {7, 0, 9} "Default" is at position 1, so 7 yields -1 and 9 yields 1: layers
    // before "Default" get negative values. An unknown ID gives 0 just like "Default";
    // IsSortingLayerUniqueIDValid tells the two apart.
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == static_cast<uint32_t>(id))
            return static_cast<int>(i) - m_DefaultSortingLayerIndex;
    return 0;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    // Widened to 64 bits so that a value near the int limits cannot overflow when the index is
    // added. With unique IDs {7, 0, 9}, value -1 becomes position 0 and yields 7, while value 2
    // becomes position 3 and falls back to 0.
    const int64_t position = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= static_cast<int64_t>(m_SortingLayers.size()))
        return kDefaultSortingLayerID;
    return m_SortingLayers[static_cast<size_t>(position)].uniqueID;
}

bool TagManager::IsSortingLayerUniqueIDValid(int id) const
{
    if (id == static_cast<int>(kDefaultSortingLayerID))
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == static_cast<uint32_t>(id))
            return true;
    return false;
}

void TagManager::ApplySerializedState(const dynamic_array<core::string>* tags, const core::string* layers, size_t layerCount,
                                      const dynamic_array<SortingLayerEntry>& sortingLayers)
{
    // Clears earlier user names, which would otherwise win over the ones being read, and puts the
    // built-in names in first so that a user entry cannot take them over.
    Reset();
    // Entry 2 becomes tag 20002. Empty entries are registered as well, which keeps the numbers of
    // those after them; entries past index 10000 exceed the last tag number and are rejected with
    // an error.
    if (tags != nullptr)
        for (size_t i = 0; i < tags->size(); ++i)
            RegisterDefaultTag(kFirstUserTag + static_cast<uint32_t>(i), (*tags)[i]);

    // Built-in layers always keep their names, whatever the file holds.
    for (size_t layer = kFirstUserLayer; layer < kLayerCount && layer < layerCount; ++layer)
        RegisterDefaultLayer(static_cast<uint32_t>(layer), layers[layer]);

    // Replaces the lone "Default" entry that Reset created, so the index has to be found again.
    m_SortingLayers = sortingLayers;
    size_t defaultIndex = 0;
    // The unique ID decides, not the name; if several entries have ID 0, the first one counts.
    while (defaultIndex < m_SortingLayers.size() && m_SortingLayers[defaultIndex].uniqueID != kDefaultSortingLayerID)
        ++defaultIndex;
    if (defaultIndex == m_SortingLayers.size())
    {
        // Stored IDs {7, 9} become {0, 7, 9}, so the stored layers get the values 1 and 2.
        m_SortingLayers.insert(m_SortingLayers.begin(),
                               SortingLayerEntry{core::string("Default", kMemManager), kDefaultSortingLayerID});
        defaultIndex = 0;
    }
    m_DefaultSortingLayerIndex = static_cast<int32_t>(defaultIndex);
}

void TagManager::CollectUserTags(uint32_t transferFlags, dynamic_array<core::string>& out) const
{
    // A user tag's number is its position in the list: unnamed numbers between named ones are written as empty
    // entries, so that every later tag keeps its number when the list is read back. Only empty entries at the
    // end may be left out.
    const size_t first = out.size();
    uint32_t expected = kFirstUserTag;
    // Starting at the first user number skips the built-in tags, and the map's ascending order
    // lets the gaps be filled in one pass.
    for (auto it = m_NameByTag->lower_bound(kFirstUserTag); it != m_NameByTag->end() && it->first <= kLastUserTag; ++it)
    {
        // With tags 20000 "A" and 20003 "B", two empty entries are added for 20001 and 20002,
        // giving "A", "", "", "B".
        for (; expected < it->first; ++expected)
            out.push_back(core::string(kMemManager));
        out.push_back(it->second);
        ++expected;
    }
    // Stops at the size the list had on entry, so trailing empty strings the caller already had in
    // it are kept.
    if ((transferFlags & kOmitEmptyTags) != 0)
        while (out.size() > first && out.back().empty())
            out.pop_back();
}

TagManager& GetTagManager()
{
    // The cast is unchecked: the table slot must already hold a TagManager, as a reference cannot
    // report a missing one.
    return *static_cast<TagManager*>(GetManagerFromTable(kManagerTag));
}

void TagManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    // Writes temporary copies; built-in tags are not among them, since Reset recreates them.
    Transfer(transfer);
}

void TagManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    // The fields are read into temporaries and applied together at the end, so the current names
    // stay in place until then.
    Transfer(transfer);
}

void TagManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TagManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Tags and layers hold no object references, so a remapping pass ends after the base class and
    // the version.
    Transfer(transfer);
}

void TagManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
