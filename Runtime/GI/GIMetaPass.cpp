// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIMetaPass.h"

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIImageDilation.h"
#include "Runtime/GI/GITemporaryTarget.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/HalfConversion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

// Renders the albedo or emission of a list of renderers into a lightmap-space image, using the
// meta pass of their materials. RenderAlbedoForGI and RenderEmissionForGI size an image and call
// RenderMetaPassToImage, which sets up a temporary target, draws the renderers through
// DrawMetaPassRenderers and reads the result back. The callers then copy the image out or hand it
// to dilation and reduction. The draw depends on state shared with the shaders: global control
// vectors, set before the renderers are drawn and zeroed afterwards, and device state that is
// changed around the draw.
int FindMetaPass(const Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShaderConst() : nullptr;
    if (runtime == nullptr)
        return -1;
    const Glimstack::SubShader& subShader = runtime->GetActiveSubShader();
    // Searches from the last pass to the first, so with several meta passes the one with the
    // highest index wins.
    for (int pass = subShader.GetPassCount() - 1; pass >= 0; --pass)
        if (subShader.GetPass(pass)->m_LightMode == kShaderLightModeMeta)
            return pass;
    return -1;
}

void CollectMetaDrawList(const Renderer& renderer, dynamic_array<MetaDrawItem>& out)
{
    const RendererRenderData& data = renderer.GetRenderData();
    const int count = renderer.GetMaterialCount();
    for (int slot = 0; slot < count; ++slot)
    {
        // Material slots beyond the last submesh draw that submesh again: with 2 submeshes and 4
        // materials the slots map to 0, 1, 1, 1. A count of 0 leaves the slot number unclamped.
        // The renderer's first submesh is added afterwards.
        const int index = data.subMeshCount != 0 && data.subMeshCount <= slot ? data.subMeshCount - 1 : slot;
        MetaDrawItem item;
        item.material = static_cast<Material*>(renderer.GetMaterial(slot));
        item.subMesh = data.firstSubMesh + index;
        out.push_back(item);
    }
}

// Bit 0 of the lightmap flags stands for realtime emission, bit 1 for baked, and bit 2 suppresses
// both. With flags 3 the material draws for either request; with 7 it draws for neither, since 7 &
// 5 is 5 and 7 & 6 is 6. One matching request is enough.
bool ShouldDrawMetaEmission(uint32_t requestFlags, uint32_t lightmapFlags)
{
    return ((requestFlags & kGIMetaRealtimeEmission) != 0 && (lightmapFlags & 5u) == 1u) ||
           ((requestFlags & kGIMetaBakedEmission) != 0 && (lightmapFlags & 6u) == 2u);
}

// Accepts the exact type only; an object of a derived type gives null, as does an unknown id.
Renderer* FindMeshRendererByInstanceID(InstanceID id)
{
    // The mesh renderer's class lives above this library: its type is found by name.
    static const Type* const s_MeshRendererType = GetTypeRegistry().FindTypeByName("MeshRenderer");
    Object* object = FindObjectInInstanceIDMap(id);
    return object != nullptr && s_MeshRendererType != nullptr && object->GetType() == s_MeshRendererType
               ? static_cast<Renderer*>(object)
               : nullptr;
}

Light* FindLightByInstanceID(InstanceID id)
{
    Object* object = FindObjectInInstanceIDMap(id);
    return object != nullptr && object->GetType() == TypeOf<Light>() ? static_cast<Light*>(object) : nullptr;
}

namespace
{
// Render texture formats of the meta pass's targets.
constexpr int kMetaPassAlbedoTargetFormat = 0;   // 8-bit ARGB
constexpr int kMetaPassEmissionTargetFormat = 2; // half-float ARGB
// Read/write modes of the temporary targets.
constexpr int kMetaPassLinearReadWrite = 1;
constexpr int kMetaPassSRGBReadWrite = 2;
// Passed to the shaders as korva_MaxOutputValue.
constexpr float kMetaPassMaxOutputValue = 0.97f;

// The global properties the meta pass writes; interned once.
struct MetaPassPropertyNames
{
    int32_t vertexControl = InternPropertyName("korva_MetaVertexControl");
    int32_t fragmentControl = InternPropertyName("korva_MetaFragmentControl");
    int32_t oneOverOutputBoost = InternPropertyName("korva_OneOverOutputBoost");
    int32_t maxOutputValue = InternPropertyName("korva_MaxOutputValue");
    int32_t useLinearSpace = InternPropertyName("korva_UseLinearSpace");
    // These two are builtin vector slots, set on the device for each renderer. The names above go
    // into the global property sheet once per DrawMetaPassRenderers call.
    int lightmapST = BuiltinVectorSlot("korva_LightmapST");
    int dynamicLightmapST = BuiltinVectorSlot("korva_DynamicLightmapST");
};

const MetaPassPropertyNames& MetaPassNames()
{
    // Interning waits for the first use, because the initialisers call into the property name
    // system.
    static const MetaPassPropertyNames s_Names;
    return s_Names;
}

// A loaded renderer of the mesh renderer's kind; null for anything else.
Renderer* FindMetaPassRenderer(InstanceID id)
{
    // Unlike FindMeshRendererByInstanceID this tests the renderer's kind, not its exact type. The
    // dynamic_cast turns a missing object or one that is no renderer into null.
    Renderer* renderer = dynamic_cast<Renderer*>(FindObjectInInstanceIDMap(id));
    return renderer != nullptr && renderer->GetRendererType() == kRendererMesh ? renderer : nullptr;
}

const char* MetaPassObjectName(InstanceID id)
{
    const Object* object = FindObjectInInstanceIDMap(id);
    const char* name = object != nullptr ? object->GetName() : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "N/A";
}

const char* MetaPassMaterialName(const Material* material)
{
    const char* name = material != nullptr ? material->GetName() : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "N/A";
}

// Draws the pairs of one renderer through its own render node (which carries its mesh and vertex streams).
void DrawMetaPassRenderer(const MetaRendererEntry& entry, Renderer& renderer, const dynamic_array<MetaDrawItem>& items, int kind,
                          uint32_t flags, Material* fallback, int fallbackPass, int fallbackSubShader, RenderNodeQueue& queue)
{
    GfxDevice& device = GetGfxDevice();
    ShaderGlobalContext& context = *GetShaderGlobalContext();
    // Brings the renderer up to date before its render node is built from it.
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateRenderer(renderer);
    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    // The single node starts as zeros, so a callback that was never filled in reads as null in the
    // test below instead of as leftover memory.
    nodes.resize_uninitialized(1);
    std::memset(static_cast<void*>(nodes.data()), 0, sizeof(RenderNode));
    RenderNodeParameters parameters;
    if (AddRendererRenderNode(queue, renderer, parameters) <= 0 || nodes[0].renderCallback == nullptr)
        return;
    const RenderNode& node = nodes[0];
    const MetaPassPropertyNames& names = MetaPassNames();
    // Both lightmap transforms get the entry's value, so the same placement applies whichever UV
    // set the vertex control selects.
    SetBuiltinVector(device, names.lightmapST, entry.lightmapST.x, entry.lightmapST.y, entry.lightmapST.z, entry.lightmapST.w);
    SetBuiltinVector(device, names.dynamicLightmapST, entry.lightmapST.x, entry.lightmapST.y, entry.lightmapST.z,
                     entry.lightmapST.w);
    for (const MetaDrawItem& item : items)
    {
        Material* material = item.material;
        int pass = FindMetaPass(material);
        int subShader =
            material != nullptr && material->GetShader() != nullptr ? material->GetShader()->GetActiveSubShaderIndex() : 0;
        // Material, pass and subshader are replaced together, because a pass index has a meaning
        // only within its own shader and subshader.
        if (material == nullptr || pass == -1)
        {
            material = fallback;
            pass = fallbackPass;
            subShader = fallbackSubShader;
        }
        // Reached with nothing usable when the fallback has no meta pass either. Only this item is
        // skipped; the renderer's other items still draw.
        if (material == nullptr || pass == -1)
        {
            PrintConsole(
                "GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be "
                "affecting GI.\n",
                MetaPassMaterialName(item.material), MetaPassObjectName(entry.instanceID));
            continue;
        }
        // Runs after the fallback was chosen, so a replaced material is judged by the fallback's
        // lightmap flags. Albedo images skip this test.
        if (kind == kGIMetaImageEmission && !ShouldDrawMetaEmission(flags, material->m_LightmapFlags))
            continue;
        // The result is the set of vertex channels the pass needs, which the render callback takes
        // below; -1 means the pass could not be set up.
        const int channels = material->SetPass(pass, context, subShader);
        if (channels == -1)
        {
            KORVA_ERROR_OBJECT(
                entry.instanceID,
                "GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not be "
                "affecting GI.",
                MetaPassMaterialName(material), MetaPassObjectName(entry.instanceID));
            continue;
        }
        // The renderer's own properties are applied after SetPass and before the draw, for each
        // item again.
        if (ShaderPropertySheet* block = renderer.GetCustomProperties())
            device.ApplyShaderPropertiesCopy(*block);
        ApplyObjectToWorldMatrix(device, node.worldMatrix, node.transformType);
        node.renderCallback(nodes.data(), 0, static_cast<uint32_t>(channels), item.subMesh);
    }
}
// Reads the active target into the image: the device reads 8-bit RGBA or float RGBA; albedo texels are stored
// A, R, G, B (the reorder of RenderMetaPassToImage turns them back), emission texels as half floats.
bool ReadBackMetaPassImage(GfxDevice& device, GIMetaImage& image)
{
    const size_t texels = static_cast<size_t>(image.width) * image.height;
    if (!image.halfFloat)
    {
        // The device delivers R, G, B, A. A texel (10, 20, 30, 255) is stored as 255, 10, 20, 30.
        dynamic_array<uint8_t> rgba(kMemTempAlloc);
        rgba.resize_uninitialized(texels * 4);
        ImageReference view(image.width, image.height, image.width * 4, GetRGBA32TextureFormat(), rgba.data());
        if (!device.ReadbackImage(view, 0, 0, image.width, image.height, 0, 0))
            return false;
        for (size_t i = 0; i < texels; ++i)
        {
            image.pixels[i * 4] = rgba[i * 4 + 3];
            image.pixels[i * 4 + 1] = rgba[i * 4];
            image.pixels[i * 4 + 2] = rgba[i * 4 + 1];
            image.pixels[i * 4 + 3] = rgba[i * 4 + 2];
        }
        return true;
    }
    dynamic_array<float> rgba(kMemTempAlloc);
    rgba.resize_uninitialized(texels * 4);
    ImageReference view(image.width, image.height, image.width * 16, GetRGBAFloatTextureFormat(), rgba.data());
    if (!device.ReadbackImage(view, 0, 0, image.width, image.height, 0, 0))
        return false;
    for (size_t i = 0; i < texels * 4; ++i)
    {
        // Each 4-byte float becomes a 2-byte half, hence the offset i × 2 and 8 bytes per texel.
        // memcpy is used because `pixels` is a byte array.
        const uint16_t half = FloatToHalf(rgba[i]);
        std::memcpy(&image.pixels[i * 2], &half, 2);
    }
    return true;
}
// The texel map's values as the dilation's chart map: only a map of the image's own size (a map of another size
// would be read past its end); null otherwise.
const uint32_t* MetaPassChartMap(const GITexelMap* texelMap, int width, int height)
{
    // The "ecm" map has twice the output size, so for a 16 × 8 output it is accepted only when the
    // image is 32 × 16. With null the dilation gets no chart map.
    if (texelMap == nullptr || texelMap->values == nullptr || texelMap->width != width || texelMap->height != height)
        return nullptr;
    return static_cast<const uint32_t*>(texelMap->values);
}
} // namespace

void GIMetaImage::Init(int imageWidth, int imageHeight, bool halfFloats)
{
    width = imageWidth;
    height = imageHeight;
    halfFloat = halfFloats;
    // 8 bytes per texel for four halves, 4 for four 8-bit channels, all starting at zero.
    // ReadBackMetaPassImage writes into this array without resizing it, so Init must run before
    // rendering.
    pixels.resize_initialized(static_cast<size_t>(width) * height * (halfFloats ? 8 : 4), 0);
}

// Draws into whatever target and matrices are current; RenderMetaPassToImage sets those up.
// Entries whose id leads to no loaded mesh renderer are skipped silently.
void DrawMetaPassRenderers(uint32_t flags, const MetaRendererEntry* entries, size_t entryCount, int kind)
{
    Material* fallback = Material::GetDefaultPipelineMaterial();
    int fallbackPass = FindMetaPass(fallback);
    // The default material is tried only when the pipeline's material is missing or has no meta
    // pass. If neither has one, fallbackPass stays -1 and items that need the fallback are
    // reported and skipped.
    if (fallbackPass == -1)
    {
        fallback = Material::GetDefaultMaterial();
        fallbackPass = FindMetaPass(fallback);
    }
    const int fallbackSubShader =
        fallback != nullptr && fallback->GetShader() != nullptr ? fallback->GetShader()->GetActiveSubShaderIndex() : 0;

    const MetaPassPropertyNames& names = MetaPassNames();
    ShaderPropertySheet& globals = GetShaderGlobalContext()->properties;
    // Exactly one of the first two components is 1: (1, 0) selects the static lightmap UVs, (0, 1)
    // the dynamic ones.
    const float staticUVs = (flags & kGIMetaStaticLightmapUVs) != 0 ? 1.0f : 0.0f;
    const float vertexControl[4] = {staticUVs, 1.0f - staticUVs, 0.0f, 0.0f};
    // x switches albedo on and y emission. An albedo image gets x = 1 even without kGIMetaAlbedo
    // in the flags, whereas y depends on the flags alone.
    const float fragmentControl[4] = {(flags & kGIMetaAlbedo) != 0 || kind == kGIMetaImageAlbedo ? 1.0f : 0.0f,
                                      (flags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0 ? 1.0f : 0.0f, 0.0f, 0.0f};
    globals.SetVector(names.vertexControl, vertexControl);
    globals.SetVector(names.fragmentControl, fragmentControl);
    const LightmapSettings* settings = GetLightmapSettings();
    // Without lightmap settings the boost is 1, so its reciprocal leaves the output unscaled.
    const float albedoBoost = settings != nullptr ? settings->GetGISettingsForReading().m_AlbedoBoost : 1.0f;
    globals.SetFloat(names.oneOverOutputBoost, 1.0f / albedoBoost);
    globals.SetFloat(names.maxOutputValue, kMetaPassMaxOutputValue);
    globals.SetFloat(names.useLinearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    RenderNodeQueue queue(kMemTempAlloc);
    dynamic_array<MetaDrawItem> items(kMemTempAlloc);
    for (size_t i = 0; i < entryCount; ++i)
    {
        const MetaRendererEntry& entry = entries[i];
        GetGfxDevice().SetWorldMatrix(Matrix4x4f::identity);
        items.clear();
        Renderer* renderer = FindMetaPassRenderer(entry.instanceID);
        if (renderer == nullptr)
            continue;
        CollectMetaDrawList(*renderer, items);
        if (!items.empty())
            DrawMetaPassRenderer(entry, *renderer, items, kind, flags, fallback, fallbackPass, fallbackSubShader, queue);
        // Empties the queue for the next entry, since DrawMetaPassRenderer reads its node at index
        // 0.
        queue.Reset(true);
    }
    // The control vectors are global, so they are cleared to keep later draws from inheriting
    // them.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    globals.SetVector(names.vertexControl, zero);
    globals.SetVector(names.fragmentControl, zero);
}

// The image must have been sized by Init, and its halfFloat has to agree with `kind`: the target's
// format follows `kind`, the readback follows halfFloat. False when there is no device, shader
// context or target, when a dimension is not positive, or when the readback fails.
bool RenderMetaPassToImage(int kind, const MetaRendererEntry* entries, size_t entryCount, uint32_t flags, GIMetaImage& image,
                           bool reorder)
{
    if (!IsGfxDevice() || GetShaderGlobalContext() == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    const bool albedo = kind == kGIMetaImageAlbedo;
    bool read = false;
    {
        // The inner scope ends the target's lifetime after the readback and before the reorder,
        // which works on the image alone.
        const GITemporaryTarget target(image.width, image.height, 0,
                                       albedo ? kMetaPassAlbedoTargetFormat : kMetaPassEmissionTargetFormat,
                                       albedo ? kMetaPassSRGBReadWrite : kMetaPassLinearReadWrite);
        // Leaves before any device state is changed, so there is nothing to restore.
        if (target.Get() == nullptr)
            return false;
        GfxDevice& device = GetGfxDevice();
        const bool savedSRGB = device.GetSRGBWrite();
        device.SetSRGBWrite(albedo);
        // Texels that nothing draws on keep this colour: black with alpha 0 for albedo, black with
        // alpha 1 for emission.
        device.Clear(kGfxClearAll, albedo ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

        const bool savedInvert = device.IsInvertProjectionMatrix();
        Matrix4x4f projection;
        // Maps the unit square onto the whole target. With identity view and world matrices, a
        // lightmap position of (0.5, 0.5) lands in the middle of the image.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        device.SetInvertProjectionMatrix(false);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);

        DrawMetaPassRenderers(flags, entries, entryCount, kind);
        const bool savedWireframe = device.GetWireframe();
        // The second draw, in wireframe, also paints texels that triangle edges touch. Filled
        // triangles cover only texels whose centre lies inside them, so thin or small triangles
        // could otherwise leave gaps.
        device.SetWireframe(true);
        DrawMetaPassRenderers(flags, entries, entryCount, kind);
        device.SetWireframe(savedWireframe);

        // Has to happen while the target is still active and alive.
        read = ReadBackMetaPassImage(device, image);
        device.SetSRGBWrite(savedSRGB);
        device.SetInvertProjectionMatrix(savedInvert);
    }
    // Turns the A, R, G, B bytes stored by ReadBackMetaPassImage into R, G, B, A. Half-float
    // images are already in that order and are left alone whatever `reorder` says.
    if (reorder && !image.halfFloat)
        ConvertArgbToRgba(image.pixels.data(), image.width, image.height);
    return read;
}

// Without post-processing `output` must hold width × height × 4 bytes, since the whole image is
// copied. With it, the image is dilated and reduced into `output` by DilateAndReduceAlbedo.
bool RenderAlbedoForGI(int width, int height, const MetaRendererEntry* entries, size_t entryCount, uint8_t* output,
                       int reductions, int dilations, uint32_t flags, bool postProcess, const GITexelMap* texelMap)
{
    // The device's existence is tested first, because the renderer query needs one. The null
    // renderer is refused as well, as it draws nothing.
    if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        KORVA_ERROR("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    GIMetaImage image;
    image.Init(width, height, false);
    if (!RenderMetaPassToImage(kGIMetaImageAlbedo, entries, entryCount, flags, image, true))
        return false;
    if (!postProcess)
    {
        std::memcpy(output, image.pixels.data(), image.pixels.size());
        return true;
    }
    DilateAndReduceAlbedo(image.pixels.data(), width, height, reductions, dilations, output,
                          MetaPassChartMap(texelMap, width, height));
    return true;
}

// The half-float counterpart of RenderAlbedoForGI. It logs nothing itself when there is no device;
// RenderMetaPassToImage returns false then. Without post-processing `output` receives four halves
// per texel, so a 32 × 16 image needs 2048 values, or 4096 bytes.
bool RenderEmissionForGI(int width, int height, const MetaRendererEntry* entries, size_t entryCount, uint16_t* output,
                         int reductions, int dilations, uint32_t flags, bool postProcess, const GITexelMap* texelMap)
{
    GIMetaImage image;
    image.Init(width, height, true);
    if (!RenderMetaPassToImage(kGIMetaImageEmission, entries, entryCount, flags, image, false))
        return false;
    if (!postProcess)
    {
        std::memcpy(output, image.pixels.data(), image.pixels.size());
        return true;
    }
    DilateAndReduceEmission(reinterpret_cast<const uint16_t*>(image.pixels.data()), width, height, reductions, dilations, output,
                            MetaPassChartMap(texelMap, width, height));
    return true;
}
