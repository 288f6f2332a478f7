// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SpriteAtlas (class ID 687078895): an asset holding the packed sprites' texture-side data under each sprite's
// render-data key, filed by a tag. SpriteAtlasManager: the atlases registered per tag, which atlas holds a sprite
// (the lowest instance ID when several match, with a warning), and the sprites waiting for an atlas of their tags,
// bound when one registers. Asking scripts for missing atlases is not built yet (the requested tags are kept).
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Utilities/GUID.h"

class Sprite;

inline constexpr int kSpriteAtlasClassID = 687078895;

// The key an atlas files a sprite's data under: a GUID and an id.
struct SpriteRenderDataKey
{
    GUID first;
    int64_t second = 0;

    bool operator==(const SpriteRenderDataKey& other) const
    {
        return std::memcmp(&first, &other.first, sizeof(GUID)) == 0 && second == other.second;
    }
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

class SpriteAtlas : public NamedObject
{
public:
    explicit SpriteAtlas(MemLabelId label);
    const Type* GetType() const override { return TypeOf<SpriteAtlas>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// The entry for the sprite's render-data key, or null.
    const SpriteAtlasData* GetRenderData(const Sprite& sprite) const;
    bool CanBindTo(const Sprite& sprite) const { return GetRenderData(sprite) != nullptr; }
    /// Adds an entry; a key already present keeps its first entry.
    void AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data);
    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const char* tag) { m_Tag = tag; }

private:
    struct Entry
    {
        SpriteRenderDataKey first;
        SpriteAtlasData second;
        static const char* GetTypeString() { return "pair"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
    dynamic_array<Entry> m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    std::vector<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};

class SpriteAtlasManager
{
public:
    /// Files a live atlas under its tag (one ID per atlas), binds the sprites waiting for that tag, then tells the
    /// script side ("PostRegisteredAtlas"; an exception it raises is logged).
    void Register(SpriteAtlas* atlas);
    /// The registered atlas for the sprite's tags: none (the sprite then waits for one), the only one, or the
    /// lowest instance ID with the warning "Sprite {0} matches more than one atlases ({1}). Default to first atlas.".
    SpriteAtlas* FindAtlas(Sprite& sprite);
    /// Files the sprite as waiting under each of its tags.
    void RequestLateBinding(Sprite& sprite);
    /// Installs the frame step that runs Update; the destructor removes it.
    SpriteAtlasManager();
    ~SpriteAtlasManager();
    SpriteAtlasManager(const SpriteAtlasManager&) = delete;
    SpriteAtlasManager& operator=(const SpriteAtlasManager&) = delete;

    /// Once per frame, main thread: drops destroyed atlases found by lookups, then announces the requested tags to
    /// the script side's atlas manager (its "RequestAtlas"), in string order, until one is not listened to (warning
    /// "SpriteAtlasManager.atlasRequested wasn't listened to while {tag} requested.") or raises (logged); the tags
    /// then stay queued for the next request.
    void Update();

    const std::vector<int32_t>* GetRegisteredAtlases(const core::string& tag) const;
    const std::vector<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    void Clear();

private:
    std::map<std::string, std::vector<int32_t>> m_RegisteredAtlases;
    std::map<std::string, std::vector<int32_t>> m_PendingSprites;
    std::vector<core::string> m_RequestedTags;
    bool m_HasRequests = false;
    bool m_NeedsPurge = false;

    void AnnounceRequestedTags();
};

/// The process-wide manager (made on first use, freed by the runtime clean-up).
SpriteAtlasManager& GetSpriteAtlasManager();
