// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/InstancingCheckScene.h"

#include <string>

#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/ColourShader.h"

namespace
{
constexpr int32_t kInstancedColourProgramType = 4; // the program type the OpenGL ES 3 device compiles
// The 200 crates make 10 rows of 20.
constexpr int kCratesPerRow = 20;
// 256 world matrices fill the 16 KiB every OpenGL ES 3 device offers a uniform block: the 200 crates take one draw.
constexpr int kInstancedColourCapacity = 256;

// Returns one text for both stages and both variants. VERTEX and FRAGMENT are not defined in it,
// so whoever compiles it must define the one for the stage; INSTANCING_ON is written into the text
// itself.
std::string InstancedColourProgram(bool instanced)
{
    // GLSL ES requires the version line to come first, so the define has to follow it.
    std::string text = "#version 300 es\n";
    if (instanced)
        text += "#define INSTANCING_ON 1\n";
    // gl_InstanceID starts at 0 in every draw, so the base is added to reach the draw's own
    // matrices: base 20 and instance 3 read element 23. Each element is one matrix of 64 bytes,
    // and 256 of them fill the block exactly; another member in InstanceData would need a smaller
    // capacity.
    text += "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "uniform highp mat4 korva_MatrixVP;\n"
            "#ifdef INSTANCING_ON\n"
            "uniform highp float korva_BaseInstanceID;\n"
            "struct InstanceData { highp mat4 korva_ObjectToWorldArray; };\n"
            "layout(std140) uniform KorvaInstancingProps { InstanceData korva_Instances[" +
            std::to_string(kInstancedColourCapacity) +
            "]; };\n"
            "#else\n"
            "uniform highp mat4 korva_ObjectToWorld;\n"
            "#endif\n"
            "void main() {\n"
            "#ifdef INSTANCING_ON\n"
            "  highp mat4 world = korva_Instances[gl_InstanceID + int(korva_BaseInstanceID)].korva_ObjectToWorldArray;\n"
            "#else\n"
            "  highp mat4 world = korva_ObjectToWorld;\n"
            "#endif\n"
            "  gl_Position = korva_MatrixVP * (world * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform mediump vec4 _Color;\n"
            "out mediump vec4 fragColor;\n"
            "void main() { fragColor = _Color; }\n"
            "#endif\n";
    return text;
}

// The scene: the camera at the origin looking along +z, the crates 0.5 apart in rows from the lower left.
std::string InstancingCheckScene()
{
    // The material refers to the shader by the same constant that BuildInstancedColourShader gives
    // as its name, and it turns instancing on. All crates share this material and one mesh, which
    // instancing into one draw requires.
    std::string scene = "# The instancing check: 200 crates of one instanced material.\n"
                        "object Main Camera\n"
                        "component Camera\n"
                        "property m_ClearFlags 2\n"
                        "property m_BackGroundColor 0.1 0.1 0.1 1\n"
                        "\n"
                        "asset Mesh Cube\n"
                        "asset Shader " +
                        std::string(kInstancedColourShaderName) +
                        "\n"
                        "asset Material Crate\n"
                        "property m_Shader " +
                        kInstancedColourShaderName +
                        "\n"
                        "property m_EnableInstancingVariants 1\n"
                        "colour _Color 0.7 0.5 0.3 1\n";
    for (int i = 0; i < kInstancingCheckCrates; ++i)
    {
        // The remainder gives the column and the whole-number division the row, so the division
        // must come before the conversion to float. Crate 45 is in column 5 of row 2, at x -2.25
        // and y -1.25. The columns run from -4.75 to 4.75 and the 10 rows from -2.25 to 2.25,
        // centred on the camera's axis. Crates 0.4 wide at steps of 0.5 leave gaps of 0.1.
        const float x = -4.75f + 0.5f * static_cast<float>(i % kCratesPerRow);
        const float y = -2.25f + 0.5f * static_cast<float>(i / kCratesPerRow);
        scene += "\nobject Crate " + std::to_string(i) + "\nposition " + std::to_string(x) + " " + std::to_string(y) +
                 " 20\nscale 0.4 0.4 0.4\ncomponent MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\n"
                 "property m_Materials Crate\n";
    }
    return scene;
}
} // namespace

// Describes the shader in its parsed form alone; the program texts are added by
// AddInstancedColourShaderAsset, whose list the blob indices here count into.
void BuildInstancedColourShader(Shader& shader)
{
    constexpr float kCompareLessEqual = 4.0f;
    SerializedShader& parsed = *shader.GetParsedForm();
    // Starts from an empty form, so a second call does not add a second property or subshader.
    parsed = SerializedShader();
    parsed.m_Name = kInstancedColourShaderName;
    SerializedProperty colour;
    colour.m_Name = "_Color";
    colour.m_Description = "Colour";
    colour.m_Type = kSerializedPropColor;
    // White is the default; the check's material sets its own colour over it.
    colour.m_DefValue[0] = colour.m_DefValue[1] = colour.m_DefValue[2] = colour.m_DefValue[3] = 1.0f;
    parsed.m_PropInfo.m_Props.push_back(colour);
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ForwardBase");
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    // Bits 1 and 2 stand for the two stages the loop below fills, so the mask and the loop must
    // name the same stages.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    // Each stage gets a plain variant at blob entry 0 and an instanced one at entry 1, four in
    // all. Both stages share an entry because one program text holds the vertex and the fragment
    // code.
    for (int stage : {1, 2})
        for (uint32_t entry : {0u, 1u})
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = kInstancedColourProgramType;
            variant.m_BlobIndex = entry;
            if (entry == 1)
            {
                // The keyword is recorded both as an index and in the set; the two must name the
                // same keywords.
                variant.m_KeywordIndices.push_back(kShaderKeywordInstancingOn);
                variant.m_KeywordSet.Enable(kShaderKeywordInstancingOn);
            }
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
    pass.m_HasInstancingVariant = true;
    SerializedSubShader subShader;
    // push_back copies, so the pass must be complete by now; later changes to `pass` would not
    // reach the shader. The same goes for the subshader on the next step.
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
}

bool AddInstancedColourShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader)
{
    // The two lists run in parallel: text 0 has no keyword and text 1 has INSTANCING_ON. Their
    // order must stay that of the blob indices in BuildInstancedColourShader, or a draw would get
    // the other variant's program.
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, {InstancedColourProgram(false), InstancedColourProgram(true)},
                                          {{}, {"INSTANCING_ON"}});
}

bool BuildInstancingCheckData(const char* bundleFolder)
{
    // Kept in a local so that the pointer from c_str() stays valid during the whole build.
    const std::string scene = InstancingCheckScene();
    return BuildCheckSceneData(bundleFolder, scene.c_str());
}
