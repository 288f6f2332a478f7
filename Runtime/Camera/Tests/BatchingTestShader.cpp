// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Tests/BatchingTestShader.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

// Assembles a serialized shader in memory and loads it into a registered Shader object. The first
// pass gets one plain sub-program in stages 1 and 2; with `instanced`, stage 1 gets a second one
// that carries the instancing keyword and constant buffer. The grab pass and the batching tag are
// added only on request. The parsed form is filled in before the two load steps run, and they run
// in the order in which they stand here.
Shader* CreateBatchingTestShader(uint32_t channelMask, const char* disableBatching, const InstancedVectors* instanced,
                                 int32_t instances, bool grabPass)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "BATCHED";
    {
        // Bits 1 and 2 match the stage indices of the loop below, so the mask is 6 and names just
        // the stages that receive programs.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        for (int stage : {1, 2})
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = kTestProgramType;
            const char code[] = "ok";
            // The end pointer stops after two bytes, so the string's terminating zero is not part
            // of the code.
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + 2);
            variant.m_Channels.m_SourceMap = channelMask;
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
            // The plain variant is already stored at this point. Stage 2 ends here even with
            // instancing, so the buffer belongs to stage 1 alone.
            if (instanced == nullptr || stage != 1)
                continue;
            SerializedStructParameter structure;
            structure.m_Name = "InstanceData";
            structure.m_ArraySize = instances;
            // A 4 x 4 float matrix takes 64 bytes and each vector 16: two vectors give 96 bytes
            // per instance, and 100 instances a buffer of 9600 bytes.
            structure.m_StructSize = 64 + 16 * static_cast<int32_t>(instanced->size());
            MatrixParameter world;
            world.m_Name = "korva_ObjectToWorldArray";
            world.m_RowCount = 4;
            structure.m_MatrixMembers.push_back(world);
            for (size_t v = 0; v < instanced->size(); ++v)
            {
                VectorParameter vector;
                vector.m_Name = (*instanced)[v];
                // Byte offset inside the structure: vector 0 lies at 64, right after the matrix,
                // and vector 1 at 80.
                vector.m_Index = 64 + 16 * static_cast<int32_t>(v);
                vector.m_Dim = 4;
                structure.m_VectorMembers.push_back(vector);
            }
            SerializedConstantBuffer buffer;
            buffer.m_Name = "KorvaInstancingProps";
            buffer.m_Size = structure.m_StructSize * structure.m_ArraySize;
            buffer.m_StructParams.push_back(structure);
            // `variant` is reused: the push above stored a copy, so the buffer and keyword added
            // from here on reach only the second sub-program.
            variant.m_ConstantBuffers.push_back(buffer);
            variant.m_KeywordIndices.push_back(kShaderKeywordInstancingOn);
            variant.m_KeywordSet.Enable(kShaderKeywordInstancingOn);
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
        pass.m_HasInstancingVariant = instanced != nullptr;
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    if (grabPass)
    {
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        subShader.m_Passes.push_back(grab);
    }
    // Null leaves the tag out of the subshader altogether.
    if (disableBatching != nullptr)
        subShader.m_Tags.tags[ShaderTagID::Init("DisableBatching")] = ShaderTagID::Init(disableBatching);
    SerializedShader parsed;
    parsed.m_Name = "Test/Batching";
    parsed.m_SubShaders.push_back(subShader);
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(shader);
    *shader->GetParsedForm() = parsed;
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    shader->PostLoad();
    return shader;
}
