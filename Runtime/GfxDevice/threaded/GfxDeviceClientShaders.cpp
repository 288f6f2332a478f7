// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Program binding on the device client: the values each stage reads are prepared from the property sheets on the
// main thread and travel with the command, so the worker binds them without touching a sheet.
#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A program of this kind holds both the vertex and the fragment stage.
constexpr int kGfxCombinedProgramKind = 6;

// The display-list patch kind for each class of prepared value; buffers cannot be patched.
int DisplayListPatchKind(int patchClass)
{
    switch (patchClass)
    {
    case kPatchFloat:
        return kGfxPatchFloat;
    case kPatchVector:
        return kGfxPatchVector;
    case kPatchMatrix:
        return kGfxPatchMatrix;
    case kPatchTexture:
        return kGfxPatchTexture;
    default:
        return -1;
    }
}
} // namespace

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const void* const* parameters,
                                           const ShaderPropertySheet* localProperties,
                                           const ShaderPropertySheet* globalProperties)
{
    AssertMainThread();
    std::fill(m_StageActive, m_StageActive + kShaderTypeCount, false);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        if (programs[stage]->m_ProgramKind == kGfxCombinedProgramKind)
            m_StageActive[kShaderVertex] = m_StageActive[kShaderFragment] = true;
        else if (programs[stage]->m_ProgramKind == stage)
            m_StageActive[stage] = true;
    }
    if (IsRecording())
        m_ShadersSetWhileRecording = true;

    PrepareValuesContext context;
    context.localSheet = localProperties;
    context.globalSheet = globalProperties;
    context.builtins = &GetBuiltinParamValues(); // the client's mirror is current on the main thread
    dynamic_array<uint8_t> values[kShaderTypeCount];
    const uint8_t* valuePointers[kShaderTypeCount] = {};
    if (!m_Serialize)
    {
        auto* threadable = dynamic_cast<GfxThreadableDevice*>(m_RealDevice);
        if (threadable == nullptr)
            return m_RealDevice->SetShadersMainThread(programs, parameters, localProperties, globalProperties);
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (programs[stage] == nullptr)
                continue;
            static_cast<const GpuProgramParameters*>(parameters[stage])->PrepareValuesForBinding(context, values[stage]);
            valuePointers[stage] = values[stage].data();
        }
        return threadable->SetShadersThreadable(programs, parameters, valuePointers);
    }

    GfxSetShadersPayload payload = {};
    std::copy(programs, programs + kShaderTypeCount, payload.programs);
    std::copy(parameters, parameters + kShaderTypeCount, payload.parameters);
    m_Writer.WriteCommand(kGfxCmd_SetShaders);
    m_Writer.WriteRecord(payload);
    PreparedValuePatches patches;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        context.patches = IsRecording() ? &patches : nullptr;
        static_cast<const GpuProgramParameters*>(parameters[stage])->PrepareValuesForBinding(context, values[stage]);
        m_Writer.WriteU32(static_cast<uint32_t>(values[stage].size()));
        if (IsRecording())
        {
            // The values' place in the recorded bytes turns the patches' offsets into places of the list.
            AddPreparedValuePatches(patches, GetRecordedSize());
            patches = PreparedValuePatches{};
        }
        m_Writer.WriteRecord(values[stage].data(), static_cast<uint32_t>(values[stage].size()), false);
    }
    EndCommand(kGfxCmd_SetShaders);
}

void GfxDeviceClient::AddPreparedValuePatches(const PreparedValuePatches& patches, uint64_t valuesPlace)
{
    for (int patchClass = 0; patchClass < kPatchClassCount; ++patchClass)
    {
        if (patches.entries[patchClass].empty())
            continue;
        const int kind = DisplayListPatchKind(patchClass);
        if (kind < 0)
        {
            // A value the list cannot fetch again: the recording runs once, with the values it was made with.
            m_RecordingNotReusable = true;
            continue;
        }
        for (const PreparedValuePatch& prepared : patches.entries[patchClass])
        {
            GfxDisplayListPatch patch;
            patch.place = valuesPlace + prepared.destination;
            patch.property = prepared.name;
            patch.textureWords[0] = static_cast<uint32_t>(prepared.textureIndex);
            patch.textureWords[1] = static_cast<uint32_t>(prepared.samplerIndex);
            patch.cachedCount = prepared.availableCount;
            patch.count = prepared.elementCount;
            AddRecordingPatch(kind, patch);
        }
    }
}

void GfxDeviceClient::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    AssertMainThread();
    if (properties.GetPropertyCount() == 0)
        return; // nothing to apply
    if (!m_Serialize)
        return m_RealDevice->ApplyShaderProperties(properties);
    // The caller changes its sheet right after: the worker applies a copy of its own and drops it. A recorded
    // copy is dropped by its one replay, so the list cannot run twice.
    auto* copy = KORVA_NEW(ShaderPropertySheet, kMemGfxThread)(kMemGfxThread, properties);
    m_Writer.WriteCommand(kGfxCmd_ApplyShaderPropertiesCopy);
    m_Writer.WritePointer(copy);
    if (IsRecording())
        m_RecordingNotReusable = true;
}

bool GfxDeviceClient::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_StageActive[shaderType];
}
