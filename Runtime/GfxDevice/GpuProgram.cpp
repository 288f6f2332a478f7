// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GpuProgram.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Creates GPU programs by program type and renderer kind through factories installed at run time,
// and takes apart combined GLSL text and packed binding sections. CreateGpuProgram picks the GLSL
// or the Metal factory and yields null when the type does not fit the renderer or no factory is
// installed; IsGpuProgramTypeUnsupported applies the same renderer tests without creating
// anything. The factories and the sub-program destroy function are process-wide state, so they
// must be installed before the calls that rely on them.
GlslGpuProgramFactory s_GlslFactory = nullptr;
MetalGpuProgramFactory s_MetalFactory = nullptr;

// Shared by CreateGpuProgram and IsGpuProgramTypeUnsupported, so both accept the same renderers
// for types 2 to 8.
bool IsGLESRenderer(int renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}
} // namespace

GpuProgram::GpuProgram()
{
    // The array has no initialiser in the class; without this loop its elements would be
    // indeterminate.
    for (int32_t& value : m_ChannelValues)
        value = -1;
}

GpuProgramCreateInfo::GpuProgramCreateInfo()
{
    for (int32_t& value : channelValues)
        value = -1;
}

GpuProgramCreateInfo::~GpuProgramCreateInfo()
{
    // Whoever takes the output parameters must null the pointer first, or they are freed here.
    delete outputParameters;
}

GpuProgramParameters* GpuProgramCreateInfo::CreateOutputParameters()
{
    // A second call replaces the first object, so pointers returned earlier dangle.
    delete outputParameters;
    outputParameters = new GpuProgramParameters();
    return outputParameters;
}

void SetGpuProgramFactories(GlslGpuProgramFactory glsl, MetalGpuProgramFactory metal)
{
    s_GlslFactory = glsl;
    s_MetalFactory = metal;
}

void SetMetalGpuProgramFactory(MetalGpuProgramFactory metal)
{
    s_MetalFactory = metal;
}

GpuProgram* CreateGpuProgram(GfxDevice& device, int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info)
{
    const int renderer = device.GetRenderer();
    if (programType >= 2 && programType <= 8)
    {
        if (IsGLESRenderer(renderer) && GetGraphicsCaps().IsProgramTypeSupported(programType) && s_GlslFactory != nullptr)
            return s_GlslFactory(programType, code, info);
        return nullptr;
    }
    if (programType >= 15 && programType <= 22)
        return nullptr;
    if (programType == 23 || programType == 24)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = nullptr;
        // Only type 23 gets the dummy; type 24 with empty code still goes to the factory.
        if (programType == 23 && code.size() == 0)
            program = new GpuProgramDummyMetal();
        else if (s_MetalFactory != nullptr)
            program = s_MetalFactory(programType, code, info);
        if (program == nullptr)
            return nullptr;
        // Copied after the factory has run, so changes it made to info reach the program, and
        // values it set directly in these two members are overwritten.
        program->m_InputChannelMask = info.inputChannelMask;
        std::memcpy(program->m_ChannelValues, info.channelValues, sizeof(program->m_ChannelValues));
        return program;
    }
    // These known types yield null quietly; only types matched by no test reach the warning.
    if (programType == 1 || (programType >= 9 && programType <= 12) || programType == 25)
        return nullptr;
    KORVA_WARNING("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
                  "asset from an old Korva version.");
    return nullptr;
}

namespace
{
std::atomic<SubProgramDestroyFunction> s_SubProgramDestroyFunction{nullptr};
}

void SetSubProgramDestroyFunction(SubProgramDestroyFunction function)
{
    s_SubProgramDestroyFunction.store(function, std::memory_order_release);
}

void DestroySubProgramObject(void* subProgram)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // installs a new one in between.
    const SubProgramDestroyFunction function = s_SubProgramDestroyFunction.load(std::memory_order_acquire);
    if (subProgram != nullptr && function != nullptr)
        function(subProgram);
}

bool IsGpuProgramTypeUnsupported(int renderer, int programType)
{
    if (renderer == kGfxRendererNull)
        return false;
    if (programType >= 2 && programType <= 8)
        return !(IsGLESRenderer(renderer) && GetGraphicsCaps().IsProgramTypeSupported(programType));
    if (programType >= 15 && programType <= 22)
        return true;
    if (programType == 23 || programType == 24)
        return renderer != kGfxRendererMetal;
    if (programType == 1 || (programType >= 9 && programType <= 14) || programType == 25)
        return true;
    // An unknown type such as 26 is not reported as unsupported, so a caller that goes on to
    // CreateGpuProgram gets its warning.
    return false;
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& createInfo)
{
    // The leading :: selects the free function; without it name lookup would stop at this member.
    return ::CreateGpuProgram(*this, programType, code, createInfo);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

// With stage VERTEX, "A\n#ifdef VERTEX\nB\n#endif\nC\n" has its section open at 2 and its #endif
// at 18. The result is "\nB\n", from 15 up to 18, and outCommon becomes "A\nC\n", the text before
// 2 and from 25 on.
core::string ExtractShaderStageSource(const char* stageName, const core::string& source, core::string* outCommon)
{
    core::string opening("#ifdef ");
    opening.append(stageName);
    const char* const closing = "#endif";
    const char* text = source.c_str();
    const size_t length = source.size();
    const size_t openingLength = opening.size();
    if (outCommon != nullptr)
        *outCommon = core::string();
    core::string result;
    auto find = [&](const char* pattern, size_t from) -> size_t
    {
        if (from > length)
            return core::string::npos;
        const char* found = std::strstr(text + from, pattern);
        return found == nullptr ? core::string::npos : static_cast<size_t>(found - text);
    };
    size_t search = 0;
    size_t previousEnd = core::string::npos; // position of the previous section's "#endif"
    bool tookSection = false;
    while (true)
    {
        const size_t open = find(opening.c_str(), search);
        if (open == core::string::npos)
            break;
        // Whitespace must follow the name, so VERTEX does not match inside VERTEX_LIT. At the end
        // of the source this reads the string's terminator, which is rejected too.
        const char next = text[open + openingLength];
        if (!(next == '\t' || next == '\n' || next == '\v' || next == '\f' || next == '\r' || next == ' '))
        {
            search = open + openingLength;
            continue;
        }
        // Match nested #if / #endif pairs.
        size_t position = open + openingLength;
        int depth = 1;
        size_t endif = core::string::npos;
        while (depth > 0)
        {
            const size_t nextEndif = find(closing, position);
            if (nextEndif == core::string::npos)
                break;
            // The pattern also matches #ifdef and #ifndef, so each of them needs its own #endif.
            // An #else or #elif is not treated specially and stays in the extracted text.
            const size_t nextIf = find("#if", position);
            if (nextIf != core::string::npos && nextIf < nextEndif)
            {
                ++depth;
                position = nextIf + 3;
            }
            else
            {
                --depth;
                position = nextEndif + 6;
                if (depth == 0)
                    endif = nextEndif;
            }
        }
        if (endif == core::string::npos)
            break; // an unfinished section ends the extraction
        result.append(text + open + openingLength, endif - (open + openingLength));
        if (outCommon != nullptr)
        {
            // Skips the six characters of #endif and the one after it, normally the line break.
            const size_t from = previousEnd == core::string::npos ? 0 : previousEnd + 7;
            // With "#endif#ifdef" the start lies one past open, and the unsigned subtraction would
            // wrap without this test.
            if (from < open)
                outCommon->append(text + from, open - from);
        }
        previousEnd = endif;
        tookSection = true;
        search = endif + 6;
    }
    if (outCommon != nullptr)
    {
        // With no complete section the whole source counts as common, including an unfinished one.
        if (result.empty())
            *outCommon = source;
        else if (tookSection && previousEnd + 7 < length)
            outCommon->append(text + previousEnd + 7, length - (previousEnd + 7));
    }
    return result;
}

// A count of 3 moves the position by 4 + 3 * 16 = 52 bytes; a count of 0 moves it by 4 and leaves
// the device untouched.
const uint8_t* ApplyTextureBindings(const uint8_t* section, GfxDevice& device, ShaderType shaderType)
{
    uint32_t count;
    std::memcpy(&count, section, sizeof(count));
    section += 4;
    if (count != 0)
        device.SetTextures(shaderType, static_cast<int>(count), reinterpret_cast<const GfxTextureBinding*>(section));
    return section + count * sizeof(GfxTextureBinding);
}

const uint8_t* ApplySamplerBindings(const uint8_t* section, GfxDevice& device, ShaderType shaderType)
{
    uint32_t count;
    // Copying the bytes makes the read valid at any alignment of the section.
    std::memcpy(&count, section, sizeof(count));
    section += 4;
    if (count != 0)
        device.SetSamplers(shaderType, static_cast<int>(count), reinterpret_cast<const SamplerBinding*>(section));
    return section + count * sizeof(SamplerBinding);
}
