// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: texture units and sampler settings, texture uploads, copies, deletion and mip generation.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/SparseTexturesGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The extension tokens are spelled out by value, so the code builds whether or not the GL headers
// declare them.
constexpr int32_t kGLMirrorClampToEdge = 0x8743;     // GL_MIRROR_CLAMP_TO_EDGE_EXT
constexpr uint32_t kGLTextureMaxAnisotropy = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY_EXT

// GL wrap modes of the engine's repeat, clamp, mirror and mirror once. Mirror once falls back to mirroring where the
// driver lacks it (the texture settings warn about that).
const int32_t* WrapModes()
{
    // Both tables are indexed with a wrap mode of 0 to 3, which is why callers mask with & 3. Only
    // entry 3 differs between them. The cap is read on each call, so wrap modes set after
    // VerifyMirrorOnceWrap has cleared it come from the fallback table.
    static constexpr int32_t kWithMirrorOnce[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, kGLMirrorClampToEdge};
    static constexpr int32_t kWithoutMirrorOnce[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT};
    return GetGraphicsCaps().hasMirrorOnce != 0 ? kWithMirrorOnce : kWithoutMirrorOnce;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Textures.

void GfxDeviceGLES::BindTextureToUnit(uint32_t name, uint32_t target, int unit, int samplerSetting)
{
    // At most 64 units are tracked in m_Units, whatever the driver reports: with 96 reported
    // units, unit 64 is still refused and nothing is bound.
    const int units = std::min(GetGraphicsCaps().maxTexUnits, 64);
    if (unit < 0 || unit >= units)
    {
        KORVA_ERROR("OpenGL Error: Invalid texture unit!");
        return;
    }
    TextureUnitRecord& record = m_Units[unit];
    // A sampler object on a unit overrides the filter and wrap state stored in the texture. A
    // setting outside 0 to 511, such as the -1 from SetTextures, unbinds it, so the texture's own
    // parameters count again.
    if (record.sampler != samplerSetting && (GetGLESCaps().featureMask & kGLESFeatureCompute) != 0 &&
        GetGLESCaps().hasSamplerObjects)
    {
        if (samplerSetting < 0 || samplerSetting > 511)
            m_Api.BindSampler(unit, 0);
        else
        {
            // Sampler objects are made on first use and kept under their setting. Bits 0 and 1
            // hold the filter, then two bits each hold the wrap modes of S, T and R: setting 85
            // (binary 01 01 01 01) gives GL_LINEAR with GL_CLAMP_TO_EDGE on all three axes.
            uint32_t& sampler = m_Samplers[samplerSetting];
            if (sampler == 0)
            {
                const int32_t* wraps = WrapModes();
                m_Api.gl.glGenSamplers(1, &sampler);
                // A sampler object reads the top level only: a mipmapped minification would leave a texture of one
                // level incomplete (black) under it.
                const int filter = samplerSetting & 3;
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wraps[(samplerSetting >> 2) & 3]);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wraps[(samplerSetting >> 4) & 3]);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wraps[(samplerSetting >> 6) & 3]);
            }
            m_Api.BindSampler(unit, sampler);
        }
        record.sampler = samplerSetting;
    }
    // The API's shadow of the bound names alone decides whether GL is called: it sees every bind, also those the
    // upload and parameter paths make on unit 0 behind these records (a font atlas written in a frame that draws
    // nothing would otherwise stay bound where the next frame's first draw asks for another texture).
    m_Api.BindTexture(unit, name, target);
    record.name = name;
    record.target = target;
}

// Binds each listed texture with sampler setting -1, so that its own parameters apply. A texture
// without a record or GL name binds name 0, so the unit does not keep the texture of an earlier
// draw. The shader type is ignored because GL texture units are shared by all stages.
void GfxDeviceGLES::SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings)
{
    (void)shaderType;
    for (int i = 0; i < count; ++i)
    {
        const TextureGLES* texture = FindTextureRecord(bindings[i].texture);
        if (texture != nullptr && texture->name != 0)
        {
            m_Barriers.MarkPendingIfWritten(kBarrierTextureFetch, texture->writeStamp); // a shader may have written it
            BindTextureToUnit(texture->name, texture->target, bindings[i].index, -1);
        }
        else
            BindTextureToUnit(0, GL_TEXTURE_2D, bindings[i].index, -1);
    }
}

// Tests the reported support by setting the wrap mode on a throwaway texture and reading the GL
// error. It can withdraw the cap but not grant it, and wrap modes set before it runs are not
// revisited.
void GfxDeviceGLES::VerifyMirrorOnceWrap()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasMirrorOnce == 0)
        return;
    // An error left by an earlier call would be taken for the probe's.
    int pending = 0;
    // Each glGetError call returns and clears one recorded error, hence the loop. The limit of 16
    // ends it even when the context goes on reporting errors.
    while (pending < 16 && m_Api.gl.glGetError() != GL_NO_ERROR)
        ++pending;
    uint32_t probe = m_Api.CreateTexture();
    // Binding through m_Api rather than through GL directly keeps the API's shadow of unit 0 true.
    m_Api.BindTexture(0, probe, GL_TEXTURE_2D);
    m_Api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kGLMirrorClampToEdge);
    if (m_Api.gl.glGetError() != GL_NO_ERROR)
        caps.hasMirrorOnce = 0;
    m_Api.DeleteTexture(probe);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW,
                                     int anisoLevel, float mipBias, int shadowSamplingMode)
{
    (void)mipBias; // the ES levels have no level-of-detail bias
    if (dimension < 2 || dimension > 6)
        return;
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    // Without a GL name there is no object to hold the state, so one is made here, with its target
    // taken from the dimension. A record that already has a name keeps its target.
    if (record->name == 0)
    {
        record->name = m_Api.CreateTexture();
        record->target = GetGLTextureTarget(dimension);
    }
    if (record->target == GL_TEXTURE_2D_MULTISAMPLE)
        return; // multisampled textures are read by sample, without filtering or wrapping
    // glTexParameteri acts on the bound texture, so this bind must come before the calls below. It
    // replaces whatever unit 0 held.
    BindTextureToUnit(record->name, record->target, 0, -1);
    const int32_t* wraps = WrapModes();
    const bool mips = record->mipCount > 1;
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_S, wraps[wrapU & 3]);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_T, wraps[wrapV & 3]);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_R, wraps[wrapW & 3]);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    // A mipmapped filter is chosen only when the record has more than one level, since GL treats a
    // texture that lacks the levels its filter needs as incomplete. Filter 2 gives GL_LINEAR for
    // one level and GL_LINEAR_MIPMAP_LINEAR for five.
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER,
                             filter == 0
                                 ? (mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                                 : (mips ? (filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : GL_LINEAR));
    // The level is capped at the driver's maximum: 16 becomes 8 where 8 is the limit. Level 0
    // leaves the texture's current anisotropy untouched.
    if (anisoLevel >= 1 && GetGraphicsCaps().maxAnisoLevel > 1)
        m_Api.gl.glTexParameteri(record->target, kGLTextureMaxAnisotropy, std::min(anisoLevel, GetGraphicsCaps().maxAnisoLevel));
    // Shadow maps are read through shadow samplers: the hardware compares each texel with the reference depth
    // (lit where the reference is less or equal) and filters the results as the filter mode says.
    if (shadowSamplingMode == 0)
    {
        // Mode 0 turns comparison on and mode 1 turns it off; other values leave the compare state
        // as it is.
        m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    else if (shadowSamplingMode == 1)
        m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

// Replaces the whole texture: the old GL texture goes, and the record is passed on with name 0 and
// depth 1. A negative data size counts as 0 instead of wrapping to a huge size_t.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                    GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    (void)uploadFlags;
    (void)colorSpace;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    record->target = GetGLTextureTarget(dimension);
    if (record->name != 0)
        m_Api.DeleteTexture(record->name); // immutable storage: a new upload takes a new texture
    // GL may give the deleted number to another texture, so the record must not keep it.
    record->name = 0;
    UploadTextureFullGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), width, height, 1, format, mipCount, 0);
}

// Writes a rectangle of one mip level into existing storage. A texture without a GL name is left
// alone, as there is nothing to write into yet.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                           int width, int height, GraphicsFormat format, int colorSpace)
{
    (void)colorSpace;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0)
        return;
    UploadTextureRegion2DGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), mipLevel, x, y, width, height, format);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_CUBE_MAP;
    // Cube faces are square, so size serves as both width and height. The last argument carries
    // the size of one face's data, where the 2D and 3D uploads pass 0.
    UploadTextureFullGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), size, size, 1, format, mipCount,
                          static_cast<size_t>(std::max(faceDataSize, 0)));
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                    GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_3D;
    UploadTextureFullGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), width, height, depth, format, mipCount, 0);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                         int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_2D_ARRAY;
    // The total size is the layer size times the layer count: 4 layers of 1024 bytes make 4096.
    UploadTextureFullGLES(*record, data, elementSize * static_cast<size_t>(std::max(depth, 0)), width, height, depth, format,
                          mipCount, elementSize);
}

// The record is removed last because the steps before it still read its GL names. An unknown
// texture is ignored, so a second delete does nothing.
void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    ForgetSparseTextureGLES(texture);
    const int units = std::min(GetGraphicsCaps().maxTexUnits, 64);
    for (int unit = 0; unit < units; ++unit)
        if (m_Units[unit].name == record->name)
            m_Units[unit] = TextureUnitRecord{0xFFFFFFFFu, -1, 0};
    m_Api.DeleteTexture(record->name);
    if (record->viewName != 0)
        m_Api.DeleteTexture(record->viewName);
    RemoveTextureRecord(texture);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY,
                                      int width, int height, TextureID destination, int dstElement, int dstMip, int dstMipCount,
                                      int dstX, int dstY)
{
    (void)srcMipCount;
    (void)dstMipCount;
    const TextureGLES* from = FindTextureRecord(source);
    const TextureGLES* to = FindTextureRecord(destination);
    if (from == nullptr || from->name == 0)
    {
        KORVA_ERROR(
            "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return;
    }
    if (to == nullptr || to->name == 0)
    {
        KORVA_ERROR("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not "
                    "created yet?");
        return;
    }
    // glCopyImageSubData moves raw bits without conversion. Formats may therefore differ as long
    // as a texel or compressed block has the same size: a 4-byte RGBA8 texel fits a 4-byte R32F
    // one, but not an 8-byte RGBA16F one.
    const uint32_t fromBlock = GetGraphicsFormatDesc(from->format).blockSize;
    const uint32_t toBlock = GetGraphicsFormatDesc(to->format).blockSize;
    if (fromBlock != toBlock)
    {
        KORVA_ERROR("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, "
                    "blockSize=%i ; dst=%i, blockSize=%i)",
                    static_cast<int>(GetGLFormatGLES(from->format).internalFormat), static_cast<int>(fromBlock),
                    static_cast<int>(GetGLFormatGLES(to->format).internalFormat), static_cast<int>(toBlock));
        return;
    }
    // Where the driver has no such entry point, the copy is skipped without a message and the
    // destination keeps its contents.
    if (m_Api.gl.glCopyImageSubData == nullptr)
        return;
    GetFrameBuffer().ForgetClearedStencil();
    // The element index is passed as z, which selects the layer of an array texture or the face of
    // a cube map. Depth 1 keeps the copy to that single element.
    m_Api.gl.glCopyImageSubData(from->name, from->target, srcMip, srcX, srcY, srcElement, to->name, to->target, dstMip, dstX,
                                dstY, dstElement, width, height, 1);
}

// The result is the GL name widened to a pointer, not an address: texture 7 gives the pointer
// value 7, which must not be dereferenced. Null means either an unknown texture or one without a
// GL name.
void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTextureRecord(texture);
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->name)) : nullptr;
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    const TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr || record->name == 0)
        return;
    // glGenerateMipmap works on the bound texture, so the bind has to come first.
    BindTextureToUnit(record->name, record->target, 0, -1);
    m_Api.gl.glGenerateMipmap(record->target);
}
