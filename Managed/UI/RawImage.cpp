// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/RawImage.h"

#include <cmath>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Rect;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

// The unit rectangle is set before the base constructor runs, so base code already sees it. The
// mesh path flag is set after it, so that the value given here is the one that stays.
void RawImage::Construct()
{
    m_TexCoordRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    MaskableUiGraphic::Construct();
    m_LegacyMeshPath = false;
}

void RawImage::set_SourceTexture(KorvaEngine::Texture* value)
{
    // Assigning the same texture again returns early and so causes no rebuild.
    if (SameObject(m_SourceTexture, value))
        return;
    m_SourceTexture = value;
    // Geometry is marked as well as material, because `OnPopulateMesh` scales the coordinates by
    // the texture's size and emits no quad at all without a texture.
    CallMarkGeometryDirty();
    CallMarkMaterialDirty();
}

// The values are compared exactly, so even a tiny change marks the geometry. The material stays
// unmarked, since the rectangle only affects vertex coordinates. The graphic's size does not
// follow either; that takes a call to `ResizeToNativeSize`.
void RawImage::set_TexCoordRect(Rect value)
{
    const Rect& r = m_TexCoordRect;
    if (r.m_XMin == value.m_XMin && r.m_YMin == value.m_YMin && r.m_Width == value.m_Width && r.m_Height == value.m_Height)
        return;
    m_TexCoordRect = value;
    CallMarkGeometryDirty();
}

// Tries the assigned texture, then the assigned material's main texture, then the base graphic's
// choice. A destroyed texture fails the alive test and falls through like a null one.
KorvaEngine::Texture* RawImage::get_PrimaryTexture()
{
    if (IsAlive(m_SourceTexture))
        return m_SourceTexture;
    KorvaEngine::Material* material = CallAssignedMaterial();
    if (IsAlive(material) && IsAlive(material->get_mainTexture()))
        return material->get_mainTexture();
    return UiGraphic::get_PrimaryTexture();
}

void RawImage::ResizeToNativeSize()
{
    KorvaEngine::Texture* texture = CallPrimaryTexture();
    if (!IsAlive(texture))
        return;
    // Rounding comes after the multiplication, so a partial rectangle still gives whole units: a
    // 256 by 128 texture with a rectangle 0.5 wide and 1 high gives 128 by 128.
    const float w =
        static_cast<float>(KorvaEngine::Mathf::RoundToInt(static_cast<float>(texture->get_width()) * m_TexCoordRect.m_Width));
    const float h =
        static_cast<float>(KorvaEngine::Mathf::RoundToInt(static_cast<float>(texture->get_height()) * m_TexCoordRect.m_Height));
    KorvaEngine::RectTransform* rect = get_OwnRectTransform();
    // With both anchors at one point the parent's size no longer adds to the rect, so the size
    // delta set next is the full size.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{w, h});
}

void RawImage::OnPopulateMesh(VertexHelper* helper)
{
    KorvaEngine::Texture* texture = CallPrimaryTexture();
    // Cleared before the texture test, so that losing the texture leaves an empty mesh and not the
    // previous quad.
    helper->ClearAll();
    if (!IsAlive(texture))
        return;
    const Rect r = GetPixelSnappedRect();
    const float left = r.m_XMin;
    const float bottom = r.m_YMin;
    const float right = r.m_XMin + r.m_Width;
    const float top = r.m_YMin + r.m_Height;
    const Vector2 texel = texture->get_texelSize();
    // Width times texel size is 1 when the texel size is exactly one over the width. If it is
    // 1/512 for a width of 256, the factor is 0.5, and the coordinates shrink to match.
    const float sx = static_cast<float>(texture->get_width()) * texel.x;
    const float sy = static_cast<float>(texture->get_height()) * texel.y;
    const KorvaEngine::Color32 color = ToVertexColor(CallTintColor());
    const Rect& t = m_TexCoordRect;
    // With a factor of 1, a rectangle starting at 0.25 and 0.5 wide spans u from 0.25 to 0.75.
    // Nothing is clamped, so a width of 2 runs to 2 and relies on the texture's wrap mode.
    const float uMin = t.m_XMin * sx;
    const float uMax = (t.m_XMin + t.m_Width) * sx;
    const float vMin = t.m_YMin * sy;
    const float vMax = (t.m_YMin + t.m_Height) * sy;
    // The corners go bottom left, top left, top right, bottom right, and each coordinate pair must
    // follow its corner or the picture is flipped or skewed.
    helper->AppendSimpleVertex(Vector3{left, bottom, 0.0f}, color, Vector2{uMin, vMin});
    helper->AppendSimpleVertex(Vector3{left, top, 0.0f}, color, Vector2{uMin, vMax});
    helper->AppendSimpleVertex(Vector3{right, top, 0.0f}, color, Vector2{uMax, vMax});
    helper->AppendSimpleVertex(Vector3{right, bottom, 0.0f}, color, Vector2{uMax, vMin});
    // The two triangles share the diagonal from corner 0 to corner 2 and wind the same way. The
    // fixed indices hold because the helper was cleared above, so these are its first four
    // vertices.
    helper->AppendTriangle(0, 1, 2);
    helper->AppendTriangle(2, 3, 0);
}

// Needs the maskable graphic and vertex helper classes registered first, as it reads both from
// `UIClasses`.
void RegisterUIRawImageClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* textureType = VelmirClassGetType(c.texture);
    const VelmirType* rectType = VelmirClassGetType(c.rect);
    constexpr uint32_t kOverride = kCoreMethod | kVelmirMethodAttributeVirtual;
    // Family access is the runtime's form of protected: `OnPopulateMesh` can be overridden by
    // derived classes but is not public like the other methods here.
    constexpr uint32_t kProtectedOverride =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;

    u.rawImage = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "RawImage", .parent = u.maskableUiGraphic, .size = sizeof(RawImage)});
    using R = RawImage;
    VelmirClassBuilder(u.rawImage)
        .Field("m_SourceTexture", textureType, &R::m_SourceTexture, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_TexCoordRect", rectType, &R::m_TexCoordRect, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Method<&R::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&R::get_SourceTexture>("get_SourceTexture", textureType, {}, kCoreSpecialMethod)
        .Method<&R::set_SourceTexture>("set_SourceTexture", voidType, {{textureType, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_TexCoordRect>("get_TexCoordRect", rectType, {}, kCoreSpecialMethod)
        .Method<&R::set_TexCoordRect>("set_TexCoordRect", voidType, {{rectType, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_PrimaryTexture>("get_PrimaryTexture", textureType, {}, kOverride | kVelmirMethodAttributeSpecialName)
        .Method<&R::ResizeToNativeSize>("ResizeToNativeSize", voidType, {}, kOverride)
        .Method<&R::OnPopulateMesh>("OnPopulateMesh", voidType, {{VelmirClassGetType(u.vertexHelper), "vh"}}, kProtectedOverride)
        .Property("SourceTexture", "get_SourceTexture", "set_SourceTexture")
        .Property("TexCoordRect", "get_TexCoordRect", "set_TexCoordRect")
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kRawImageMenuPath, kRawImageMenuOrder>);
}
} // namespace KorvaUI
