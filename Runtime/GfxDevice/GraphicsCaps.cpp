// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <initializer_list>
#include <unistd.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Holds what the graphics device can do and answers questions about formats, program types and
// minimum API versions. One shared record is created on first use; its per-format usage words are
// filled by InitializeFormatUsage, and DeriveFlags then computes dependent flags and notifies
// listeners. The format queries test one bit of those words, some with a fallback or extra
// conditions. The code also keeps the stereo constant buffer names and sizes, and registers the
// start-up and shutdown steps for the record, the global shader context and those names.
GraphicsCaps::GraphicsCaps()
{
    // 0x112 sets usage bits 1, 4 and 8, so each format starts with these three usages before any
    // device data arrives.
    for (uint32_t& usage : formatUsage)
        usage = 0x112;
    formatUsage[142] = 0xFFFFFFFFu;
    formatUsage[143] = 0xFFFFFFFFu;
}

// Assigns empty strings and leaves the numeric fields alone. Shutdown uses it because the record
// itself lives in a function static that outlasts the clean-up step.
void GraphicsCaps::ClearStrings()
{
    for (core::string* text : {&rendererString, &vendorString, &versionString, &apiVersionString, &driverVersionString})
        *text = core::string();
}

// Answers for the format itself, or in mode 1 also when a format on its fallback chain has the
// usage. Checking the format and usage first keeps the array index and the 32-bit shift in range.
bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, uint32_t usage, int mode) const
{
    if (!IsValidGraphicsFormat(format) || usage >= 32)
        return false;
    if ((formatUsage[format] & (1u << usage)) != 0)
        return true;
    return mode == 1 && FindSupportedFallback(format, usage) != kFormatNone;
}

// Returns the first format on the chain that has the usage, starting with the given one. If A
// falls back to B and only B has the bit, the answer is B; if neither has it and the chain ends,
// the answer is kFormatNone.
GraphicsFormat GraphicsCaps::FindSupportedFallback(GraphicsFormat format, uint32_t usage) const
{
    if (format == kFormatNone || !IsValidGraphicsFormat(format) || usage >= 32)
        return kFormatNone;
    const GraphicsFormat start = format;
    // The chains of the format table are short and end in None, a loop or a self link; the step limit guards
    // against any other cycle.
    for (int step = 0; step < kGraphicsFormatCount; ++step)
    {
        if ((formatUsage[format] & (1u << usage)) != 0)
            return format;
        const GraphicsFormat next = GetGraphicsFormatDesc(format).fallbackFormat;
        if (next == kFormatNone || next == format || next == start || !IsValidGraphicsFormat(next))
            return kFormatNone;
        format = next;
    }
    return kFormatNone;
}

bool GraphicsCaps::IsProgramTypeSupported(int type) const
{
    for (int i = 0; i < supportedProgramTypeCount; ++i)
    {
        if (supportedProgramTypes[i] == type)
            return true;
    }
    return false;
}

// A full list ignores further types without a sign to the caller. Duplicates are not filtered out
// and use up space.
void GraphicsCaps::AddSupportedProgramType(int type)
{
    if (supportedProgramTypeCount < kMaxSupportedProgramTypes)
        supportedProgramTypes[supportedProgramTypeCount++] = type;
}

GraphicsCaps& GetGraphicsCaps()
{
    // Created on first use (thread-safe), so no start-up order matters.
    static GraphicsCaps s_Caps;
    return s_Caps;
}

// Assigns over the existing object, so references from GetGraphicsCaps stay valid but see the
// defaults again.
void ResetGraphicsCaps()
{
    GetGraphicsCaps() = GraphicsCaps();
}

// Rebuilds all usage words from scratch, so anything set in them earlier is lost. It has to run
// before DeriveFlags, which reads one of them.
void GraphicsCaps::InitializeFormatUsage(uint32_t baseBits, const uint8_t textureFormatBits[66],
                                         const bool renderTextureFormats[28])
{
    for (uint32_t& usage : formatUsage)
        usage = baseBits | 0x112;
    for (uint32_t t = 0; t < 66; ++t)
    {
        const GraphicsFormat first = GetGraphicsFormat(t, 0);
        const GraphicsFormat second = GetGraphicsFormat(t, 1);
        // Bits are OR-ed in, so a format reached from several table entries collects them all.
        // With baseBits 0, texture bits 1 turn 0x112 into 0x113, and render support then makes it
        // 0x11B.
        if (first != kFormatNone)
            formatUsage[first] |= textureFormatBits[t];
        if (second != kFormatNone)
            formatUsage[second] |= textureFormatBits[t];
    }
    // Render texture formats 0, 16, 26 and 27 have a second colour-space variant.
    constexpr uint32_t kSingleVariantMask = 0x3EFFFFE;
    for (uint32_t r = 0; r < 28; ++r)
    {
        if (!renderTextureFormats[r])
            continue;
        const GraphicsFormat first = GetGraphicsFormatForRenderTexture(r, 0);
        const GraphicsFormat second = GetGraphicsFormatForRenderTexture(r, 1);
        if (first != kFormatNone)
            formatUsage[first] |= 1u << 3;
        // A set mask bit limits the index to its first format: index 1 marks only that one, while
        // index 0 may mark both.
        if (second != kFormatNone && (kSingleVariantMask >> r & 1) == 0)
            formatUsage[second] |= 1u << 3;
    }
}

// Must run after the shader features, format usage, target count and Metal data are filled in,
// because it only combines them.
void GraphicsCaps::DeriveFlags(int physicalMemoryMB)
{
    largeMemoryFlag = 0;
    largeMemoryMultiTargetFlag = 0;
    if ((shaderFeatures & (1u << 7)) != 0 && (formatUsage[144] & (1u << 3)) != 0)
    {
        // Zero means the memory size is unknown and counts as large. Otherwise 449 MB fails and
        // 450 MB passes.
        largeMemoryFlag = (physicalMemoryMB == 0 || physicalMemoryMB > 449) ? 1 : 0;
        largeMemoryMultiTargetFlag = (largeMemoryFlag != 0 && maxMRTs > 3) ? 1 : 0;
    }
    GfxDevice* device = GetGfxDevicePointer();
    if (device != nullptr && device->GetRenderer() == kGfxRendererMetal && metal.featureSet1 == 0)
        largeMemoryMultiTargetFlag = 0;
    // Invoked last, so listeners see the final flags.
    EngineCallbacks::Get().graphicsCapsInitialized.Invoke();
}

void GraphicsCaps::DeriveFlags()
{
    DeriveFlags(QueryPhysicalMemoryMB());
}

// Returns whole megabytes, or 0 when either sysconf query fails, which DeriveFlags reads as
// unknown. The product is formed in 64 bits, as it can exceed a 32-bit long; 1,000,000 pages of
// 4096 bytes give 3906.
int QueryPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const int64_t megabytes = (pages > 0 && pageSize > 0) ? static_cast<int64_t>(pages) * pageSize / (1024 * 1024) : 0;
    return static_cast<int>(megabytes > 0x7FFFFFFF ? 0x7FFFFFFF : megabytes);
}

// Rounds up to a power of two and takes a quarter: 3906 becomes 4096 and yields 1024. Input of 1
// or less yields 0.25. The 64-bit counter can reach 2^31, so the loop ends even for the largest
// int.
float EstimateVideoMemoryMB(int physicalMemoryMB)
{
    int64_t power = 1;
    while (power < physicalMemoryMB)
        power <<= 1;
    return static_cast<float>(power) / 4.0f;
}

// Returns an empty string when the requirements are met, otherwise a message for the user. The
// linear colour check comes first and applies to each renderer except the null device.
core::string GraphicsCaps::CheckRequirements() const
{
    GfxDevice* device = GetGfxDevicePointer();
    // Without a device the check treats the renderer as the null device.
    const int renderer = device != nullptr ? static_cast<int>(device->GetRenderer()) : static_cast<int>(kGfxRendererNull);
    const char* name = rendererString.c_str();
    if (hasSRGBReadWrite == 0 && GetShaderActiveColorSpace() == 1 && renderer != kGfxRendererNull)
        return core::FormatString("Your GPU (%s) or driver doesn't support linear rendering", name);
    const int major = gles.majorVersion;
    const int minor = gles.minorVersion;
    // Folds the version into one number for comparing, so 3.1 becomes 31.
    const int version = 10 * major + minor;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        // The minimum depends on the context level in use: 20 for level 1, 30 for level 2, 31 for
        // levels 3 and 4. Other levels are not checked.
        switch (gles.contextLevel)
        {
        case 1:
            if (version < 20)
                return core::FormatString(
                    "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major,
                    minor);
            break;
        case 2:
            if (version == 0)
                return core::FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
            if (version < 30)
                return core::FormatString(
                    "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major,
                    minor);
            break;
        case 3:
        case 4:
            if (version < 31)
                return core::FormatString(
                    "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major,
                    minor);
            break;
        default:
            break;
        }
        return core::string();
    }
    if (renderer == kGfxRendererOpenGLCore && version < 32)
        return core::FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name,
                                  major, minor);
    return core::string();
}

// Stricter than IsFormatSupported for usages up to 12, where the usage bit alone may not be
// enough; higher usages return the plain bit.
bool GraphicsCaps::IsFormatSupportedForScripts(GraphicsFormat format, uint32_t usage) const
{
    if (format == kFormatNone || !IsValidGraphicsFormat(format) || usage >= 32)
        return false;
    const uint32_t word = formatUsage[format];
    const bool supported = (word >> usage & 1) != 0;
    if (usage > 12)
        return supported;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // 0x1F98 selects usages 3, 4 and 7 to 12, which also need usage bit 3 and a render texture
    // format other than 28. A word of 0x112 thus has bit 4 set, yet usage 4 is refused.
    if ((0x1F98u >> usage & 1) != 0)
        return supported && (word & (1u << 3)) != 0 && desc.renderTextureFormat != 28;
    // Usages 0 and 1 also need bit 0 and an alpha format. Usages 2, 5 and 6 pass on their own bit.
    if (usage <= 1)
        return supported && (word & 1u) != 0 && desc.alphaFormat != kFormatNone;
    return supported;
}

namespace
{
// Paired by index with kStereoBufferNames, so both tables must keep the same order. Names stay -1
// until InitializeStereoConstantBufferNames runs.
StereoConstantBufferName s_StereoBuffers[kStereoConstantBufferCount] = {
    {-1, 1088}, {-1, 1088}, {-1, 16}, {-1, 16}, {-1, 16}, {-1, 32}, {-1, 32}, {-1, 16},
};
const char* const kStereoBufferNames[kStereoConstantBufferCount] = {
    "KorvaStereoGlobals",
    "KorvaStereoGlobals_LeftRight",
    "KorvaStereoEyeIndex",
    "KorvaEyeIndex_Left",
    "KorvaEyeIndex_Right",
    "KorvaStereoEyeIndices",
    "KorvaStereoEyeIndices_LeftRight",
    "KorvaDrawCallInfo",
};
} // namespace

void InitializeStereoConstantBufferNames()
{
    for (int i = 0; i < kStereoConstantBufferCount; ++i)
        s_StereoBuffers[i].name = ResolveFastPropertyNameNow(kStereoBufferNames[i]);
}

const StereoConstantBufferName* GetStereoConstantBufferNames()
{
    return s_StereoBuffers;
}

// Returns the size in bytes, or -1 for a name that is not in the table. Unset entries are skipped,
// so looking up -1 does not match them before the names are resolved.
int GetStereoConstantBufferSize(int32_t name)
{
    for (const StereoConstantBufferName& entry : s_StereoBuffers)
    {
        if (entry.name != -1 && entry.name == name)
            return entry.size;
    }
    return -1;
}

namespace
{
// The record at order 0, the stereo buffer names at order 1 (after the name registry); the global shader
// context with the record.
void CreateCapsAndContext(void*)
{
    GetGraphicsCaps();
    CreateShaderGlobalContext();
}

// Takes down the shader context before emptying the record's strings, the reverse of the creation
// order.
void DestroyCapsAndContext(void*)
{
    DestroyShaderGlobalContext();
    GetGraphicsCaps().ClearStrings();
}

void InternStereoNames(void*)
{
    InitializeStereoConstantBufferNames();
}

RuntimeInitCleanupRegistration s_CapsInit(&CreateCapsAndContext, &DestroyCapsAndContext, 0);
RuntimeInitCleanupRegistration s_StereoNamesInit(&InternStereoNames, nullptr, 1);
} // namespace
