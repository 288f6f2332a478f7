// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CubemapFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr uint32_t kCubeFilterMaterialHideFlags = 61;
// This is 1 - 1/65536, one kCubeFilterZStep below 1. Six draws in DrawCubeFilterFaces bring z down
// to 1 - 7/65536.
constexpr float kCubeFilterFirstZ = 0.99998474f;
constexpr float kCubeFilterZStep = 1.0f / 65536.0f;
constexpr int kCubeFilterMinimumSize = 16;
constexpr int kCubeFilterPointFilter = 0;
constexpr int kCubeFilterTrilinearFilter = 2;

// The values index both kCubeFilterShaderNames and s_CubeFilterMaterials, so a new kind goes
// before kCubeFilterMaterialCount and its shader name at the same position.
enum CubeFilterMaterialKind
{
    kCubeFilterBlend,
    kCubeFilterCopy,
    kCubeFilterBlur,
    kCubeFilterMaterialCount
};
const char* const kCubeFilterShaderNames[kCubeFilterMaterialCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};
// By instance ID: a cached material destroyed by someone else is made again instead of being used.
InstanceID s_CubeFilterMaterials[kCubeFilterMaterialCount] = {};

// The four corner directions of each face, used as the quad's texture coordinates.
const Vector3f kCubeFaceCorners[6][4] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

struct CubeFilterNames
{
    TexturePropertyName mainTex = TexturePropertyName(InternPropertyName("_MainTex"));
    int32_t texel = InternPropertyName("_Texel");
    int32_t level = InternPropertyName("_Level");
    int32_t scale = InternPropertyName("_Scale");
    int32_t radius = InternPropertyName("_Radius");
    int32_t texA = InternPropertyName("_TexA");
    int32_t texB = InternPropertyName("_TexB");
    int32_t value = InternPropertyName("_value");
};

const CubeFilterNames& CubeNames()
{
    // Built on the first call, so the names are interned when a filter first runs and not during
    // static initialisation.
    static const CubeFilterNames s_Names;
    return s_Names;
}

Material* GetCubeFilterMaterial(int kind)
{
    return GetMaterialForShaderName(kCubeFilterShaderNames[kind], kCubeFilterMaterialHideFlags, s_CubeFilterMaterials[kind]);
}

// One filter call: the device's matrices replaced by the unit-square projection, the pass of the current
// material applied only when the material changes, per-draw properties in a temporary sheet, the back buffer
// bound again at the end.
class CubemapPassState
{
public:
    CubemapPassState() : m_Device(GetGfxDevice()), m_Matrices(m_Device), m_Sheet(kMemTempAlloc)
    {
        LoadOrthoMatrices(m_Device, -1.0f, 100.0f);
    }
    // The body runs before the members are destroyed, so the back buffer is bound while m_Matrices
    // still exists.
    ~CubemapPassState() { RenderTexture::SetBackBufferActive(); }
    CubemapPassState(const CubemapPassState&) = delete;
    CubemapPassState& operator=(const CubemapPassState&) = delete;

    // The pass is applied once per change of material, so values set on the material itself must
    // be in place before this call. Anything that varies per face goes through Sheet().
    void Select(Material& material)
    {
        if (&material == m_Material)
            return;
        m_Material = &material;
        m_Channels = material.SetPass(0, *GetShaderGlobalContext(), 0);
    }
    ShaderPropertySheet& Sheet() { return m_Sheet; }

    /// Draws the quad of `face` into (destination, mip, face) at depth z.
    void DrawFace(RenderTexture& destination, int mip, int face, float z)
    {
        RenderTexture::SetActive(&destination, mip, face, 0, 0);
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (caps.clearBeforeDrawingIntoCubeFace != 0 || caps.clearBeforeDrawingIntoTextureFace != 0)
            m_Device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        m_Device.ApplyShaderProperties(m_Sheet);
        m_Sheet.Clear(true);
        // Tested only after the sheet is cleared, so a pass without channels draws no quad but
        // still leaves an empty sheet.
        if (m_Channels == -1)
            return;
        const Vector3f* corners = kCubeFaceCorners[face];
        // Corners c0, c3, c2, c1 at (0, 0), (0, 1), (1, 1), (1, 0).
        const float positions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // For face 0 this puts direction (1, 1, 1) at (0, 0), (1, -1, 1) at (0, 1), (1, -1, -1) at
        // (1, 1) and (1, 1, -1) at (1, 0).
        const int cornerOf[4] = {0, 3, 2, 1};
        m_Device.GetImmediateModeState().SetSkipMaterialCheck(true);
        m_Device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(m_Channels));
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& c = corners[cornerOf[i]];
            m_Device.ImmediateTexCoordAll(c.x, c.y, c.z);
            m_Device.ImmediateVertex(positions[i][0], positions[i][1], z);
        }
        m_Device.ImmediateEnd();
        m_Device.GetImmediateModeState().SetSkipMaterialCheck(false);
    }

private:
    // m_Device must stay declared before m_Matrices, because members are initialised in
    // declaration order and m_Matrices is built from it.
    GfxDevice& m_Device;
    DeviceMVPMatricesState m_Matrices;
    ShaderPropertySheet m_Sheet;
    Material* m_Material = nullptr;
    int m_Channels = -1;
};

// Draws `material` with "_MainTex" = source at "_Level" into mip `mip` of the masked faces of `destination`; a
// blur also gets its texel size, scale 1 and radius 3. The values go into the per-draw sheet of each face, since
// the material's pass is applied only when the material changes.
void DrawCubeFilterFaces(CubemapPassState& state, Material& material, RenderTexture& source, RenderTexture& destination, int mip,
                         float level, int faceMask, float& z, float blurTexel = 0.0f)
{
    const CubeFilterNames& names = CubeNames();
    state.Select(material);
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        ShaderPropertySheet& sheet = state.Sheet();
        sheet.SetTexture(names.mainTex, &source);
        sheet.SetFloat(names.level, level);
        // Zero, the default, marks a copy; a blur's texel size is always above zero.
        if (blurTexel != 0.0f)
        {
            sheet.SetFloat(names.texel, blurTexel);
            sheet.SetFloat(names.scale, 1.0f);
            sheet.SetFloat(names.radius, 3.0f);
        }
        state.DrawFace(destination, mip, face, z);
        // z is the caller's variable, so the depth keeps falling across calls that share it.
        // Masked-out faces use no step.
        z -= kCubeFilterZStep;
    }
}

// The roughness level the final gather samples for mip m of a cube of size `size`.
float CubeFilterGatherLevel(int mip, int size, int halfSize)
{
    if (halfSize < 2)
        return 7.0f;
    const double r = mip / 6.0;
    const double g = std::pow(r, 1.9) * 2.0 * size;
    int k = 8;
    while (k > 0 && std::ldexp(1.0, k) > g)
        --k;
    const double power = std::ldexp(1.0, k);
    return static_cast<float>((k - 1) + (g - power) / power);
}
} // namespace

bool CubemapBlend(Texture* a, Texture* b, RenderTexture* destination, float t)
{
    if (destination == nullptr)
        return false;
    Material* material = GetCubeFilterMaterial(kCubeFilterBlend);
    if (material == nullptr)
        return false;
    const CubeFilterNames& names = CubeNames();
    // Set before Select, which applies the material's pass once for all faces and mips.
    material->SetTexture(names.texA, a);
    material->SetTexture(names.texB, b);
    material->SetFloat(names.value, std::clamp(t, 0.0f, 1.0f));
    destination = EnsureRenderTextureCreated(destination);
    if (destination == nullptr)
        return false;

    CubemapPassState state;
    state.Select(*material);
    // Mips are drawn by hand only when the target has them and does not generate them itself. A
    // 256-wide target then gets mips 0 to 8; otherwise the loop stops after mip 0.
    const bool allMips = destination->GetMipmapCount() > 1 && (destination->GetCreationFlags() & kRTFlagAutoGenerateMips) == 0;
    for (int size = destination->GetWidth(), mip = 0; size >= 1; size >>= 1, ++mip)
    {
        for (int face = 0; face < 6; ++face)
        {
            state.Sheet().SetFloat(names.level, static_cast<float>(mip));
            state.DrawFace(*destination, mip, face, kCubeFilterFirstZ);
        }
        if (!allMips)
            break;
    }
    return true;
}

// Blurs each mip from the one above it, alternating between the two cubes: odd mips go from A into
// B, even mips from B into A. A range from firstMip to lastMip can be done per call, and a
// negative lastMip means no upper limit. Returns -1 if a check fails before drawing, otherwise 0
// or 1.
int CubemapFilterMips(RenderTexture* a, RenderTexture* b, int flags, int faceMask, int firstMip, int lastMip, bool finalStep)
{
    if (a == nullptr || b == nullptr)
        return -1;
    Material* blur = GetCubeFilterMaterial(kCubeFilterBlur);
    Material* copy = GetCubeFilterMaterial(kCubeFilterCopy);
    if (blur == nullptr || copy == nullptr)
        return -1;
    const int size = a->GetWidth();
    // The gather's roughness search has no end below this size.
    if (size < kCubeFilterMinimumSize)
    {
        KORVA_ERROR("Cube map filtering needs a size of at least %d (got %d)", kCubeFilterMinimumSize, size);
        return -1;
    }
    if (lastMip < 0)
        lastMip = std::numeric_limits<int>::max(); // every mip
    a = EnsureRenderTextureCreated(a);
    b = EnsureRenderTextureCreated(b);
    if (a == nullptr || b == nullptr)
        return -1;
    a->SetFilterMode(kCubeFilterPointFilter);
    b->SetFilterMode(kCubeFilterPointFilter);
    GfxDevice& device = GetGfxDevice();
    // Only a frame begun here is ended here; a caller already inside a frame keeps it open.
    const bool beganFrame = device.GetDeviceFlags().insideFrame == 0;
    if (beganFrame)
        device.BeginFrame();

    int result = 0;
    {
        // The inner scope destroys the state, and so binds the back buffer, before EndFrame.
        CubemapPassState state;
        float z = kCubeFilterFirstZ;
        bool done = false;
        float texel = 0.0f;
        for (int mip = 1, h = size >> 1; h > 0; ++mip, h >>= 1)
        {
            // Updated for skipped mips too, so a later firstMip gets the same value as a full run.
            // For size 128 it is 1/64 at mip 1 and 1/32 at mip 2.
            texel = texel == 0.0f ? 1.0f / static_cast<float>(h) : texel * 2.0f;
            if (mip <= lastMip && mip < firstMip)
            {
                // An even firstMip reads its source from B, so that odd mip is first copied over
                // from A. With firstMip 4, A's mip 3 goes into B before mip 4 is blurred from it.
                // An odd firstMip reads A and needs no copy; bit 0 of `flags` suppresses it.
                if (a != b && mip == firstMip - 1 && (mip & 1) != 0 && (flags & 1) == 0)
                    DrawCubeFilterFaces(state, *copy, *a, *b, mip, static_cast<float>(mip), faceMask, z);
            }
            else if (mip >= firstMip && mip <= lastMip)
            {
                const bool even = (mip & 1) == 0;
                DrawCubeFilterFaces(state, *blur, even ? *b : *a, even ? *a : *b, mip, static_cast<float>(mip - 1), faceMask, z,
                                    texel);
            }
            if (mip <= lastMip)
                done = h == 1;
        }

        if (done && finalStep)
        {
            for (int mip = 0, w = size; w >= 1; ++mip, w >>= 1)
                if (mip < firstMip || (mip & 1) == 0)
                    DrawCubeFilterFaces(state, *copy, *a, *b, mip, static_cast<float>(mip), faceMask, z);
            // The gather levels are fractional, such as 5.07, and need blending between two mips;
            // the earlier passes read whole levels.
            b->SetFilterMode(kCubeFilterTrilinearFilter);
            // Starts at mip 1, leaving A's mip 0 as it was.
            for (int mip = 1, h = size >> 1; h > 0; ++mip, h >>= 1)
                DrawCubeFilterFaces(state, *copy, *b, *a, mip, CubeFilterGatherLevel(mip, size, h), faceMask, z);
            // Only a mask that includes face 5 can give 1; other masks give 0.
            result = (faceMask & (1 << 5)) != 0 ? 1 : 0;
        }
        else if (a != b)
        {
            // Copy-back: B's odd mips into A.
            for (int mip = 1, h = size >> 1; h > 0; mip += 2, h >>= 2)
            {
                if (mip < firstMip || mip > lastMip)
                    continue;
                DrawCubeFilterFaces(state, *copy, *b, *a, mip, static_cast<float>(mip), faceMask, z);
                result = h == 1 && (faceMask & (1 << 5)) != 0 ? 1 : 0;
            }
        }
    }
    // With any other result A keeps the point filter set above.
    if (result == 1)
        a->SetFilterMode(kCubeFilterTrilinearFilter);
    if (beganFrame)
        device.EndFrame();
    return result;
}

void ClearCubemapFilterMaterials()
{
    // Only the cached IDs are forgotten; the materials themselves are not destroyed here.
    for (InstanceID& material : s_CubeFilterMaterials)
        material = kInstanceIDNone;
}
