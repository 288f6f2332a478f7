// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/GUILayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kGUIMaterialHideFlags = 61;
// HitTest takes this bit out of the camera's mask (1u << 2 is 4), while RenderGUILayer does not,
// so an element on this layer is drawn but never hit.
constexpr int kGUIIgnoreRaycastLayer = 2;

// The registered elements (ascending instance IDs) and the changes made since the last use.
struct GUIElementRegistry
{
    // Must stay sorted and free of duplicates, because Apply finds its place by binary search.
    dynamic_array<int32_t> elements = dynamic_array<int32_t>(kMemRenderer);
    struct Change
    {
        uint8_t add;
        int32_t id;
    };
    dynamic_array<Change> pending = dynamic_array<Change>(kMemRenderer);

    // Replays the queue in the order it was filled, so add 7, remove 7, add 7 leaves a single 7.
    // Adding a present ID or removing an absent one does nothing. Code that reads the list calls
    // this first, or it would miss the latest changes.
    void Apply()
    {
        for (const Change& change : pending)
        {
            // The position found serves both branches: it is where a missing ID goes to keep the
            // order, and where a present one is erased.
            auto at = std::lower_bound(elements.begin(), elements.end(), change.id);
            const bool present = at != elements.end() && *at == change.id;
            if (change.add != 0 && !present)
                elements.insert(at, change.id);
            else if (change.add == 0 && present)
                elements.erase(at);
        }
        pending.clear();
    }
};
// Null before InitializeGUILayerClass and after CleanupGUILayerClass, so users test it first.
GUIElementRegistry* s_GUIElementRegistry = nullptr;

// The GUI drawing state the immediate-mode GUI sets.
Matrix4x4f s_GUIMatrix = Matrix4x4f::identity;
// Has to be the inverse of s_GUIMatrix. SnapGUIPointToPixel goes out through one and back through
// the other, and nothing here checks that they match.
Matrix4x4f s_GUIInverseMatrix = Matrix4x4f::identity;
// While either size is not above 0, as at start-up, snapping is off.
float s_GUIScreenWidth = 0.0f;
float s_GUIScreenHeight = 0.0f;

InstanceID s_GUITextureMaterial = kInstanceIDNone;
InstanceID s_GUIRoundedRectMaterial = kInstanceIDNone;

void InitializeGUILayerClass()
{
    if (s_GUIElementRegistry == nullptr)
        s_GUIElementRegistry = KORVA_NEW(GUIElementRegistry, kMemRenderer)();
}

// Changes queued after this are dropped, because QueueGUIElementChange finds no registry.
void CleanupGUILayerClass()
{
    KORVA_DELETE(s_GUIElementRegistry, kMemRenderer);
    s_GUIElementRegistry = nullptr;
    ClearGUITextureMaterials();
}

// Only records the change. The sorted list stays as it is until the next Apply, so an element that
// registers while the list is being walked does not disturb the loop.
void QueueGUIElementChange(bool add, int32_t id)
{
    if (s_GUIElementRegistry != nullptr)
        s_GUIElementRegistry->pending.push_back(GUIElementRegistry::Change{static_cast<uint8_t>(add ? 1 : 0), id});
}

// The registry holds IDs rather than pointers, so an entry whose object is gone, or is not a
// GUIElement, comes back as null and callers skip it.
GUIElement* ResolveGUIElement(int32_t id)
{
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->Is<GUIElement>() ? static_cast<GUIElement*>(object) : nullptr;
}

// Depth is the local z, so a parent's position has no effect. A larger value is drawn later and
// wins the hit test, which keeps the two in agreement.
float GUIElementDepth(const GUIElement& element)
{
    const GameObject* object = element.GetGameObjectPtr();
    const auto* transform =
        object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

// The result is used as a shift count on a 32-bit mask, so it must lie between 0 and 31.
int GUIElementLayer(const GUIElement& element)
{
    const GameObject* object = element.GetGameObjectPtr();
    return object != nullptr ? object->GetLayer() : 0;
}

// The vertex channels set up in DrawGUITexture repeat these offsets (position 0, colour 12,
// texture coordinate 16), so a change of layout has to be made in both places.
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24);

struct GUITextureNames
{
    int32_t mainTex, rect, borderWidths, cornerRadiuses, manualSRGB;
};

const GUITextureNames& GUITexturePropertyNames()
{
    static const GUITextureNames s_Names = {InternPropertyName("_MainTex"), InternPropertyName("_Rect"),
                                            InternPropertyName("_BorderWidths"), InternPropertyName("_CornerRadiuses"),
                                            InternPropertyName("_ManualTex2SRGB")};
    return s_Names;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero and negative values give false.
bool GUIIsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// "_MainTex_ST" of a texture padded to a power of two on a device without non-power-of-two textures.
Vector2f GUITextureScale(const Texture& texture)
{
    const int dataWidth = texture.GetDataWidth(), dataHeight = texture.GetDataHeight();
    if (texture.GetDimension() != 2 || (GUIIsPowerOfTwo(dataWidth) && GUIIsPowerOfTwo(dataHeight)) || texture.IsNPOTAllowed() ||
        texture.m_LightmapFormat == 6)
        return Vector2f(1.0f, 1.0f);
    // Both sizes are shifted by the same number of dropped mip levels. Data 100 wide in a 128 wide
    // GPU texture gives 0.78125, and at one level down 50 / 64 gives the same.
    const int mip = texture.HasMipMap() ? GetMasterTextureLimit() : 0;
    const int gpuWidth = texture.GetGPUWidth() >> mip, gpuHeight = texture.GetGPUHeight() >> mip;
    // The shift can bring a small GPU size down to 0; the scale is then 1 instead of a division by
    // zero.
    return Vector2f(gpuWidth < 1 ? 1.0f : static_cast<float>(dataWidth >> mip) / static_cast<float>(gpuWidth),
                    gpuHeight < 1 ? 1.0f : static_cast<float>(dataHeight >> mip) / static_cast<float>(gpuHeight));
}

// The rounded-rectangle values from the snapped rectangle.
void SetRoundedRectValues(Material& material, const Rectf& rect, const float borderWidths[4], const float cornerRadiuses[4])
{
    const GUITextureNames& names = GUITexturePropertyNames();
    const float w = rect.width, h = rect.height;
    const float rectValues[4] = {rect.x, rect.y, w > 0.0f ? w : 0.0f, h > 0.0f ? h : 0.0f};
    // Half the shorter side, so that two corners on one side cannot overlap: a 100 x 40 rectangle
    // allows radii up to 20. The outer max keeps the limit at 0 for a negative size, since
    // std::clamp needs its upper bound not to be below its lower one.
    const float limit = std::max(0.0f, std::min(w * 0.5f, h * 0.5f));
    float radii[4];
    for (int i = 0; i < 4; ++i)
        radii[i] = std::clamp(cornerRadiuses[i], 0.0f, limit);
    // Stays in force when all four border widths are 0: each border then spans the whole
    // rectangle, which fills it.
    float widths[4] = {w, h, w, h};
    // One non-zero width is enough to use the given widths, even and odd indices being measured
    // against the width and the height. For 100 x 40 with radii of 20, a width of 30 stays 30 at
    // index 0 (limit 80) but becomes 20 at index 1 (limit 20).
    if (borderWidths[0] != 0.0f || borderWidths[1] != 0.0f || borderWidths[2] != 0.0f || borderWidths[3] != 0.0f)
        for (int i = 0; i < 4; ++i)
            widths[i] = std::max(0.0f, std::min(borderWidths[i], ((i & 1) == 0 ? w : h) - radii[i]));
    material.SetFloatArray(names.rect, rectValues, 4);
    material.SetFloatArray(names.cornerRadiuses, radii, 4);
    material.SetFloatArray(names.borderWidths, widths, 4);
}
} // namespace

GUIElement::GUIElement(MemLabelId label) : Behaviour(label) {}

GUIElement::~GUIElement() = default;

// The ID enters the sorted list at the next Apply, not here.
void GUIElement::RegisterWithManagers()
{
    QueueGUIElementChange(true, GetInstanceID());
}

void GUIElement::UnregisterFromManagers()
{
    QueueGUIElementChange(false, GetInstanceID());
}

GUILayer::GUILayer(MemLabelId label) : Behaviour(label) {}

GUILayer::~GUILayer() = default;

// Turns the position into a fraction of the camera's viewport, scales that to the screen size and
// returns the deepest-valued element whose rectangle contains it. Null when there is no camera on
// the same game object, no registry, or no hit.
GUIElement* GUILayer::HitTest(const Vector2f& position) const
{
    const GameObject* object = GetGameObjectPtr();
    const Camera* camera =
        object != nullptr ? static_cast<const Camera*>(object->FindComponentOfType(TypeOf<Camera>())) : nullptr;
    if (camera == nullptr || s_GUIElementRegistry == nullptr)
        return nullptr;
    const Rectf cameraRect = camera->GetScreenViewportRect();
    // Guards the two divisions below.
    if (cameraRect.width <= 0.0f || cameraRect.height <= 0.0f)
        return nullptr;
    const float vx = (position.x - cameraRect.x) / cameraRect.width;
    const float vy = (position.y - cameraRect.y) / cameraRect.height;
    // The negated form also rejects NaN. The upper edges are exclusive, so a position exactly at x
    // + width is outside.
    if (!(vx >= 0.0f && vx < 1.0f && vy >= 0.0f && vy < 1.0f))
        return nullptr;
    const ScreenManager* screen = GetScreenManagerPtr();
    // The fraction is spread over the full screen width, not the camera's: with a camera rectangle
    // at x 400, 400 wide, on an 800 wide screen, position 600 gives 0.5 and so 400.
    const float px = vx * static_cast<float>(screen != nullptr ? screen->GetWidth() : 0);
    const float py = vy * static_cast<float>(screen != nullptr ? screen->GetHeight() : 0);
    s_GUIElementRegistry->Apply();
    const uint32_t mask = camera->GetCullingMask() & ~(1u << kGUIIgnoreRaycastLayer);
    GUIElement* best = nullptr;
    float bestDepth = -std::numeric_limits<float>::infinity();
    for (int32_t id : s_GUIElementRegistry->elements)
    {
        GUIElement* element = ResolveGUIElement(id);
        if (element == nullptr || (mask >> GUIElementLayer(*element) & 1u) == 0)
            continue;
        const Rectf rect = element->GetScreenRect(cameraRect);
        // Half-open on both axes, so a point on an edge shared by two neighbours belongs to just
        // one of them.
        if (!(rect.x <= px && px < rect.x + rect.width && rect.y <= py && py < rect.y + rect.height))
            continue;
        const float depth = GUIElementDepth(*element);
        // The strict comparison lets the first element win a tie, and since the list ascends, that
        // is the one with the lowest instance ID.
        if (depth > bestDepth)
        {
            best = element;
            bestDepth = depth;
        }
    }
    return best;
}

void RegisterGUILayerClasses()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<GUIElement, Behaviour>(kGUIElementClassID, "GUIElement", "", "Core", kTypeAbstract));
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<GUILayer, Behaviour>(kGUILayerClassID, "GUILayer", "", "Core", kTypeConcrete);
    // The registry's lifetime hangs on these two hooks of the GUILayer type; GUIElement has none
    // of its own.
    record.initializeClass = &InitializeGUILayerClass;
    record.cleanupClass = &CleanupGUILayerClass;
    GetTypeRegistry().RegisterType(record);
}

// Draws in ascending depth, so elements with a larger z land on top. The layer test comes last,
// after all registered elements have been resolved and sorted.
void RenderGUILayer(uint32_t cullingMask, ShaderGlobalContext& context, const Rectf& screenRect)
{
    if (s_GUIElementRegistry == nullptr)
        return;
    s_GUIElementRegistry->Apply();
    if (s_GUIElementRegistry->elements.empty())
        return;
    // These pointers are held across the RenderGUIElement calls, so drawing one element must not
    // destroy another.
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    for (int32_t id : s_GUIElementRegistry->elements)
        if (GUIElement* element = ResolveGUIElement(id))
            elements.push_back(element);
    // std::sort is not stable, so elements of equal depth have no guaranteed order among
    // themselves.
    std::sort(elements.begin(), elements.end(),
              [](const GUIElement* a, const GUIElement* b) { return GUIElementDepth(*a) < GUIElementDepth(*b); });
    for (GUIElement* element : elements)
        if ((cullingMask >> GUIElementLayer(*element) & 1u) != 0)
            element->RenderGUIElement(screenRect, context);
}

// Counts IDs without resolving them, so one whose object no longer exists still counts until it is
// unregistered.
int CountRegisteredGUIElements()
{
    if (s_GUIElementRegistry == nullptr)
        return 0;
    s_GUIElementRegistry->Apply();
    return static_cast<int>(s_GUIElementRegistry->elements.size());
}

void SetGUITextureMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUIMatrix = matrix;
    s_GUIInverseMatrix = inverse;
}

void SetGUITextureScreenSize(float width, float height)
{
    s_GUIScreenWidth = width;
    s_GUIScreenHeight = height;
}

// Transforms the point to device space (-1 to 1), rounds it to a whole pixel and transforms it
// back. With identity matrices and width 800, x 0.101 gives 440.4, plus 0.48 is 440.88, floored to
// 440, which returns as 0.1. A fraction rounds up from about 0.52.
Vector2f SnapGUIPointToPixel(const Vector2f& point, Vector2f* outPixel)
{
    // Without a screen size the point passes through unchanged, and outPixel then receives the
    // input point rather than a pixel position.
    if (!(s_GUIScreenWidth > 0.0f && s_GUIScreenHeight > 0.0f))
    {
        if (outPixel != nullptr)
            *outPixel = point;
        return point;
    }
    const Vector3f device = s_GUIMatrix.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    const float pixelX = std::floor(s_GUIScreenWidth * (device.x + 1.0f) * 0.5f + 0.48f);
    const float pixelY = std::floor(s_GUIScreenHeight * (device.y + 1.0f) * 0.5f + 0.48f);
    if (outPixel != nullptr)
        *outPixel = Vector2f(pixelX, pixelY);
    // The z of the forward transform is passed back in, so the inverse starts from the same depth.
    const Vector3f snapped = s_GUIInverseMatrix.MultiplyPoint3(
        Vector3f(pixelX / s_GUIScreenWidth * 2.0f - 1.0f, pixelY / s_GUIScreenHeight * 2.0f - 1.0f, device.z));
    return Vector2f(snapped.x, snapped.y);
}

// Snaps the two corners rather than a corner and a size, so rectangles that share a corner point
// still meet after snapping. The size can therefore change by up to a pixel.
Rectf SnapGUIRectToPixels(const Rectf& rect, Rectf* outPixels)
{
    Vector2f pixelMin, pixelMax;
    const Vector2f a = SnapGUIPointToPixel(Vector2f(rect.x, rect.y), &pixelMin);
    const Vector2f b = SnapGUIPointToPixel(Vector2f(rect.x + rect.width, rect.y + rect.height), &pixelMax);
    if (outPixels != nullptr)
        *outPixels = Rectf(pixelMin.x, pixelMin.y, pixelMax.x - pixelMin.x, pixelMax.y - pixelMin.y);
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

// Writes the quad or nine-slice grid once, sets the material's values, then draws the same chunk
// for each chosen pass. A negative `pass` means every pass.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, const GUITextureBorders& borders,
                    const ColorRGBA32& color, const float borderWidths[4], const float cornerRadiuses[4], Material* material,
                    int pass)
{
    Material* textureMaterial =
        GetMaterialForShaderName("Hidden/Internal-GUITexture", kGUIMaterialHideFlags, s_GUITextureMaterial);
    GetMaterialForShaderName("Hidden/Internal-GUIRoundedRect", kGUIMaterialHideFlags, s_GUIRoundedRectMaterial);
    if (texture == nullptr)
    {
        KORVA_ERROR("DrawGUITexture: texture is null");
        return;
    }
    if (material == nullptr)
        material = textureMaterial;
    if (material == nullptr)
        return;
    const int passCount = material->GetPassCount();
    // Only the upper end is checked, as negative values are valid here.
    if (pass >= passCount)
    {
        KORVA_ERROR("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, material->GetName(),
                    passCount);
        return;
    }

    float texelX = 1.0f, texelY = 1.0f;
    texture->GetTexelSize(texelX, texelY);
    const float uvScaleX = texelX * static_cast<float>(texture->GetDataWidth());
    const float uvScaleY = texelY * static_cast<float>(texture->GetDataHeight());
    const Rectf rect = SnapGUIRectToPixels(screenRect);
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    const float uMin = uvScaleX * sourceRect.x, uMax = uvScaleX * (sourceRect.x + sourceRect.width);
    const float vMin = uvScaleY * sourceRect.y, vMax = uvScaleY * (sourceRect.y + sourceRect.height);

    const bool nineSlice = borders.left != 0 || borders.right != 0 || borders.top != 0 || borders.bottom != 0;
    // Nine slices are a 4 x 4 grid of vertices with 9 cells of two triangles, 9 * 6 = 54 indices.
    const uint32_t vertexCount = nineSlice ? 16 : 4;
    const uint32_t indexCount = nineSlice ? 54 : 6;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // On failure nothing is drawn and the material's values have not been touched yet.
    if (!vbo.GetChunk(sizeof(GUITextureVertex), vertexCount, 2, indexCount, kPrimitiveTriangles, &chunk))
        return;
    auto* vertices = static_cast<GUITextureVertex*>(chunk.vertexData);
    auto* indices = static_cast<uint16_t*>(chunk.indexData);
    if (!nineSlice)
    {
        // v runs against y: the y1 edge takes vMin and the y0 edge vMax. The nine-slice arrays
        // below pair them the same way.
        vertices[0] = {x0, y1, 0.0f, color, uMin, vMin};
        vertices[1] = {x1, y1, 0.0f, color, uMax, vMin};
        vertices[2] = {x0, y0, 0.0f, color, uMin, vMax};
        vertices[3] = {x1, y0, 0.0f, color, uMax, vMax};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, indices);
    }
    else
    {
        // The inner corners are snapped as well, so the slice edges fall on whole pixels like the
        // outer ones.
        const Vector2f innerA =
            SnapGUIPointToPixel(Vector2f(x0 + static_cast<float>(borders.left), y1 - static_cast<float>(borders.bottom)));
        const Vector2f innerB =
            SnapGUIPointToPixel(Vector2f(x1 - static_cast<float>(borders.right), y0 + static_cast<float>(borders.top)));
        const float xs[4] = {x0, innerA.x, innerB.x, x1};
        // Borders count texels, so the texture side is not snapped: a left border of 8 with a
        // texel size of 1/64 covers 0.125 of u.
        const float us[4] = {uMin, uMin + static_cast<float>(borders.left) * texelX,
                             uMax - static_cast<float>(borders.right) * texelX, uMax};
        const float ys[4] = {y1, innerA.y, innerB.y, y0};
        const float vs[4] = {vMin, vMin + static_cast<float>(borders.bottom) * texelY,
                             vMax - static_cast<float>(borders.top) * texelY, vMax};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                vertices[row * 4 + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
        // The first vertex of each cell. 3 and 7 are skipped because they end a row, and 11 to 15
        // because no cell starts there. Cell vertex 5 yields the triangles 5, 9, 6 and 6, 9, 10.
        const uint16_t cells[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        for (int cell = 0; cell < 9; ++cell)
        {
            const uint16_t v = cells[cell];
            const uint16_t six[6] = {v,
                                     static_cast<uint16_t>(v + 4),
                                     static_cast<uint16_t>(v + 1),
                                     static_cast<uint16_t>(v + 1),
                                     static_cast<uint16_t>(v + 4),
                                     static_cast<uint16_t>(v + 5)};
            std::copy(six, six + 6, indices + cell * 6);
        }
    }
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);

    const GUITextureNames& names = GUITexturePropertyNames();
    // These values are written to the material itself, including one supplied by the caller, and
    // are not restored after the draw.
    material->SetTexture(names.mainTex, texture);
    material->SetFloat(names.manualSRGB, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    if (material->HasProperty(names.mainTex))
        material->SetTextureScaleAndOffset(names.mainTex, GUITextureScale(*texture), Vector2f(0.0f, 0.0f));
    // Takes the snapped rectangle, so the shader values agree with the vertices.
    SetRoundedRectValues(*material, rect, borderWidths, cornerRadiuses);

    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr)
        return;
    VertexChannelsInfo channels{};
    channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};  // position, float x 3
    channels.channels[3] = VertexChannelsInfo::Channel{0, 12, 2, 4}; // colour, unorm8 x 4
    channels.channels[4] = VertexChannelsInfo::Channel{0, 16, 0, 2}; // texture coordinate 0, float x 2
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        // A pass that SetPass reports as -1 is skipped, and the remaining ones are still tried.
        if (material->SetPass(i, *context, 0) != -1)
            vbo.DrawChunk(chunk, device.GetVertexDeclaration(channels), nullptr);
    }
}

// Draws the whole texture with square corners; the zero widths make SetRoundedRectValues fill the
// rectangle.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const GUITextureBorders& borders, const ColorRGBA32& color,
                    Material* material, int pass)
{
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), borders, color, zero, zero, material, pass);
}

// Forgets the IDs only; the materials are not destroyed here.
void ClearGUITextureMaterials()
{
    s_GUITextureMaterial = kInstanceIDNone;
    s_GUIRoundedRectMaterial = kInstanceIDNone;
}
