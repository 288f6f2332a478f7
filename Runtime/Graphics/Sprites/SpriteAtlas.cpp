// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Sprites/SpriteAtlas.h"

#include <algorithm>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Serialises sprite atlases and matches sprites to them by tag, whichever of the two arrives
// first. A sprite looked up too early is filed as pending under its tags, and each newly wanted
// tag is queued; the per-frame step offers that queue to scripts, and a later registration binds
// the waiting sprites. Both tag maps hold instance IDs instead of pointers, so atlases and sprites
// may be destroyed while listed and are resolved again when used. Lookups only flag dead atlas
// IDs, and the per-frame update removes them. Creating the manager is what installs that step.
RuntimeStatic<SpriteAtlasManager> s_SpriteAtlasManager(kMemSpriteAtlas, "Managers", "SpriteAtlasManager");

// Gives null both for an ID that no longer resolves and for one that resolves to an object of
// another type.
SpriteAtlas* LiveSpriteAtlas(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->Is<SpriteAtlas>() ? static_cast<SpriteAtlas*>(object) : nullptr;
}
} // namespace

SpriteAtlas::SpriteAtlas(MemLabelId label) : NamedObject(label), m_RenderDataMap(label), m_PackedSprites(kMemDynamicArray) {}

// Linear search by key. The result points into m_RenderDataMap, so it must not be kept across
// AddRenderData or a read, which can move or drop the entries.
const SpriteAtlasData* SpriteAtlas::GetRenderData(const Sprite& sprite) const
{
    const SpriteRenderDataKey& key = sprite.GetRenderDataKey();
    for (const Entry& entry : m_RenderDataMap)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

void SpriteAtlas::AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data)
{
    for (const Entry& entry : m_RenderDataMap)
        if (entry.first == key)
            return;
    m_RenderDataMap.push_back(Entry{key, data});
}

// Reading and writing share this one sequence, so the order of the fields and the Align calls is
// the binary layout; moving or adding a field changes stored data as well.
template <class TransferFunction> void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_PackedSprites, "m_PackedSprites");
    transfer.Align();
    // A remap pass is about object references. The name list, the tag and the variant flag hold
    // none, so both blocks are skipped for it.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
        transfer.Align();
    }
    if constexpr (TransferFunction::IsReading())
    {
        // Stored keys may repeat: the first entry of a key wins.
        dynamic_array<Entry> stored(kMemTempAlloc);
        transfer.Transfer(stored, "m_RenderDataMap");
        // Emptied first because AddRenderData keeps entries that already exist; otherwise reading
        // into a filled atlas would retain its old data. Stored keys A, B, A then leave two
        // entries, A and B.
        m_RenderDataMap.clear();
        for (const Entry& entry : stored)
            AddRenderData(entry.first, entry.second);
    }
    else
        transfer.Transfer(m_RenderDataMap, "m_RenderDataMap");
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Align();
        transfer.Transfer(m_IsVariant, "m_IsVariant");
        transfer.Align();
    }
}

// Transfer is a template defined only in this file, and these overrides are what instantiate it. A
// further transfer type needs its own override here.
void SpriteAtlas::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void SpriteAtlas::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void SpriteAtlas::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void SpriteAtlas::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void SpriteAtlas::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Manager ---------------------------------------------------------------------------------------------------------

namespace
{
void SpriteAtlasManagerUpdateStep()
{
    GetSpriteAtlasManager().Update();
}

// Calls a managed method of the script-side atlas manager with one argument; a managed exception is logged with
// `prefix`. False when the method is missing or raised; otherwise `result` holds its boolean answer (if any).
bool SpriteAtlasCallManaged(ScriptingMethodPtr method, ScriptingObjectPtr argument, const char* prefix, bool* result)
{
    if (method == nullptr)
        return false;
    ScriptingCall call(method);
    call.AddObject(argument);
    // The exception is logged below with the caller's prefix, so the call itself must not log it
    // too.
    call.SetLogExceptions(false);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr returned = call.Invoke(&exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, prefix, true);
        return false;
    }
    // A null return counts as false. Anything else is unboxed and read as a bool, so a method
    // called with `result` has to return one.
    if (result != nullptr)
        *result = returned != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(returned));
    return true;
}
} // namespace

SpriteAtlasManager::SpriteAtlasManager()
{
    // The table takes a plain function without an object, so the step finds the manager through
    // GetSpriteAtlasManager.
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateSpriteAtlasManagerUpdate] = &SpriteAtlasManagerUpdateStep;
}

SpriteAtlasManager::~SpriteAtlasManager()
{
    PlayerLoopStepFunction& step = PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateSpriteAtlasManagerUpdate];
    // Cleared only while the slot still holds this step, so a function installed there later is
    // left alone.
    if (step == &SpriteAtlasManagerUpdateStep)
        step = nullptr;
}

void SpriteAtlasManager::Register(SpriteAtlas* atlas)
{
    // The map stores only the ID, so an atlas whose ID does not resolve to this very object is
    // refused: it could not be found again.
    if (atlas == nullptr || LiveSpriteAtlas(atlas->GetInstanceID()) != atlas)
        return;
    const std::string tag(atlas->GetTag().c_str());
    std::vector<int32_t>& ids = m_RegisteredAtlases[tag];
    // The list stays sorted and free of duplicates: filing 7 into {3, 9} gives {3, 7, 9}, and
    // filing 7 again changes nothing.
    ids.push_back(atlas->GetInstanceID());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto pending = m_PendingSprites.find(tag);
    if (pending != m_PendingSprites.end())
    {
        // The list is copied and its map entry erased before any binding, so code reached from
        // BindToAtlas can file sprites under this tag without disturbing the loop.
        const std::vector<int32_t> waiting = pending->second;
        m_PendingSprites.erase(pending);
        for (int32_t spriteID : waiting)
        {
            // A sprite destroyed while it waited no longer resolves and is skipped.
            Object* object = InstanceIDToObject(spriteID);
            if (object != nullptr && object->Is<Sprite>())
                static_cast<Sprite*>(object)->BindToAtlas(atlas);
        }
    }
    SpriteAtlasCallManaged(GetCoreScriptingClasses().spriteAtlasManagerPostRegisteredAtlas, GetOrCreateScriptingWrapper(atlas),
                           "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.", nullptr);
}

SpriteAtlas* SpriteAtlasManager::FindAtlas(Sprite& sprite)
{
    std::vector<int32_t> candidates;
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        auto found = m_RegisteredAtlases.find(std::string(tag.c_str()));
        if (found == m_RegisteredAtlases.end())
            continue;
        for (int32_t id : found->second)
        {
            if (LiveSpriteAtlas(id) != nullptr)
                candidates.push_back(id);
            else
                m_NeedsPurge = true;
        }
    }
    // The same atlas can be collected twice, for instance when a sprite lists a tag twice; without
    // this step that would raise the multiple-match warning. Candidates 9, 4, 9 become 4, 9, and 4
    // is returned.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (candidates.empty())
    {
        RequestLateBinding(sprite);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        std::string tags;
        for (int32_t id : candidates)
        {
            tags += LiveSpriteAtlas(id)->GetTag().c_str();
            tags += ",";
        }
        KORVA_WARNING_OBJECT(sprite.GetInstanceID(), "Sprite %s matches more than one atlases (%s). Default to first atlas.",
                             sprite.GetName(), tags.c_str());
    }
    return LiveSpriteAtlas(candidates.front());
}

void SpriteAtlasManager::RequestLateBinding(Sprite& sprite)
{
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        const std::string key(tag.c_str());
        auto found = m_PendingSprites.find(key);
        if (found != m_PendingSprites.end())
        {
            // An existing list means the tag was queued when the list was started, so only the
            // sprite is added and scripts are not asked again on its account.
            found->second.push_back(sprite.GetInstanceID());
            continue;
        }
        m_PendingSprites[key].push_back(sprite.GetInstanceID());
        m_RequestedTags.push_back(tag);
        m_HasRequests = true;
    }
}

void SpriteAtlasManager::Update()
{
    if (m_NeedsPurge)
    {
        for (auto it = m_RegisteredAtlases.begin(); it != m_RegisteredAtlases.end();)
        {
            std::vector<int32_t>& ids = it->second;
            ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return LiveSpriteAtlas(id) == nullptr; }),
                      ids.end());
            // A tag whose last atlas is gone loses its entry. Erasing returns the next position,
            // which keeps the loop valid.
            it = ids.empty() ? m_RegisteredAtlases.erase(it) : std::next(it);
        }
        m_NeedsPurge = false;
    }
    if (m_HasRequests)
        AnnounceRequestedTags();
}

void SpriteAtlasManager::AnnounceRequestedTags()
{
    // Every queued tag once, in string order; the first one nobody takes stops the announcement and keeps the queue
    // for the next request.
    std::sort(m_RequestedTags.begin(), m_RequestedTags.end());
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    // Lowered before the calls so that an early return does not lead to a retry every frame; the
    // next newly pending tag raises it again.
    m_HasRequests = false;
    // Script code runs inside the loop and may reach RequestLateBinding, which appends to
    // m_RequestedTags, so the loop walks a copy.
    const std::vector<core::string> tags = m_RequestedTags;
    for (const core::string& tag : tags)
    {
        bool listened = false;
        if (!SpriteAtlasCallManaged(GetCoreScriptingClasses().spriteAtlasManagerRequestAtlas,
                                    reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(tag.c_str())),
                                    "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.", &listened))
            return;
        if (!listened)
        {
            KORVA_WARNING("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.", tag.c_str());
            return;
        }
    }
    m_RequestedTags.clear();
}

// The result is the map's own list: it may name destroyed atlases until the next purge, and a
// purge or Clear can destroy it.
const std::vector<int32_t>* SpriteAtlasManager::GetRegisteredAtlases(const core::string& tag) const
{
    auto found = m_RegisteredAtlases.find(std::string(tag.c_str()));
    return found != m_RegisteredAtlases.end() ? &found->second : nullptr;
}

// Forgets the waiting sprites too; they are bound later only if they ask again. The frame step
// stays installed.
void SpriteAtlasManager::Clear()
{
    m_RegisteredAtlases.clear();
    m_PendingSprites.clear();
    m_RequestedTags.clear();
    m_HasRequests = false;
    m_NeedsPurge = false;
}

SpriteAtlasManager& GetSpriteAtlasManager()
{
    return *s_SpriteAtlasManager.EnsureCreated();
}
