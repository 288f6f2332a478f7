// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Shaders/Shader.h"

// Builds parsed shaders from the inside out: variants go into the stage programs of a pass, passes
// into a subshader, and subshaders into a parsed shader that is copied into a registered Shader
// object. The builders return plain values, while the Create functions return raw pointers that
// DestroyTestObject deletes. Keywords and tags are turned into IDs through the global registries,
// so those must be initialised first.
SerializedSubProgram MakeVariant(const std::vector<const char*>& keywords, const char* code)
{
    SerializedSubProgram variant;
    variant.m_GpuProgramType = kTestProgramType;
    // The terminating zero is left out: the default "ok" becomes two bytes.
    variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
    for (const char* keyword : keywords)
        variant.m_KeywordSet.Enable(ShaderKeywordMap::Create(keyword));
    return variant;
}

void SetTag(SerializedTagMap& tags, const char* key, const char* value)
{
    tags.tags[ShaderTagID::Init(key)] = ShaderTagID::Init(value);
}

SerializedPass MakeNormalPass(const char* name, const char* lightMode)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        SetTag(pass.m_State.m_Tags, "LightMode", lightMode);
    // Bits 1 and 2 (mask 6) match the indices of the two m_Programs entries filled below; keep
    // them in step.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant({}));
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant({}));
    return pass;
}

SerializedPass MakeGrabPass(const char* textureName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassGrab;
    pass.m_Name = "GRAB";
    // A null name is stored as an empty string.
    pass.m_TextureName = textureName != nullptr ? textureName : "";
    return pass;
}

SerializedPass MakeUsePass(const char* useName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

SerializedSubShader MakeSubShader(std::vector<SerializedPass> passes, int lod)
{
    SerializedSubShader subShader;
    subShader.m_Passes = std::move(passes);
    subShader.m_LOD = lod;
    return subShader;
}

Shader* CreateTestShader(const SerializedShader& parsed)
{
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(shader);
    *shader->GetParsedForm() = parsed;
    // Set before AwakeAfterLoadThreaded, so that the load step already sees the shader as not
    // baked.
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    return shader;
}

Shader* CreateBuiltShader(const SerializedShader& parsed)
{
    Shader* shader = CreateTestShader(parsed);
    shader->PostLoad();
    return shader;
}

void DestroyTestObject(Object* object)
{
    DeleteObjectInstance(object);
}

Shader* CreateErrorShader()
{
    SerializedShader parsed;
    parsed.m_Name = "Hidden/InternalErrorShader";
    // With a null light mode the pass gets no LightMode tag.
    parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("ERROR", nullptr)}));
    Shader* shader = CreateBuiltShader(parsed);
    Shader::SetErrorShader(shader);
    return shader;
}
