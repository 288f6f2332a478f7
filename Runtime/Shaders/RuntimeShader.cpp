// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/RuntimeShader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <xxhash.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PassApplication.h"

namespace
{
// Seeds KeywordSetHasher. Hashes match only between sets that were hashed with the same seed.
constexpr uint32_t kKeywordSetHashSeed = 0x8F37154Bu;

// INT_MAX means no limit: a sub-shader is skipped only when its LOD is above the limit, so with
// this start value none is skipped.
int s_GlobalMaximumLOD = INT_MAX;

core::string& RenderPipelineName()
{
    // The string is allocated once and not freed, so it stays valid for code that still runs while
    // static objects are being destroyed.
    static core::string* name = new core::string();
    return *name;
}

// Path bit per light mode (-1: none).
constexpr int kRenderPathOfLightMode[kShaderLightModeCount] = {-1, 0, 1, 1, 2, 2, 3, 3, -1, -1, 4, -1, 5, -1, -1};

struct QueueBase
{
    const char* name;
    int value;
};
// A queue tag is matched against these names as a prefix, in upper case, and an offset may follow
// the name.
constexpr QueueBase kQueueBases[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

// Changes just the letters a to z, whatever the locale, and leaves other bytes, such as those of
// UTF-8 sequences, as they are.
core::string UpperCaseASCII(const core::string& text)
{
    core::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The value has to match exactly, including case: "True" does not count as "true". A missing tag
// gives false.
bool TagIs(const ShaderTagMap& tags, ShaderTagID key, const char* value)
{
    const auto found = tags.find(key);
    return found != tags.end() && ShaderTagID::GetName(found->second) == value;
}

// A missing tag returns false silently, while a tag that cannot be parsed also logs an error.
// Callers then use their own default: -1 for a sub-shader, kDefaultRenderQueue for the shader.
bool ParseQueueTag(const ShaderTagMap& tags, const char* shaderName, int* outQueue)
{
    const auto found = tags.find(kShaderTagQueue);
    if (found == tags.end())
        return false;
    const core::string text = ShaderTagID::GetName(found->second);
    if (ParseRenderQueue(text, outQueue))
        return true;
    KORVA_ERROR("Shader %s uses undefined Queue: '%s'", shaderName != nullptr ? shaderName : "Unknown", text.c_str());
    return false;
}

int PopCount(const ShaderKeywordSet& set)
{
    return set.Count();
}

// With invertB the result holds the keywords of `a` that `b` lacks. FindSubProgram uses both forms
// to count matching and surplus keywords.
ShaderKeywordSet AndSets(const ShaderKeywordSet& a, const ShaderKeywordSet& b, bool invertB)
{
    ShaderKeywordSet out;
    for (int i = 0; i < 4; ++i)
        out.words[i] = a.words[i] & (invertB ? ~b.words[i] : b.words[i]);
    return out;
}

bool ContainsSet(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    for (const ShaderKeywordSet& entry : sets)
    {
        if (entry == set)
            return true;
    }
    return false;
}

// Takes a void pointer so that the code calling it needs no knowledge of the SubProgram type. The
// pointer must come from `new SubProgram`, since it is deleted here.
void DestroySubProgramFunction(void* subProgram)
{
    delete static_cast<Glimstack::SubProgram*>(subProgram);
}
} // namespace

// Out-of-range modes give -1, the same answer as modes without a path, so callers need a single
// test for `path >= 0` before shifting by it.
int GetRenderPathOfLightMode(int lightMode)
{
    return lightMode >= 0 && lightMode < kShaderLightModeCount ? kRenderPathOfLightMode[lightMode] : -1;
}

// Reads a queue name with an optional signed offset, ignoring case: "Geometry" gives 2000,
// "Geometry+10" gives 2010 and "Transparent-5" gives 2995. A plain number such as "2000" fails
// because a name has to come first. On failure *outQueue is left unchanged.
bool ParseRenderQueue(const core::string& text, int* outQueue)
{
    const core::string upper = UpperCaseASCII(text);
    for (const QueueBase& base : kQueueBases)
    {
        const size_t length = std::strlen(base.name);
        if (upper.size() < length || std::strncmp(upper.c_str(), base.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            *outQueue = base.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // No digits follow the name, as in "GeometryX", so this base does not match. Text after a
        // valid number is ignored: "Geometry+1x" gives 2001.
        if (end == rest)
            continue;
        *outQueue = base.value + static_cast<int>(offset);
        return true;
    }
    return false;
}

int GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

// Only stores the value. Shaders pick it up at their next ChooseActiveSubShader, so a choice
// already made stays until then.
void SetGlobalMaximumLOD(int lod)
{
    s_GlobalMaximumLOD = lod;
}

// The reference is to the one shared string, so its content changes with the next
// SetCurrentRenderPipelineName. Copy it to keep the old name.
const core::string& GetCurrentRenderPipelineName()
{
    return RenderPipelineName();
}

void SetCurrentRenderPipelineName(const core::string& name)
{
    RenderPipelineName() = name;
}

namespace Glimstack
{
// Hashes the raw words of the set, so sets with equal words get equal hashes, as a hash-map key
// requires.
uint32_t KeywordSetHasher::operator()(const ShaderKeywordSet& set) const
{
    return XXH32(set.words, sizeof(set.words), kKeywordSetHashSeed);
}

void InstallSubProgramDestroyFunction()
{
    SetSubProgramDestroyFunction(&DestroySubProgramFunction);
}

// ---- SubProgram

SubProgram::SubProgram(const char* shaderName, int programType, const dynamic_array<uint8_t>& code,
                       const ShaderKeywordSet& keywords, std::vector<int32_t>* passUsedProperties)
    : m_Parameters(new GpuProgramParameters()), m_Keywords(keywords), m_ProgramType(programType), m_Code(kMemShader),
      m_Name(shaderName != nullptr ? shaderName : ""), m_PassUsedProperties(passUsedProperties), m_MaterialTextures(kMemShader),
      m_ParameterNames(kMemShader)
{
    // The code is copied because the GPU program is created later, in EnsureGpuProgram, when the
    // caller's array may be gone. The passUsedProperties pointer is not copied from: the vector
    // has to outlive that creation.
    m_Code.assign(code.begin(), code.end());
    // Sets each byte to 0xFF, which reads as -1 in a signed integer of any width, so all channels
    // start unmapped.
    std::memset(m_ChannelMap, -1, sizeof(m_ChannelMap));
    for (int32_t& slot : m_BuiltinTextureSlots)
        slot = -1;
    for (int32_t& start : m_PerDrawBlockStarts)
        start = -1;
}

SubProgram::~SubProgram()
{
    delete m_Parameters;
    // The GPU program goes back through the device that made it. Without a device it is deleted
    // directly.
    GpuProgram* program = GetGpuProgram();
    if (program != nullptr && IsGfxDevice())
        GetGfxDevice().DestroyGpuProgram(program);
    else
        delete program;
}

// Creates the GPU program on first use and does nothing once one is installed, even an unsupported
// one, or while there is no device. Several threads may get past the first test and each create a
// program; the compare-and-exchange below lets one of them install its own.
void SubProgram::EnsureGpuProgram()
{
    if (GetGpuProgram() != nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    GpuProgramCreateInfo info;
    // Collects property names that the device finds while creating the program. They are reported
    // to the pass together with the names added through the Add...Param methods.
    dynamic_array<int32_t> appended(kMemShader);
    info.appendedValues = &appended;
    info.shaderName = m_Name.c_str();
    info.keywords = m_Keywords;
    // The vertex input description goes in (Metal programs build their vertex layouts from it); the OpenGL ES
    // back end overwrites the mask with the one it computed.
    info.inputChannelMask = m_VertexInputMask;
    for (int channel = 0; channel < kVertexInputChannelCount; ++channel)
        info.channelValues[channel] = m_ChannelMap[channel];
    GpuProgram* created = device.CreateGpuProgram(m_ProgramType, m_Code, info);
    if (created != nullptr && created->IsSupported())
        device.SetGpuProgramName(created, m_Name.c_str());
    GpuProgram* expected = nullptr;
    // An unsupported program is installed as well. FindSubProgram relies on this: it sees the
    // program, finds it unsupported and marks the keyword set, and creation is not tried again.
    if (created != nullptr &&
        __atomic_compare_exchange_n(&m_GpuProgram, &expected, created, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        // Only the thread that installed its program reports the names, so each sub-program adds
        // them to the pass's list once.
        if (m_PassUsedProperties != nullptr)
        {
            for (int32_t name : m_ParameterNames)
                m_PassUsedProperties->push_back(name);
            for (int32_t name : appended)
                m_PassUsedProperties->push_back(name);
        }
        // The device may return its own parameter description, which then replaces the one filled
        // by the Add...Param calls. Ownership moves to this object, and clearing the pointer in
        // `info` makes that plain.
        if (info.outputParameters != nullptr)
        {
            delete m_Parameters;
            m_Parameters = info.outputParameters;
            info.outputParameters = nullptr;
        }
        // -1 means the device gave no mask, so the one passed in stays.
        if (info.inputChannelMask != -1)
            m_VertexInputMask = info.inputChannelMask;
        // Creation does not run again once a program is installed, so the code is no longer needed
        // and its memory is given back.
        m_Code.clear_dealloc();
    }
    else if (created != nullptr)
    {
        // Another thread installed its program first, so this one is surplus and is destroyed,
        // while the installed one is used by both.
        device.DestroyGpuProgram(created);
    }
}

// False also while no GPU program has been created yet, so a false answer is not proof that the
// device rejected the variant.
bool SubProgram::IsGpuProgramSupported() const
{
    const GpuProgram* program = GetGpuProgram();
    return program != nullptr && program->IsSupported();
}

// The name is also recorded in m_ParameterNames, as in the other Add...Param methods.
// EnsureGpuProgram later passes these names to the pass's list of used properties.
void SubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int columns, int constantBuffer,
                                int structIndex)
{
    m_Parameters->AddVectorParam(name, index, arraySize, type, columns, constantBuffer, structIndex, &m_ParameterNames);
}

// The column count is fixed at 4; only the number of rows varies.
void SubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int constantBuffer,
                                int structIndex)
{
    m_Parameters->AddMatrixParam(name, index, arraySize, type, rows, 4, constantBuffer, structIndex, kValueParamMatrix,
                                 &m_ParameterNames);
}

// Call this before SetConstantBuffer and AddStructParam, which address buffers by an index into
// this list.
void SubProgram::SetConstantBufferCount(size_t count)
{
    m_Parameters->ResizeConstantBuffers(count);
}

void SubProgram::SetConstantBuffer(size_t index, int32_t name, uint32_t size, int32_t bindIndex, int32_t kind)
{
    ConstantBuffer& buffer = m_Parameters->GetConstantBuffer(index);
    buffer.name = name;
    buffer.size = size;
    buffer.bindIndex = bindIndex;
    buffer.kind = kind;
}

// Returns the record's position in that buffer's struct list: 0 for the first struct, 1 for the
// second. The position stays valid because records are only appended here.
int SubProgram::AddStructParam(size_t constantBuffer, int32_t name, int index, int arraySize, int structSize)
{
    ConstantBuffer& buffer = m_Parameters->GetConstantBuffer(constantBuffer);
    StructParameter record;
    record.name = name;
    record.index = index;
    record.arraySize = arraySize;
    record.structSize = structSize;
    buffer.structs.push_back(record);
    return static_cast<int>(buffer.structs.size()) - 1;
}

void SubProgram::AddTextureParam(const char* name, int index, int samplerIndex, bool multisampled, int dimension)
{
    m_Parameters->AddTextureParam(name, index, samplerIndex, multisampled, dimension, &m_ParameterNames);
}

void SubProgram::AddBufferParam(const char* name, int index)
{
    m_Parameters->AddBufferParam(name, index, &m_ParameterNames);
}

void SubProgram::AddUAVParam(const char* name, int index, int originalIndex)
{
    m_Parameters->AddUAVParam(name, index, originalIndex, &m_ParameterNames);
}

void SubProgram::AddSampler(int bindPoint, uint32_t sampler)
{
    m_Parameters->AddSampler(bindPoint, sampler);
}

void SubProgram::FinishParameters()
{
    m_Parameters->ComputeValuesBufferSize();
}

// Without a device the null renderer is assumed, so program types can be checked before a device
// exists.
bool IsProgramTypeAccepted(int programType)
{
    const int renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    return !IsGpuProgramTypeUnsupported(renderer, programType);
}

// ---- Program

Program::Program(int stage, int programID)
    : ThreadSharedObject<Program>(kMemShader), m_SubPrograms(kMemShader), m_KeywordSets(kMemShader), m_VariantCache(kMemShader),
      m_UnsupportedSets(kMemShader), m_ProgramID(programID), m_Stage(stage)
{
}

// The program owns its sub-programs. With a device they are handed to it for destruction,
// otherwise they are deleted here, the same split that AddSubProgram and RemoveSubPrograms use.
Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
    {
        if (IsGfxDevice())
            GetGfxDevice().DestroySubProgram(subProgram);
        else
            delete subProgram;
    }
}

// Takes ownership. The pointer must not be used afterwards without a check, because a sub-program
// whose GPU program is already known to be unsupported is destroyed here and just its keyword set
// is kept, as unsupported. One without a GPU program yet is accepted and judged on first use by
// FindSubProgram.
void Program::AddSubProgram(SubProgram* subProgram)
{
    GpuProgram* gpu = subProgram->GetGpuProgram();
    // The null renderer draws nothing, so an unsupported program is no reason to drop a variant
    // there.
    const bool nullRenderer = !IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull;
    if (gpu != nullptr && !gpu->IsSupported() && !nullRenderer)
    {
        MarkUnsupported(subProgram->m_Keywords);
        if (IsGfxDevice())
            GetGfxDevice().DestroySubProgram(subProgram);
        else
            delete subProgram;
        return;
    }
    // m_SubPrograms and m_KeywordSets are parallel: entry i of one describes entry i of the other.
    // They are extended without m_Lock, so no other thread may be searching the program at this
    // time.
    m_SubPrograms.push_back(subProgram);
    m_KeywordSets.push_back(subProgram->m_Keywords);
    m_HasVariants = true;
}

// Works from m_KeywordSets, so it has to run after the variants are added.
// SubShader::ComputePathMaskAndFlags reads the result through HasShadowVariants for forward-add
// passes.
void Program::ComputeShadowVariants()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& set : m_KeywordSets)
    {
        if (set.IsEnabled(5) || set.IsEnabled(6) || set.IsEnabled(7))
            m_HasShadowVariants = true;
    }
}

bool Program::HasKeywordSet(const ShaderKeywordSet& set) const
{
    return ContainsSet(m_KeywordSets, set);
}

// The list is kept free of duplicates, since it is searched linearly for each candidate in
// FindSubProgram.
void Program::MarkUnsupported(const ShaderKeywordSet& set)
{
    m_Lock.WriteLock();
    if (!ContainsSet(m_UnsupportedSets, set))
        m_UnsupportedSets.push_back(set);
    m_Lock.WriteUnlock();
}

bool Program::IsMarkedUnsupported(const ShaderKeywordSet& set) const
{
    m_Lock.ReadLock();
    const bool marked = ContainsSet(m_UnsupportedSets, set);
    m_Lock.ReadUnlock();
    return marked;
}

// Hands out a copy, so the caller can go through it and take other locks without holding this one.
void Program::GetUnsupportedSets(dynamic_array<ShaderKeywordSet>& out) const
{
    m_Lock.ReadLock();
    out.assign(m_UnsupportedSets.begin(), m_UnsupportedSets.end());
    m_Lock.ReadUnlock();
}

// Finds the best variant for the requested keywords, from the cache or by scoring, and makes sure
// its GPU program exists. Null with *outUnsupported false means there was no candidate. Null with
// it true means the best candidate failed and is now marked, so a repeated call tries the next
// best one. *outFailedSet is written only in that second case.
SubProgram* Program::FindSubProgram(const ShaderKeywordSet& requested, bool* outUnsupported, ShaderKeywordSet* outFailedSet)
{
    *outUnsupported = false;
    if (m_ProgramID == -1 && m_SubPrograms.empty())
        return nullptr;

    m_Lock.ReadLock();
    // The key is the requested set, not the set of the variant found, so different requests can
    // share one sub-program.
    const auto cached = m_VariantCache.find(requested);
    SubProgram* hit = cached != m_VariantCache.end() ? cached->second : nullptr;
    if (hit != nullptr)
    {
        m_Lock.ReadUnlock();
        return hit;
    }
    int best = -1;
    // Starting at INT_MIN lets the first candidate win even with a negative score, so a poor match
    // is still preferred to none.
    int bestScore = INT_MIN;
    for (size_t i = 0; i < m_KeywordSets.size(); ++i)
    {
        const ShaderKeywordSet& set = m_KeywordSets[i];
        if (ContainsSet(m_UnsupportedSets, set))
            continue;
        // A keyword shared with the request adds 1 and a keyword that was not requested costs 16.
        // For the request {A, B}, a variant {A} scores 1, the empty variant 0 and {A, B, C} scores
        // 2 - 16 = -14. A variant missing a feature therefore usually beats one with an extra
        // feature.
        const int score = PopCount(AndSets(set, requested, false)) - 16 * PopCount(AndSets(set, requested, true));
        // The strict comparison keeps the earlier variant on a tie.
        if (score > bestScore)
        {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    SubProgram* winner = best >= 0 ? m_SubPrograms[static_cast<size_t>(best)] : nullptr;
    // The lock is released before the GPU program is created, as creation can be slow and the
    // result is written later under the write lock.
    m_Lock.ReadUnlock();
    if (winner == nullptr)
        return nullptr;

    winner->EnsureGpuProgram();
    GpuProgram* gpu = winner->GetGpuProgram();
    const bool nullRenderer = !IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull;
    // Only a usable variant reaches the cache, so a cache hit needs no further support check.
    if ((gpu != nullptr && gpu->IsSupported()) || nullRenderer)
    {
        m_Lock.WriteLock();
        m_VariantCache.insert(requested, winner);
        m_Lock.WriteUnlock();
        return winner;
    }
    m_Lock.WriteLock();
    // Two sets are marked: the requested one and the one that was tried. They differ when the
    // match was not exact. Each is looked up again because another thread may have added it since
    // the read lock was released.
    if (!ContainsSet(m_UnsupportedSets, requested))
        m_UnsupportedSets.push_back(requested);
    if (!ContainsSet(m_UnsupportedSets, winner->m_Keywords))
        m_UnsupportedSets.push_back(winner->m_Keywords);
    m_Lock.WriteUnlock();
    *outFailedSet = winner->m_Keywords;
    *outUnsupported = true;
    return nullptr;
}

// Destroys the variants with the given keyword sets and returns false when none are left.
// Pass::RemoveUnsupportedVariants takes that as a sign that the whole state is unsupported.
bool Program::RemoveSubPrograms(const dynamic_array<ShaderKeywordSet>& sets)
{
    m_Lock.WriteLock();
    // The cache holds plain pointers to sub-programs, so it is emptied before any of them is
    // destroyed. Later requests fill it again.
    m_VariantCache.clear();
    for (const ShaderKeywordSet& set : sets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (!(m_KeywordSets[i] == set))
            {
                ++i;
                continue;
            }
            SubProgram* removed = m_SubPrograms[i];
            // The last entry takes the place of the removed one in both arrays, keeping them
            // parallel. The index is not advanced, because the moved entry has not been compared
            // yet: removing index 1 of 4 puts entry 3 at index 1, which is tested next. The
            // changed order can decide later ties in FindSubProgram.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_KeywordSets[i] = m_KeywordSets.back();
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
            if (IsGfxDevice())
                GetGfxDevice().DestroySubProgram(removed);
            else
                delete removed;
        }
    }
    m_Lock.WriteUnlock();
    return !m_SubPrograms.empty();
}

// ---- ShaderState

ShaderState::ShaderState() : propertyIDs(kMemShader), unsupportedVariants(kMemShader), m_DeviceStates(kMemShader)
{
    const StateValue zero = MakeStateValue(-1, 0.0f);
    stencilRef = zero;
    // Each target is zeroed first and then given its non-zero defaults, so the order of these
    // steps matters. The stencil groups below work the same way.
    for (auto& target : blend)
    {
        for (StateValue& word : target)
            word = zero;
        target[0] = MakeStateValue(-1, 1.0f);
        target[2] = MakeStateValue(-1, 1.0f);
        target[6] = MakeStateValue(-1, 15.0f);
    }
    alphaToMask = zero;
    zWrite = zTest = cull = offsetUnits = offsetFactor = zero;
    zClip = MakeStateValue(-1, 1.0f);
    stencilReadMask = stencilWriteMask = MakeStateValue(-1, 255.0f);
    for (auto& group : stencil)
    {
        for (StateValue& word : group)
            word = zero;
        group[kStencilComp] = MakeStateValue(-1, 8.0f);
    }
}

ShaderState::~ShaderState()
{
    for (Program*& program : programs)
    {
        // Programs are shared and reference counted, so the state gives up its reference rather
        // than deleting them.
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

// An unknown key gets the first entry instead, so the result is false only while no entry exists.
// Use HasDeviceStates to learn whether the key itself is present.
bool ShaderState::FindDeviceStates(int32_t key, DeviceStateEntry* out) const
{
    m_DeviceStatesLock.ReadLock();
    bool found = false;
    for (const DeviceStateEntry& entry : m_DeviceStates)
    {
        if (entry.stateKey == key)
        {
            *out = entry;
            found = true;
            break;
        }
    }
    if (!found && !m_DeviceStates.empty())
    {
        *out = m_DeviceStates[0];
        found = true;
    }
    m_DeviceStatesLock.ReadUnlock();
    return found;
}

// Looks for the exact key, without the fallback to the first entry that FindDeviceStates has.
bool ShaderState::HasDeviceStates(int32_t key) const
{
    m_DeviceStatesLock.ReadLock();
    bool found = false;
    for (const DeviceStateEntry& entry : m_DeviceStates)
        found = found || entry.stateKey == key;
    m_DeviceStatesLock.ReadUnlock();
    return found;
}

// Appends without looking for the key. With two entries for one key, FindDeviceStates returns the
// earlier one.
void ShaderState::AddDeviceStates(const DeviceStateEntry& entry)
{
    m_DeviceStatesLock.WriteLock();
    m_DeviceStates.push_back(entry);
    m_DeviceStatesLock.WriteUnlock();
}

size_t ShaderState::GetDeviceStateCount() const
{
    m_DeviceStatesLock.ReadLock();
    const size_t count = m_DeviceStates.size();
    m_DeviceStatesLock.ReadUnlock();
    return count;
}

// ---- Pass

Pass::Pass(int kind) : m_Kind(kind) {}

Pass::~Pass() = default;

// Passes can be shared between sub-shaders through SubShader::Clone, and the last release deletes
// the pass. The pointer must not be used after the caller's own reference is released.
void Pass::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        delete this;
}

// Derives the light mode and the flag bits from the tags, so it has to run again after the tags
// change and before IsSupported or the path mask reads them.
void Pass::UpdateLightModeAndFlags()
{
    m_LightMode = GetLightModeFromTags(kShaderLightModeAlways, m_Tags);
    m_PassFlags = 0;
    const auto options = m_Tags.find(kShaderTagRequireOptions);
    // The option is searched for inside the upper-cased value, so it may be in any case and stand
    // among other options.
    if (options != m_Tags.end() &&
        UpperCaseASCII(ShaderTagID::GetName(options->second)).find("SOFTVEGETATION") != core::string::npos)
        m_PassFlags |= 1;
    const auto flags = m_Tags.find(kShaderTagPassFlags);
    if (flags != m_Tags.end() &&
        UpperCaseASCII(ShaderTagID::GetName(flags->second)).find("ONLYDIRECTIONAL") != core::string::npos)
        m_PassFlags |= 2;
}

// Reads m_LightMode, so UpdateLightModeAndFlags must have run. The order of the tests matters:
// grab passes and never-executed passes are answered before the checks for vertex and fragment
// programs, which they need not have.
bool Pass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kPassUsePlaceholder)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Kind == kPassGrab)
        return caps.npotRenderTextureSupport > 0;
    if (m_LightMode == kShaderLightModeNeverExecuted)
        return true;
    if (m_State.programs[kShaderVertex] == nullptr)
    {
        KORVA_WARNING("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_State.programs[kShaderFragment] == nullptr)
    {
        KORVA_WARNING("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
        return false;
    }
    // Set by RemoveUnsupportedVariants when a stage has lost its last variant.
    if (m_State.unsupported)
        return false;
    if (m_State.separateBlend && !caps.hasSeparateMRTBlend)
        return false;
    // The blend operations of the first device state entry.
    const GfxBlendState& blend = m_State.firstBlend;
    // Without separate blending the first target speaks for all, so the others are not examined.
    const int targets = blend.separateMRTBlend ? kMaxColorRenderTargets : 1;
    for (int t = 0; t < targets; ++t)
    {
        const int op = blend.renderTarget[t].blendOp;
        const int opAlpha = blend.renderTarget[t].blendOpAlpha;
        // Colour and alpha operations are tested alike. Operations 3 and 4 need min/max support, 5
        // to 20 logic operations and 21 to 35 advanced blending, which also requires both
        // operations to be the same: colour 21 with alpha 22 fails even where advanced blending
        // exists.
        for (int value : {op, opAlpha})
        {
            if ((value == 3 || value == 4) && !caps.hasBlendMinMax)
                return false;
            if (value >= 5 && value <= 20 && !caps.hasBlendLogicOps)
                return false;
            if (value >= 21 && value <= 35 && (!caps.hasBlendAdvanced || op != opAlpha))
                return false;
        }
    }
    return true;
}

// Gathers the sets marked by the individual stages into one list for the pass and returns true
// when that list grew. RemoveUnsupportedVariants then acts on the list.
bool Pass::MergeUnsupportedSets()
{
    bool changed = false;
    dynamic_array<ShaderKeywordSet> sets(kMemTempAlloc);
    for (Program* program : m_State.programs)
    {
        if (program == nullptr)
            continue;
        // The program's lock is already released when the state's lock is taken, so the two are
        // not held together.
        program->GetUnsupportedSets(sets);
        m_State.unsupportedLock.WriteLock();
        for (const ShaderKeywordSet& set : sets)
        {
            if (!ContainsSet(m_State.unsupportedVariants, set))
            {
                m_State.unsupportedVariants.push_back(set);
                changed = true;
            }
        }
        m_State.unsupportedLock.WriteUnlock();
    }
    return changed;
}

// Removes each listed set from all stages, not just from the one that failed, so that the stages
// keep offering matching variants. Returns false without changing anything when no stage holds a
// listed set.
bool Pass::RemoveUnsupportedVariants()
{
    dynamic_array<ShaderKeywordSet> listed(kMemTempAlloc);
    // Works on a copy, so the list's lock is not held while sub-programs are destroyed.
    m_State.unsupportedLock.ReadLock();
    listed.assign(m_State.unsupportedVariants.begin(), m_State.unsupportedVariants.end());
    m_State.unsupportedLock.ReadUnlock();
    bool held = false;
    for (Program* program : m_State.programs)
    {
        if (program == nullptr)
            continue;
        for (const ShaderKeywordSet& set : listed)
            held = held || program->HasKeywordSet(set);
    }
    if (!held)
        return false;
    for (Program* program : m_State.programs)
    {
        if (program != nullptr && !program->RemoveSubPrograms(listed))
            m_State.unsupported = 1;
    }
    return true;
}

// ---- SubShader

SubShader::SubShader() : m_Passes(kMemShader), m_LightModePassTable(kMemShader) {}

// Gives back one reference per pass. A pass that a clone still refers to lives on.
SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// A missing tag gives a default ID, which RuntimeShader::GetTag recognises by its id of 0.
ShaderTagID SubShader::GetTag(ShaderTagID key) const
{
    const auto found = m_Tags.find(key);
    return found != m_Tags.end() ? found->second : ShaderTagID();
}

// Builds a direct lookup from light mode tag to pass index, with tag id n in slot n - 1 and -1 for
// modes without a pass. Passes without the tag are filed under the SRPDefaultUnlit name. The slots
// hold positions in m_Passes, so they are valid only for the pass order at the time of the call.
void SubShader::BuildLightModePassTable()
{
    int largest = 0;
    for (Pass* pass : m_Passes)
    {
        const auto found = pass->m_Tags.find(kShaderTagLightMode);
        const int id =
            found != pass->m_Tags.end() ? found->second.id : kShaderTagLightModeNames[kShaderLightModeSRPDefaultUnlit].id;
        if (id > largest)
            largest = id;
    }
    m_LightModePassTable.resize_initialized(static_cast<size_t>(largest), -1);
    // Runs backwards so that the first pass with a given tag wins: if passes 0 and 2 both have id
    // 7, slot 6 receives 2 and is then overwritten with 0.
    for (int i = GetPassCount() - 1; i >= 0; --i)
    {
        const Pass* pass = m_Passes[static_cast<size_t>(i)];
        const auto found = pass->m_Tags.find(kShaderTagLightMode);
        const int id =
            found != pass->m_Tags.end() ? found->second.id : kShaderTagLightModeNames[kShaderLightModeSRPDefaultUnlit].id;
        if (id > 0)
            m_LightModePassTable[static_cast<size_t>(id - 1)] = static_cast<int16_t>(i);
    }
}

int SubShader::FindPassByLightMode(ShaderTagID lightMode) const
{
    // Id 0 and below mean no tag, and an id beyond the table belongs to a mode that no pass had
    // when the table was built.
    if (lightMode.id <= 0 || static_cast<size_t>(lightMode.id) > m_LightModePassTable.size())
        return -1;
    return m_LightModePassTable[static_cast<size_t>(lightMode.id - 1)];
}

// Recomputes all summary values from the passes and tags. RuntimeShader::ChooseActiveSubShader
// calls it first, since its choice depends on m_PathMask.
void SubShader::ComputePathMaskAndFlags(const char* shaderName)
{
    m_PathMask = 0;
    m_HasForwardAdd = 0;
    m_ForwardBaseOnlyDirectional = 0;
    m_ForwardAddShadows = 0;
    m_LightingFlag = 0;
    bool hasAlways = false;
    for (Pass* pass : m_Passes)
    {
        pass->UpdateLightModeAndFlags();
        const int path = GetRenderPathOfLightMode(pass->m_LightMode);
        if (path >= 0)
            m_PathMask |= 1 << path;
        if (pass->m_LightMode == kShaderLightModeAlways)
            hasAlways = true;
        if (pass->m_LightMode == kShaderLightModeForwardBase && (pass->m_PassFlags & 2) != 0)
            m_ForwardBaseOnlyDirectional = 1;
        if (pass->m_LightMode == kShaderLightModeForwardAdd)
        {
            m_HasForwardAdd = 1;
            // Shadow support comes from the tag or from a shadow variant in any stage, so
            // ComputeShadowVariants must have run on the programs.
            bool shadows = pass->m_Tags.count(kShaderTagShadowSupport) != 0;
            for (Program* program : pass->m_State.programs)
                shadows = shadows || (program != nullptr && program->HasShadowVariants());
            if (shadows)
                m_ForwardAddShadows = 1;
        }
        // Bits 0, 2 and 3 count; bit 1 alone leaves the flag clear. The default mask set after the
        // loop does not affect it either.
        if ((m_PathMask & 0b1101) != 0)
            m_LightingFlag = 1;
    }
    // A sub-shader with only Always passes and no path of its own is offered for paths 0 and 2 (1
    // + 4 = 5).
    if (m_PathMask == 0 && hasAlways)
        m_PathMask = 5;
    m_ShadowCasterPass = -1;
    for (int i = 0; i < GetPassCount(); ++i)
    {
        if (m_Passes[static_cast<size_t>(i)]->m_LightMode == kShaderLightModeShadowCaster)
        {
            m_ShadowCasterPass = i;
            break;
        }
    }
    m_CastsShadows = TagIs(m_Tags, kShaderTagForceNoShadowCasting, "true") ? 0 : 1;
    int queue = -1;
    m_Queue = ParseQueueTag(m_Tags, shaderName, &queue) ? queue : -1;
}

// Drops passes the device cannot run and returns false when the sub-shader cannot be used at all.
// Passes may already have been released by then, so a failed sub-shader is only fit to be set
// aside, as RemoveUnsupportedSubShaders does.
bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    bool supported = true;
    uint32_t removedLightModes = 0;
    uint32_t removedPaths = 0;
    bool removedAny = false;
    for (size_t i = 0; supported && i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        pass->UpdateLightModeAndFlags();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        const bool hasLightMode = pass->m_Tags.count(kShaderTagLightMode) != 0;
        const int mode = pass->m_LightMode;
        // A pass without a light mode tag, or one of the vertex modes, cannot be left out, so its
        // failure rejects the whole sub-shader.
        if (!hasLightMode || mode == kShaderLightModeVertex || mode == kShaderLightModeVertexLM ||
            mode == kShaderLightModeVertexLMRGBM)
        {
            supported = false;
            break;
        }
        removedLightModes |= 1u << mode;
        const int path = GetRenderPathOfLightMode(mode);
        if (path >= 0)
            removedPaths |= 1u << path;
        // The index stays as it is, because erasing moves the next pass into this position.
        pass->Release();
        m_Passes.erase(m_Passes.begin() + static_cast<ptrdiff_t>(i));
        removedAny = true;
    }
    // A second sweep removes the passes that belonged with the dropped ones, so that a render path
    // is not left half complete. If a dropped pass maps to path 2, removedPaths is 1 << 2 = 4 and
    // each remaining pass on path 2 goes as well.
    if (supported && removedAny)
    {
        for (size_t i = 0; i < m_Passes.size();)
        {
            Pass* pass = m_Passes[i];
            const int path = GetRenderPathOfLightMode(pass->m_LightMode);
            if ((removedLightModes & (1u << pass->m_LightMode)) != 0 || (path >= 0 && (removedPaths & (1u << path)) != 0))
            {
                pass->Release();
                m_Passes.erase(m_Passes.begin() + static_cast<ptrdiff_t>(i));
            }
            else
            {
                ++i;
            }
        }
        // Erasing shifts the positions in m_Passes, so the stored shadow caster index is looked up
        // anew.
        if (m_ShadowCasterPass != -1)
        {
            m_ShadowCasterPass = -1;
            for (int i = 0; i < GetPassCount(); ++i)
            {
                if (m_Passes[static_cast<size_t>(i)]->m_LightMode == kShaderLightModeShadowCaster)
                {
                    m_ShadowCasterPass = i;
                    break;
                }
            }
        }
    }
    m_ValidPassCount = GetPassCount();
    if (!supported)
        return false;
    // A grab pass on its own draws nothing, so a sub-shader left with just that is treated as
    // empty and rejected below.
    if (m_Passes.size() == 1 && m_Passes[0]->m_Kind == kPassGrab)
    {
        m_Passes[0]->Release();
        m_Passes.clear();
        m_ValidPassCount = 0;
    }
    if (m_Passes.empty())
    {
        KORVA_WARNING("WARNING: Shader Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

// The copy shares the passes, each with an added reference, while its tags, lookup table and
// summary values are its own. It is marked as coming from a fallback whatever the source's mark
// was. The caller owns the result.
SubShader* SubShader::Clone() const
{
    SubShader* copy = new SubShader();
    for (Pass* pass : m_Passes)
    {
        pass->AddRef();
        copy->m_Passes.push_back(pass);
    }
    copy->m_LightModePassTable.assign(m_LightModePassTable.begin(), m_LightModePassTable.end());
    copy->m_ValidPassCount = m_ValidPassCount;
    copy->m_Tags = m_Tags;
    copy->m_LOD = m_LOD;
    copy->m_PathMask = m_PathMask;
    copy->m_FromFallback = 1;
    copy->m_HasForwardAdd = m_HasForwardAdd;
    copy->m_ForwardBaseOnlyDirectional = m_ForwardBaseOnlyDirectional;
    copy->m_ForwardAddShadows = m_ForwardAddShadows;
    copy->m_LightingFlag = m_LightingFlag;
    copy->m_CastsShadows = m_CastsShadows;
    copy->m_ShadowCasterPass = m_ShadowCasterPass;
    copy->m_Queue = m_Queue;
    return copy;
}

// ---- RuntimeShader

RuntimeShader::RuntimeShader() : m_RenderStatePropertyIDs(kMemShader) {}

// PurgeRemovedSubShaders may first move sub-shaders from m_SubShaders to the removed list and
// deletes those. The loop deletes what remains, so each is deleted once.
RuntimeShader::~RuntimeShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    PurgeRemovedSubShaders(m_Name.c_str());
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
}

// An index out of range or a sub-shader without a valid queue tag (-1) gives the shader's own
// queue, which comes from the active sub-shader.
int RuntimeShader::GetQueueForSubShader(int index) const
{
    if (index >= 0 && index < GetSubShaderCount() && m_SubShaders[static_cast<size_t>(index)]->m_Queue != -1)
        return m_SubShaders[static_cast<size_t>(index)]->m_Queue;
    return m_Queue;
}

// The active sub-shader answers first. With activeOnly its answer is final, even if empty;
// otherwise the first sub-shader that has the tag supplies the value.
ShaderTagID RuntimeShader::GetTag(ShaderTagID key, bool activeOnly) const
{
    if (m_ActiveSubShader >= 0 && m_ActiveSubShader < GetSubShaderCount())
    {
        const ShaderTagID value = GetActiveSubShader().GetTag(key);
        if (value.id != 0 || activeOnly)
            return value;
    }
    else if (activeOnly)
    {
        return ShaderTagID();
    }
    for (const SubShader* subShader : m_SubShaders)
    {
        const auto found = subShader->m_Tags.find(key);
        if (found != subShader->m_Tags.end())
            return found->second;
    }
    return ShaderTagID();
}

// Picks the sub-shader for each render path and the active one, then takes queue, projector and
// batching settings from the active one. It has to run again after the LOD limits, the pipeline
// name or the list of sub-shaders change.
void RuntimeShader::ChooseActiveSubShader(const char* shaderName)
{
    m_LightingFlag = 0;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->ComputePathMaskAndFlags(shaderName);
        m_LightingFlag |= subShader->m_LightingFlag;
    }
    // -1 means the shader has no limit of its own. Any other value replaces the global limit, even
    // when it is higher.
    const int limit = m_MaximumLOD != -1 ? m_MaximumLOD : GetGlobalMaximumLOD();
    m_ActiveSubShader = -1;
    const core::string& pipeline = GetCurrentRenderPipelineName();
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        m_PerPathSubShader[path] = -1;
        for (int i = 0; i < GetSubShaderCount(); ++i)
        {
            const SubShader& subShader = GetSubShader(i);
            // Sub-shaders that are empty, above the LOD limit or tagged for another pipeline are
            // skipped. One without a pipeline tag fits any pipeline.
            if (subShader.m_Passes.empty() || subShader.m_LOD > limit)
                continue;
            const auto tag = subShader.m_Tags.find(kShaderTagRenderPipeline);
            if (tag != subShader.m_Tags.end() && ShaderTagID::GetName(tag->second) != pipeline)
                continue;
            // The first eligible sub-shader becomes the active one, whether or not it serves the
            // current path. This is settled in the round for path 0.
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = i;
            if ((subShader.m_PathMask & (1 << path)) != 0)
            {
                m_PerPathSubShader[path] = i;
                break;
            }
        }
    }
    // Earlier sub-shaders take precedence over later ones across paths. If path 0 uses sub-shader
    // 0 and path 2 uses sub-shader 1, path 2 is cleared to -1 because 0 < 1; if both use
    // sub-shader 0, both stay. Paths 0 and 1 are not cleared here.
    for (int j = 2; j < kRenderPathCount; ++j)
    {
        if (m_PerPathSubShader[j] == -1)
            continue;
        for (int k = 0; k < j; ++k)
        {
            if (m_PerPathSubShader[k] != -1 && m_PerPathSubShader[k] < m_PerPathSubShader[j])
            {
                m_PerPathSubShader[j] = -1;
                break;
            }
        }
    }
    // With nothing eligible, index 0 is used regardless of LOD and pipeline. The shader may have
    // no sub-shaders, so the index is checked again below.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    // Reset first, so that values from an earlier choice do not survive when the new active
    // sub-shader lacks the tags.
    m_Queue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (m_ActiveSubShader < GetSubShaderCount())
    {
        const SubShader& active = GetActiveSubShader();
        int queue = kDefaultRenderQueue;
        if (ParseQueueTag(active.m_Tags, shaderName, &queue))
            m_Queue = queue;
        m_IgnoreProjector = TagIs(active.m_Tags, kShaderTagIgnoreProjector, "true");
        if (TagIs(active.m_Tags, kShaderTagDisableBatching, "true"))
            m_DisableBatching = 1;
        else if (TagIs(active.m_Tags, kShaderTagDisableBatching, "LodFading"))
            m_DisableBatching = 2;
    }
}

// Moves rejected sub-shaders to m_RemovedSubShaders instead of deleting them, so pointers to them
// hold until PurgeRemovedSubShaders. Indices stored by ChooseActiveSubShader refer to the old
// list, so the choice has to be made again.
void RuntimeShader::RemoveUnsupportedSubShaders(const char* shaderName)
{
    std::vector<SubShader*> removed;
    // Going backwards keeps the positions still to be visited unchanged by an erase. Inserting at
    // the front of `removed` restores the original order.
    for (int i = GetSubShaderCount() - 1; i >= 0; --i)
    {
        SubShader* subShader = m_SubShaders[static_cast<size_t>(i)];
        if (subShader->RemoveUnsupportedPasses(shaderName))
            continue;
        removed.insert(removed.begin(), subShader);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
    m_RemovedSubShaders.insert(m_RemovedSubShaders.end(), removed.begin(), removed.end());
}

// Runs the support check once more before deleting, so no pointer to a rejected sub-shader may be
// in use when this is called.
void RuntimeShader::PurgeRemovedSubShaders(const char* shaderName)
{
    RemoveUnsupportedSubShaders(shaderName);
    for (SubShader* subShader : m_RemovedSubShaders)
        delete subShader;
    m_RemovedSubShaders.clear();
}

// Prepares device states for one key in all passes of all sub-shaders, not just the active one, so
// a later change of the active sub-shader finds them ready.
void RuntimeShader::ResolveStates(int32_t stateKey, const ShaderPropertySheet* materialSheet,
                                  const ShaderPropertySheet* globalSheet)
{
    for (SubShader* subShader : m_SubShaders)
    {
        for (Pass* pass : subShader->m_Passes)
            ResolveDeviceStates(pass->m_State, stateKey, materialSheet, globalSheet);
    }
}
} // namespace Glimstack
