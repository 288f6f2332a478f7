// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// SelectInstancingVariant puts a #define of this macro directly in front of the marker, so the
// guarded default that follows is skipped by the preprocessor. Stage texts without the marker are
// left as they are.
const char kInstancingMarker[] = "#ifndef KORVA_RUNTIME_INSTANCING_ARRAY_SIZE";
static_assert(sizeof(kInstancingMarker) - 1 == 43);

// Attribute names bound by location, in table order, with the channel each feeds.
struct AttributeName
{
    const char* name;
    int channel;
};
// Each channel has a _gles name and an in_ name, and channel 0 has two further ones for
// tessellation. The order matters: BindVertexAttributes hands out locations in this order to the
// names it finds.
constexpr AttributeName kAttributeNames[30] = {
    {"_glesVertex", 0},          {"in_POSITION0", 0},      {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},          {"in_NORMAL0", 1},        {"_glesTANGENT", 2},         {"in_TANGENT0", 2},
    {"_glesColor", 3},           {"in_COLOR0", 3},         {"_glesMultiTexCoord0", 4},  {"in_TEXCOORD0", 4},
    {"_glesMultiTexCoord1", 5},  {"in_TEXCOORD1", 5},      {"_glesMultiTexCoord2", 6},  {"in_TEXCOORD2", 6},
    {"_glesMultiTexCoord3", 7},  {"in_TEXCOORD3", 7},      {"_glesMultiTexCoord4", 8},  {"in_TEXCOORD4", 8},
    {"_glesMultiTexCoord5", 9},  {"in_TEXCOORD5", 9},      {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10},
    {"_glesMultiTexCoord7", 11}, {"in_TEXCOORD7", 11},     {"_glesBLENDWEIGHT", 12},    {"in_BLENDWEIGHT0", 12},
    {"_glesBLENDINDICES", 13},   {"in_BLENDINDICES0", 13},
};
static_assert(sizeof(kAttributeNames) / sizeof(kAttributeNames[0]) == 30);

// Stage codes of the GL layer for vertex, fragment, geometry, hull, domain.
constexpr int kStageCodes[5] = {0, 4, 3, 1, 2};
// Indexed like kStageCodes. The same stage order, with hull at 3 and domain at 4, holds for every
// five-element stage array below.
const char* const kStageKeywords[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};

// Cuts spaces, tabs and newlines from both ends; a text of nothing else becomes empty, which later
// marks its stage as absent.
core::string Trim(const core::string& text)
{
    const char* whitespace = " \n\t";
    const size_t first = text.find_first_not_of(whitespace);
    if (first == core::string::npos)
        return core::string();
    const size_t last = text.find_last_not_of(whitespace);
    return text.substr(first, last - first + 1);
}

// Null means that no cache folder is set. The string belongs to the caller of
// SetProgramBinaryCacheFolder.
const core::string* s_ProgramBinaryCacheFolder = nullptr;

// The states of the built texts, by text, while a program holds them (a state leaves when its last holder goes).
// Never freed: programs of shaders still loaded at exit may go after static destruction.
std::unordered_map<std::string, GlslProgramStateGLES*>& SharedProgramStates()
{
    // The map holds plain pointers and keeps no state alive. A state takes its own entry out in
    // its destructor, so an entry that is found points to a living state.
    static auto* states = new std::unordered_map<std::string, GlslProgramStateGLES*>();
    return *states;
}

// The cache file name of a program from its stage texts: this system names none (only the terminator).
void GetProgramBinaryCacheName(const core::string stages[5], char name[33])
{
    (void)stages;
    std::memset(name, 0, 33);
}

struct StructMemberName
{
    core::string structName;
    int element = 0;
    core::string memberName;
};

// "Name[i].member" (or "Name.member", element 0); an error text for nested arrays or an unreadable index.
core::string ParseStructMemberName(const core::string& full, StructMemberName& out)
{
    const char* text = full.c_str();
    // The text must contain a dot, which ReflectProgramParameters checks before it comes here. A
    // bracket after the dot belongs to the member, not to the struct, so that case is read as
    // element 0.
    const char* dot = std::strchr(text, '.');
    const char* bracket = std::strchr(text, '[');
    if (bracket == nullptr || bracket > dot)
    {
        out.structName = core::string(text, static_cast<size_t>(dot - text));
        out.element = 0;
    }
    else
    {
        out.structName = core::string(text, static_cast<size_t>(bracket - text));
        char* end = nullptr;
        const long element = std::strtol(bracket + 1, &end, 10);
        // The index needs at least one digit, a closing bracket right after it and the dot right
        // after that. "Lights[2].color" gives struct Lights, element 2 and member color, while
        // "Lights[].color" and "Lights[1][2].color" are refused.
        if (end == bracket + 1 || *end != ']' || end + 1 != dot || element < 0)
            return core::FormatString("array index of struct parameter '%s' cannot be recognized", text);
        out.element = static_cast<int>(element);
    }
    out.memberName = core::string(dot + 1);
    // Runs after the member name is stored, so out is filled even when an error is returned;
    // callers have to look at the returned text.
    if (std::strchr(dot + 1, '.') != nullptr || std::strchr(dot + 1, '[') != nullptr)
        return core::FormatString("struct parameter '%s' has nested arrays", text);
    return core::string();
}

// The cast is unchecked, so this may be called only while the real device is the GLES one.
GfxDeviceGLES* GetDevice()
{
    return static_cast<GfxDeviceGLES*>(&GetRealGfxDevice());
}

const char* ShaderNameOf(const GpuProgramCreateInfo& info)
{
    return info.shaderName != nullptr ? info.shaderName : "<unknown>";
}

// Truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2.
int32_t ToInteger(float value)
{
    return static_cast<int32_t>(value);
}

bool StartsWith(const core::string& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const core::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && std::strcmp(text.c_str() + text.size() - length, suffix) == 0;
}

// The last occurrence of `pattern` that starts at or before `position`, or npos.
size_t FindLastAtOrBefore(const core::string& text, const char* pattern, size_t position)
{
    // Searches forward and remembers the latest match until one starts past the position. The step
    // of one character lets overlapping matches count too.
    size_t last = core::string::npos;
    for (size_t at = text.find(pattern); at != core::string::npos && at <= position; at = text.find(pattern, at + 1))
        last = at;
    return last;
}
} // namespace

// Takes the stage blocks out one after another, each from the text the previous extraction left.
// What remains at the end is common to all stages and is put in front of each stage that has a
// block. All blocks must be out before the second loop, or the common text would still hold other
// stages.
void SplitGlslStages(const core::string& source, core::string outStages[5])
{
    core::string rest = source;
    core::string blocks[5];
    for (int stage = 0; stage < 5; ++stage)
    {
        core::string common;
        blocks[stage] = ExtractShaderStageSource(kStageKeywords[stage], rest, &common);
        rest = common;
    }
    for (int stage = 0; stage < 5; ++stage)
    {
        core::string text = blocks[stage];
        // A block under three characters gets no common text. Without this test an absent stage
        // would consist of the common text and be compiled as if it existed.
        if (text.size() >= 3)
            text = rest + text;
        outStages[stage] = Trim(text);
    }
}

// Splits the text at the first character that is not white space, a comment or part of a
// preprocessor line. In "#version 300 es", newline, "in vec2 v;" the header runs through the
// newline and the body starts at "in". Joining header and body gives the text back unchanged.
void SplitShaderHeader(const core::string& text, core::string& header, core::string& body)
{
    size_t position = 0;
    const size_t length = text.size();
    while (position < length)
    {
        const char c = text[position];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ++position;
            continue;
        }
        if (c == '/' && position + 1 < length && text[position + 1] == '*')
        {
            const size_t end = text.find("*/", position + 2);
            // An unclosed block comment takes the rest of the text into the header and leaves the
            // body empty.
            position = end == core::string::npos ? length : end + 2;
            continue;
        }
        if (c == '#' || (c == '/' && position + 1 < length && text[position + 1] == '/'))
        {
            size_t end = position;
            while (end < length && text[end] != '\n' && text[end] != '\r')
            {
                // A block comment that opens on a directive line may run over several lines. It is
                // skipped whole, so that a newline inside it does not end the directive early.
                if (c == '#' && text[end] == '/' && end + 1 < length && text[end + 1] == '*')
                {
                    const size_t close = text.find("*/", end + 2);
                    end = close == core::string::npos ? length : close + 2;
                    continue;
                }
                ++end;
            }
            position = end;
            continue;
        }
        break;
    }
    header = text.substr(0, position);
    body = text.substr(position);
}

// Adds a default float precision to fragment shaders, which GLSL ES requires and does not supply
// itself. A text that already names highp or mediump for float stays as it is, as does any text
// for a level that is not GLES.
core::string PatchFragmentPrecision(const core::string& text, int level, bool highp)
{
    if (!IsGLESLevel(level) || text.find("precision highp float") != core::string::npos ||
        text.find("precision mediump float") != core::string::npos)
        return text;
    core::string header, body;
    SplitShaderHeader(text, header, body);
    core::string result = header;
    // The statement goes between header and body because #version must come first and #extension
    // lines must come before other code.
    result.append(highp ? "precision highp float" : "precision mediump float");
    result.append(";\n");
    result.append(body);
    return result;
}

// Gives consecutive locations to the known attribute names found in the vertex text and reports
// their channels as a bit mask. A text with in_POSITION0, in_NORMAL0 and in_TEXCOORD0 gets
// locations 0, 1 and 2 and the mask 1 + 2 + 16 = 19. The locations take effect at the next link,
// so this must run before it.
bool BindVertexAttributes(const core::string& vertexText, uint32_t program, int32_t* channelMaskOut)
{
    const int maximum = GetGLESCaps().maxVertexAttribs;
    int bound = 0;
    int32_t mask = 0;
    for (const AttributeName& attribute : kAttributeNames)
    {
        // This is a plain text search, so a name counts as used wherever it occurs, even in a
        // comment or inside a longer identifier.
        if (vertexText.find(attribute.name) == core::string::npos)
            continue;
        if (bound >= maximum)
        {
            KORVA_ERROR("Shader uses too many vertex attributes for this platform (max is %i)", maximum);
            // The names bound so far keep their locations: the mask tells which channels they are.
            if (channelMaskOut != nullptr)
                *channelMaskOut = mask;
            return false;
        }
        gGL->gl.glBindAttribLocation(program, static_cast<uint32_t>(bound), attribute.name);
        mask |= 1 << attribute.channel;
        ++bound;
    }
    if (channelMaskOut != nullptr)
        *channelMaskOut = mask;
    return true;
}

// Builds the program from its combined source: split into stages, note the instancing markers,
// compile and link variant 0, then attach this object as the first holder. On any failure the
// variant list ends up empty, which Apply, SetParameters and the sharing in
// CreateGlslGpuProgramGLES take as the sign of an unbuilt program.
GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreateInfo& info)
    : m_State(std::make_shared<GlslProgramStateGLES>())
{
    m_ProgramKind = 6;
    // Unsupported until it builds; empty code builds nothing, so that its shader falls back instead of drawing
    // nothing with it.
    m_NotSupported = 1;
    if (source == nullptr || length == 0)
        return;
    core::string stages[5];
    SplitGlslStages(core::string(source, length), stages);
    for (int stage = 0; stage < 5; ++stage)
    {
        const size_t marker = stages[stage].find(kInstancingMarker);
        m_State->instancingMarkerPos[stage] = marker == core::string::npos ? -1 : static_cast<int64_t>(marker);
        if (marker != core::string::npos)
            m_State->keepSources = true;
    }
    // The texts are kept only when some stage has the marker, because only then can
    // SelectInstancingVariant compile further variants. The marker positions refer to exactly
    // these trimmed texts.
    if (m_State->keepSources)
        for (int stage = 0; stage < 5; ++stage)
            m_State->stageSources[stage] = stages[stage];
    m_State->clipDistanceMask = 0;
    // The number behind each occurrence of the 21-character prefix is added to the mask by its
    // bits: "HLSLcc_ClipDistances_3" sets bits 0 and 1. Without driver support the mask stays 0.
    if (GetGLESCaps().hasClipDistance)
        for (size_t at = stages[0].find("HLSLcc_ClipDistances_"); at != core::string::npos;
             at = stages[0].find("HLSLcc_ClipDistances_", at + 1))
            m_State->clipDistanceMask |= static_cast<uint32_t>(std::atoi(stages[0].c_str() + at + 21));

    m_State->variants.emplace_back();
    int32_t channelMask = -1;
    bool failed = !CompileAndLinkProgram(m_State->variants[0].program, stages, &channelMask);
    GLESApi& api = *gGL;
    if (!failed)
    {
        for (int stage = 0; stage < 5; ++stage)
            m_State->stagePresent[stage] = !stages[stage].empty();
        if (m_State->stagePresent[2])
        {
            // The primitive type is asked from the linked program, so this can only follow a
            // successful link.
            int32_t input = 0;
            api.gl.glGetProgramiv(m_State->variants[0].program, GL_GEOMETRY_INPUT_TYPE, &input);
            switch (input)
            {
            case GL_POINTS:
                m_State->geometryInputPrimitive = kPrimitivePoints;
                break;
            case GL_LINES:
                m_State->geometryInputPrimitive = kPrimitiveLines;
                break;
            case GL_LINE_STRIP:
                m_State->geometryInputPrimitive = kPrimitiveLineStrip;
                break;
            case GL_TRIANGLES:
                m_State->geometryInputPrimitive = kPrimitiveTriangles;
                break;
            case GL_TRIANGLE_STRIP:
                m_State->geometryInputPrimitive = kPrimitiveTriangleStrip;
                break;
            default:
                KORVA_ERROR("GLSL shader program has a geometry shader with unsupported primitive input type");
                failed = true;
                break;
            }
        }
        if (!failed && m_State->stagePresent[3])
            api.gl.glGetProgramiv(m_State->variants[0].program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_State->patchVertices);
    }
    if (failed)
    {
        // A program may have linked and still fail through its geometry input type, so the
        // variants are deleted here before the list is emptied.
        for (GlslProgramVariant& variant : m_State->variants)
            api.DeleteProgram(variant.program);
        m_State->variants.clear();
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", ShaderNameOf(info));
        return;
    }
    m_State->channelMask = channelMask;
    AttachHolder(info, true);
}

// Attaches to a state that another program object has already built. Nothing is compiled; an empty
// variant list leaves the object marked as unsupported.
GlslGpuProgramGLES::GlslGpuProgramGLES(std::shared_ptr<GlslProgramStateGLES> state, GpuProgramCreateInfo& info)
    : m_State(std::move(state))
{
    m_ProgramKind = 6;
    m_NotSupported = 1;
    if (!m_State->variants.empty())
        AttachHolder(info, false);
}

// Gives this holder its own parameters, read by reflection from the shared program, while the
// uniform cache is built by the first holder alone. m_NotSupported is cleared only at the end,
// once the texture count fits.
void GlslGpuProgramGLES::AttachHolder(GpuProgramCreateInfo& info, bool firstHolder)
{
    m_InputChannelMask = m_State->channelMask;
    info.inputChannelMask = m_State->channelMask;
    GpuProgramParameters* parameters = info.CreateOutputParameters();
    m_Parameters = parameters;
    GfxDeviceGLES* device = GetDevice();
    GlslProgramVariant& first = m_State->variants[0];
    const bool tessellation = m_State->stagePresent[3] || m_State->stagePresent[4];
    // The program must be current before reflection, because ReflectProgramParameters assigns
    // sampler units with glUniform1i, which writes to the program in use.
    device->UseProgram(first.program, tessellation, m_State->patchVertices, 0);
    // Every holder gets the parameters and the names they use; the cache and the location map are the state's, made
    // once (the values already cached stay, as when two materials draw with one program).
    ReflectProgramParameters(first.program, *parameters, info.appendedValues,
                             firstHolder && m_State->keepSources ? &m_State->locationMap : nullptr);
    if (firstHolder)
    {
        // Needs the reflected parameters: cache entries and uniform locations follow the order of
        // the value list.
        BuildUniformCache(*parameters, first);
        for (int slot = 0; slot < 6; ++slot)
            first.builtinLocations[slot] = parameters->GetBuiltinMatrixSlot(slot).index;
    }
    for (const ConstantBuffer& buffer : parameters->GetConstantBuffers())
        device->UpdateConstantBuffer(buffer.name, static_cast<int>(buffer.size), nullptr);
    // Reflection numbers the sampler units from 0 upwards without a limit, so a program with more
    // textures than units would refer to units that do not exist.
    if (static_cast<int>(parameters->GetTextureParams().size()) > GetGraphicsCaps().maxTexUnits)
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                     ShaderNameOf(info));
    else
        m_NotSupported = 0;
}

// Runs when the last holder lets go. The map entry is erased even when the GL layer is already
// gone, whereas the programs can be deleted only while it still exists.
GlslProgramStateGLES::~GlslProgramStateGLES()
{
    if (!shareKey.empty())
        SharedProgramStates().erase(shareKey);
    if (gGL == nullptr)
        return;
    for (GlslProgramVariant& variant : variants)
        gGL->DeleteProgram(variant.program);
}

// Makes a linked program from the stage texts, or from the binary cache when that is in use. On
// success programOut holds the program and channelMaskOut the channels its vertex stage reads. The
// shader objects are needed only up to the link and are deleted on both outcomes once compiling
// has started.
bool GlslGpuProgramGLES::CompileAndLinkProgram(uint32_t& programOut, const core::string stages[5], int32_t* channelMaskOut)
{
    GLESApi& api = *gGL;
    const GLESCaps& caps = GetGLESCaps();
    core::string cachePath;
    if (stages[3].empty() && caps.programCreationWorkaround && s_ProgramBinaryCacheFolder != nullptr)
    {
        char name[33];
        GetProgramBinaryCacheName(stages, name);
        cachePath = *s_ProgramBinaryCacheFolder + name;
    }
    if (!cachePath.empty() && LoadProgramBinary(programOut, stages[0], channelMaskOut, cachePath))
        return true;
    const uint32_t features = caps.featureMask;
    // Stages the driver cannot run are refused before anything is compiled, so the caller sees a
    // plain failure and its shader can fall back.
    if ((!stages[2].empty() && (features & kGLESFeatureGeometryShaders) == 0) ||
        ((!stages[3].empty() || !stages[4].empty()) && (features & 0x20000u) == 0))
        return false;
    uint32_t shaders[5] = {0, 0, 0, 0, 0};
    bool ok = true;
    for (int stage = 0; stage < 5; ++stage)
    {
        if (stages[stage].empty())
            continue;
        core::string text = stages[stage];
        if (stage == 0)
        {
            if (caps.hasVertexTextures == 0 &&
                (text.find("texture2D") != core::string::npos || text.find("tex2D") != core::string::npos))
            {
                KORVA_ERROR("GLES20: vprog textures are used, but not supported.\n");
                continue;
            }
            if (caps.hasVertexTextures == 0 && caps.isNvidia)
            {
                const size_t use = text.find("GL_OES_EGL_image_external");
                if (use != core::string::npos)
                {
                    // Cuts the #extension line that mentions the name but keeps its newline, so
                    // the lines after it keep their numbers in compile messages. Searching
                    // backwards from the name finds the directive it belongs to, rather than the
                    // first one in the text.
                    const size_t directive = FindLastAtOrBefore(text, "#extension", use);
                    if (directive != core::string::npos)
                    {
                        const size_t end = text.find('\n', directive);
                        text = text.substr(0, directive) + (end == core::string::npos ? core::string() : text.substr(end));
                    }
                }
            }
        }
        if (stage == 1)
            text = PatchFragmentPrecision(text, caps.contextLevel, caps.hasHighpFragment);
        shaders[stage] = api.CompileShader(kStageCodes[stage], text.c_str());
    }
    // The loop goes on after a failure, so that every compiled stage is checked and not just the
    // first bad one.
    for (int stage = 0; stage < 5; ++stage)
        if (shaders[stage] != 0 && !api.CheckShader(shaders[stage]))
            ok = false;
    if (ok)
    {
        uint32_t program = api.CreateGraphicsProgram(shaders[0], shaders[3], shaders[4], shaders[2], shaders[1]);
        // Attribute locations must be set between creating the program and linking it; GL ignores
        // them for a link already done.
        BindVertexAttributes(stages[0], program, channelMaskOut);
        api.gl.glLinkProgram(program);
        // GL keeps a deleted shader alive while it is attached to a program, so detaching here
        // lets the deletes below really free the shaders.
        api.DetachShaders(program, shaders[0], shaders[3], shaders[4], shaders[2], shaders[1]);
        ok = api.CheckProgram(program);
        programOut = ok ? program : 0xFFFFFFFFu;
        if (ok && !cachePath.empty())
            SaveProgramBinary(program, cachePath);
    }
    // Skips 0, the value of stages that were not compiled, as well as the all-ones value.
    for (uint32_t& shader : shaders)
        if (shader != 0 && shader != 0xFFFFFFFFu)
            api.DeleteShader(shader);
    return ok;
}

// Lays the value parameters out one after another in a single word array. Entry i, location i and
// value parameter i belong together, and StoreValue and UploadChangedUniforms rely on that.
void GlslGpuProgramGLES::BuildUniformCache(const GpuProgramParameters& parameters, GlslProgramVariant& variant)
{
    int32_t offset = 0;
    m_State->cache.entries.clear();
    variant.locations.clear();
    for (const ValueParameter& value : parameters.GetValueParams())
    {
        m_State->cache.entries.push_back(UniformCacheGLES::Entry{value.name, offset, 0});
        variant.locations.push_back(value.index);
        // Offsets count 4-byte words, and array size 0 stands for a single value. A float4
        // followed by an array of two 4 x 4 matrices gives offsets 0 and 4 and a total of 36
        // words.
        offset += value.rows * value.columns * std::max(value.arraySize, 1);
    }
    // Each word starts as the bit pattern of a float NaN. A first real value, zero included,
    // therefore differs from the cache in StoreValue and gets stamped.
    m_State->cache.values.assign(static_cast<size_t>(offset), 0x7FC00000u);
}

// The top-level index shares its word with kRebindBit, which has to be masked off. The pointer is
// good only until the next variant is inserted, since that may move the whole list.
const GlslProgramVariant* GlslGpuProgramGLES::GetCurrentVariant() const
{
    const uint32_t index = m_State->currentVariant & ~kRebindBit;
    return index < m_State->variants.size() ? &m_State->variants[index] : nullptr;
}

// Makes the variant for the given array size current, compiling it when it does not exist yet.
// True means the current variant changed and must be bound; false means it was already current or
// could not be made, and then the old one stays in use.
bool GlslGpuProgramGLES::SelectInstancingVariant(int arraySize)
{
    const uint32_t current = m_State->currentVariant & ~kRebindBit;
    if (current < m_State->variants.size() && m_State->variants[current].arraySize == arraySize)
        return false;
    // The binary search needs the variants sorted by array size. When nothing matches, found is
    // also the place where the new variant belongs.
    auto found = std::lower_bound(m_State->variants.begin(), m_State->variants.end(), arraySize,
                                  [](const GlslProgramVariant& variant, int size) { return variant.arraySize < size; });
    if (found != m_State->variants.end() && found->arraySize == arraySize)
    {
        m_State->currentVariant =
            (m_State->currentVariant & kRebindBit) | static_cast<uint32_t>(found - m_State->variants.begin());
        return true;
    }
    if (!m_State->keepSources)
        return false;
    core::string stages[5];
    for (int stage = 0; stage < 5; ++stage)
    {
        stages[stage] = m_State->stageSources[stage];
        if (m_State->instancingMarkerPos[stage] >= 0)
        {
            const size_t at = static_cast<size_t>(m_State->instancingMarkerPos[stage]);
            // With array size 64 the text gets "#define KORVA_RUNTIME_INSTANCING_ARRAY_SIZE 64" on
            // its own line directly before the #ifndef, which then leaves out its default. The
            // kept source itself is not changed, so further sizes start from the same text.
            stages[stage] = stages[stage].substr(0, at) +
                            core::FormatString("#define KORVA_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize) +
                            stages[stage].substr(at);
        }
    }
    GlslProgramVariant variant;
    variant.arraySize = arraySize;
    int32_t unusedMask = -1;
    if (!CompileAndLinkProgram(variant.program, stages, &unusedMask))
    {
        gGL->DeleteProgram(variant.program);
        return false;
    }
    GfxDeviceGLES* device = GetDevice();
    // The sampler units below are set with glUniform1i, which needs the new program to be current.
    device->UseProgram(variant.program, m_State->stagePresent[3] || m_State->stagePresent[4], m_State->patchVertices,
                       m_State->clipDistanceMask);
    GLESApi& api = *gGL;
    const uint32_t first = m_State->variants[0].program;
    if (GetGLESCaps().hasUniformBuffers)
    {
        int32_t blocks = 0;
        api.gl.glGetProgramiv(variant.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        // Block bindings belong to each program, so the new one repeats the rule of
        // ReflectUniformBlocks that block i is bound at i.
        for (int32_t i = 0; i < blocks; ++i)
            api.gl.glUniformBlockBinding(variant.program, static_cast<uint32_t>(i), static_cast<uint32_t>(i));
    }
    auto locationOf = [&](int32_t index)
    {
        // Locations may differ between two programs, but names do not. An active uniform index of
        // variant 0 is therefore turned into its name, and the new program is asked where that
        // name is. The result is -1 when the uniform is no longer active there.
        char name[1024];
        int32_t nameLength = 0, size = 0;
        uint32_t type = 0;
        api.gl.glGetActiveUniform(first, static_cast<uint32_t>(index), sizeof(name), &nameLength, &size, &type, name);
        return api.gl.glGetUniformLocation(variant.program, name);
    };
    for (int32_t index : m_State->locationMap.valueIndices)
        variant.locations.push_back(locationOf(index));
    for (int slot = 0; slot < 6; ++slot)
        variant.builtinLocations[slot] =
            m_State->locationMap.builtinIndices[slot] >= 0 ? locationOf(m_State->locationMap.builtinIndices[slot]) : -1;
    // Position in samplerIndices equals the unit given out during reflection, so texture bindings
    // prepared from the parameters fit every variant.
    for (size_t unit = 0; unit < m_State->locationMap.samplerIndices.size(); ++unit)
        api.gl.glUniform1i(locationOf(m_State->locationMap.samplerIndices[unit]), static_cast<int32_t>(unit));
    if (!m_State->debugName.empty())
        api.SetObjectLabel(10, variant.program, m_State->debugName.c_str());
    // Nothing has changed the list since the search, so found is still valid. Inserting there
    // keeps the order by array size, and the index is taken from the returned position.
    const auto position = m_State->variants.insert(found, std::move(variant));
    m_State->currentVariant =
        (m_State->currentVariant & kRebindBit) | static_cast<uint32_t>(position - m_State->variants.begin());
    return true;
}

void GlslGpuProgramGLES::SetDebugName(const char* name)
{
    // The name is stored only where further variants may still be built, so that they can be
    // labelled when they are.
    if (m_State->keepSources)
        m_State->debugName = name != nullptr ? name : "";
    for (GlslProgramVariant& variant : m_State->variants)
        gGL->SetObjectLabel(10, variant.program, name);
}

// Readies the program for a draw: pick the variant, make it current if needed, then send the
// uniforms changed since this variant was last used. SetParameters fills the cache this reads, so
// its values must be in before this call.
void GlslGpuProgramGLES::Apply(int stamp, const GpuProgramParameters& parameters, int instancingArraySize)
{
    if (m_State->variants.empty())
        return;
    const bool changed = SelectInstancingVariant(instancingArraySize);
    GlslProgramVariant& variant = m_State->variants[m_State->currentVariant & ~kRebindBit];
    // The program is bound after a change of variant or when kRebindBit asks for it; the bit is
    // cleared once that is done.
    if (changed || (m_State->currentVariant & kRebindBit) != 0)
    {
        GetDevice()->UseProgram(variant.program, m_State->stagePresent[3] || m_State->stagePresent[4], m_State->patchVertices,
                                m_State->clipDistanceMask);
        m_State->currentVariant &= ~kRebindBit;
    }
    // Each variant remembers its own last upload. If variant A was uploaded at stamp 5 and a value
    // changed at 7 while B was drawing, A still gets that value when it returns at stamp 9.
    UploadChangedUniforms(variant, static_cast<uint32_t>(variant.uploadStamp), parameters);
    variant.uploadStamp = stamp;
}

// Copies words into the cache entry of a parameter and stamps it as changed. Data that would run
// past the end of the cache is dropped whole.
void GlslGpuProgramGLES::StoreValue(int parameterIndex, const uint32_t* words, size_t count, int stamp)
{
    UniformCacheGLES::Entry& entry = m_State->cache.entries[static_cast<size_t>(parameterIndex)];
    uint32_t* destination = m_State->cache.values.data() + entry.offset;
    if (static_cast<size_t>(entry.offset) + count > m_State->cache.values.size())
        return;
    // Up to 16 words, the size of one 4 x 4 matrix, an unchanged value keeps its old stamp and is
    // not uploaded again. Larger arrays are stored and stamped without comparing.
    if (count <= 16 && std::memcmp(destination, words, count * 4) == 0)
        return;
    entry.stamp = static_cast<uint32_t>(stamp);
    std::memcpy(destination, words, count * 4);
}

// Reads a prepared byte stream in fixed order: the plain values, one block per constant buffer,
// the texture bindings and the storage buffers. The stream holds positions in the parameter lists
// rather than names, so it must have been made for these very parameters.
void GlslGpuProgramGLES::SetParameters(int stamp, const GpuProgramParameters& parameters, const uint8_t* values,
                                       bool bindConstantBuffers)
{
    if (m_State->variants.empty() || values == nullptr)
        return;
    GfxDeviceGLES* device = GetDevice();
    const uint8_t* cursor = values;
    auto readWord = [&cursor]()
    {
        // Words are copied out because the cursor points into a byte stream; each read moves it on
        // by 4.
        uint32_t word;
        std::memcpy(&word, cursor, 4);
        cursor += 4;
        return word;
    };
    // One value block: into the cache (buffer -1) or into a constant buffer of the device's list.
    auto walkBlock = [&](const dynamic_array<ValueParameter>& list, int bufferIndex)
    {
        for (;;)
        {
            const uint32_t header = readWord();
            // The low half of a header is the position in the list and the high half the element
            // count: 0x00020003 means two elements for parameter 3. Position 0xFFFF closes the
            // block.
            const uint32_t position = header & 0xFFFFu;
            if (position == 0xFFFFu)
                return;
            const uint32_t count = header >> 16;
            const ValueParameter& value = list[position];
            const int columns = value.columns;
            const bool matrix = (value.flags & kValueParamMatrix) != 0;
            const bool integer = value.type == 1 || value.type == 2 || value.type == 5;
            // Size of one element in the stream, not in the target: matrices take 16 floats
            // whatever their shape, vectors take 4 floats, and single values take one.
            const size_t elementBytes = matrix ? 64 : (columns == 1 && value.rows == 1 ? 4 : 16);
            const float* floats = reinterpret_cast<const float*>(cursor);
            uint32_t stackWords[500];
            std::vector<uint32_t> heapWords;
            // No element needs more than 16 words, so 31 elements (496 words) still fit the stack
            // array and 32 (512 words) go to the heap.
            const size_t maxWords = count * 16;
            uint32_t* words = maxWords <= 500 ? stackWords : (heapWords.resize(maxWords), heapWords.data());
            size_t wordCount = 0;
            size_t blockBytes = 0;
            if (matrix && value.rows == 4 && columns == 4)
            {
                std::memcpy(words, floats, count * 64);
                wordCount = count * 16;
                blockBytes = count * 64;
            }
            else if (matrix && value.rows == 3 && columns == 3)
            {
                if (bufferIndex < 0)
                {
                    // The source keeps four floats per column, of which three are used: element 1,
                    // column 2, row 0 is read from float 16 + 8 = 24. The cache takes nine packed
                    // words per matrix, as glUniformMatrix3fv expects.
                    for (uint32_t e = 0; e < count; ++e)
                        for (int c = 0; c < 3; ++c)
                            for (int r = 0; r < 3; ++r)
                                std::memcpy(&words[wordCount++], &floats[e * 16 + c * 4 + r], 4);
                }
                else
                {
                    // Uniform-block layout: every matrix column takes a 16-byte slot (48 bytes per matrix).
                    for (uint32_t e = 0; e < count; ++e)
                        for (int c = 0; c < 3; ++c)
                        {
                            for (int r = 0; r < 3; ++r)
                                std::memcpy(&words[wordCount++], &floats[e * 16 + c * 4 + r], 4);
                            words[wordCount++] = 0;
                        }
                }
                blockBytes = wordCount * 4;
            }
            else if (matrix)
                wordCount = 0; // other matrix shapes are not stored
            else if (columns == 1)
            {
                // Uniform blocks give every array element a 16-byte slot, so array elements are
                // followed by three zero words. A lone value and the cache need no padding.
                const bool block = bufferIndex >= 0 && count > 1;
                for (uint32_t e = 0; e < count; ++e)
                {
                    uint32_t word;
                    if (integer)
                    {
                        // Integer and bool values travel through the stream as floats and are
                        // converted here, because the target reads their bits as integers.
                        const int32_t converted = ToInteger(floats[e]);
                        std::memcpy(&word, &converted, 4);
                    }
                    else
                        std::memcpy(&word, &floats[e], 4);
                    words[wordCount++] = word;
                    if (block)
                    {
                        words[wordCount++] = 0;
                        words[wordCount++] = 0;
                        words[wordCount++] = 0;
                    }
                }
                blockBytes = wordCount * 4;
            }
            else
            {
                // An array of three float2 values takes 6 words in the cache but 12 in a uniform
                // block, where each element fills four words. For floats the padding carries the
                // stream's unused components; for integers it is zero.
                const bool packed = bufferIndex < 0 || count == 1;
                for (uint32_t e = 0; e < count; ++e)
                    for (int c = 0; c < (packed ? columns : 4); ++c)
                    {
                        uint32_t word = 0;
                        if (c < columns)
                        {
                            if (integer)
                            {
                                const int32_t converted = ToInteger(floats[e * 4 + c]);
                                std::memcpy(&word, &converted, 4);
                            }
                            else
                                std::memcpy(&word, &floats[e * 4 + c], 4);
                        }
                        else if (!integer)
                            std::memcpy(&word, &floats[e * 4 + c], 4);
                        words[wordCount++] = word;
                    }
                blockBytes = wordCount * 4;
            }
            if (wordCount != 0)
            {
                if (bufferIndex < 0)
                    StoreValue(static_cast<int>(position), words, wordCount, stamp);
                else
                    device->WriteConstantBuffer(bufferIndex, static_cast<size_t>(value.index), words, blockBytes);
            }
            // The cursor moves by the source size even when nothing was stored. Otherwise the next
            // header would be read from the middle of this value.
            cursor += elementBytes * count;
        }
    };
    walkBlock(parameters.GetValueParams(), -1);
    for (const ConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        // The device looks constant buffers up by name and size together, so two blocks of the
        // same name but different sizes have different ids.
        const uint64_t id = static_cast<uint32_t>(buffer.name) | (static_cast<uint64_t>(buffer.size) << 32);
        const int index = device->FindOrCreateConstantBuffer(id, nullptr, buffer.size);
        if (bindConstantBuffers)
            device->GetConstantBuffers()[static_cast<size_t>(index)].binding = static_cast<int16_t>(buffer.bindIndex);
        walkBlock(buffer.values, index);
    }
    const uint32_t textureCount = readWord();
    if (textureCount != 0)
    {
        // The bindings are copied into a vector because the byte stream does not promise the
        // alignment the structs need.
        std::vector<GfxTextureBinding> bindings(textureCount);
        std::memcpy(bindings.data(), cursor, textureCount * sizeof(GfxTextureBinding));
        cursor += textureCount * sizeof(GfxTextureBinding);
        device->SetTextures(kShaderVertex, static_cast<int>(textureCount), bindings.data());
    }
    // The storage buffers the properties name (their handles are ComputeBufferIDs), read by the draw, each with its
    // counter where the program declares one.
    const dynamic_array<BufferParameter>& buffers = parameters.GetBufferParams();
    for (uint32_t position = readWord(); position != kPreparedBuffersEndGLES; position = readWord())
    {
        // The handle is read before the position is tested, so the stream stays in step even when
        // the entry is then skipped.
        const uint32_t handle = readWord();
        if (position < buffers.size() && buffers[position].index >= 0)
            device->BindComputeBuffer(ComputeBufferID{handle}, buffers[position].index, true, false,
                                      GetBufferCounterPlacementGLES(buffers[position]));
    }
}

// Sends the cached values stamped at or after sinceStamp to the current program. The loop stops at
// the shortest of the three parallel lists, so a mismatch cannot read past any of them.
void GlslGpuProgramGLES::UploadChangedUniforms(const GlslProgramVariant& variant, uint32_t sinceStamp,
                                               const GpuProgramParameters& parameters)
{
    GLESApi& api = *gGL;
    const dynamic_array<ValueParameter>& values = parameters.GetValueParams();
    for (size_t i = 0; i < m_State->cache.entries.size() && i < values.size() && i < variant.locations.size(); ++i)
    {
        const UniformCacheGLES::Entry& entry = m_State->cache.entries[i];
        // Values stamped exactly at the last upload are sent again, since they may have been
        // stored after it under the same stamp.
        if (entry.stamp < sinceStamp)
            continue;
        const ValueParameter& value = values[i];
        const int32_t location = variant.locations[i];
        const int32_t count = std::max(value.arraySize, 1);
        const uint32_t* data = m_State->cache.values.data() + entry.offset;
        const float* floats = reinterpret_cast<const float*>(data);
        const int32_t* ints = reinterpret_cast<const int32_t*>(data);
        if (value.rows == 4 && value.columns == 4)
        {
            // Such a matrix is declared in the shader as an array of float4 columns, so it goes up
            // as four vectors per matrix: 3 matrices become 12 vectors.
            if ((value.flags & kValueParamVectorizedMatrix) != 0)
                api.gl.glUniform4fv(location, 4 * count, floats);
            else
                api.gl.glUniformMatrix4fv(location, count, GL_FALSE, floats);
        }
        else if (value.rows == 3 && value.columns == 3)
            // 3 x 3 matrices are cached as nine packed words per element.
            api.gl.glUniformMatrix3fv(location, count, GL_FALSE, floats);
        else if (value.rows == 1)
        {
            // GL refuses a float call on an integer uniform and the reverse, so the parameter's
            // data type picks the function. The cached words already have the right bits.
            const bool isFloat = value.type == 0 || value.type == 3;
            switch (value.columns)
            {
            case 1:
                isFloat ? api.gl.glUniform1fv(location, count, floats) : api.gl.glUniform1iv(location, count, ints);
                break;
            case 2:
                isFloat ? api.gl.glUniform2fv(location, count, floats) : api.gl.glUniform2iv(location, count, ints);
                break;
            case 3:
                isFloat ? api.gl.glUniform3fv(location, count, floats) : api.gl.glUniform3iv(location, count, ints);
                break;
            case 4:
                isFloat ? api.gl.glUniform4fv(location, count, floats) : api.gl.glUniform4iv(location, count, ints);
                break;
            default:
                break;
            }
        }
    }
}

uint64_t GetBufferCounterPlacementGLES(const BufferParameter& buffer)
{
    // Both numbers are packed into one 64-bit value, valueB in the high half: valueA 2 and valueB
    // 4 give 0x0000000400000002. All bits set means no counter, which no valid pair can produce
    // because both halves are then below 2^31.
    if (buffer.valueA < 0 || buffer.valueB < 0)
        return ~uint64_t{0};
    return (static_cast<uint64_t>(static_cast<uint32_t>(buffer.valueB)) << 32) | static_cast<uint32_t>(buffer.valueA);
}

namespace
{
// A counter named "<buffer>_counter", waiting for the storage block of that name.
struct PendingStorageCounterGLES
{
    core::string name;
    int32_t binding;
    int32_t offset;
};

// The uniform blocks, each bound at its own index, as the parameters' constant buffers.
void ReflectUniformBlocks(GLESApi& api, uint32_t program, GpuProgramParameters& parameters)
{
    int32_t blocks = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    // Constant buffer i stands for uniform block i. ReflectStructMember finds its buffer by that
    // block index, so the blocks are reflected before any uniform.
    parameters.ResizeConstantBuffers(static_cast<size_t>(std::max(blocks, 0)));
    for (int32_t i = 0; i < blocks; ++i)
    {
        api.gl.glUniformBlockBinding(program, static_cast<uint32_t>(i), static_cast<uint32_t>(i));
        char name[1024] = {};
        int32_t length = 0, size = 0;
        api.gl.glGetActiveUniformBlockName(program, static_cast<uint32_t>(i), sizeof(name), &length, name);
        api.gl.glGetActiveUniformBlockiv(program, static_cast<uint32_t>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        ConstantBuffer& buffer = parameters.GetConstantBuffer(static_cast<size_t>(i));
        buffer.name = InternPropertyName(name);
        buffer.size = static_cast<uint32_t>(size);
        buffer.bindIndex = i;
        // Only the first 15 characters are compared, so every block whose name begins this way
        // counts as an instancing buffer.
        buffer.kind = std::strncmp(name, "KorvaInstancing", 15) == 0 ? kConstantBufferInstancing : kConstantBufferOrdinary;
    }
}

// Atomic counter buffers: the binding of each, in buffer index order.
std::vector<int32_t> ReadAtomicCounterBindings(GLESApi& api, uint32_t program)
{
    std::vector<int32_t> bindings;
    int32_t counterBuffers = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counterBuffers);
    // One property is queried per buffer; a query that writes nothing leaves -1, so the list keeps
    // one entry per buffer index.
    const uint32_t property = GL_BUFFER_BINDING;
    for (int32_t i = 0; i < counterBuffers; ++i)
    {
        int32_t binding = -1;
        api.gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<uint32_t>(i), 1, &property, 1, nullptr,
                                      &binding);
        bindings.push_back(binding);
    }
    return bindings;
}

// A member of a struct in a uniform block ("<struct>[n].<member>"): records the struct in its block's constant
// buffer and turns name, location and array size into the member's. False when the uniform is left out (logged
// where it is an error).
bool ReflectStructMember(GLESApi& api, const GLESCaps& caps, uint32_t program, GpuProgramParameters& parameters, int32_t block,
                         core::string& name, int32_t& location, int32_t& arraySize, int& structIndex)
{
    StructMemberName parsed;
    const core::string parseError = ParseStructMemberName(name, parsed);
    if ((caps.featureMask & kGLESFeatureInstancing) == 0)
    {
        KORVA_WARNING("GLSL: ignoring struct parameter '%s'.", name.c_str());
        return false;
    }
    if (block == -1)
    {
        KORVA_ERROR("GLSL: struct parameter '%s' resides outside of a uniform block.", name.c_str());
        return false;
    }
    if (!parseError.empty())
    {
        KORVA_ERROR("GLSL: %s. Ignoring.", parseError.c_str());
        return false;
    }
    ConstantBuffer& buffer = parameters.GetConstantBuffer(static_cast<size_t>(block));
    const int32_t structName = InternPropertyName(parsed.structName.c_str());
    // structIndex comes in as -1 and stays so when the block has no struct of this name yet.
    for (size_t i = 0; i < buffer.structs.size(); ++i)
        if (buffer.structs[i].name == structName)
            structIndex = static_cast<int>(i);
    // Members are recorded from element 0; higher elements only raise the array size.
    // "Lights[3].color" makes it at least 4 and is then left out as a parameter. Element 0 has to
    // be listed first, or the struct is still unknown here.
    if (parsed.element > 0)
    {
        if (structIndex < 0)
        {
            KORVA_ERROR("GLSL: unexpected struct parameter '%s'.", name.c_str());
            return false;
        }
        StructParameter& record = buffer.structs[static_cast<size_t>(structIndex)];
        record.arraySize = std::max(record.arraySize, parsed.element + 1);
        return false;
    }
    // GL does not report a struct's size, so it is taken from the distance between the same member
    // in elements 0 and 1: offsets 16 and 48 give a size of 32. A struct without an element 1
    // cannot be measured and is left out.
    const core::string second = parsed.structName + "[1]." + parsed.memberName;
    const char* secondName = second.c_str();
    uint32_t secondIndex = GL_INVALID_INDEX;
    api.gl.glGetUniformIndices(program, 1, &secondName, &secondIndex);
    if (secondIndex == GL_INVALID_INDEX)
    {
        KORVA_ERROR("GLSL: Cannot determine the struct size for '%s'.", parsed.structName.c_str());
        return false;
    }
    int32_t secondOffset = 0;
    api.gl.glGetActiveUniformsiv(program, 1, &secondIndex, GL_UNIFORM_OFFSET, &secondOffset);
    if (structIndex < 0)
    {
        StructParameter record;
        record.name = structName;
        record.index = location;
        record.structSize = secondOffset - location;
        record.arraySize = 1;
        buffer.structs.push_back(std::move(record));
        structIndex = static_cast<int>(buffer.structs.size() - 1);
    }
    StructParameter& record = buffer.structs[static_cast<size_t>(structIndex)];
    if (location < record.index)
    {
        // A member before the ones seen so far: the struct starts there and the earlier members move up.
        const int32_t difference = record.index - location;
        // With the struct start moving from 16 to 0, each member already recorded gets 16 added,
        // so that start plus member offset still names the same bytes.
        for (StructMember& member : record.members)
            member.index += difference;
        record.index = location;
    }
    // From here on the location is relative to the start of the struct, and the name is the bare
    // member name.
    location -= record.index;
    name = parsed.memberName;
    arraySize = 0;
    return true;
}

// An "hlslcc_mtx<rows>x<columns>" uniform: a matrix stored as float4 columns. Turns type, array size and name into
// the matrix's; false (logged) for a malformed one.
bool UnpackVectorizedMatrix(core::string& name, uint32_t& type, int32_t& arraySize)
{
    if (type != GL_FLOAT_VEC4)
    {
        KORVA_ERROR("GLSL: Invalid type in hlslcc vectorized matrix");
        return false;
    }
    // In "hlslcc_mtx4x3_M" the digits sit at characters 10 and 12 and the real name starts at 13.
    // A shorter name gives 0 rows and is refused by the range test.
    const int rows = name.size() > 12 ? name[10] - '0' : 0;
    const int columns = name.size() > 12 ? name[12] - '0' : 0;
    if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
    {
        KORVA_ERROR("GLSL: Invalid matrix dimensions in shader!");
        return false;
    }
    static constexpr uint32_t kMatrixTypes[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
                                                    {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
                                                    {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4}};
    // GL names matrix types by columns and then rows, so the column count picks the table row: 4
    // rows and 3 columns give GL_FLOAT_MAT3x4.
    type = kMatrixTypes[columns - 2][rows - 2];
    // GL counts float4 vectors here, one per column. "hlslcc_mtx4x4_Bones[0]" with 8 vectors
    // becomes "_Bones[0]" with 2 matrices.
    arraySize /= columns;
    name = name.substr(13);
    // A single matrix was an array only because of its columns. Without its suffix
    // NormalizeUniformName treats it as a single value and not as an array of one.
    if (arraySize == 1 && EndsWith(name, "[0]"))
        name = name.substr(0, name.size() - 3);
    return true;
}

// Array uniforms are named "<name>[0]": strips that, and the "hlslcc_zcmp" prefix of a single value. False (logged)
// for a larger array without the suffix.
bool NormalizeUniformName(core::string& name, int32_t& arraySize)
{
    const bool endsWithZero = EndsWith(name, "[0]");
    if (endsWithZero || arraySize > 1)
    {
        if (!endsWithZero)
        {
            KORVA_ERROR("GLSL: unsupported array parameter '%s'", name.c_str());
            return false;
        }
        name = name.substr(0, name.size() - 3);
    }
    else
    {
        // GL reports size 1 for a plain uniform. Setting 0 tells it apart from a real array of one
        // element, which keeps its size of 1.
        arraySize = 0;
        if (StartsWith(name, "hlslcc_zcmp"))
            name = name.substr(11);
    }
    return true;
}

// The value layout of a uniform's GL type; data type -1 for types that are no values.
struct UniformValueLayoutGLES
{
    // With these defaults a type missing from the table reads as no value, and reflection goes on
    // to test for counters, samplers and images.
    int dataType = -1;
    int rows = 1;
    int columns = 1;
    bool matrix = false;
};

// The parameter data types of value uniforms.
constexpr int kUniformFloat = 0;
constexpr int kUniformInt = 1;
constexpr int kUniformBool = 2;
constexpr int kUniformUInt = 5;

struct UniformValueTypeGLES
{
    uint32_t type;
    UniformValueLayoutGLES layout;
};

// Every GL type of a value uniform; a matrix type GL_FLOAT_MATcxr has c columns of r rows. GL's type values are
// sparse, so the rows are searched rather than indexed.
constexpr UniformValueTypeGLES kUniformValueTypes[] = {
    {GL_FLOAT, {kUniformFloat, 1, 1, false}},
    {GL_FLOAT_VEC2, {kUniformFloat, 1, 2, false}},
    {GL_FLOAT_VEC3, {kUniformFloat, 1, 3, false}},
    {GL_FLOAT_VEC4, {kUniformFloat, 1, 4, false}},
    {GL_INT, {kUniformInt, 1, 1, false}},
    {GL_INT_VEC2, {kUniformInt, 1, 2, false}},
    {GL_INT_VEC3, {kUniformInt, 1, 3, false}},
    {GL_INT_VEC4, {kUniformInt, 1, 4, false}},
    {GL_BOOL, {kUniformBool, 1, 1, false}},
    {GL_BOOL_VEC2, {kUniformBool, 1, 2, false}},
    {GL_BOOL_VEC3, {kUniformBool, 1, 3, false}},
    {GL_BOOL_VEC4, {kUniformBool, 1, 4, false}},
    {GL_UNSIGNED_INT, {kUniformUInt, 1, 1, false}},
    {GL_UNSIGNED_INT_VEC2, {kUniformUInt, 1, 2, false}},
    {GL_UNSIGNED_INT_VEC3, {kUniformUInt, 1, 3, false}},
    {GL_UNSIGNED_INT_VEC4, {kUniformUInt, 1, 4, false}},
    {GL_FLOAT_MAT2, {kUniformFloat, 2, 2, true}},
    {GL_FLOAT_MAT3, {kUniformFloat, 3, 3, true}},
    {GL_FLOAT_MAT4, {kUniformFloat, 4, 4, true}},
    {GL_FLOAT_MAT2x3, {kUniformFloat, 3, 2, true}},
    {GL_FLOAT_MAT2x4, {kUniformFloat, 4, 2, true}},
    {GL_FLOAT_MAT3x2, {kUniformFloat, 2, 3, true}},
    {GL_FLOAT_MAT3x4, {kUniformFloat, 4, 3, true}},
    {GL_FLOAT_MAT4x2, {kUniformFloat, 2, 4, true}},
    {GL_FLOAT_MAT4x3, {kUniformFloat, 3, 4, true}},
};

// Compares each pair of rows once at compile time. A repeated GL type would hide the later row, as
// the lookup stops at the first match.
constexpr bool UniformValueTypesAreDistinct()
{
    for (size_t i = 0; i < std::size(kUniformValueTypes); ++i)
        for (size_t j = i + 1; j < std::size(kUniformValueTypes); ++j)
            if (kUniformValueTypes[i].type == kUniformValueTypes[j].type)
                return false;
    return true;
}
static_assert(std::size(kUniformValueTypes) == 4 * 4 + 9, "four vector sizes of four data types, nine float matrices");
static_assert(UniformValueTypesAreDistinct(), "a GL type has one layout");
static_assert(kUniformValueTypes[7].type == GL_INT_VEC4 && kUniformValueTypes[7].layout.columns == 4);
static_assert(kUniformValueTypes[12].type == GL_UNSIGNED_INT && kUniformValueTypes[12].layout.dataType == kUniformUInt);
static_assert(kUniformValueTypes[19].type == GL_FLOAT_MAT2x3 && kUniformValueTypes[19].layout.rows == 3 &&
              kUniformValueTypes[19].layout.columns == 2);

UniformValueLayoutGLES GetUniformValueLayout(uint32_t type)
{
    for (const UniformValueTypeGLES& row : kUniformValueTypes)
        if (row.type == type)
            return row.layout;
    return {};
}

// The texture dimension of a sampler type (0 for other types) and whether it samples a multisampled texture.
int GetSamplerDimension(uint32_t type, bool& multisampled)
{
    // The result is the engine's dimension code: 2 for 2D, 3 for 3D, 4 for cube, 5 for 2D array, 6
    // for cube array and 7 for buffer textures, which the caller handles apart from the others.
    int dimension = 0;
    multisampled = false;
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        dimension = 2;
        break;
    case GL_SAMPLER_2D_MULTISAMPLE:
        dimension = 2;
        multisampled = true;
        break;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        dimension = 3;
        break;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        dimension = 4;
        break;
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
        dimension = 5;
        break;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
        dimension = 6;
        break;
    case GL_SAMPLER_BUFFER:
        dimension = 7;
        break;
    default:
        break;
    }
    return dimension;
}

// Whether the type is an image; `bufferImage` tells buffer images apart.
bool IsImageUniformType(uint32_t type, bool& bufferImage)
{
    bufferImage = false;
    switch (type)
    {
    case GL_IMAGE_BUFFER:
    case GL_INT_IMAGE_BUFFER:
    case GL_UNSIGNED_INT_IMAGE_BUFFER:
        bufferImage = true;
        return true;
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// Storage blocks in binding order, each with the counter of the same name when the program has one; the counters
// no block claims become buffer parameters of their own.
void ReflectStorageBlocks(GLESApi& api, uint32_t program, GpuProgramParameters& parameters,
                          std::vector<PendingStorageCounterGLES>& pendingCounters, PropertyNameSet* usedNames)
{
    int32_t blocks = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    struct StorageBlock
    {
        core::string name;
        int32_t counterBinding = -1;
        int32_t counterOffset = -1;
    };
    // The vector index is the binding itself, which puts the blocks in binding order without
    // sorting. Of two blocks at one binding, the later one stays.
    std::vector<StorageBlock> byBinding;
    const uint32_t property = GL_BUFFER_BINDING;
    for (int32_t i = 0; i < blocks; ++i)
    {
        char name[1024] = {};
        int32_t length = 0, binding = -1;
        api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<uint32_t>(i), sizeof(name), &length, name);
        api.gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<uint32_t>(i), 1, &property, 1, nullptr,
                                      &binding);
        // The binding becomes a vector index, so a negative one cannot be used and the upper limit
        // keeps the vector small.
        if (binding < 0 || binding >= 1024)
            continue;
        StorageBlock entry;
        entry.name = name;
        for (auto counter = pendingCounters.begin(); counter != pendingCounters.end(); ++counter)
        {
            if (counter->name == entry.name)
            {
                entry.counterBinding = counter->binding;
                entry.counterOffset = counter->offset;
                // Claimed counters leave the list, so that the loop at the end adds only those
                // without a block. Erasing invalidates the iterator, hence the break right after
                // it.
                pendingCounters.erase(counter);
                break;
            }
        }
        if (byBinding.size() < static_cast<size_t>(binding) + 1)
            byBinding.resize(static_cast<size_t>(binding) + 1);
        byBinding[static_cast<size_t>(binding)] = entry;
    }
    // Bindings no block uses stay unnamed gaps and are left out.
    for (size_t binding = 0; binding < byBinding.size(); ++binding)
        if (!byBinding[binding].name.empty())
            parameters.AddBufferParam(byBinding[binding].name.c_str(), static_cast<int>(binding), usedNames,
                                      byBinding[binding].counterBinding, byBinding[binding].counterOffset);
    for (const PendingStorageCounterGLES& counter : pendingCounters)
        parameters.AddBufferParam(counter.name.c_str(), -1, usedNames, counter.binding, counter.offset);
}

// The active-uniform index of each value and built-in matrix, for programs that keep their sources.
void FillUniformLocationMap(const GpuProgramParameters& parameters, const std::map<int32_t, int32_t>& locationToIndex,
                            UniformLocationMapGLES& locationMap)
{
    // valueIndices must have one entry per value parameter in the same order, since
    // SelectInstancingVariant builds its location list from it and that list is matched by
    // position.
    locationMap.valueIndices.clear();
    for (const ValueParameter& value : parameters.GetValueParams())
    {
        auto found = locationToIndex.find(value.index);
        locationMap.valueIndices.push_back(found != locationToIndex.end() ? found->second : 0);
    }
    for (int slot = 0; slot < 6; ++slot)
    {
        // An absent built-in matrix has a negative location and is stored as -1, which makes new
        // variants give it location -1 without asking GL.
        const int32_t location = parameters.GetBuiltinMatrixSlot(slot).index;
        auto found = locationToIndex.find(location);
        locationMap.builtinIndices[slot] = location < 0 ? -1 : (found != locationToIndex.end() ? found->second : -1);
    }
}
} // namespace

// Fills the parameters from a linked program by walking its active uniforms: each is cleaned of
// its name decorations and then filed as a value, counter, image or sampler. The program must be
// the current one, as sampler units are written on the way. A location map is filled only when one
// is passed.
void ReflectProgramParameters(uint32_t program, GpuProgramParameters& parameters, PropertyNameSet* usedNames,
                              UniformLocationMapGLES* locationMap)
{
    GLESApi& api = *gGL;
    const GLESCaps& caps = GetGLESCaps();
    std::map<int32_t, int32_t> locationToIndex;
    if (caps.hasUniformBuffers)
        ReflectUniformBlocks(api, program, parameters);
    const bool compute = (caps.featureMask & kGLESFeatureCompute) != 0;
    const std::vector<int32_t> counterBindings = compute ? ReadAtomicCounterBindings(api, program) : std::vector<int32_t>();
    std::vector<PendingStorageCounterGLES> pendingCounters;
    int32_t uniforms = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    int unit = 0;
    for (int32_t index = 0; index < uniforms; ++index)
    {
        char buffer[1024] = {};
        int32_t nameLength = 0, arraySize = 0;
        uint32_t type = 0;
        api.gl.glGetActiveUniform(program, static_cast<uint32_t>(index), sizeof(buffer), &nameLength, &arraySize, &type, buffer);
        core::string name(buffer);
        if (StartsWith(name, "gl_"))
            continue;
        int32_t location = api.gl.glGetUniformLocation(program, buffer);
        int32_t block = -1;
        // Uniforms inside a block have no location. Their byte offset in the block takes its
        // place, so location means a GL location when block is -1 and an offset otherwise.
        if (location == -1 && caps.hasUniformBuffers)
        {
            const uint32_t uniformIndex = static_cast<uint32_t>(index);
            api.gl.glGetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_OFFSET, &location);
            api.gl.glGetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_BLOCK_INDEX, &block);
            // Atomic counters lie in no uniform block either. For them block receives the index of
            // their counter buffer, which is later looked up in counterBindings.
            if (block < 0 && compute)
            {
                const uint32_t property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                api.gl.glGetProgramResourceiv(program, GL_UNIFORM, uniformIndex, 1, &property, 1, nullptr, &block);
            }
        }
        // Only plain uniforms are mapped. Offsets inside blocks could equal a real location and
        // would overwrite its entry.
        if (locationMap != nullptr && block == -1 && location != -1)
            locationToIndex[location] = index;
        int structIndex = -1;
        if (name.find('.') != core::string::npos &&
            !ReflectStructMember(api, caps, program, parameters, block, name, location, arraySize, structIndex))
            continue;
        // Flag value 1 is for matrices declared as such and 3 for those unpacked from float4
        // columns, so that the upload can tell them apart.
        uint8_t matrixFlags = 1;
        if (StartsWith(name, "hlslcc_mtx"))
        {
            if (!UnpackVectorizedMatrix(name, type, arraySize))
                continue;
            matrixFlags = 3;
        }
        if (!NormalizeUniformName(name, arraySize))
            continue;
        const UniformValueLayoutGLES layout = GetUniformValueLayout(type);
        if (layout.dataType >= 0)
        {
            if (layout.matrix)
                parameters.AddMatrixParam(name.c_str(), location, arraySize, layout.dataType, layout.rows, layout.columns, block,
                                          structIndex, matrixFlags, usedNames);
            else
                parameters.AddVectorParam(name.c_str(), location, arraySize, layout.dataType, layout.columns, block, structIndex,
                                          usedNames);
            continue;
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // Only counters of a storage buffer ("<buffer>_counter") are kept; the buffer claims them below.
            if (compute && name.size() >= 9 && EndsWith(name, "_counter"))
            {
                const bool known = block >= 0 && static_cast<size_t>(block) < counterBindings.size();
                // The suffix has 8 characters, so "lights_counter" waits for the block "lights";
                // the length test of 9 makes sure a name remains. An unknown counter buffer gives
                // binding -1.
                pendingCounters.push_back(PendingStorageCounterGLES{
                    name.substr(0, name.size() - 8), known ? counterBindings[static_cast<size_t>(block)] : -1, location});
            }
            continue;
        }
        bool multisampled = false;
        const int dimension = GetSamplerDimension(type, multisampled);
        if (dimension == 0)
        {
            bool bufferImage = false;
            if (IsImageUniformType(type, bufferImage))
            {
                // The image unit is the one the program declares (its binding layout qualifier).
                int32_t imageUnit = 0;
                api.gl.glGetUniformiv(program, location, &imageUnit);
                // Bit 30 marks a buffer image within the unit number, so unit 2 becomes
                // 0x40000002.
                if (bufferImage)
                    imageUnit |= 1 << 30;
                parameters.AddUAVParam(name.c_str(), imageUnit, imageUnit, usedNames);
            }
            continue;
        }
        // Units are given out in the order the samplers are met, and the shader is told its unit
        // at once. Types that are neither value, sampler nor image have left the loop before this
        // and use up no unit.
        api.gl.glUniform1i(location, unit);
        if (dimension == 7)
            parameters.AddBufferParam(name.c_str(), unit | static_cast<int>(0x80000000u), usedNames);
        else
            parameters.AddTextureParam(name.c_str(), unit, -1, multisampled, dimension, usedNames);
        ++unit;
        if (locationMap != nullptr)
            locationMap->samplerIndices.push_back(index);
    }
    // Has to follow the uniform loop, which collects the counters that the storage blocks claim.
    if (compute)
        ReflectStorageBlocks(api, program, parameters, pendingCounters, usedNames);
    parameters.ComputeValuesBufferSize();
    if (locationMap != nullptr)
        FillUniformLocationMap(parameters, locationToIndex, *locationMap);
}

// Returns a program for the source, attached to an existing state when the same text has already
// been built under the same driver conditions. The caller gets a new object in either case; only
// the state behind it is shared. A source that fails still yields an object, marked as
// unsupported.
GpuProgram* CreateGlslGpuProgramGLES(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info)
{
    (void)programType;
    if (gGL == nullptr)
        return nullptr;
    // Trailing zero bytes are padding or a terminator and would otherwise reach the compiler and
    // make equal texts look different in the key.
    size_t length = code.size();
    while (length > 0 && code[length - 1] == 0)
        --length;
    const char* source = reinterpret_cast<const char*>(code.data());
    // With the program binary cache in use every program goes through its file, as the cache's rules have it.
    const GLESCaps& caps = GetGLESCaps();
    const bool shareable = length > 0 && !(caps.programCreationWorkaround && s_ProgramBinaryCacheFolder != nullptr);
    // The key holds what the stage patches read besides the text, so that a patched text is never shared unpatched.
    std::string key = core::FormatString("%d %d %d %d\n", caps.isNvidia ? 1 : 0, caps.hasVertexTextures, caps.contextLevel,
                                         caps.hasHighpFragment ? 1 : 0)
                          .c_str();
    key.append(source, length);
    std::unordered_map<std::string, GlslProgramStateGLES*>& shared = SharedProgramStates();
    const auto found = shareable ? shared.find(key) : shared.end();
    if (found != shared.end())
        return new GlslGpuProgramGLES(found->second->shared_from_this(), info);
    GlslGpuProgramGLES* program = new GlslGpuProgramGLES(source, length, info);
    // Only built programs are shared: a text that failed is tried again (and reports again) for each request.
    if (shareable && program->GetVariantCount() > 0)
    {
        // The key is copied into the state before it is moved into the map. The state needs its
        // copy to remove the entry when its last holder goes.
        program->GetState()->shareKey = key;
        shared.emplace(std::move(key), program->GetState().get());
    }
    return program;
}

void SetProgramBinaryCacheFolder(const core::string* folder)
{
    // Only the pointer is kept, so the string must outlive its use here; null turns the cache off.
    s_ProgramBinaryCacheFolder = folder;
}

// Restores a linked program from a file that holds a 4-byte format followed by the driver's data.
// False is no error for the caller, which then compiles from source; a missing file, an unknown
// format and a binary the driver refuses all end that way.
bool LoadProgramBinary(uint32_t& programOut, const core::string& vertexText, int32_t* channelMaskOut, const core::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // Less than 4 bytes cannot hold the format. A failed seek or tell leaves -1 and ends here too.
    if (size < 4 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    // A read cut short by a signal is continued once from where it stopped; any other shortfall
    // gives up.
    if (read != bytes.size() && std::ferror(file) && errno == EINTR)
    {
        std::clearerr(file);
        read += std::fread(bytes.data() + read, 1, bytes.size() - read, file);
    }
    std::fclose(file);
    if (read != bytes.size())
        return false;
    GLESApi& api = *gGL;
    uint32_t program = api.gl.glCreateProgram();
    if (program == 0)
        return false;
    // Every failure after the program is created leaves through here, so that the program is
    // deleted and programOut does not keep an old value.
    auto giveUp = [&]()
    {
        api.DeleteProgram(program);
        programOut = 0;
        return false;
    };
    // The file does not hold the channel mask, so it is worked out from the vertex text just as
    // for a compiled program.
    if (!BindVertexAttributes(vertexText, program, channelMaskOut))
        return giveUp();
    const int formatCount = api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS);
    // One spare element keeps the vector from being empty; the search below covers only the
    // formats GL reported.
    std::vector<int32_t> formats(static_cast<size_t>(std::max(formatCount, 0)) + 1, 0);
    if (formatCount > 0)
        api.gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    uint32_t format = 0;
    std::memcpy(&format, bytes.data(), 4);
    if (std::find(formats.begin(), formats.begin() + std::max(formatCount, 0), static_cast<int32_t>(format)) ==
            formats.begin() + std::max(formatCount, 0) ||
        api.gl.glProgramBinary == nullptr)
        return giveUp();
    api.gl.glProgramBinary(program, format, bytes.data() + 4, static_cast<int32_t>(bytes.size() - 4));
    int32_t linked = 0;
    // Drivers may refuse a binary, for example after a driver update, and report that through the
    // link status alone.
    api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
        return giveUp();
    programOut = program;
    return true;
}

// Writes what LoadProgramBinary reads, the format in the first 4 bytes and the data behind it.
// False means that nothing was available to write or that the file was not written in full; the
// program itself stays usable either way.
bool SaveProgramBinary(uint32_t program, const core::string& path)
{
    if (program == 0 || gGL == nullptr || gGL->gl.glGetProgramBinary == nullptr)
        return false;
    GLESApi& api = *gGL;
    int32_t length = 0;
    api.gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + 4);
    uint32_t format = 0;
    // The data goes in at byte 4, leaving room for the format, which is known only after this
    // call.
    api.gl.glGetProgramBinary(program, length, nullptr, &format, bytes.data() + 4);
    std::memcpy(bytes.data(), &format, 4);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (written != bytes.size() && std::ferror(file) && errno == EINTR)
    {
        std::clearerr(file);
        written += std::fwrite(bytes.data() + written, 1, bytes.size() - written, file);
    }
    std::fclose(file);
    return written == bytes.size();
}
