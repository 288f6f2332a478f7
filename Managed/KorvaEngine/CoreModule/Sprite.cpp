// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Sprite.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Forwards sprite queries to native bindings and publishes them as members of a script class.
// Struct results are written through a pointer into a zeroed local, while numbers and object
// pointers are returned directly. Registration has two stages: RegisterCoreSpriteClasses creates
// the class and stores it in CoreModuleClasses, then RegisterCoreSpriteTextureMembers adds the
// texture getters to that same class, because their return type needs the texture class to exist.
Rect Sprite::get_rect()
{
    static Binding<void(Sprite*, Rect*)> s_Binding("KorvaEngine.Sprite::get_rect_Injected(KorvaEngine.Rect&)");
    Rect result{};
    s_Binding(this, &result);
    return result;
}
// SpriteData::GetMinSize depends on the component order: it adds x to z for the width and y to w
// for the height.
Vector4 Sprite::get_border()
{
    static Binding<void(Sprite*, Vector4*)> s_Binding("KorvaEngine.Sprite::get_border_Injected(KorvaEngine.Vector4&)");
    Vector4 result{};
    s_Binding(this, &result);
    return result;
}
float Sprite::get_pixelsPerUnit()
{
    static Binding<float(Sprite*)> s_Binding("KorvaEngine.Sprite::get_pixelsPerUnit()");
    return s_Binding(this);
}
bool Sprite::get_packed()
{
    static Binding<int32_t(Sprite*)> s_Binding("KorvaEngine.Sprite::GetPacked()");
    // The native side answers with an integer. Only 1 counts as packed; 0 or any other value gives
    // false.
    return s_Binding(this) == 1;
}
int32_t Sprite::get_packingMode()
{
    static Binding<int32_t(Sprite*)> s_Binding("KorvaEngine.Sprite::GetPackingMode()");
    return s_Binding(this);
}
Rect Sprite::get_textureRect()
{
    static Binding<void(Sprite*, Rect*)> s_Binding("KorvaEngine.Sprite::GetTextureRect_Injected(KorvaEngine.Rect&)");
    Rect result{};
    s_Binding(this, &result);
    return result;
}
// Reached from SpriteData::GetOuterUV after its null check, as GetInnerUVs and GetPadding are from
// their counterparts there.
Vector4 Sprite::GetOuterUVs()
{
    static Binding<void(Sprite*, Vector4*)> s_Binding("KorvaEngine.Sprite::GetOuterUVs_Injected(KorvaEngine.Vector4&)");
    Vector4 result{};
    s_Binding(this, &result);
    return result;
}
Vector4 Sprite::GetInnerUVs()
{
    static Binding<void(Sprite*, Vector4*)> s_Binding("KorvaEngine.Sprite::GetInnerUVs_Injected(KorvaEngine.Vector4&)");
    Vector4 result{};
    s_Binding(this, &result);
    return result;
}
Vector4 Sprite::GetPadding()
{
    static Binding<void(Sprite*, Vector4*)> s_Binding("KorvaEngine.Sprite::GetPadding_Injected(KorvaEngine.Vector4&)");
    Vector4 result{};
    s_Binding(this, &result);
    return result;
}

Texture2D* Sprite::get_texture()
{
    static Binding<Texture2D*(Sprite*)> s_Binding("KorvaEngine.Sprite::get_texture()");
    return s_Binding(this);
}
Texture2D* Sprite::get_associatedAlphaSplitTexture()
{
    static Binding<Texture2D*(Sprite*)> s_Binding("KorvaEngine.Sprite::get_associatedAlphaSplitTexture()");
    return s_Binding(this);
}

// Needs c.sprite from RegisterCoreSpriteClasses and c.texture2D from the texture registration, so
// it has to run after both.
void RegisterCoreSpriteTextureMembers(CoreModuleClasses& c)
{
    const VelmirType* textureType = VelmirClassGetType(c.texture2D);
    VelmirClassBuilder(c.sprite)
        .Method<&Sprite::get_texture>("get_texture", textureType, {}, kCoreSpecialMethod)
        .Method<&Sprite::get_associatedAlphaSplitTexture>("get_associatedAlphaSplitTexture", textureType, {}, kCoreSpecialMethod)
        .Property("texture", "get_texture", nullptr)
        .Property("associatedAlphaSplitTexture", "get_associatedAlphaSplitTexture", nullptr);
}

// Reads c.object, c.rect and c.vector4, which must be registered first. It sets c.sprite, which
// the texture members and the atlas registration read later.
void RegisterCoreSpriteClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* rectType = VelmirClassGetType(c.rect);
    const VelmirType* v4 = VelmirClassGetType(c.vector4);
    // The size equals that of Object, as the header asserts, because the wrapper holds no sprite
    // data of its own.
    c.sprite = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                           .name = "Sprite",
                                           .parent = c.object,
                                           .size = sizeof(Sprite),
                                           .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Each property finds its getter by the name string, so renaming a getter means changing both
    // entries. The null last argument leaves the property without a setter. The UV and padding
    // queries have no property entry and are plain methods for scripts.
    VelmirClassBuilder(c.sprite)
        .Method<&Sprite::get_rect>("get_rect", rectType, {}, kCoreSpecialMethod)
        .Method<&Sprite::get_border>("get_border", v4, {}, kCoreSpecialMethod)
        .Method<&Sprite::get_pixelsPerUnit>("get_pixelsPerUnit", floatType, {}, kCoreSpecialMethod)
        .Method<&Sprite::get_packed>("get_packed", boolType, {}, kCoreSpecialMethod)
        .Method<&Sprite::get_packingMode>("get_packingMode", intType, {}, kCoreSpecialMethod)
        .Method<&Sprite::get_textureRect>("get_textureRect", rectType, {}, kCoreSpecialMethod)
        .Method<&Sprite::GetOuterUVs>("GetOuterUVs", v4, {})
        .Method<&Sprite::GetInnerUVs>("GetInnerUVs", v4, {})
        .Method<&Sprite::GetPadding>("GetPadding", v4, {})
        .Property("rect", "get_rect", nullptr)
        .Property("border", "get_border", nullptr)
        .Property("pixelsPerUnit", "get_pixelsPerUnit", nullptr)
        .Property("packed", "get_packed", nullptr)
        .Property("packingMode", "get_packingMode", nullptr)
        .Property("textureRect", "get_textureRect", nullptr);
}
} // namespace KorvaEngine
