// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/UIShaders.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/GUIClipShaders.h"

namespace
{
constexpr int32_t kUIShaderGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles
constexpr int kUIShaderVertexStage = 1;
constexpr int kUIShaderFragmentStage = 2;
constexpr int kUIShaderVariantCount = 4;                 // clip rectangle (bit 0) × alpha clip (bit 1)
// Local ID 1 is the preload list that SerializeGlobalManagerAssets adds first, so the seven names
// take the local IDs 2 to 8.
constexpr int64_t kFirstAlwaysIncludedShaderLocalID = 2; // after the preload list
// Stand-in instance IDs below any the engine hands out and below the resources file's stand-ins.
constexpr int32_t kFirstAlwaysIncludedShaderStandIn = -1500000000;

// The canvas's shaders, the engine's copy blit's shader (EffectShaders.h), the immediate-mode GUI's clip
// shaders (GUIClipShaders.h) and the screen-space shadow collector the graphics settings name (ColourShader.h).
const char* const kAlwaysIncludedShaderNames[] = {
    kUIDefaultShaderName,          kUIDefaultETC1ShaderName,     kBlitCopyShaderName,  kGUITextureClipShaderName,
    kGUITextureClipTextShaderName, kScreenSpaceShadowShaderName, kGUITextureShaderName};

// The canvas's vertices are in the root canvas's space; the clip rectangle is given in that space too, so the
// fragment receives the untransformed position for the test. Colour = (texture + sample add) × vertex colour.
const char kUIShaderBody[] =
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in mediump vec4 in_COLOR0;\n"
    "in highp vec2 in_TEXCOORD0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out mediump vec4 vs_Color;\n"
    "out highp vec2 vs_TexCoord;\n"
    "out highp vec2 vs_CanvasPosition;\n"
    "void main() {\n"
    "  vs_Color = in_COLOR0;\n"
    "  vs_TexCoord = in_TEXCOORD0;\n"
    "  vs_CanvasPosition = in_POSITION0.xy;\n"
    "  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp sampler2D _MainTex;\n"
    "#ifdef KORVA_UI_ALPHA_TEXTURE\n"
    "uniform lowp sampler2D _AlphaTex;\n"
    "#endif\n"
    "uniform mediump vec4 _TextureSampleAdd;\n"
    "uniform highp vec4 _ClipRect;\n"
    "uniform mediump float _UseClipRect;\n"
    "in mediump vec4 vs_Color;\n"
    "in highp vec2 vs_TexCoord;\n"
    "in highp vec2 vs_CanvasPosition;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  mediump vec4 colour = texture(_MainTex, vs_TexCoord);\n"
    "#ifdef KORVA_UI_ALPHA_TEXTURE\n"
    "  colour.a = texture(_AlphaTex, vs_TexCoord).r;\n"
    "#endif\n"
    "  colour = (colour + _TextureSampleAdd) * vs_Color;\n"
    "#ifdef KORVA_UI_CLIP_RECT\n"
    "  bvec4 inside = bvec4(greaterThanEqual(vs_CanvasPosition, _ClipRect.xy), lessThan(vs_CanvasPosition, _ClipRect.zw));\n"
    "  colour.a *= all(inside) ? 1.0 : 0.0;\n"
    "#else\n"
    "  if (_UseClipRect != 0.0 && (any(lessThan(vs_CanvasPosition, _ClipRect.xy)) ||\n"
    "                              any(greaterThanEqual(vs_CanvasPosition, _ClipRect.zw))))\n"
    "    colour.a = 0.0;\n"
    "#endif\n"
    "#ifdef UI_STENCIL_ALPHA_CLIP\n"
    "  if (colour.a < 0.001) discard;\n"
    "#endif\n"
    "  fragColor = colour;\n"
    "}\n"
    "#endif\n";

// The GLSL of one variant: the keywords of `variant` and the alpha texture as macros ahead of the shared body.
std::string UIShaderVariantCode(int variant, bool alphaTexture)
{
    // GLSL ES wants the version directive ahead of everything else, so the macros can only follow
    // it. VERTEX and FRAGMENT are not defined here, which lets one text serve both stages.
    std::string code = "#version 300 es\n";
    if (alphaTexture)
        code += "#define KORVA_UI_ALPHA_TEXTURE 1\n";
    // The bits must mean the same as in BuildUIShader: variant 0 defines neither keyword, 1 the
    // clip rectangle, 2 the alpha clip and 3 both.
    if ((variant & 1) != 0)
        code += std::string("#define ") + kUIClipRectKeyword + " 1\n";
    if ((variant & 2) != 0)
        code += std::string("#define ") + kUIStencilAlphaClipKeyword + " 1\n";
    return code + kUIShaderBody;
}

// Pairs a pass state's value with the property it is tied to. Without a property the name index is
// -1, which marks the fixed states of the pass, such as blending and culling.
SerializedShaderFloatValue UIShaderStateValue(float value, const char* property)
{
    SerializedShaderFloatValue result(value);
    result.name = property != nullptr ? ResolveFastPropertyNameNow(property) : -1;
    return result;
}

// The numbers are the property's default. A float property passes x alone and leaves the rest 0; a
// vector such as _ClipRect passes all four.
SerializedProperty UIShaderProperty(const char* name, const char* description, int32_t type, float x, float y = 0.0f,
                                    float z = 0.0f, float w = 0.0f)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    // With white as the texture, texture x vertex colour is the plain vertex colour, and the red
    // channel of _AlphaTex reads as alpha 1.
    if (type == kSerializedPropTexture)
        property.m_DefTexture.m_DefaultName = "white";
    return property;
}
} // namespace

void BuildUIShader(Shader& shader, bool alphaTexture)
{
    SerializedShader& parsed = *shader.GetParsedForm();
    // Starts from an empty form, so that filling the same shader twice does not double its
    // properties and passes.
    parsed = SerializedShader();
    // The name also decides which source is written later: AddUIShaderAsset compares it to know
    // whether the alpha texture is wanted.
    parsed.m_Name = alphaTexture ? kUIDefaultETC1ShaderName : kUIDefaultShaderName;
    std::vector<SerializedProperty>& props = parsed.m_PropInfo.m_Props;
    props.push_back(UIShaderProperty("_MainTex", "Sprite Texture", kSerializedPropTexture, 0.0f));
    if (alphaTexture)
        props.push_back(UIShaderProperty("_AlphaTex", "Alpha Texture", kSerializedPropTexture, 0.0f));
    // The defaults from here to the colour write mask appear again in the pass state below, next
    // to the same property names. Change the two places together.
    props.push_back(UIShaderProperty("_UiStencilCompare", "Stencil Comparison", kSerializedPropFloat, 8.0f));
    props.push_back(UIShaderProperty("_UiStencilRef", "Stencil ID", kSerializedPropFloat, 0.0f));
    props.push_back(UIShaderProperty("_UiStencilOp", "Stencil Operation", kSerializedPropFloat, 0.0f));
    props.push_back(UIShaderProperty("_UiStencilWriteMask", "Stencil Write Mask", kSerializedPropFloat, 255.0f));
    props.push_back(UIShaderProperty("_UiStencilReadMask", "Stencil Read Mask", kSerializedPropFloat, 255.0f));
    props.push_back(UIShaderProperty("_UiColorWriteMask", "Colour Write Mask", kSerializedPropFloat, 15.0f));
    props.push_back(UIShaderProperty("_UiAlphaClip", "Alpha Clip", kSerializedPropFloat, 0.0f));
    // Read by the variants without the clip rectangle keyword: at 0 they skip the test. Variants
    // with the keyword test the rectangle whatever this value is.
    props.push_back(UIShaderProperty("_UseClipRect", "Use Clip Rectangle", kSerializedPropFloat, 0.0f));
    // x and y are the lower bounds and belong to the rectangle; z and w are the upper bounds and
    // do not. With these defaults a vertex at (100, 100) is inside, so a material that sets no
    // rectangle keeps its ordinary canvas content even in the keyword variants.
    props.push_back(
        UIShaderProperty("_ClipRect", "Clip Rectangle", kSerializedPropVector, -32767.0f, -32767.0f, 32767.0f, 32767.0f));

    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "DEFAULT";
    // A reference into `pass`, so everything set through it has to be set before the pass is
    // copied into the subshader at the end.
    SerializedShaderState& state = pass.m_State;
    // Source-alpha blending over what is drawn; no depth writes, no culling; the depth test from the global the
    // canvas sets per display (always, for overlay canvases).
    state.rtBlend[0].srcBlend = UIShaderStateValue(5.0f, nullptr);
    state.rtBlend[0].destBlend = UIShaderStateValue(10.0f, nullptr);
    state.rtBlend[0].srcBlendAlpha = UIShaderStateValue(5.0f, nullptr);
    state.rtBlend[0].destBlendAlpha = UIShaderStateValue(10.0f, nullptr);
    state.rtBlend[0].colMask = UIShaderStateValue(15.0f, "_UiColorWriteMask");
    state.zWrite = UIShaderStateValue(0.0f, nullptr);
    state.zTest = UIShaderStateValue(4.0f, "korva_GUIZTestMode");
    state.culling = UIShaderStateValue(0.0f, nullptr);
    state.stencilRef = UIShaderStateValue(0.0f, "_UiStencilRef");
    state.stencilReadMask = UIShaderStateValue(255.0f, "_UiStencilReadMask");
    state.stencilWriteMask = UIShaderStateValue(255.0f, "_UiStencilWriteMask");
    // Only the comparison and the operation on pass are set; the other members of stencilOp keep
    // what SerializedShaderState starts with.
    state.stencilOp.comp = UIShaderStateValue(8.0f, "_UiStencilCompare");
    state.stencilOp.pass = UIShaderStateValue(0.0f, "_UiStencilOp");
    // One bit for each stage number: (1 << 1) | (1 << 2) = 6. It has to agree with the stages the
    // loop below fills.
    pass.m_ProgramMask = (1u << kUIShaderVertexStage) | (1u << kUIShaderFragmentStage);
    // The same two keyword strings become macros in UIShaderVariantCode, so that enabling a
    // keyword picks the code compiled with its macro.
    const int clipRect = ShaderKeywordMap::Create(kUIClipRectKeyword);
    const int alphaClip = ShaderKeywordMap::Create(kUIStencilAlphaClipKeyword);
    // Both stages list all four variants. Vertex and fragment entries with the same variant number
    // share a blob index, as one source text holds both stages.
    for (int stage : {kUIShaderVertexStage, kUIShaderFragmentStage})
    {
        for (int variant = 0; variant < kUIShaderVariantCount; ++variant)
        {
            SerializedSubProgram program;
            program.m_GpuProgramType = kUIShaderGLSLProgramType;
            // The position of the variant's source in the list AddUIShaderAsset builds. Variant 2,
            // for example, has only the alpha clip keyword enabled and points at programs[2],
            // whose text defines only that macro.
            program.m_BlobIndex = static_cast<uint32_t>(variant);
            if ((variant & 1) != 0)
                program.m_KeywordSet.Enable(clipRect);
            if ((variant & 2) != 0)
                program.m_KeywordSet.Enable(alphaClip);
            pass.m_Programs[stage].m_SubPrograms.push_back(program);
        }
    }
    SerializedSubShader subShader;
    // push_back copies, so later changes to `pass` would not reach the shader; the same holds for
    // the subshader on the next line but one.
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
}

bool AddUIShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader)
{
    // The flag given to BuildUIShader is recovered from the name. A shader of any other name gets
    // the source without the alpha texture.
    const bool alphaTexture = shader.GetParsedForm()->m_Name == kUIDefaultETC1ShaderName;
    std::vector<std::string> programs;
    // The list must run in the order of the variant numbers, since the blob indices set by
    // BuildUIShader count into it.
    for (int variant = 0; variant < kUIShaderVariantCount; ++variant)
        programs.push_back(UIShaderVariantCode(variant, alphaTexture));
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, programs);
}

int GetAlwaysIncludedShaderCount()
{
    return static_cast<int>(std::size(kAlwaysIncludedShaderNames));
}

// `index` must lie between 0 and the count less one. A -1 from FindAlwaysIncludedShader has to be
// dealt with before it gets here.
const char* GetAlwaysIncludedShaderName(int index)
{
    return kAlwaysIncludedShaderNames[index];
}

// Steps down by 2 for each shader: index 0 gives -1500000000, index 1 gives -1500000002 and index
// 6 gives -1500000012.
int32_t AlwaysIncludedShaderStandIn(int index)
{
    return kFirstAlwaysIncludedShaderStandIn - 2 * index;
}

// An exact comparison, case included; `name` must not be null.
int FindAlwaysIncludedShader(const char* name)
{
    for (int index = 0; index < GetAlwaysIncludedShaderCount(); ++index)
        if (std::strcmp(kAlwaysIncludedShaderNames[index], name) == 0)
            return index;
    return -1;
}

LocalFileReference AlwaysIncludedShaderStore::InstanceIDToFileReference(InstanceID id)
{
    for (int index = 0; index < GetAlwaysIncludedShaderCount(); ++index)
        if (id == AlwaysIncludedShaderStandIn(index))
            return LocalFileReference{fileID, kFirstAlwaysIncludedShaderLocalID + index};
    return LocalIDWriteStore::InstanceIDToFileReference(id);
}

bool SerializeGlobalManagerAssets(dynamic_array<uint8_t>& out)
{
    auto* preload = static_cast<PreloadData*>(Object::CreateByType(TypeOf<PreloadData>(), TypeOf<PreloadData>(), kInstanceIDNone,
                                                                   kMemBaseObject, kCreateObjectDefault));
    KORVA_FAIL_COND_V(preload == nullptr, false, "The preload data could not be created");
    AlwaysIncludedShaderStore store; // file ID 0: the stand-ins name objects of this file
    for (int index = 0; index < GetAlwaysIncludedShaderCount(); ++index)
        preload->m_Assets.push_back(PPtr<Object>(AlwaysIncludedShaderStandIn(index)));
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    bool added = false;
    // The store is a global setting, swapped only while the preload list is added, when its
    // references are turned into file references. It must be put back before this function
    // returns, because `store` is a local.
    IPersistentObjectStore* previousStore = GetPersistentObjectStore();
    SetPersistentObjectStore(&store);
    added = writer.AddObject(1, *preload);
    SetPersistentObjectStore(previousStore);
    DeleteObjectInstance(preload);
    // Ends at the first shader that cannot be added. That shader is still deleted at the end of
    // its round.
    for (int index = 0; added && index < GetAlwaysIncludedShaderCount(); ++index)
    {
        auto* shader = static_cast<Shader*>(
            Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        KORVA_FAIL_COND_V(shader == nullptr, false, "The shader '%s' could not be created", GetAlwaysIncludedShaderName(index));
        const std::string name = GetAlwaysIncludedShaderName(index);
        shader->SetName(name.c_str());
        // The screen-space shadow shader is picked by name. The next two builders are then tried
        // in turn, each passing the name on by returning false, and whatever is left becomes a UI
        // shader. A name added to the list therefore needs a builder that accepts it ahead of the
        // last branch, or it is written with the body of "UI/Default".
        if (name == kScreenSpaceShadowShaderName)
        {
            BuildScreenSpaceShadowShader(*shader);
            added = AddCodeShaderAsset(writer, kFirstAlwaysIncludedShaderLocalID + index, *shader);
        }
        else if (BuildEffectShader(*shader, name))
            added = AddEffectShaderAsset(writer, kFirstAlwaysIncludedShaderLocalID + index, *shader);
        else if (BuildGUIClipShader(*shader, name.c_str()))
            added = AddGUIClipShaderAsset(writer, kFirstAlwaysIncludedShaderLocalID + index, *shader);
        else
        {
            BuildUIShader(*shader, name == kUIDefaultETC1ShaderName);
            added = AddUIShaderAsset(writer, kFirstAlwaysIncludedShaderLocalID + index, *shader);
        }
        // Deleted before writer.Write runs, so the writer has to have all it needs from the object
        // once the shader is added.
        DeleteObjectInstance(shader);
    }
    // Reached for a preload list or a shader that was refused; `out` has not been touched by then.
    KORVA_FAIL_COND_V(!added, false, "The always-included shaders could not be written");
    return writer.Write(out);
}

// Returns null when the object cannot be created, so the caller has to check before using it.
Object* CreateGameScriptMapper()
{
    auto* mapper = static_cast<ScriptMapper*>(Object::CreateByType(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(),
                                                                   kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (mapper == nullptr)
        return nullptr;
    for (int index = 0; index < GetAlwaysIncludedShaderCount(); ++index)
        mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(AlwaysIncludedShaderStandIn(index))] = GetAlwaysIncludedShaderName(index);
    // Must follow the loop: the index is made from the map's entries, and names added later would
    // not be in it.
    mapper->m_Shaders.RebuildNameIndex();
    return mapper;
}
