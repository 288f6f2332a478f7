// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Sprites/SpriteBindings.h"

#include <cstdint>

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteAtlas.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Exposes sprite queries and two atlas operations to scripts as plain functions, found by name
// through one table. Each sprite getter resolves the managed self to the native sprite, reads one
// value from it or its render data, and hands it back in the form scripts expect. The atlas
// entries convert their managed arguments and pass the work on to SpriteAtlas or the process-wide
// manager. RegisterSpriteBindings has to run before scripts can reach any of these by name.
Sprite& SpriteSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Sprite>(self);
}

// The managed wrapper of a referenced texture; null when the reference does not resolve.
ScriptingObjectPtr SpriteTextureWrapper(const PPtr<Texture2D>& texture)
{
    // Converting the reference to a pointer resolves it, so it is done once and the result is
    // tested and wrapped.
    Texture2D* resolved = texture;
    return resolved != nullptr ? GetOrCreateScriptingWrapper(resolved) : nullptr;
}

bool SpriteIsPacked(const Sprite& sprite)
{
    return (sprite.GetRenderData().settingsRaw & kSpriteSettingPacked) != 0;
}

// Reduces the masked bit to exactly 0 or 1, whatever its position in settingsRaw. GetTextureRect
// below treats 1 as the mode in which a packed sprite keeps a rectangle.
int32_t SpritePackingMode(const Sprite& sprite)
{
    return (sprite.GetRenderData().settingsRaw & kSpriteSettingPackingMode) != 0 ? 1 : 0;
}

// Struct results are written through `result`, which the caller must supply; numbers and object
// references are returned directly.
void Sprite_get_rect_Injected(ScriptingObjectPtr self, Rectf* result)
{
    *result = SpriteSelf(self).GetRect();
}
void Sprite_get_border_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = SpriteSelf(self).GetBorder();
}
float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self)
{
    return SpriteSelf(self).GetPixelsToUnits();
}
ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
{
    return SpriteTextureWrapper(SpriteSelf(self).GetRenderData().texture);
}
ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    return SpriteTextureWrapper(SpriteSelf(self).GetRenderData().alphaTexture);
}
// Returns a 32-bit 0 or 1 instead of a bool, so the managed declaration has to expect that width.
int32_t Sprite_GetPacked(ScriptingObjectPtr self)
{
    return SpriteIsPacked(SpriteSelf(self)) ? 1 : 0;
}
int32_t Sprite_GetPackingMode(ScriptingObjectPtr self)
{
    return SpritePackingMode(SpriteSelf(self));
}
// A tightly packed sprite has no rectangle of its own in the texture: the zero rectangle.
void Sprite_GetTextureRect_Injected(ScriptingObjectPtr self, Rectf* result)
{
    // The packing mode matters only once the packed bit is set: packed with mode 0 gives the zero
    // rectangle, while packed with mode 1, or not packed in either mode, gives textureRect.
    const Sprite& sprite = SpriteSelf(self);
    *result = SpriteIsPacked(sprite) && SpritePackingMode(sprite) != 1 ? Rectf(0, 0, 0, 0) : sprite.GetRenderData().textureRect;
}
void Sprite_GetOuterUVs_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = SpriteSelf(self).GetOuterUVs();
}
void Sprite_GetInnerUVs_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = SpriteSelf(self).GetInnerUVs();
}
void Sprite_GetPadding_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = SpriteSelf(self).GetPadding();
}

// Whether the atlas holds packed data for the sprite; a null or destroyed sprite raises NullReferenceException.
bool SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    const auto& atlas = ScriptingGetSelf<SpriteAtlas>(self);
    return atlas.CanBindTo(static_cast<const Sprite&>(ScriptingGetRequiredObjectArgument(sprite)));
}
// A null or destroyed atlas does nothing.
void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
{
    // Uses the lenient argument lookup, unlike CanBindTo, which requires its sprite. The type
    // check guards the cast that follows.
    Object* object = ScriptingGetObjectArgument(atlas);
    if (object != nullptr && object->Is<SpriteAtlas>())
        GetSpriteAtlasManager().Register(static_cast<SpriteAtlas*>(object));
}

// Joins the Sprite class prefix to the method name at compile time. The atlas entries belong to
// other classes and are therefore written out in full.
#define KORVA_SPRITE_BINDING(name, function)                                                                                     \
    {                                                                                                                            \
        "KorvaEngine.Sprite::" name, reinterpret_cast<const void*>(&function)                                                    \
    }
// The casts erase each function's signature, so the compiler cannot notice a mismatch. When a
// parameter or return type changes here, the managed declaration of the same name must change with
// it.
const ScriptingBinding kSpriteBindings[] = {
    KORVA_SPRITE_BINDING("get_rect_Injected", Sprite_get_rect_Injected),
    KORVA_SPRITE_BINDING("get_border_Injected", Sprite_get_border_Injected),
    KORVA_SPRITE_BINDING("get_pixelsPerUnit", Sprite_get_pixelsPerUnit),
    KORVA_SPRITE_BINDING("get_texture", Sprite_get_texture),
    KORVA_SPRITE_BINDING("get_associatedAlphaSplitTexture", Sprite_get_associatedAlphaSplitTexture),
    KORVA_SPRITE_BINDING("GetPacked", Sprite_GetPacked),
    KORVA_SPRITE_BINDING("GetPackingMode", Sprite_GetPackingMode),
    KORVA_SPRITE_BINDING("GetTextureRect_Injected", Sprite_GetTextureRect_Injected),
    KORVA_SPRITE_BINDING("GetOuterUVs_Injected", Sprite_GetOuterUVs_Injected),
    KORVA_SPRITE_BINDING("GetInnerUVs_Injected", Sprite_GetInnerUVs_Injected),
    KORVA_SPRITE_BINDING("GetPadding_Injected", Sprite_GetPadding_Injected),
    {"KorvaEngine.U2D.SpriteAtlas::CanBindTo", reinterpret_cast<const void*>(&SpriteAtlas_CanBindTo)},
    {"KorvaEngine.U2D.SpriteAtlasManager::Register", reinterpret_cast<const void*>(&SpriteAtlasManager_Register)},
};
#undef KORVA_SPRITE_BINDING
} // namespace

void RegisterSpriteBindings()
{
    RegisterBindings(kSpriteBindings);
}
