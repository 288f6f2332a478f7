// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Sprites/Sprite.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Sprites/SortingGroupsManager.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/VersionedIndexFreeList.h"

namespace
{
// The process-wide list of run-time sprite IDs; IDs are never 0.
struct SpriteIDGenerator
{
    VersionedIndexFreeList ids{kMemUtility};
};
RuntimeStatic<SpriteIDGenerator> s_SpriteIDGenerator(kMemResource, "Rendering", "SpriteIDGenerator");

constexpr int32_t kSpriteAwakeFromCode = 4;
// Transfer compares the complete flags with this value, so a read that carries further flags does
// not count as a clone.
constexpr TransferFlags kSpriteCloneFlags = 0x4000;

const Texture* SpriteTexture(const SpriteRenderData& data)
{
    // The ID is resolved on each call and the type is checked before the downcast, so an ID that
    // names another kind of object gives null just as an unresolved one does.
    Object* object = InstanceIDToObject(data.texture.GetInstanceID());
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}
} // namespace

Sprite::Sprite(MemLabelId label) : NamedObject(label) {}

Sprite::~Sprite() = default;

void Sprite::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    LoadAtlasRenderData((awakeMode & kSpriteAwakeFromCode) == 0);
    // Zero means no ID yet. A repeated awake keeps the ID it has, where allocating again would
    // lose the first index without freeing it.
    if (m_SpriteID == 0)
        m_SpriteID = s_SpriteIDGenerator.EnsureCreated()->ids.AllocateIndex();
}

void Sprite::CleanupBeforeDestroy()
{
    // Users may leave the list while they hear of it: the next node is taken first.
    ListNode<SpriteUser>* node = m_Users.GetFirst();
    while (node != nullptr)
    {
        ListNode<SpriteUser>* next = m_Users.GetNext(node);
        if (node->GetOwner() != nullptr)
            node->GetOwner()->OnSpriteDestroyed(*this);
        node = next;
    }
    m_Users.Clear();
    // Released only after the users were told, so their callbacks still see intact render data.
    m_RD.Release();
    if (m_SpriteID != 0)
    {
        s_SpriteIDGenerator.EnsureCreated()->ids.FreeIndex(m_SpriteID);
        // Back to zero so that a second clean-up does not free the same index twice and a later
        // awake takes a new one.
        m_SpriteID = 0;
    }
    NamedObject::CleanupBeforeDestroy();
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // Left and bottom are the texture rectangle's offset, right and top what remains of the full
    // rectangle. A sprite 100 wide with a texture rectangle 60 wide at offset 10 gets 10 on the
    // left and 100 - (10 + 60) = 30 on the right.
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + r.width), m_Rect.height - (o.y + r.height));
}

bool Sprite::GetTexCoordScale(float& outX, float& outY) const
{
    const Texture* texture = SpriteTexture(m_RD);
    // The outputs stay unwritten here, so callers must test the result before using them.
    if (texture == nullptr)
        return false;
    float tx = 0.0f, ty = 0.0f;
    texture->GetTexelSize(tx, ty);
    // With a texel size of 1/1024 and a multiplier of 0.5, a rectangle starting at x = 512 starts
    // at texture coordinate 0.25.
    outX = m_RD.downscaleMultiplier * tx;
    outY = m_RD.downscaleMultiplier * ty;
    return true;
}

Vector4f Sprite::GetOuterUVs() const
{
    float sx, sy;
    if (!GetTexCoordScale(sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& r = m_RD.textureRect;
    return Vector4f(sx * r.x, sy * r.y, sx * (r.x + r.width), sy * (r.y + r.height));
}

Vector4f Sprite::GetInnerUVs() const
{
    float sx, sy;
    if (!GetTexCoordScale(sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    // Borders are measured from the full rectangle, so the padding on each side is taken off
    // first. With a full width of 100, a texture rectangle at x = 0 that is 60 wide with offset
    // 10, and borders of 15 and 35, the inner edges lie at 0 + 15 - 10 = 5 and 60 - (35 - 30) = 55
    // before scaling.
    return Vector4f(sx * (r.x + m_Border.x - o.x), sy * (r.y + m_Border.y - o.y), sx * (r.x + r.width - (m_Border.z - padding.z)),
                    sy * (r.y + r.height - (m_Border.w - padding.w)));
}

AABB Sprite::GetBounds(bool flipX, bool flipY, bool pivotBounds) const
{
    const float p = m_PixelsToUnits;
    // Converts pixels to local units: 200 pixels at the default of 100 pixels per unit are 2
    // units. The division needs a non-zero pixels-per-unit value.
    const float w = m_Rect.width / p, h = m_Rect.height / p;
    float fx = 0.5f, fy = 0.5f, ox = m_Offset.x / p, oy = m_Offset.y / p;
    if (pivotBounds)
    {
        // The distance from the pivot to the farther edge, as a fraction of the size: a pivot of
        // 0.25 gives 0.75, so the box reaches 0.75 of the width to both sides. Being symmetric
        // around the pivot, it needs no offset and does not change when flipped.
        fx = std::fabs(m_Pivot.x - 0.5f) + 0.5f;
        fy = std::fabs(m_Pivot.y - 0.5f) + 0.5f;
        ox = oy = 0.0f;
    }
    // A width of 2 with an offset of 0.5 and no pivot bounds spans -1.5 to 0.5.
    float left = -w * fx - ox, right = w * fx - ox, bottom = -h * fy - oy, top = h * fy - oy;
    if (flipX)
    {
        // Mirroring around zero negates both edges and swaps them, which keeps left below right:
        // -1.5 to 0.5 becomes -0.5 to 1.5. The old left is saved because the next line overwrites
        // it.
        const float oldLeft = left;
        left = -right;
        right = -oldLeft;
    }
    if (flipY)
    {
        const float oldBottom = bottom;
        bottom = -top;
        top = -oldBottom;
    }
    MinMaxAABB box;
    box.Encapsulate(Vector3f(left, top, 0.1f));
    box.Encapsulate(Vector3f(right, bottom, -0.1f));
    return AABB(box.GetCenter(), box.GetExtent());
}

void Sprite::LoadAtlasRenderData(bool allowLookup)
{
    Object* bound = InstanceIDToObject(m_SpriteAtlas.GetInstanceID());
    // An atlas that already resolves is kept without a search, and a sprite without tags never
    // asks the manager.
    if (allowLookup && (bound == nullptr || !bound->Is<SpriteAtlas>()) && !m_AtlasTags.empty())
    {
        if (SpriteAtlas* found = GetSpriteAtlasManager().FindAtlas(*this))
            m_SpriteAtlas = found;
        // Resolved again because the lookup may have changed the reference; if nothing was found,
        // the old binding stands.
        bound = InstanceIDToObject(m_SpriteAtlas.GetInstanceID());
    }
    if (bound == nullptr || !bound->Is<SpriteAtlas>())
        return;
    // When the atlas has no entry for this sprite, the render data stays as it was.
    if (const SpriteAtlasData* entry = static_cast<SpriteAtlas*>(bound)->GetRenderData(*this))
        m_RD.SetAtlasData(*entry);
}

void Sprite::BindToAtlas(SpriteAtlas* atlas)
{
    m_SpriteAtlas = atlas;
    // Runs after the reference is set, so a live atlas is used directly, while a null one makes a
    // tagged sprite ask the manager again. It also comes before the notifications, so users read
    // the new data.
    LoadAtlasRenderData(true);
    for (ListNode<SpriteUser>* node = m_Users.GetFirst(); node != nullptr;)
    {
        ListNode<SpriteUser>* next = m_Users.GetNext(node);
        if (node->GetOwner() != nullptr)
            node->GetOwner()->OnSpriteRenderDataChanged(*this);
        node = next;
    }
}

void Sprite::MarkAllRenderDataChanged()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Sprite>(), sprites, false);
    // The unchecked cast relies on the search returning nothing but sprites.
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->m_RD.MarkRenderDataChanged();
}

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    // A remapping pass deals with object references alone, so it visits just the atlas reference
    // and the render data, which holds the texture reference.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_SpriteAtlas, "m_SpriteAtlas");
        transfer.Transfer(m_RD, "m_RD");
        return;
    }
    // Binary data is read back in the order it was written, so moving, adding or dropping a field
    // or an Align call below makes existing data misread from that point on.
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset", kFlowStyleMetaFlag);
    transfer.Transfer(m_Border, "m_Border", kFlowStyleMetaFlag);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot", kFlowStyleMetaFlag);
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    // The bool before this takes less than an aligned slot, so the stream is padded before the
    // key.
    transfer.Align();
    transfer.Transfer(m_RenderDataKey, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    transfer.Transfer(m_SpriteAtlas, "m_SpriteAtlas");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    transfer.Align();
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // A clone (and nothing else) brings render data its drawers have not seen.
        if (transfer.GetFlags() == kSpriteCloneFlags)
            m_RD.MarkRenderDataChanged();
    }
}

void Sprite::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Sprite::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Sprite::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void Sprite::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    // The type tree forms go through a root helper, unlike the binary and remapping forms, which
    // run the field list directly.
    TransferObjectAsRoot(*this, transfer);
}

void Sprite::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

namespace
{
// The sorting groups that sprites sort in live as long as the sprite classes; reloaded textures mark every
// sprite's render data changed.
void SpriteClassInitialize()
{
    CreateSortingGroupsManager();
    SetTexturesReloadedCallback(&Sprite::MarkAllRenderDataChanged);
}
void SpriteClassCleanup()
{
    // Undoes the initialisation in reverse order, so texture reloads stop reaching sprites before
    // the manager goes.
    SetTexturesReloadedCallback(nullptr);
    DestroySortingGroupsManager();
}
} // namespace

void RegisterSpriteClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord sprite =
        MakeTypeRegistrationRecord<Sprite, NamedObject>(kSpriteClassID, "Sprite", "", "Core", kTypeConcrete);
    // The hooks must be in the record before it is registered, which is why Sprite's is built in a
    // local variable while SpriteAtlas, having no hooks, is registered in one expression.
    sprite.initializeClass = &SpriteClassInitialize;
    sprite.cleanupClass = &SpriteClassCleanup;
    registry.RegisterType(sprite);
    registry.RegisterType(
        MakeTypeRegistrationRecord<SpriteAtlas, NamedObject>(kSpriteAtlasClassID, "SpriteAtlas", "", "Core", kTypeConcrete));
}
