// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Image.h"

#include <algorithm>
#include <cmath>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/SpriteAtlas.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::Mathf;
using KorvaEngine::Rect;
using KorvaEngine::Sprite;
using KorvaEngine::Vector2;
using KorvaEngine::Vector4;

namespace
{
// Cache behind get_SharedAlphaSplitMaterial, filled on first use and looked up again once the
// material is no longer alive. It is registered as a static field of the class and cleared when
// the classes are registered.
KorvaEngine::Material* s_DefaultAlphaSplitMaterial = nullptr;
// The images waiting for an atlas, and the subscribed Action<SpriteAtlas>; class statics the collector scans.
VelmirList* s_ImagesAwaitingAtlas = nullptr;
// Held in a registered static so that the collector sees the delegate for as long as the
// subscription refers to it.
VelmirDelegate* s_AtlasRegisteredHandler = nullptr;
// Records that the handler has been subscribed. It must be cleared together with the handler,
// since the next tracked image subscribes again when it is false.
bool s_AtlasHookInstalled = false;
// Set at the end of RegisterUIImageClasses, which therefore has to run before any image is
// tracked; TrackAwaitingImage builds its delegate from it.
const VelmirMethod* s_OnAtlasRegisteredMethod = nullptr;

// Where x lies between p and q as a fraction held to 0..1: 15 between 10 and 20 gives 0.5, and 25
// gives 1. Equal ends give 0, which avoids a division by zero when a sliced centre has no width.
float ImageInverseLerp(float p, float q, float x)
{
    return p == q ? 0.0f : std::clamp((x - p) / (q - p), 0.0f, 1.0f);
}

// Wraps x into one period of the given length. The floor makes negative values wrap upwards: with
// length 10, 25 gives 5 and -3 gives 7. The clamp holds rounding errors inside the period. The
// length must not be zero.
float ImageRepeat(float x, float length)
{
    return std::clamp(x - std::floor(x / length) * length, 0.0f, length);
}

// Returns a reference, so MapToSpritePixel can rewrite one coordinate of its point in place. Axis
// 0 is x; any other value is y.
float& ImageAxis(Vector2& v, int axis)
{
    return axis == 0 ? v.x : v.y;
}

// Indexes a border in x, y, z, w order. The low side of an axis is at index axis and its high side
// at axis + 2, so 0 and 2 belong to the width, 1 and 3 to the height. The index must be 0..3.
float ImageBorder(const Vector4& b, int index)
{
    const float values[4] = {b.x, b.y, b.z, b.w};
    return values[index];
}
} // namespace

void Image::Construct()
{
    // The base constructor runs first so that the values below override whatever it sets, the mesh
    // path flag among them.
    MaskableUiGraphic::Construct();
    m_DrawSliceCentre = true;
    m_PartialShape = kFillSweep360;
    m_FillFraction = 1.0f;
    m_SweepClockwise = true;
    m_LegacyMeshPath = false;
}

// Stores the new sprite before marking and watching, because WatchForAtlas reads the displayed
// sprite from the fields. Setting the same object again does nothing; a real change marks
// everything dirty even while a live substitute hides the source.
void Image::set_SourceSprite(Sprite* value)
{
    if (SameObject(m_SourceSprite, value))
        return;
    m_SourceSprite = value;
    CallMarkAllDirty();
    WatchForAtlas();
}

// Works as the source setter does. Setting null brings the source sprite back into view, and the
// watch then examines that source, since it looks at whichever sprite is displayed after the
// change.
void Image::set_SubstituteSprite(Sprite* value)
{
    if (SameObject(m_SubstituteSprite, value))
        return;
    m_SubstituteSprite = value;
    CallMarkAllDirty();
    WatchForAtlas();
}

void Image::OnEnable()
{
    MaskableUiGraphic::OnEnable();
    // OnDisable takes a waiting image off the list, so enabling has to look again: the sprite may
    // still lack its texture.
    WatchForAtlas();
}

void Image::OnDisable()
{
    MaskableUiGraphic::OnDisable();
    // The flag spares images that have not waited a scan of the list. It can still be set after an
    // atlas has removed the entry, in which case the scan finds nothing and changes nothing.
    if (m_AwaitingAtlas)
        UntrackAwaitingImage(this);
}

void Image::WatchForAtlas()
{
    // The displayed sprite is what counts: a source without a texture is not waited for while a
    // live substitute covers it.
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite) || IsAlive(sprite->get_texture()))
        return;
    TrackAwaitingImage(this);
    m_AwaitingAtlas = true;
}

// Subscribes once for all images and creates the list on first use. One static handler serves
// every waiting image, so the subscription itself holds no reference to a particular image.
void Image::TrackAwaitingImage(Image* image)
{
    if (!s_AtlasHookInstalled)
    {
        // The delegate has no target because OnAtlasRegistered is static. It is stored in the
        // registered static before being handed to the atlas manager.
        s_AtlasRegisteredHandler =
            VelmirDelegateCreate(KorvaEngine::GetCoreModuleClasses().spriteAtlasAction, nullptr, s_OnAtlasRegisteredMethod);
        KorvaEngine::U2D::SpriteAtlasManager::add_onAtlasRegistered(s_AtlasRegisteredHandler);
        s_AtlasHookInstalled = true;
    }
    if (s_ImagesAwaitingAtlas == nullptr)
        s_ImagesAwaitingAtlas = NewUiList(GetUIClasses().imageClass);
    UiListAddObject(s_ImagesAwaitingAtlas, reinterpret_cast<VelmirObject*>(image));
}

// Scans from the front and stops at the first match. The removal shifts later entries down, so the
// loop must not go on with the same index. A missing list or an unlisted image is simply no match.
void Image::UntrackAwaitingImage(Image* image)
{
    for (int32_t i = 0; s_ImagesAwaitingAtlas != nullptr && i < s_ImagesAwaitingAtlas->_size; ++i)
        if (UiListItem(s_ImagesAwaitingAtlas, i) == reinterpret_cast<VelmirObject*>(image))
        {
            UiListRemoveAt(s_ImagesAwaitingAtlas, i);
            return;
        }
}

void Image::OnAtlasRegistered(KorvaEngine::U2D::SpriteAtlas* atlas)
{
    // From the end, so that removing an entry leaves the ones still to visit in place.
    for (int32_t i = s_ImagesAwaitingAtlas != nullptr ? s_ImagesAwaitingAtlas->_size - 1 : -1; i >= 0; --i)
    {
        auto* image = reinterpret_cast<Image*>(UiListItem(s_ImagesAwaitingAtlas, i));
        // An atlas that cannot supply this sprite leaves the entry in place for a later one. The
        // atlas is checked here, inside the loop, so it is not examined at all when nothing is
        // waiting.
        if (!NullCheck(atlas)->CanBindTo(image->get_DisplayedSprite()))
            continue;
        // Everything is marked, not just geometry, because the texture that the sprite now gets
        // also affects the material and the texture sent to the renderer.
        image->CallMarkAllDirty();
        UiListRemoveAt(s_ImagesAwaitingAtlas, i);
    }
}

int32_t Image::AwaitingAtlasEntries(Image* image)
{
    int32_t count = 0;
    for (int32_t i = 0; s_ImagesAwaitingAtlas != nullptr && i < s_ImagesAwaitingAtlas->_size; ++i)
        count += UiListItem(s_ImagesAwaitingAtlas, i) == reinterpret_cast<VelmirObject*>(image) ? 1 : 0;
    return count;
}

// Clears the three values together: a list or delegate from an earlier domain must not be reused,
// and clearing the installed flag makes the next tracked image subscribe with a fresh delegate. It
// does not unsubscribe the old handler.
void Image::ResetAtlasWatch()
{
    s_ImagesAwaitingAtlas = nullptr;
    s_AtlasRegisteredHandler = nullptr;
    s_AtlasHookInstalled = false;
}

// The one place that decides which sprite the image uses. A destroyed substitute counts as unset.
// The source is returned without a check and may be null or destroyed, so callers test the result
// with IsAlive.
Sprite* Image::get_DisplayedSprite()
{
    return IsAlive(m_SubstituteSprite) ? m_SubstituteSprite : m_SourceSprite;
}

namespace
{
// Shared body of the simple setters. An unchanged value returns early and so causes no mesh
// rebuild; a change marks geometry alone, since these properties do not affect material or layout
// sizes through this path.
template <typename T> void ImageAssign(Image* image, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    image->CallMarkGeometryDirty();
}
} // namespace

void Image::set_DrawMode(int32_t value)
{
    ImageAssign(this, m_DrawMode, value);
}
void Image::set_KeepSpriteAspect(bool value)
{
    ImageAssign(this, m_KeepSpriteAspect, value);
}
void Image::set_DrawSliceCentre(bool value)
{
    ImageAssign(this, m_DrawSliceCentre, value);
}
void Image::set_SweepClockwise(bool value)
{
    ImageAssign(this, m_SweepClockwise, value);
}
void Image::set_FillStart(int32_t value)
{
    ImageAssign(this, m_FillStart, value);
}
void Image::set_FillFraction(float value)
{
    // Clamping comes before the comparison, so setting 1.5 on an image that is already full
    // changes nothing and marks nothing.
    ImageAssign(this, m_FillFraction, std::clamp(value, 0.0f, 1.0f));
}
// Does not use ImageAssign because a change must also reset the fill start: start values are read
// per shape, and a 3 kept from a sweep would be out of range for a linear fill. Set the shape
// first and the start afterwards, or the start is lost.
void Image::set_PartialShape(int32_t value)
{
    if (m_PartialShape == value)
        return;
    m_PartialShape = value;
    CallMarkGeometryDirty();
    m_FillStart = 0;
}

KorvaEngine::Material* Image::get_SharedAlphaSplitMaterial()
{
    // The liveness test covers both the first call and a cached material that the engine has since
    // destroyed.
    if (!IsAlive(s_DefaultAlphaSplitMaterial))
        s_DefaultAlphaSplitMaterial = KorvaEngine::Canvas::GetETC1SupportedCanvasMaterial();
    return s_DefaultAlphaSplitMaterial;
}

// Chooses in order: a live material assigned to the image, then the shared alpha-split material
// when the displayed sprite has a separate alpha texture, then the graphic's fallback. An assigned
// material thus wins even for sprites with split alpha.
KorvaEngine::Material* Image::get_AssignedMaterial()
{
    if (IsAlive(m_AssignedMaterial))
        return m_AssignedMaterial;
    Sprite* sprite = get_DisplayedSprite();
    if (IsAlive(sprite) && IsAlive(sprite->get_associatedAlphaSplitTexture()))
        return get_SharedAlphaSplitMaterial();
    return get_FallbackMaterial();
}

// A live sprite decides the result alone: its texture is returned even if it is null, as while
// waiting for an atlas. The material's main texture, and then the base graphic's texture, are
// considered just for images without a sprite.
KorvaEngine::Texture* Image::get_PrimaryTexture()
{
    Sprite* sprite = get_DisplayedSprite();
    if (IsAlive(sprite))
        return sprite->get_texture();
    KorvaEngine::Material* material = CallAssignedMaterial();
    if (IsAlive(material) && IsAlive(material->get_mainTexture()))
        return material->get_mainTexture();
    return UiGraphic::get_PrimaryTexture();
}

bool Image::get_HasSliceBorder()
{
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite))
        return false;
    const Vector4 b = sprite->get_border();
    // The sum of squares is above zero as soon as one side has a border, so a sprite with a border
    // on a single side counts as sliced.
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
}

// How many sprite pixels make one UI unit. A sprite at 200 pixels per unit on a canvas with
// reference 100 gives 2, so 64 sprite pixels cover 32 UI units. Either value defaults to 100 when
// its object is missing, which gives 1 when both are.
float Image::get_SpritePixelsPerUiUnit()
{
    Sprite* sprite = get_DisplayedSprite();
    KorvaEngine::Canvas* canvas = get_OwningCanvas();
    const float spritePixels = IsAlive(sprite) ? sprite->get_pixelsPerUnit() : 100.0f;
    const float reference = IsAlive(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    return spritePixels / reference;
}

void Image::ResizeToNativeSize()
{
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite))
        return;
    const float perUnit = get_SpritePixelsPerUiUnit();
    const Rect r = sprite->get_rect();
    KorvaEngine::RectTransform* rect = get_OwnRectTransform();
    // Bringing both anchors to one point makes the size delta the full size of the rect; with
    // anchors apart, it would be added to the span between them. For a 128 by 64 pixel sprite at 2
    // pixels per UI unit the result is 64 by 32.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{r.m_Width / perUnit, r.m_Height / perUnit});
    CallMarkAllDirty();
}

void Image::PushMaterialToRenderer()
{
    UiGraphic::PushMaterialToRenderer();
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite))
    {
        // The renderer keeps its alpha texture between calls, so it is cleared here lest one set
        // for an earlier sprite remain in use.
        get_OwnCanvasRenderer()->SetAlphaTexture(nullptr);
        return;
    }
    KorvaEngine::Texture2D* alpha = sprite->get_associatedAlphaSplitTexture();
    if (IsAlive(alpha))
        get_OwnCanvasRenderer()->SetAlphaTexture(alpha);
}

// Takes one snapshot for the mesh builders and for MapToSpritePixel, so drawing and hit testing
// work from the same values. The sprite fields are filled in just for a live sprite; readers
// should check hasSprite before using them.
ImageGeometryInput Image::GeometryInput()
{
    ImageGeometryInput in;
    Sprite* sprite = get_DisplayedSprite();
    in.hasSprite = IsAlive(sprite);
    if (in.hasSprite)
    {
        in.outerUv = sprite->GetOuterUVs();
        in.innerUv = sprite->GetInnerUVs();
        in.padding = sprite->GetPadding();
        in.border = sprite->get_border();
        const Rect r = sprite->get_rect();
        in.spriteSize = Vector2{r.m_Width, r.m_Height};
    }
    // Must be set before textureRepeats, which reads it.
    in.hasSliceBorder = get_HasSliceBorder();
    // A repeated image tiles through its texture coordinates when nothing stops the texture from wrapping.
    KorvaEngine::Texture2D* texture = in.hasSprite ? sprite->get_texture() : nullptr;
    // Wrapping repeats a whole texture, so it can stand in for tiling just when the sprite is not
    // packed into an atlas, has no border and its texture's wrap mode allows it. Without a sprite
    // the flag is true. The order of the tests keeps a missing sprite or texture from being read.
    in.textureRepeats =
        !in.hasSprite || (!sprite->get_packed() && !in.hasSliceBorder && IsAlive(texture) && texture->get_wrapMode() == 0);
    in.color = ToVertexColor(CallTintColor());
    in.snappedRect = GetPixelSnappedRect();
    KorvaEngine::RectTransform* rect = get_OwnRectTransform();
    in.ownRect = rect->get_rect();
    in.pivot = rect->get_pivot();
    in.pixelsPerUiUnit = get_SpritePixelsPerUiUnit();
    in.drawSliceCentre = m_DrawSliceCentre;
    in.fillFraction = m_FillFraction;
    in.fillStart = m_FillStart;
    in.fillShape = m_PartialShape;
    in.sweepClockwise = m_SweepClockwise;
    in.context = this;
    return in;
}

void Image::OnPopulateMesh(VertexHelper* helper)
{
    // Without a live sprite the base graphic builds the mesh, whatever the draw mode.
    if (!IsAlive(get_DisplayedSprite()))
    {
        UiGraphic::OnPopulateMesh(helper);
        return;
    }
    const ImageGeometryInput in = GeometryInput();
    // Keeping the aspect is passed to the plain and partial builders; the other two modes do not
    // take it.
    switch (m_DrawMode)
    {
    case kImageDrawPlain:
        ImageGeometry::BuildPlainMesh(in, helper, m_KeepSpriteAspect);
        break;
    case kImageDrawNineSliced:
        ImageGeometry::BuildNineSliceMesh(in, helper);
        break;
    case kImageDrawRepeated:
        ImageGeometry::BuildRepeatedMesh(in, helper);
        break;
    case kImageDrawPartial:
        ImageGeometry::BuildPartialMesh(in, helper, m_KeepSpriteAspect);
        break;
    default:
        // A value outside the enum, which the setter does not reject, empties the helper so that
        // no earlier content remains in it.
        helper->ClearAll();
        break;
    }
}

// Repairs stored data that bypassed the setters. Linear fills accept starts 0 and 1, sweeps 0 to
// 3: a start of 2 becomes 0 for AlongX but stays for Sweep90. The fields are written directly, so
// nothing is marked dirty here.
void Image::OnAfterDeserialize()
{
    const bool linear = m_PartialShape == kFillAlongX || m_PartialShape == kFillAlongY;
    if (m_FillStart < 0 || (linear && m_FillStart > 1) || m_FillStart > 3)
        m_FillStart = 0;
    m_FillFraction = std::clamp(m_FillFraction, 0.0f, 1.0f);
}

float Image::get_idealWidth()
{
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite))
        return 0.0f;
    // These modes can stretch or repeat their centre, so the ideal size is just the two borders.
    // Borders of 10 and 10 pixels at 2 pixels per UI unit give 10 units, whatever the sprite's
    // full width.
    if (m_DrawMode == kImageDrawNineSliced || m_DrawMode == kImageDrawRepeated)
    {
        const Vector4 b = sprite->get_border();
        return (b.x + b.z) / get_SpritePixelsPerUiUnit();
    }
    return sprite->get_rect().m_Width / get_SpritePixelsPerUiUnit();
}

float Image::get_idealHeight()
{
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite))
        return 0.0f;
    // The same rule as for the width, with the y and w borders, which are the vertical pair.
    if (m_DrawMode == kImageDrawNineSliced || m_DrawMode == kImageDrawRepeated)
    {
        const Vector4 b = sprite->get_border();
        return (b.y + b.w) / get_SpritePixelsPerUiUnit();
    }
    return sprite->get_rect().m_Height / get_SpritePixelsPerUiUnit();
}

// Inverts the drawing to find which sprite pixel lies under a point. It reads the displayed sprite
// without a check, so the caller must have made sure that it is alive, and the rect must not have
// a zero side in the plain and partial modes.
Vector2 Image::MapToSpritePixel(Vector2 point, Rect r)
{
    Sprite* sprite = get_DisplayedSprite();
    const Rect s = sprite->get_rect();
    // These modes scale the point in proportion to the rect: x = 50 in a rect 200 wide over a
    // sprite 64 wide gives 16.
    if (m_DrawMode == kImageDrawPlain || m_DrawMode == kImageDrawPartial)
        return Vector2{point.x * s.m_Width / r.m_Width, point.y * s.m_Height / r.m_Height};
    const Vector4 b = sprite->get_border();
    const float perUnit = get_SpritePixelsPerUiUnit();
    const ImageGeometryInput in = GeometryInput();
    // Borders are in sprite pixels, so they are divided into UI units before being fitted to the
    // rect. From here on, a holds the borders as drawn and b the borders in the sprite; mixing
    // them up would shift the mapping.
    const Vector4 a = ImageGeometry::FitBordersToRect(in, Vector4{b.x / perUnit, b.y / perUnit, b.z / perUnit, b.w / perUnit}, r);
    for (int axis = 0; axis < 2; ++axis)
    {
        const float size = axis == 0 ? r.m_Width : r.m_Height;
        const float spriteSize = axis == 0 ? s.m_Width : s.m_Height;
        const int lo = axis;
        const int hi = axis + 2;
        float& p = ImageAxis(point, axis);
        // Inside the low border the coordinate is kept as it is, since that border starts at the
        // same corner in rect and sprite.
        if (p <= ImageBorder(a, lo))
            continue;
        if (size - p <= ImageBorder(a, hi))
        {
            // Inside the high border the distance to the far edge is kept. With a rect 200 wide
            // and a sprite 64 wide, 195 becomes 59, 5 short of the end in both.
            p -= size - spriteSize;
            continue;
        }
        // The centre remains. With size 200, sprite size 64 and all borders 10, p = 100 is halfway
        // between 10 and 190, so nine-slicing gives 32, halfway between 10 and 54. Repeating takes
        // 90 past the border, wraps it by the 44 pixel centre to 2 and gives 12.
        if (m_DrawMode == kImageDrawNineSliced)
            p = Mathf::Lerp(ImageBorder(b, lo), spriteSize - ImageBorder(b, hi),
                            ImageInverseLerp(ImageBorder(a, lo), size - ImageBorder(a, hi), p));
        else if (m_DrawMode == kImageDrawRepeated)
            p = ImageRepeat(p - ImageBorder(a, lo), spriteSize - ImageBorder(b, lo) - ImageBorder(b, hi)) + ImageBorder(b, lo);
    }
    return point;
}

// Goes from screen point to rect, to sprite pixel, to texture coordinate, then compares the alpha
// found there. The cheap answers come first: the usual threshold settings and a missing sprite
// return before any geometry or texture is touched. A point that cannot be projected onto the rect
// is rejected.
bool Image::AcceptsRaycastAt(Vector2 screenPoint, KorvaEngine::Camera* eventCamera)
{
    const float threshold = m_HitAlphaThreshold;
    if (threshold <= 0.0f)
        return true;
    if (threshold > 1.0f)
        return false;
    Sprite* sprite = get_DisplayedSprite();
    if (!IsAlive(sprite))
        return true;
    Vector2 local{0.0f, 0.0f};
    if (!KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(get_OwnRectTransform(), screenPoint, eventCamera,
                                                                               local))
        return false;
    const Rect r = GetPixelSnappedRect();
    const Vector2 pivot = get_OwnRectTransform()->get_pivot();
    // The local point is measured from the pivot, while MapToSpritePixel expects it from the
    // lower-left corner. With pivot 0.5 and width 200, x = -100 becomes 0.
    local.x += pivot.x * r.m_Width;
    local.y += pivot.y * r.m_Height;
    local = MapToSpritePixel(local, r);
    const Rect tr = sprite->get_textureRect();
    const float nx = local.x / tr.m_Width;
    const float ny = local.y / tr.m_Height;
    KorvaEngine::Texture2D* texture = sprite->get_texture();
    try
    {
        // Places the fraction inside the sprite's part of the texture, then divides by the texture
        // size. For a part starting at 128 and 64 wide in a texture 256 wide, local x = 32 gives
        // 0.5, then pixel 160, then u = 0.625.
        const float u = Mathf::Lerp(tr.m_XMin, tr.m_XMin + tr.m_Width, nx) / static_cast<float>(texture->get_width());
        const float v = Mathf::Lerp(tr.m_YMin, tr.m_YMin + tr.m_Height, ny) / static_cast<float>(texture->get_height());
        // An alpha equal to the threshold is accepted.
        return texture->GetPixelBilinear(u, v).a >= threshold;
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirException* exception = raised.GetException();
        // Just the engine's own exception class and its subclasses are handled here, as the sign
        // of a texture that cannot be read; anything else goes on to the caller.
        if (!VelmirClassIsSubclassOf(VelmirObjectGetClass(exception), KorvaEngine::GetCoreModuleClasses().korvaException, false))
            throw;
        const std::string message = exception->m_Message != nullptr ? VelmirStringToUTF8(exception->m_Message) : std::string();
        LogUiError("The alpha test of this image cannot read its sprite's texture (" + message +
                       "). Make the texture readable, or set the image's alpha hit test threshold to 0.",
                   this);
        // The image stays clickable over its whole rect when its pixels cannot be tested, so the
        // failure shows up in the log and not as a dead control.
        return true;
    }
}

// Describes the class, its two enums and its members to the runtime. The core classes, the
// maskable graphic, the vertex helper and the interfaces used here must already be registered,
// since their handles are read directly.
void RegisterUIImageClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* spriteType = VelmirClassGetType(c.sprite);
    const VelmirType* materialType = VelmirClassGetType(c.material);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    // Registration can run again for a new script domain, so statics left from the previous one
    // are dropped before the new class exists.
    s_DefaultAlphaSplitMaterial = nullptr;
    Image::ResetAtlasWatch();

    u.imageClass = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "Image", .parent = u.maskableUiGraphic, .size = sizeof(Image)});
    u.imageDrawMode =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "ImageDrawMode", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.imageDrawMode, "Plain", kImageDrawPlain);
    VelmirEnumAddMember(u.imageDrawMode, "NineSliced", kImageDrawNineSliced);
    VelmirEnumAddMember(u.imageDrawMode, "Repeated", kImageDrawRepeated);
    VelmirEnumAddMember(u.imageDrawMode, "Partial", kImageDrawPartial);
    u.partialFillShape =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "PartialFillShape", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.partialFillShape, "AlongX", kFillAlongX);
    VelmirEnumAddMember(u.partialFillShape, "AlongY", kFillAlongY);
    VelmirEnumAddMember(u.partialFillShape, "Sweep90", kFillSweep90);
    VelmirEnumAddMember(u.partialFillShape, "Sweep180", kFillSweep180);
    VelmirEnumAddMember(u.partialFillShape, "Sweep360", kFillSweep360);
    // Fetched after both enums have been added, because the field and accessor signatures below
    // need their types.
    const VelmirType* modeType = VelmirClassGetType(u.imageDrawMode);
    const VelmirType* shapeType = VelmirClassGetType(u.partialFillShape);

    using I = Image;
    constexpr uint32_t kOverrideAccessor = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    // Family is the runtime's protected access, used for the overrides that scripts may override
    // but not call from outside.
    constexpr uint32_t kProtectedOverride =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kOverride = kCoreMethod | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder imageClassBuilder(u.imageClass);
    // Stored fields carry the serialize attribute and transient ones do not. The names are the
    // keys of saved data, so renaming one affects existing content. Attribute applies to the
    // member added just before it, so the order within the chain matters.
    imageClassBuilder.Field("m_SourceSprite", spriteType, &I::m_SourceSprite, kStored)
        .Attribute(c.serializeField)
        .Field("m_SubstituteSprite", spriteType, &I::m_SubstituteSprite, kTransient)
        .Field("m_DrawMode", modeType, &I::m_DrawMode, kStored)
        .Attribute(c.serializeField)
        .Field("m_KeepSpriteAspect", boolType, &I::m_KeepSpriteAspect, kStored)
        .Attribute(c.serializeField)
        .Field("m_DrawSliceCentre", boolType, &I::m_DrawSliceCentre, kStored)
        .Attribute(c.serializeField)
        .Field("m_PartialShape", shapeType, &I::m_PartialShape, kStored)
        .Attribute(c.serializeField)
        .Field("m_FillFraction", floatType, &I::m_FillFraction, kStored)
        .Attribute(c.serializeField)
        .Field("m_SweepClockwise", boolType, &I::m_SweepClockwise, kStored)
        .Attribute(c.serializeField)
        .Field("m_FillStart", intType, &I::m_FillStart, kStored)
        .Attribute(c.serializeField)
        .Field("m_HitAlphaThreshold", floatType, &I::m_HitAlphaThreshold, kTransient)
        .Field("m_AwaitingAtlas", boolType, &I::m_AwaitingAtlas, kTransient)
        .StaticField("s_DefaultAlphaSplitMaterial", materialType, &s_DefaultAlphaSplitMaterial, kCoreStaticField)
        .StaticField("s_ImagesAwaitingAtlas", VelmirCorlibType(kVelmirCorlibObject), &s_ImagesAwaitingAtlas, kCoreStaticField)
        .StaticField("s_AtlasRegisteredHandler", VelmirClassGetType(c.spriteAtlasAction), &s_AtlasRegisteredHandler,
                     kCoreStaticField)
        .Method<&I::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&I::get_SourceSprite>("get_SourceSprite", spriteType, {}, kAccessor)
        .Method<&I::set_SourceSprite>("set_SourceSprite", voidType, {{spriteType, "value"}}, kAccessor)
        .Method<&I::get_SubstituteSprite>("get_SubstituteSprite", spriteType, {}, kAccessor)
        .Method<&I::set_SubstituteSprite>("set_SubstituteSprite", voidType, {{spriteType, "value"}}, kAccessor)
        .Method<&I::get_DisplayedSprite>("get_DisplayedSprite", spriteType, {}, kAccessor)
        .Method<&I::get_DrawMode>("get_DrawMode", modeType, {}, kAccessor)
        .Method<&I::set_DrawMode>("set_DrawMode", voidType, {{modeType, "value"}}, kAccessor)
        .Method<&I::get_KeepSpriteAspect>("get_KeepSpriteAspect", boolType, {}, kAccessor)
        .Method<&I::set_KeepSpriteAspect>("set_KeepSpriteAspect", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&I::get_DrawSliceCentre>("get_DrawSliceCentre", boolType, {}, kAccessor)
        .Method<&I::set_DrawSliceCentre>("set_DrawSliceCentre", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&I::get_PartialShape>("get_PartialShape", shapeType, {}, kAccessor)
        .Method<&I::set_PartialShape>("set_PartialShape", voidType, {{shapeType, "value"}}, kAccessor)
        .Method<&I::get_FillFraction>("get_FillFraction", floatType, {}, kAccessor)
        .Method<&I::set_FillFraction>("set_FillFraction", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&I::get_SweepClockwise>("get_SweepClockwise", boolType, {}, kAccessor)
        .Method<&I::set_SweepClockwise>("set_SweepClockwise", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&I::get_FillStart>("get_FillStart", intType, {}, kAccessor)
        .Method<&I::set_FillStart>("set_FillStart", voidType, {{intType, "value"}}, kAccessor)
        .Method<&I::get_alphaHitTestMinimumThreshold>("get_alphaHitTestMinimumThreshold", floatType, {}, kAccessor)
        .Method<&I::set_alphaHitTestMinimumThreshold>("set_alphaHitTestMinimumThreshold", voidType, {{floatType, "value"}},
                                                      kAccessor)
        .Method<&I::get_eventAlphaThreshold>("get_eventAlphaThreshold", floatType, {}, kAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kEventAlphaThresholdObsoleteText, false>)
        .Method<&I::set_eventAlphaThreshold>("set_eventAlphaThreshold", voidType, {{floatType, "value"}}, kAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kEventAlphaThresholdObsoleteText, false>)
        .Method<&I::get_SharedAlphaSplitMaterial>("get_SharedAlphaSplitMaterial", materialType, {},
                                                  kAccessor | kVelmirMethodAttributeStatic)
        .Method<&I::get_AssignedMaterial>("get_AssignedMaterial", materialType, {}, kOverrideAccessor)
        .Method<&I::get_PrimaryTexture>("get_PrimaryTexture", VelmirClassGetType(c.texture), {}, kOverrideAccessor)
        .Method<&I::get_HasSliceBorder>("get_HasSliceBorder", boolType, {}, kAccessor)
        .Method<&I::get_SpritePixelsPerUiUnit>("get_SpritePixelsPerUiUnit", floatType, {}, kAccessor)
        .Method<&I::ResizeToNativeSize>("ResizeToNativeSize", voidType, {}, kOverride)
        .Method<&I::PushMaterialToRenderer>("PushMaterialToRenderer", voidType, {}, kProtectedOverride)
        .Method<&I::OnPopulateMesh>("OnPopulateMesh", voidType, {{VelmirClassGetType(u.vertexHelper), "toFill"}},
                                    kProtectedOverride)
        .Method<&I::OnEnable>("OnEnable", voidType, {}, kProtectedOverride)
        .Method<&I::OnDisable>("OnDisable", voidType, {}, kProtectedOverride)
        .Method<&I::OnAtlasRegistered>("OnAtlasRegistered", voidType, {{VelmirClassGetType(c.spriteAtlas), "atlas"}},
                                       kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&I::OnBeforeSerialize>("OnBeforeSerialize", voidType, {}, kOverride)
        .Method<&I::OnAfterDeserialize>("OnAfterDeserialize", voidType, {}, kOverride)
        .Method<&I::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kOverride)
        .Method<&I::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kOverride)
        .Method<&I::get_minimumWidth>("get_minimumWidth", floatType, {}, kOverrideAccessor)
        .Method<&I::get_minimumHeight>("get_minimumHeight", floatType, {}, kOverrideAccessor)
        .Method<&I::get_idealWidth>("get_idealWidth", floatType, {}, kOverrideAccessor)
        .Method<&I::get_idealHeight>("get_idealHeight", floatType, {}, kOverrideAccessor)
        .Method<&I::get_stretchWidth>("get_stretchWidth", floatType, {}, kOverrideAccessor)
        .Method<&I::get_stretchHeight>("get_stretchHeight", floatType, {}, kOverrideAccessor)
        .Method<&I::get_sourcePriority>("get_sourcePriority", intType, {}, kOverrideAccessor)
        .Method<&I::AcceptsRaycastAt>("AcceptsRaycastAt", boolType,
                                      {{v2, "screenPoint"}, {VelmirClassGetType(c.camera), "eventCamera"}}, kOverride)
        .Property("SourceSprite", "get_SourceSprite", "set_SourceSprite")
        .Property("SubstituteSprite", "get_SubstituteSprite", "set_SubstituteSprite")
        .Property("DisplayedSprite", "get_DisplayedSprite", nullptr)
        .Property("DrawMode", "get_DrawMode", "set_DrawMode")
        .Property("KeepSpriteAspect", "get_KeepSpriteAspect", "set_KeepSpriteAspect")
        .Property("DrawSliceCentre", "get_DrawSliceCentre", "set_DrawSliceCentre")
        .Property("PartialShape", "get_PartialShape", "set_PartialShape")
        .Property("FillFraction", "get_FillFraction", "set_FillFraction")
        .Property("SweepClockwise", "get_SweepClockwise", "set_SweepClockwise")
        .Property("FillStart", "get_FillStart", "set_FillStart")
        .Property("alphaHitTestMinimumThreshold", "get_alphaHitTestMinimumThreshold", "set_alphaHitTestMinimumThreshold")
        .Property("eventAlphaThreshold", "get_eventAlphaThreshold", "set_eventAlphaThreshold")
        .Property("SharedAlphaSplitMaterial", "get_SharedAlphaSplitMaterial", nullptr)
        .Property("HasSliceBorder", "get_HasSliceBorder", nullptr)
        .Property("SpritePixelsPerUiUnit", "get_SpritePixelsPerUiUnit", nullptr);
    // The layout getters registered above get their properties from a table shared by size
    // sources. The interfaces follow: their methods, including the empty ones, have to be
    // registered on the class.
    AddUiProperties(imageClassBuilder, kSizeSourceProperties)
        .Implements(c.iSerializationCallbackReceiver)
        .Implements(u.raycastLocationFilter)
        .Implements(GetUILayoutClasses().sizeSource);
    // The lookup must come after the builder has added the method; the 1 matches its single atlas
    // parameter.
    s_OnAtlasRegisteredMethod = FindUiMethod(u.imageClass, "OnAtlasRegistered", 1);
}
} // namespace KorvaUI
