// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `Image`: the graphic that draws a sprite inside its rect, plain, nine-sliced, repeated or partially filled (the
// builders of ImageGeometry.h), with the alpha-split material and alpha texture of sprites that keep their alpha
// apart, layout sizes taken from the sprite and an optional alpha test of raycasts against the sprite's pixels.
// Property setters mark only what changed; a sprite change marks everything. Images always build through the
// vertex helper. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/ImageGeometry.h"
#include "Managed/UI/Masking.h"

namespace KorvaEngine
{
struct Sprite;
namespace U2D
{
struct SpriteAtlas;
}
} // namespace KorvaEngine

namespace KorvaUI
{
// "Korva.UI.Image/ImageDrawMode".
enum ImageDrawMode : int32_t
{
    kImageDrawPlain = 0,
    kImageDrawNineSliced = 1,
    kImageDrawRepeated = 2,
    kImageDrawPartial = 3,
};

inline constexpr char kEventAlphaThresholdObsoleteText[] =
    "eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (KorvaUpgradable) -> "
    "alphaHitTestMinimumThreshold";

// "Korva.UI.Image".
struct Image : MaskableUiGraphic
{
    KorvaEngine::Sprite* m_SourceSprite; // stored; former key "m_Frame"
    KorvaEngine::Sprite* m_SubstituteSprite;
    int32_t m_DrawMode;      // stored, ImageDrawMode
    bool m_KeepSpriteAspect; // stored
    bool m_DrawSliceCentre;  // stored
    int32_t m_PartialShape;  // stored, PartialFillShape
    float m_FillFraction;    // stored, 0..1
    bool m_SweepClockwise;   // stored
    int32_t m_FillStart;     // stored
    float m_HitAlphaThreshold;
    bool m_AwaitingAtlas; // listed as waiting for the atlas that supplies its sprite's texture

    /// The graphic's constructor, the image's defaults, then the vertex-helper path.
    void Construct();

    KorvaEngine::Sprite* get_SourceSprite() { return m_SourceSprite; }
    void set_SourceSprite(KorvaEngine::Sprite* value);
    /// The displayed sprite (the source when no substitute is set).
    KorvaEngine::Sprite* get_SubstituteSprite() { return get_DisplayedSprite(); }
    void set_SubstituteSprite(KorvaEngine::Sprite* value);
    KorvaEngine::Sprite* get_DisplayedSprite();
    int32_t get_DrawMode() { return m_DrawMode; }
    void set_DrawMode(int32_t value);
    bool get_KeepSpriteAspect() { return m_KeepSpriteAspect; }
    void set_KeepSpriteAspect(bool value);
    bool get_DrawSliceCentre() { return m_DrawSliceCentre; }
    void set_DrawSliceCentre(bool value);
    int32_t get_PartialShape() { return m_PartialShape; }
    /// A change marks geometry and restarts the fill at 0.
    void set_PartialShape(int32_t value);
    float get_FillFraction() { return m_FillFraction; }
    /// Clamped to 0..1.
    void set_FillFraction(float value);
    bool get_SweepClockwise() { return m_SweepClockwise; }
    void set_SweepClockwise(bool value);
    int32_t get_FillStart() { return m_FillStart; }
    void set_FillStart(int32_t value);
    float get_alphaHitTestMinimumThreshold() { return m_HitAlphaThreshold; }
    void set_alphaHitTestMinimumThreshold(float value) { m_HitAlphaThreshold = value; }
    float get_eventAlphaThreshold() { return 1.0f - m_HitAlphaThreshold; }
    void set_eventAlphaThreshold(float value) { m_HitAlphaThreshold = 1.0f - value; }

    static KorvaEngine::Material* get_SharedAlphaSplitMaterial();
    KorvaEngine::Material* get_AssignedMaterial();
    KorvaEngine::Texture* get_PrimaryTexture();
    bool get_HasSliceBorder();
    float get_SpritePixelsPerUiUnit();
    void ResizeToNativeSize();
    void PushMaterialToRenderer();
    void OnPopulateMesh(VertexHelper* helper);

    /// The maskable graphic's enable, then the atlas watch.
    void OnEnable();
    /// The maskable graphic's disable; a waiting image leaves the list (its flag stays set).
    void OnDisable();

    // Sprite atlases registered after the image: an image whose sprite has no texture yet waits for the atlas that
    // can supply it, and is marked dirty when that atlas is registered.
    /// Lists the image when its displayed sprite is alive and has no texture.
    void WatchForAtlas();
    /// Appends the image to the waiting list (no duplicate check); the first call subscribes to the sprite atlas
    /// manager's atlas-registered event.
    static void TrackAwaitingImage(Image* image);
    /// Removes the image's first entry.
    static void UntrackAwaitingImage(Image* image);
    /// From the last entry to the first: each image whose displayed sprite the atlas can bind is marked all dirty
    /// and leaves the list.
    static void OnAtlasRegistered(KorvaEngine::U2D::SpriteAtlas* atlas);
    /// The number of the image's entries in the waiting list.
    static int32_t AwaitingAtlasEntries(Image* image);
    /// Forgets the list and the subscription (a new script domain).
    static void ResetAtlasWatch();

    void OnBeforeSerialize() {}
    /// Fill starts outside their shape's range become 0; the fill fraction is clamped to 0..1.
    void OnAfterDeserialize();

    // Layout sizes.
    void ComputeWidthInputs() {}
    void ComputeHeightInputs() {}
    float get_minimumWidth() { return 0.0f; }
    float get_minimumHeight() { return 0.0f; }
    float get_idealWidth();
    float get_idealHeight();
    float get_stretchWidth() { return -1.0f; }
    float get_stretchHeight() { return -1.0f; }
    int32_t get_sourcePriority() { return 0; }

    /// The alpha test: threshold 0 or less accepts, above 1 rejects; else the sprite's pixel under the point
    /// must reach the threshold. An unreadable texture logs an error and accepts.
    bool AcceptsRaycastAt(KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);
    /// A point relative to the rect's lower-left corner in the sprite's pixels, by draw mode.
    KorvaEngine::Vector2 MapToSpritePixel(KorvaEngine::Vector2 point, KorvaEngine::Rect rect);

    /// What the geometry builders read of this image and its displayed sprite.
    ImageGeometryInput GeometryInput();
};

void RegisterUIImageClasses(VelmirImage* image);
} // namespace KorvaUI
