// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sprite (class ID 213): a rectangular piece of a texture drawn in 2D: its rectangle, pivot, border and pixels per
// unit, its render data (SpriteRenderData), the tags of the atlases that may hold it and the atlas it is bound to,
// a physics outline and bones. After load it binds to an atlas (copying the atlas's entry over its texture-side
// data) and takes a run-time sprite ID; users hear when it goes away or its render data changes. Main thread; the
// transfers may run on the loading thread before the sprite is published.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Sprites/SpriteAtlas.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Math/Quaternion.h"

inline constexpr int kSpriteClassID = 213;

// Something that draws or holds a sprite and must hear of it.
class SpriteUser
{
public:
    virtual ~SpriteUser() = default;
    virtual void OnSpriteDestroyed(Sprite& sprite) = 0;
    virtual void OnSpriteRenderDataChanged(Sprite& sprite) = 0;
};

struct SpriteBone
{
    core::string name;
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 0);
    float length = 0.0f;
    int32_t parentId = 0;

    static const char* GetTypeString() { return "SpriteBone"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Sprite : public NamedObject
{
public:
    static constexpr int kSerializeVersion = 1;

    explicit Sprite(MemLabelId label);
    ~Sprite() override;
    const Type* GetType() const override { return TypeOf<Sprite>(); }
    /// Binds atlas data (asking the atlas manager unless `awakeMode` has bit 4) and takes a sprite ID.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Users hear it first (in list order) and are detached; the render data and the sprite ID are released.
    void CleanupBeforeDestroy() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector2f& pivot) { m_Pivot = pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    const std::vector<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    void SetAtlasTags(const std::vector<core::string>& tags) { m_AtlasTags = tags; }
    int32_t GetSpriteAtlasID() const { return m_SpriteAtlas.GetInstanceID(); }
    uint32_t GetSpriteID() const { return m_SpriteID; }

    /// (left, bottom, right, top) between the texture rectangle and the sprite's full rectangle.
    Vector4f GetPadding() const;
    /// Texture coordinates of the texture rectangle; (0, 0, 1, 1) when the texture does not resolve.
    Vector4f GetOuterUVs() const;
    /// The same inset by the border.
    Vector4f GetInnerUVs() const;
    /// Local bounds (z extent 0.1): centred on minus the offset, or, with `pivotBounds`, a box around the pivot
    /// that holds the sprite however it is flipped.
    AABB GetBounds(bool flipX, bool flipY, bool pivotBounds) const;

    /// Binds to `atlas` (the manager's late binding), then tells every user the render data changed.
    void BindToAtlas(SpriteAtlas* atlas);
    /// Asks the manager for an atlas when unbound and tagged (`allowLookup`), then copies the bound atlas's entry.
    void LoadAtlasRenderData(bool allowLookup);
    /// Raises both change flags of every live sprite's render data (textures were re-uploaded).
    static void MarkAllRenderDataChanged();

    void AddUser(ListNode<SpriteUser>& node) { m_Users.PushBack(node); }

private:
    /// Texels to texture coordinates (texel size x downscale multiplier); false when the texture does not resolve.
    bool GetTexCoordScale(float& outX, float& outY) const;

    Rectf m_Rect = Rectf(0, 0, 0, 0);
    Vector2f m_Offset = Vector2f(0, 0);
    Vector4f m_Border = Vector4f(0, 0, 0, 0);
    Vector2f m_Pivot = Vector2f(0, 0);
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    List<SpriteUser> m_Users;
    SpriteRenderDataKey m_RenderDataKey;
    std::vector<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    std::vector<std::vector<Vector2f>> m_PhysicsShape;
    std::vector<SpriteBone> m_Bones;
    uint32_t m_SpriteID = 0;
};

/// Registers Sprite (213) and SpriteAtlas (687078895). Part of RegisterMeshClasses.
void RegisterSpriteClasses();

template <class TransferFunction> void SpriteBone::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(position, "position", kFlowStyleMetaFlag);
    transfer.Transfer(rotation, "rotation", kFlowStyleMetaFlag);
    transfer.Transfer(length, "length");
    transfer.Transfer(parentId, "parentId");
}
