// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/HalfConversion.h"

namespace
{
// Hide flags for the textures made by CreateBuiltinTexture2D. The cube maps and the dither mask
// use kHideDefault instead.
constexpr uint32_t kHideBuiltin = 125;
constexpr uint32_t kHideDefault = 61;
// Size of the tables indexed by texture dimension, and the bound that the lookups at the end check
// against.
constexpr int kDimensionCount = 7;
constexpr GraphicsFormat kR16UNormFormat = 21; // the 16-bit single-channel format the lookup textures prefer

// Indexes BuiltinState::textures. The order is also the search order of FindBuiltinTexture, and
// kSlotCount must stay last because it sizes the array.
enum BuiltinSlot
{
    kSlotNormalMap,
    kSlotWhite,
    kSlotBlack,
    kSlotRandomRotation,
    kSlotRed,
    kSlotGrey,
    kSlotGrayscaleRamp,
    kSlotHalo,
    kSlotAttenuation,
    kSlotBlackCube,
    kSlotDefault2D,
    kSlotDefaultCube,
    kSlotDitherMask2D,
    kSlotDitherMask3D,
    kSlotNHxRoughness,
    kSlotCount
};

// All the built-in textures known to this code. The entries of defaults point at textures that
// also sit in a slot, while the records hold copies of texture IDs taken during initialisation and
// do not follow later changes.
struct BuiltinState
{
    bool created = false;
    Texture* textures[kSlotCount] = {};
    Texture* defaults[kDimensionCount] = {};
    TexEnvValue defaultRecords[kDimensionCount];
    TexEnvValue flaggedRecord;
};

BuiltinState& State()
{
    // Constructed on first use, so a caller that runs during static initialisation still finds a
    // valid, empty state.
    static BuiltinState s_State;
    return s_State;
}

// The 128-bit xorshift generator of the random rotations, started from seed 0 when the program starts:
// x = seed, then each word = previous * 1812433253 + 1.
struct Xorshift128
{
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
    // Shifts the four words along and mixes the oldest with the newest. On the first call x is 0,
    // so t is 0 and the result is 0x714ACB3F ^ 0xE29 = 0x714AC516.
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
// Runs on for the life of the program. Cleaning up does not restart it, so rotations made by a
// second initialisation differ from the first.
Xorshift128 s_Random;

// Maps 0..1 to 0..255. Clamping first keeps the cast in range, and adding 0.5 rounds to nearest:
// 0.5 gives 127.5 + 0.5 = 128.
uint8_t To8(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
uint16_t To16(float v)
{
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

using FillFunction = void (*)(uint8_t* texel, int x, int y, int width, int height, TextureFormat format);

// Writes every texel of image 0, row by row, after making the pixel data the texture's own.
void FillTexturePixels(Texture2D& texture, FillFunction fill)
{
    texture.UnshareTextureData();
    SharedTextureData* data = texture.GetSharedTextureData();
    // Without pixel memory there is nothing to fill, and the texture is left as it is.
    if (data == nullptr || data->GetData() == nullptr)
        return;
    // The texel pointer moves by the format's size and rows follow each other without padding. A
    // fill function must therefore write no more bytes than one texel of the format it is used
    // with.
    const int bpp = GetBytesFromTextureFormat(data->m_Format);
    uint8_t* texel = data->GetData();
    for (int y = 0; y < data->m_Height; ++y)
        for (int x = 0; x < data->m_Width; ++x, texel += bpp)
            fill(texel, x, y, data->m_Width, data->m_Height, data->m_Format);
}

// The colour is a template argument, so each colour becomes a plain function that fits
// FillFunction. It writes four bytes and suits only 4-byte formats. On a little-endian machine
// 0x000000FF stores FF first, which makes it red in RGBA32.
template <uint32_t Word> void FillWord(uint8_t* texel, int, int, int, int, TextureFormat)
{
    const uint32_t word = Word;
    std::memcpy(texel, &word, 4);
}

void FillRamp(uint8_t* texel, int x, int, int, int, TextureFormat)
{
    // Sets all four channels to the column number, so column 200 holds 200 in each. The texture
    // has to be 256 wide for the ramp to run once from 0 to 255.
    std::memset(texel, x, 4);
}

void FillRandomRotation(uint8_t* texel, int, int, int, int, TextureFormat)
{
    // Keeps 23 random bits, scales them to 0..1 and then to a full turn in radians. Each texel
    // uses up one number, so the pattern depends on the fill order.
    const float angle = static_cast<float>(s_Random.Next() & 0x7FFFFFu) * 1.192093e-7f * 6.2831855f;
    const float s = std::sin(angle), c = std::cos(angle);
    // Stores the 2 x 2 rotation matrix cos, -sin, sin, cos, with -1..1 moved to 0..1 to fit
    // unsigned bytes. Angle 0 gives 255, 128, 128, 255.
    texel[0] = To8(0.5f * c + 0.5f);
    texel[1] = To8(0.5f - 0.5f * s);
    texel[2] = To8(0.5f * s + 0.5f);
    texel[3] = texel[0];
}

void FillHalo(uint8_t* texel, int x, int y, int width, int height, TextureFormat)
{
    const int rx = width / 2, ry = height / 2;
    // The half texel makes the halo symmetric: at width 64, columns 0 and 63 land on -0.984 and
    // +0.984. Both sizes must be at least 2, or the radius would be 0.
    const float u = (static_cast<float>(x - rx) + 0.5f) / static_cast<float>(rx);
    const float v = (static_cast<float>(y - ry) + 0.5f) / static_cast<float>(ry);
    // The squared distance is capped at 1, so corners outside the circle become 0 instead of going
    // negative.
    const float d = std::min(u * u + v * v, 1.0f);
    texel[0] = static_cast<uint8_t>((1.0f - d) * 255.0f + 0.5f);
}

// The normalised light attenuation: 1 / (1 + 25 d), faded linearly to 0 over the last 36% of the range.
float Attenuation(float d)
{
    constexpr float kFadeStart = 0.64000005f;
    if (d > 1.0f)
        return 0.0f;
    const float value = 1.0f / (1.0f + 25.0f * d);
    // The factor falls from 1 at 0.64 to 0 at 1. At d = 0.82 it is 0.5, so 1 / 21.5 = 0.047
    // becomes about 0.023.
    return d < kFadeStart ? value : value * ((d - kFadeStart) / -0.35999995f + 1.0f);
}

void FillAttenuation(uint8_t* texel, int x, int, int width, int, TextureFormat format)
{
    // The last column is forced to 0. Its distance would be 1023 / 1024, which still gives a
    // little light, and with clamped wrapping that light would reach everything beyond the range.
    const float value = x < width - 1 ? Attenuation(static_cast<float>(x) / static_cast<float>(width)) : 0.0f;
    // Writes exactly one texel of the given format. The cases must cover what
    // ChooseAttenuationFormat can return; the default branch serves its two one-byte formats.
    switch (format)
    {
    case kTexFormatR16:
    {
        const uint16_t v = To16(value);
        std::memcpy(texel, &v, 2);
        break;
    }
    case kTexFormatRHalf:
    {
        const uint16_t h = FloatToHalf(value);
        std::memcpy(texel, &h, 2);
        break;
    }
    case kTexFormatRGBAHalf:
    {
        const uint16_t h = FloatToHalf(value);
        for (int i = 0; i < 4; ++i)
            std::memcpy(texel + i * 2, &h, 2);
        break;
    }
    default:
        texel[0] = To8(value);
        break;
    }
}

// The standard piecewise sRGB curve: a straight line near black, a power above it, and input
// outside 0..1 clamped. For example, 0.214 becomes about 0.5.
float LinearToSRGB(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return 12.92f * v;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    return 1.0f;
}

void FillNHxRoughness(uint8_t* texel, int x, int y, int width, int height, TextureFormat format)
{
    // The column holds the fourth power of the base, which is why the root is taken here; this
    // gives more columns to values near 1, where high exponents change fastest.
    const float b = std::pow(static_cast<float>(x) / static_cast<float>(width - 1), 0.25f);
    // Subtracting half a row keeps r below 1: the last of 64 rows gives 63 / 63.5 = 0.992.
    const float r = static_cast<float>(y) / (static_cast<float>(height) - 0.5f);
    // The logarithm's argument runs from 0.998 down to about 0.038. It stays above 0 and below 1,
    // so p is always negative and the division by p on the next line never meets 0.
    const float p = std::log2((1.0f - r) * 0.968f + 0.03f);
    // The specular exponent, from about 3 million in row 0 down to about 1.1 in row 63.
    const float n = (10.0f / p) * (10.0f / p) * 0.25f;
    const float v = std::clamp(std::pow(b, n) * ((n + 2.0f) / 6.2831855f) / 445.72195f, 0.0f, 1.0f);
    // The sRGB curve spreads small results over more of the stored steps, which matters most when
    // the texture has only 8 bits.
    float encoded = LinearToSRGB(v);
    // Dims the last column in the sharpest rows, where the base is exactly 1 and the value would
    // stay at full strength. With 64 rows this touches rows 0 to 3: row 0 becomes 0, and row 3 is
    // scaled by 0.047 / 0.05, about 0.94.
    if (x >= width - 1 && r <= 0.05f)
        encoded *= r / 0.05f;
    if (format == kTexFormatR16)
    {
        const uint16_t value = To16(encoded);
        std::memcpy(texel, &value, 2);
    }
    else
        texel[0] = To8(encoded);
}

void WrapClamp(Texture& texture)
{
    GLTextureSettings& settings = texture.GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    // The settings are edited in place, so they have to be applied for the texture to take them
    // up.
    texture.ApplySettings();
}

void PointFilter(Texture& texture)
{
    texture.GetSettings().m_FilterMode = kTexFilterNearest;
    texture.GetSettings().m_Aniso = 0;
    texture.ApplySettings();
}

// Makes an empty texture with its flags, colour space and optional name. The caller fills and
// uploads it, so nothing is sent from here. Null means that the pixel data could not be set up and
// the object has already been deleted.
Texture2D* MakeTexture2D(const char* name, int width, int height, TextureFormat format, bool withMips, int colorSpace,
                         uint32_t hideFlags)
{
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    texture->SetHideFlags(hideFlags);
    if (!texture->InitTexture(width, height, format, withMips ? uint32_t(kTextureCreateMipmaps) : 0u, 1, -1))
    {
        DeleteObjectInstance(texture);
        return nullptr;
    }
    texture->SetColorSpaceNoApply(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    return texture;
}

// The common creator of the Texture2D rows: made, filled, then uploaded (with its mips rebuilt when it has some).
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, FillFunction fill,
                                  int colorSpace, bool withMips)
{
    // A failure is passed on as null, which is why callers test the result before they change its
    // wrapping.
    Texture2D* texture = MakeTexture2D(name, width, height, format, withMips, colorSpace, kHideBuiltin);
    if (texture == nullptr)
        return nullptr;
    texture->GetSettings().m_Aniso = 0;
    // Only the largest level is filled. The upload with mips derives the others from it, so
    // filling has to come first.
    FillTexturePixels(*texture, fill);
    if (withMips)
        texture->UpdateMipsAndUpload();
    else
        texture->UploadOnly();
    return texture;
}

// A texture of class T created from code: registered, reset and awoken as created from code.
template <class T> T* CreateFromCode(const char* name, uint32_t hideFlags)
{
    T* texture = KORVA_NEW(T, kMemTexture)(kMemTexture);
    // Registration, Reset and AwakeAfterLoad come before the flags and the name, so setting
    // defaults cannot overwrite what the caller asked for.
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(4);
    texture->SetHideFlags(hideFlags);
    texture->SetName(name);
    return texture;
}

// Every 4-byte texel of `bytes` set to `value`.
void FillWords(uint8_t* bytes, size_t texelCount, uint32_t value)
{
    for (size_t i = 0; i < texelCount; ++i)
        std::memcpy(bytes + i * 4, &value, 4);
}

// A 1 x 1 RGBA32 cube map whose six face texels hold `value`, clamped on every axis.
Cubemap* CreateBuiltinCubemap(const char* name, uint32_t value)
{
    Cubemap* cube = CreateFromCode<Cubemap>(name, kHideDefault);
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, 0, kCubemapFaceCount, -1))
    {
        DeleteObjectInstance(cube);
        return nullptr;
    }
    cube->SetColorSpaceNoApply(1);
    cube->UnshareTextureData();
    // A 1 x 1 face without mips is a single 4-byte texel and the faces lie one after another, so
    // writing one word per face fills the whole cube.
    FillWords(cube->GetSharedTextureData()->GetData(), kCubemapFaceCount, value);
    cube->UploadOnly();
    WrapClamp(*cube);
    return cube;
}

// Shared by the attenuation and roughness textures, which both drop to 8 bits when the device
// lacks the 16-bit format.
bool CanSampleR16()
{
    return GetGraphicsCaps().IsFormatSupported(kR16UNormFormat, 0, 0);
}

TextureFormat ChooseAttenuationFormat()
{
    // -1 means that the capabilities state no preference. A stated format is used only if
    // FillAttenuation can write it; anything else is logged and replaced by Alpha8.
    int format = GetGraphicsCaps().attenuationFormat;
    if (format == -1)
        format = CanSampleR16() ? kTexFormatR16 : kTexFormatR8;
    switch (format)
    {
    case kTexFormatR16:
    case kTexFormatRHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatAlpha8:
    case kTexFormatR8:
        return format;
    default:
        KORVA_WARNING("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8", format);
        return kTexFormatAlpha8;
    }
}

// 16 layers of 4 x 4 texels; layers 0 to 7 fill up by the threshold table, layers 15 down to 8 mirror them.
void MakeDitherMask(uint8_t bytes[256])
{
    // Texel j is on in layer i when its threshold is below i. Layer 3 therefore has three texels
    // on, and its mirror, layer 12, has the other thirteen. Layer 0 is empty and layer 15 full. A
    // threshold of 9 is never reached in layers 0 to 7, so those texels are on only in the upper
    // half.
    static const int kThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j)
        {
            bytes[16 * i + j] = kThresholds[j] < i ? 255 : 0;
            bytes[16 * (15 - i) + j] = kThresholds[j] >= i ? 255 : 0;
        }
}

TextureID IDOf(const Texture* texture)
{
    // A missing texture yields a default TextureID, so callers need no null test of their own.
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

// Writes the built-in textures into the device's shader parameters. Does nothing when there is no
// device, so initialisation also works in a run without graphics.
void BindDeviceParameters(const BuiltinState& state)
{
    if (!IsGfxDevice())
        return;
    // The position in this list is the shader parameter's index and the value is the slot bound to
    // it; index 2, for instance, gets the red texture. The order must match the parameter
    // numbering, and a slot may appear more than once.
    const int kBindings[] = {
        kSlotWhite,          kSlotBlack,        kSlotRed,       kSlotGrey,  kSlotGrey,         kSlotGrayscaleRamp,
        kSlotGrayscaleRamp,  kSlotNormalMap,    kSlotBlackCube, kSlotBlack, kSlotBlack,        kSlotBlack,
        kSlotWhite,          kSlotBlack,        kSlotBlack,     kSlotBlack, kSlotDitherMask3D, kSlotDitherMask2D,
        kSlotRandomRotation, kSlotNHxRoughness, kSlotBlackCube,
    };
    static_assert(std::size(kBindings) == 21);
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (size_t index = 0; index < std::size(kBindings); ++index)
    {
        const Texture* texture = state.textures[kBindings[index]];
        // Built from the same index as the entry it is stored in, so the name and the position
        // cannot drift apart.
        const int32_t name = static_cast<int32_t>(kBuiltinTexEnvIDBits | static_cast<uint32_t>(index));
        if (texture != nullptr)
            values.texEnvs[index].Set(texture->GetTextureID().m_ID, texture->GetDimension(), 0, false, name);
        else
            values.texEnvs[index].Set(0, 0, 0, false, name);
    }
    // Set after all entries are written, to mark the values as changed.
    values.dirty = 1;
}
} // namespace

// Creates the textures, then the default records, and binds everything to the device last. The
// creation order decides the order in which instance IDs are handed out, so moving a line changes
// the IDs of the textures after it.
void InitializeBuiltinTextures()
{
    BuiltinState& state = State();
    // Further calls do nothing until CleanupBuiltinTextures clears the flag.
    if (state.created)
        return;
    state.created = true;
    Texture** t = state.textures;
    t[kSlotNormalMap] = CreateBuiltinTexture2D("KorvaNormalMap", 4, 4, kTexFormatRGBA32, &FillWord<0xFFFF7F7Fu>, 0, false);
    t[kSlotWhite] = CreateBuiltinTexture2D("KorvaWhite", 4, 4, kTexFormatRGBA32, &FillWord<0xFFFFFFFFu>, 1, false);
    t[kSlotBlack] = CreateBuiltinTexture2D("KorvaBlack", 4, 4, kTexFormatRGBA32, &FillWord<0u>, 1, false);
    t[kSlotRandomRotation] =
        CreateBuiltinTexture2D("KorvaRandomRotation", 16, 16, kTexFormatRGBA32, &FillRandomRotation, 0, false);
    // Of all the built-in textures, only this one is created with mips.
    t[kSlotRed] = CreateBuiltinTexture2D("KorvaRed", 4, 4, kTexFormatRGBA32, &FillWord<0x000000FFu>, 1, true);
    t[kSlotGrey] = CreateBuiltinTexture2D("KorvaGrey", 4, 4, kTexFormatRGBA32, &FillWord<0x7F7F7F7Fu>, 1, false);
    Texture2D* ramp = CreateBuiltinTexture2D("KorvaGrayscaleRamp", 256, 2, kTexFormatRGBA32, &FillRamp, 0, false);
    if (ramp != nullptr)
        WrapClamp(*ramp);
    t[kSlotGrayscaleRamp] = ramp;
    Texture2D* halo = CreateBuiltinTexture2D("KorvaHalo", 64, 64, kTexFormatAlpha8, &FillHalo, 0, false);
    if (halo != nullptr)
        WrapClamp(*halo);
    t[kSlotHalo] = halo;

    Texture2D* attenuation =
        CreateBuiltinTexture2D("KorvaAttenuation", 1024, 1, ChooseAttenuationFormat(), &FillAttenuation, 0, false);
    if (attenuation != nullptr)
        WrapClamp(*attenuation);
    t[kSlotAttenuation] = attenuation;

    t[kSlotBlackCube] = CreateBuiltinCubemap("KorvaBlackCube", 0u);
    t[kSlotDefault2D] = CreateBuiltinTexture2D("KorvaDefault2D", 16, 16, kTexFormatRGBA32, &FillWord<0x80808080u>, 1, false);
    state.defaults[kTexDim2D] = t[kSlotDefault2D];
    // The volume, 2D-array and cube-array defaults and the volume dither mask are left out: made only where the
    // device samples those kinds, they would give a rendered run other instance IDs than a run without graphics.
    t[kSlotDefaultCube] = CreateBuiltinCubemap("KorvaDefaultCube", 0x80808080u);
    state.defaults[kTexDimCUBE] = t[kSlotDefaultCube];

    // Default records: each dimension's entry (the "any" entry is set only after them, so its record stays
    // empty), then the flagged 2D record.
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
    {
        TexEnvValue& record = state.defaultRecords[dimension];
        record = TexEnvValue();
        // A dimension without a default texture gets the ID of a default TextureID, but its record
        // still names the right dimension.
        record.textureID = IDOf(state.defaults[dimension]).m_ID;
        record.dimension = dimension;
    }
    // Filled with the same ID and dimension as the plain 2D record, but kept as a separate object
    // with its own address.
    state.flaggedRecord = TexEnvValue();
    state.flaggedRecord.textureID = IDOf(t[kSlotDefault2D]).m_ID;
    state.flaggedRecord.dimension = kTexDim2D;

    // 256 bytes is exactly the 4 x 64 one-byte texture made below. The 16 layers are stacked from
    // top to bottom of the data, so layer n starts at row 4n.
    uint8_t dither[256];
    MakeDitherMask(dither);
    Texture2D* mask = MakeTexture2D("KorvaDitherMask2D", 4, 64, kTexFormatAlpha8, false, 0, kHideDefault);
    if (mask != nullptr)
    {
        // Neighbouring layers touch inside this texture, so filtering between texels would mix one
        // layer into the next.
        PointFilter(*mask);
        mask->UnshareTextureData();
        std::memcpy(mask->GetSharedTextureData()->GetData(), dither, sizeof(dither));
        mask->UpdateMipsAndUpload();
    }
    t[kSlotDitherMask2D] = mask;

    const TextureFormat roughnessFormat = CanSampleR16() ? kTexFormatR16 : kTexFormatR8;
    Texture2D* roughness = CreateBuiltinTexture2D("KorvaNHxRoughness", 256, 64, roughnessFormat, &FillNHxRoughness, 0, false);
    if (roughness != nullptr)
        WrapClamp(*roughness);
    t[kSlotNHxRoughness] = roughness;

    // From here on GetDefaultTextureID(1) returns the 2D default, while GetDefaultTexEnv(1, false)
    // still returns the record without a texture.
    state.defaults[1] = t[kSlotDefault2D];
    // Comes last because it copies the texture IDs out of the slots, including the mask and the
    // roughness texture made just above.
    BindDeviceParameters(state);
}

// Forgets the textures and records so that a later initialisation starts afresh. The texture
// objects themselves are not deleted here, and the values already written to the device are not
// touched.
void CleanupBuiltinTextures()
{
    BuiltinState& state = State();
    state.created = false;
    std::fill(std::begin(state.textures), std::end(state.textures), nullptr);
    std::fill(std::begin(state.defaults), std::end(state.defaults), nullptr);
    for (TexEnvValue& record : state.defaultRecords)
        record = TexEnvValue();
    state.flaggedRecord = TexEnvValue();
}

// Like the getters below, returns null before initialisation, after clean-up or when the texture
// could not be made. The downcast holds because this slot is only ever filled with a Texture2D.
Texture2D* GetWhiteTexture()
{
    return static_cast<Texture2D*>(State().textures[kSlotWhite]);
}
Texture2D* GetBlackTexture()
{
    return static_cast<Texture2D*>(State().textures[kSlotBlack]);
}
Texture2D* GetAttenuationTexture()
{
    return static_cast<Texture2D*>(State().textures[kSlotAttenuation]);
}
Texture2D* GetHaloTexture()
{
    return static_cast<Texture2D*>(State().textures[kSlotHalo]);
}
Texture* GetBlackCubeTexture()
{
    return State().textures[kSlotBlackCube];
}

// Compares whole names, case included, and returns the first match in slot order. Empty slots are
// skipped; name must not be null.
Texture* FindBuiltinTexture(const char* name)
{
    for (Texture* texture : State().textures)
        if (texture != nullptr && std::strcmp(texture->GetName(), name) == 0)
            return texture;
    return nullptr;
}

TextureID GetBlackTextureID()
{
    return IDOf(State().textures[kSlotBlack]);
}
TextureID GetBlackCubeTextureID()
{
    return IDOf(State().textures[kSlotBlackCube]);
}

TextureID GetDefaultTextureID(int dimension)
{
    // A dimension outside 0 to 6 gives the same default ID as one that has no default texture.
    if (dimension < 0 || dimension >= kDimensionCount)
        return TextureID();
    return IDOf(State().defaults[dimension]);
}

// The flagged record is chosen before the dimension is looked at, so any dimension is accepted
// with it. Otherwise a dimension out of range gives null. The pointer leads into the static state:
// it stays valid, but initialising or cleaning up changes what it points to.
const TexEnvValue* GetDefaultTexEnv(int dimension, bool flagged)
{
    BuiltinState& state = State();
    if (flagged)
        return &state.flaggedRecord;
    if (dimension < 0 || dimension >= kDimensionCount)
        return nullptr;
    return &state.defaultRecords[dimension];
}
