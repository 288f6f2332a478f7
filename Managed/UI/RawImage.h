// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `RawImage`: the graphic that draws a rectangle of any texture (not only sprites) over its rect, in texture-
// coordinate units, with the material's main texture or the white texture when it has none. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Masking.h"

namespace KorvaUI
{
inline constexpr char kRawImageMenuPath[] = "UI/Raw Image";
inline constexpr int32_t kRawImageMenuOrder = 12;

// "Korva.UI.RawImage".
struct RawImage : MaskableUiGraphic
{
    KorvaEngine::Texture* m_SourceTexture; // stored; former key "m_Tex"
    KorvaEngine::Rect m_TexCoordRect;      // stored

    /// The graphic's constructor, the whole texture, then the vertex-helper path.
    void Construct();
    KorvaEngine::Texture* get_SourceTexture() { return m_SourceTexture; }
    /// A different texture marks geometry and material.
    void set_SourceTexture(KorvaEngine::Texture* value);
    KorvaEngine::Rect get_TexCoordRect() { return m_TexCoordRect; }
    /// A rect differing in any value marks geometry.
    void set_TexCoordRect(KorvaEngine::Rect value);
    KorvaEngine::Texture* get_PrimaryTexture();
    /// The texture's size times the rect's, rounded, as the size; the anchors collapse to their minimum.
    void ResizeToNativeSize();
    /// One quad of the texture rectangle; nothing without a texture.
    void OnPopulateMesh(VertexHelper* helper);
};

void RegisterUIRawImageClasses(VelmirImage* image);
} // namespace KorvaUI
