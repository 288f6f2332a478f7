// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GPU program objects: the base class of every back end's program, the creation record the shader runtime
// passes to GfxDevice::CreateGpuProgram, the program-type test, the splitting of a combined GLSL source into
// stage sections, and the readers of the texture and sampler sections of a packed values buffer.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class GfxDevice;

inline constexpr int kVertexInputChannelCount = 14;

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() = default;
    virtual bool IsSupported() const { return m_NotSupported == 0; }

    int32_t m_ProgramKind = -1; // the OpenGL ES program sets 6
    uint8_t m_NotSupported = 0;
    uint8_t m_ExtraByte = 0;
    uint32_t m_Value = 1;
    int32_t m_InputChannelMask = -1;
    int32_t m_ChannelValues[kVertexInputChannelCount];
};

// Stands in for a Metal vertex program whose code is empty.
class GpuProgramDummyMetal : public GpuProgram
{
};

struct GpuProgramCreateInfo
{
    GpuProgramCreateInfo();
    ~GpuProgramCreateInfo();
    GpuProgramCreateInfo(const GpuProgramCreateInfo&) = delete;
    GpuProgramCreateInfo& operator=(const GpuProgramCreateInfo&) = delete;

    /// Allocates the output parameters (owned by this record until the caller takes them) and returns them.
    GpuProgramParameters* CreateOutputParameters();

    GpuProgramParameters* outputParameters = nullptr;
    dynamic_array<int32_t>* appendedValues = nullptr;
    const char* shaderName = nullptr;
    int32_t inputChannelMask = -1;
    int32_t channelValues[kVertexInputChannelCount];
    GpuProgramParameters parameters;
    ShaderKeywordSet keywords;
    uint8_t flag = 0;
};

/// Creates the Metal program of types 23 and 24 (installed by the Metal back end); null on failure.
using MetalGpuProgramFactory = GpuProgram* (*)(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info);
/// Creates the GLSL program of types 2..8 (installed by the OpenGL ES back end).
using GlslGpuProgramFactory = GpuProgram* (*)(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info);
void SetGpuProgramFactories(GlslGpuProgramFactory glsl, MetalGpuProgramFactory metal);
/// Installs the Metal factory alone, keeping the GLSL one (both back ends may be registered in one process).
void SetMetalGpuProgramFactory(MetalGpuProgramFactory metal);

/// The body of GfxDevice::CreateGpuProgram, deciding by the device's renderer kind; null (and for unknown types
/// the warning "GpuProgram creation error: shader program type is unrecognised. ...") when nothing is made.
GpuProgram* CreateGpuProgram(GfxDevice& device, int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info);
/// Destroys and frees a sub-program of the shader runtime, which owns the type and installs this function; the
/// back ends' DestroySubProgram calls DestroySubProgramObject. Nothing without a function or for null.
using SubProgramDestroyFunction = void (*)(void* subProgram);
void SetSubProgramDestroyFunction(SubProgramDestroyFunction function);
void DestroySubProgramObject(void* subProgram);

/// True makes the shader runtime skip variants of that type silently.
bool IsGpuProgramTypeUnsupported(int renderer, int programType);

/// The text of every section of `source` opened by "#ifdef " + stageName; `outCommon` (may be null) receives
/// the text outside those sections.
core::string ExtractShaderStageSource(const char* stageName, const core::string& source, core::string* outCommon);

/// Reads a texture section (count, then 16-byte bindings) and hands it to SetTextures; returns the position
/// after the section.
const uint8_t* ApplyTextureBindings(const uint8_t* section, GfxDevice& device, ShaderType shaderType);
/// Reads a sampler section (count, then 8-byte SamplerBinding records) and hands it to SetSamplers.
const uint8_t* ApplySamplerBindings(const uint8_t* section, GfxDevice& device, ShaderType shaderType);
