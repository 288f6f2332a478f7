// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// Holds compute shaders as variants per renderer and turns values set by name into the constant
// bytes, binding tables and dirty mask that the device receives at dispatch. SelectVariant picks a
// variant and ApplyVariant rebuilds the kernel state from it, discarding earlier values, so values
// are set after selection. At dispatch, PrepareDispatch fills inputs without an explicit value
// from the global sheet, validates the kernel and uploads. ComputeBuffer pairs a device buffer
// with an ID that shaders bind by, and links its instances in a list headed by a static here.
constinit ComputeTextureLookup s_TextureLookup = nullptr;
// Head of the doubly linked list of ComputeBuffer objects, newest first; null when none exists.
constinit ComputeBuffer* s_FirstBuffer = nullptr;

// Gates both dispatch and buffer creation: without the bit PrepareDispatch fails with an error,
// while a ComputeBuffer is still constructed but gets no device buffer.
bool SupportsCompute()
{
    return (GetGraphicsCaps().shaderFeatures & (1u << 14)) != 0;
}

bool IsOpenGLKind(int kind)
{
    return kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore;
}

// Splits levels into 1 to 4 and everything else. GetCompatibleVariant falls back only within one
// group, so a request for level 5 never ends up with a variant of level 4.
bool IsLowLevelFamily(int level)
{
    return level >= 1 && level <= 4;
}
} // namespace

// Installs the function SetTextureParam uses to turn an ID into a Texture. With null installed no
// texture is found, so the memoryless check is skipped and a random write bind that requires the
// usage flag is refused.
void SetComputeTextureLookup(ComputeTextureLookup lookup)
{
    s_TextureLookup = lookup;
}

ComputeShader::ComputeShader(MemLabelId label) : NamedObject(label), m_ConstantData(label) {}

ComputeShader::~ComputeShader()
{
    ReleaseDeviceResources();
}

// Destroys the current variant's constant buffers and the programs made by CreateKernelProgram.
// Program pointers that arrived inside a variant given to AddVariant are not put in the owned list
// and are not destroyed here. Without a device nothing is touched.
void ComputeShader::ReleaseDeviceResources()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_Current >= 0)
        device.DestroyComputeConstantBuffers(static_cast<int>(m_Variants[static_cast<size_t>(m_Current)].constantBuffers.size()),
                                             m_BufferIDs);
    for (ComputeProgram*& program : m_OwnedPrograms)
        device.DestroyComputeProgram(program);
    m_OwnedPrograms.clear();
}

namespace
{
// The kernel state tables have fixed sizes: tables past them would be written out of bounds.
bool FitsKernelState(const ComputeShaderVariant& variant)
{
    // ApplyVariant indexes its offset, size and ID tables, and a local array, by constant buffer
    // number, so this limit protects those as well as the kernel state.
    bool fits = variant.constantBuffers.size() <= static_cast<size_t>(kMaxComputeConstantBuffers);
    for (const ComputeShaderKernel& kernel : variant.kernels)
    {
        fits = fits && kernel.textures.size() <= static_cast<size_t>(kMaxComputeTextures) &&
               kernel.samplers.size() <= static_cast<size_t>(kMaxComputeSamplers) &&
               kernel.buffers.size() <= static_cast<size_t>(kMaxComputeBuffers) &&
               kernel.randomWriteTargets.size() <= static_cast<size_t>(kMaxComputeRandomWriteTargets) &&
               kernel.constantBuffers.size() <= static_cast<size_t>(kMaxComputeConstantBuffers);
    }
    for (const ComputeShaderCB& buffer : variant.constantBuffers)
    {
        // A parameter must lie wholly inside its buffer: 16 bytes at offset 12 need a buffer of at
        // least 28. SetValueParam depends on this to keep a write out of the neighbouring buffer,
        // since all buffers share one block of bytes.
        for (const ComputeShaderParam& param : buffer.params)
            fits = fits && param.offset >= 0 && param.offset + param.GetByteSize() <= buffer.size;
    }
    return fits;
}
} // namespace

// Stores a copy without selecting it. A variant that does not fit is refused whole. Growing
// m_Variants can move its elements, so a reference obtained from GetCompatibleVariant must not be
// kept across this call.
bool ComputeShader::AddVariant(const ComputeShaderVariant& variant)
{
    if (!FitsKernelState(variant))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Compute shader (%s): binding tables exceed the supported limits", GetName());
        return false;
    }
    m_Variants.push_back(variant);
    return true;
}

// Creates the device program for one kernel and takes over the binding lists the device resolves
// for it. On a bad index, a missing device, a failed creation or tables that are too large it
// returns false and the variant keeps its former program and lists.
bool ComputeShader::CreateKernelProgram(size_t variantIndex, size_t kernelIndex, const uint8_t* code, size_t size)
{
    if (variantIndex >= m_Variants.size() || kernelIndex >= m_Variants[variantIndex].kernels.size() || !IsGfxDevice())
        return false;
    ComputeShaderVariant& variant = m_Variants[variantIndex];
    ComputeShaderKernel& kernel = variant.kernels[kernelIndex];
    GfxDevice& device = GetGfxDevice();
    ComputeProgram* program = device.CreateComputeProgram(code, size);
    if (program == nullptr)
        return false;
    // Resolve into copies: a program whose tables do not fit leaves the variant as it was.
    ComputeShaderVariant resolved = variant;
    ComputeShaderKernel& target = resolved.kernels[kernelIndex];
    // Resolving can change the kernel's lists and the constant buffers shared by the whole
    // variant, so the limits are checked again on the result even though AddVariant checked the
    // original.
    device.ResolveComputeProgramResources(program, target, resolved.constantBuffers, target.looseParams, false);
    if (!FitsKernelState(resolved))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Compute shader (%s): kernel %s declares more resources than supported", GetName(),
                           kernel.name.c_str());
        // The new program is not in m_OwnedPrograms yet, so nothing else would destroy it.
        device.DestroyComputeProgram(program);
        return false;
    }
    // The old program is given up only now, after the new one has passed the check. It is
    // destroyed only if the owned list contains it; a pointer that came with the variant is merely
    // replaced.
    if (kernel.program != nullptr)
    {
        auto owned = std::find(m_OwnedPrograms.begin(), m_OwnedPrograms.end(), kernel.program);
        if (owned != m_OwnedPrograms.end())
        {
            device.DestroyComputeProgram(*owned);
            m_OwnedPrograms.erase(owned);
        }
    }
    target.program = program;
    m_OwnedPrograms.push_back(program);
    variant = std::move(resolved);
    // ApplyVariant also clears constant values and bound resources, so after a program is replaced
    // in the current variant they have to be set again.
    if (m_Current == static_cast<int>(variantIndex))
        ApplyVariant(m_Current); // the current kernel tables follow the new lists
    return true;
}

// Finds the variant for a renderer kind and level and adds an empty one if there is none, so it
// always has something to return. The reference points into m_Variants and holds only until that
// vector next grows.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int rendererKind, int level)
{
    bool searchBest = false;
    // Kind 24 is replaced by the kind GetShaderBlobRendererKind reports. For OpenGL kinds the
    // context's own level then replaces the argument and a lower level becomes acceptable; with an
    // explicitly given OpenGL kind only an exact level matches.
    if (rendererKind == 24)
    {
        rendererKind = GetShaderBlobRendererKind();
        searchBest = true;
        if (IsOpenGLKind(rendererKind))
            level = GetGraphicsCaps().gles.contextLevel;
    }
    int found = -1;
    if (IsOpenGLKind(rendererKind))
    {
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = m_Variants[i];
            if (variant.renderer != rendererKind)
                continue;
            if (variant.level == level)
                return m_Variants[i];
            // Keeps the highest level below the requested one within the same group. With variants
            // of levels 5, 6 and 8 and a request for 7, level 5 is taken first, 6 replaces it and
            // 8 is too high. An exact match found later in the list still wins, because it returns
            // at once.
            if (searchBest && IsLowLevelFamily(variant.level) == IsLowLevelFamily(level) && variant.level < level &&
                (found < 0 || variant.level > m_Variants[static_cast<size_t>(found)].level))
                found = static_cast<int>(i);
        }
    }
    else
    {
        // Other renderers ignore the level: the first variant of the right kind is taken.
        for (size_t i = 0; i < m_Variants.size() && found < 0; ++i)
        {
            if (m_Variants[i].renderer == rendererKind)
                found = static_cast<int>(i);
        }
    }
    if (found >= 0)
        return m_Variants[static_cast<size_t>(found)];
    // The placeholder records kind and level, so the same request finds it next time and does not
    // add another. For a non-OpenGL kind it would also be found ahead of a real variant added
    // later, so variants have to be added before one is selected.
    ComputeShaderVariant empty;
    empty.renderer = rendererKind;
    empty.level = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

void ComputeShader::SelectVariant(int rendererKind, int level)
{
    ComputeShaderVariant& variant = GetCompatibleVariant(rendererKind, level);
    // The subtraction gives the index because the reference is an element of m_Variants. An index
    // is kept, not a pointer, so that the selection survives the vector being reallocated.
    ApplyVariant(static_cast<int>(&variant - m_Variants.data()));
}

// Makes a variant current and rebuilds everything derived from it: device constant buffers, zeroed
// constant bytes, binding tables and the sets of names not yet given a value. Values and resources
// set before are lost, even if the same variant is applied again.
void ComputeShader::ApplyVariant(int index)
{
    // The number of buffers to destroy comes from the variant m_Current still names, so this has
    // to happen before m_Current changes.
    if (IsGfxDevice() && m_Current >= 0)
        GetGfxDevice().DestroyComputeConstantBuffers(
            static_cast<int>(m_Variants[static_cast<size_t>(m_Current)].constantBuffers.size()), m_BufferIDs);
    ComputeShaderVariant& variant = m_Variants[static_cast<size_t>(index)];
    m_Current = index;
    // The buffers are packed one after another in a single block: sizes 64, 16 and 32 get offsets
    // 0, 64 and 80, and the block is 112 bytes long.
    int32_t total = 0;
    for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
    {
        m_BufferOffsets[b] = total;
        m_BufferSizes[b] = variant.constantBuffers[b].size;
        total += variant.constantBuffers[b].size;
    }
    m_ConstantData.clear();
    m_ConstantData.resize_initialized(static_cast<size_t>(total), 0);
    // IDs are cleared for all slots, so none from the previous variant remains when there is no
    // device or the new variant has fewer buffers.
    for (uint32_t& id : m_BufferIDs)
        id = 0;
    if (IsGfxDevice() && !variant.constantBuffers.empty())
    {
        uint32_t sizes[kMaxComputeConstantBuffers] = {};
        for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
            sizes[b] = static_cast<uint32_t>(variant.constantBuffers[b].size);
        GetGfxDevice().CreateComputeConstantBuffers(static_cast<int>(variant.constantBuffers.size()), sizes, m_BufferIDs);
    }
    // No buffer counts as changed yet; the first value that differs from the zeroed bytes marks
    // its buffer.
    m_DirtyMask = 0;
    // Starts with each constant parameter of the variant. An explicit SetValueParam takes its name
    // out, and the names left are filled from the globals at each dispatch.
    m_UnsetGlobals.clear();
    for (const ComputeShaderCB& buffer : variant.constantBuffers)
    {
        for (const ComputeShaderParam& param : buffer.params)
            m_UnsetGlobals.insert(param.name);
    }
    m_KernelStates.assign(variant.kernels.size(), ComputeShaderKernelState());
    m_UnsetKernelInputs.assign(variant.kernels.size(), {});
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        for (const ComputeShaderResource& binding : kernel.constantBuffers)
        {
            // The slot is the buffer's position in the variant, not in the kernel's own list,
            // because the IDs, offsets, sizes and dirty bits are indexed that way too. Buffers are
            // matched by name, and one the kernel does not list keeps the default binding.
            for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
            {
                if (variant.constantBuffers[b].name == binding.name)
                    state.constantBufferBindings[b] = binding.bindPoint;
            }
        }
        // Where each input binds: the program's bind points, as the loader or the device's reflection gave them.
        auto bindingOf = [](const ComputeShaderResource& input) {
            return ComputeResourceBinding{input.bindPoint, input.samplerBindPoint, input.counterBindPoint, input.counterOffset};
        };
        for (size_t i = 0; i < kernel.textures.size(); ++i)
            state.textureBindings[i] = bindingOf(kernel.textures[i]);
        for (size_t i = 0; i < kernel.samplers.size(); ++i)
            state.samplerBindings[i] = bindingOf(kernel.samplers[i]);
        for (size_t i = 0; i < kernel.buffers.size(); ++i)
            state.bufferBindings[i] = bindingOf(kernel.buffers[i]);
        for (size_t i = 0; i < kernel.randomWriteTargets.size(); ++i)
            state.randomWriteBindings[i] = bindingOf(kernel.randomWriteTargets[i]);
        state.textureCount = static_cast<int32_t>(kernel.textures.size());
        state.samplerCount = static_cast<int32_t>(kernel.samplers.size());
        state.bufferCount = static_cast<int32_t>(kernel.buffers.size());
        state.randomWriteCount = static_cast<int32_t>(kernel.randomWriteTargets.size());
        // The number stored with a name tells PrepareDispatch what to look up: 4 means a buffer,
        // anything else a texture. Random write targets are not entered here, so being one does
        // not by itself make a name eligible for a global value.
        for (const ComputeShaderResource& texture : kernel.textures)
            m_UnsetKernelInputs[k].emplace(texture.name, 3);
        for (const ComputeShaderResource& buffer : kernel.buffers)
            m_UnsetKernelInputs[k].emplace(buffer.name, 4);
    }
}

// Returns the first parameter with this name over all constant buffers, or null. bufferIndex is
// written only on success, and the pointer refers into the current variant, so it must not outlive
// a change to it.
const ComputeShaderParam* ComputeShader::FindConstantParam(int32_t name, int* bufferIndex) const
{
    if (m_Current < 0)
        return nullptr;
    const ComputeShaderVariant& variant = m_Variants[static_cast<size_t>(m_Current)];
    for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
    {
        for (const ComputeShaderParam& param : variant.constantBuffers[b].params)
        {
            if (param.name == name)
            {
                *bufferIndex = static_cast<int>(b);
                return &param;
            }
        }
    }
    return nullptr;
}

// Copies a value into the constant bytes of the first parameter with this name, or, if no constant
// buffer has it, sends it to the kernels that declare it as a loose parameter. A name nobody
// declares still returns true; false means no current variant, no data or a destination outside
// the block.
bool ComputeShader::SetValueParam(int32_t name, int byteSize, const void* data, bool fromGlobals)
{
    // An explicit value takes the name out of the global refresh, so later dispatches do not
    // overwrite it. ApplyVariant puts the name back.
    if (!fromGlobals)
        m_UnsetGlobals.erase(name);
    if (m_Current < 0 || data == nullptr || byteSize <= 0)
        return false;
    int buffer = -1;
    const ComputeShaderParam* param = FindConstantParam(name, &buffer);
    if (param != nullptr)
    {
        // Declared outside the branch because data points into it until the copy further down.
        std::vector<uint8_t> converted;
        if (fromGlobals && (param->type == 1 || param->type == 4 || param->type == 5))
        {
            // Global values are floats: integer parameters take them truncated.
            converted.resize(static_cast<size_t>(byteSize) & ~size_t{3});
            // Only whole 4-byte values are converted, so 18 bytes would be handled as 16. The
            // fraction is dropped toward zero: 2.9 becomes 2, and -2.9 becomes -2 in a signed
            // parameter.
            for (size_t i = 0; i + 4 <= converted.size(); i += 4)
            {
                float value;
                std::memcpy(&value, static_cast<const uint8_t*>(data) + i, 4);
                if (param->type == 5)
                {
                    const uint32_t asUnsigned = static_cast<uint32_t>(value);
                    std::memcpy(converted.data() + i, &asUnsigned, 4);
                }
                else
                {
                    const int32_t asSigned = static_cast<int32_t>(value);
                    std::memcpy(converted.data() + i, &asSigned, 4);
                }
            }
            data = converted.data();
            byteSize = static_cast<int>(converted.size());
        }
        // The smaller size wins: a 16-byte global vector fills only the first 8 bytes of an 8-byte
        // parameter, and a short value leaves the rest of the parameter as it was.
        const size_t size = static_cast<size_t>(std::min(param->GetByteSize(), byteSize));
        const size_t destination = static_cast<size_t>(m_BufferOffsets[buffer]) + static_cast<size_t>(param->offset);
        KORVA_FAIL_COND_V(destination + size > m_ConstantData.size(), false,
                          "Compute shader (%s): value of property (%s) lies outside its constant buffer", GetName(),
                          FastPropertyName{name}.GetName());
        const uint32_t bit = 1u << buffer;
        // A buffer already marked is copied without comparing, since its bit is set anyway.
        // Otherwise equal bytes leave the bit clear, so setting the same value again does not mark
        // the buffer as changed.
        if ((m_DirtyMask & bit) != 0 || std::memcmp(m_ConstantData.data() + destination, data, size) != 0)
        {
            std::memcpy(m_ConstantData.data() + destination, data, size);
            m_DirtyMask |= bit;
        }
        return true;
    }
    // Loose parameters have no place in m_ConstantData. They go straight to the device, for each
    // kernel that declares the name and not just the one dispatched next.
    const ComputeShaderVariant& variant = m_Variants[static_cast<size_t>(m_Current)];
    for (const ComputeShaderKernel& kernel : variant.kernels)
    {
        for (const ComputeShaderParam& loose : kernel.looseParams)
        {
            if (loose.name == name && IsGfxDevice())
                GetGfxDevice().SetComputeUniform(kernel.program, &loose, static_cast<size_t>(byteSize), data);
        }
    }
    return true;
}

// Binds a texture in one kernel to both the sampled inputs and the random write targets of this
// name. The dimension is stored with it so that ValidateKernel can compare it with what the shader
// declares. Unknown names are accepted without effect.
bool ComputeShader::SetTextureParam(uint32_t kernel, int32_t name, TextureID id, int dimension, bool fromGlobals,
                                    bool requireRandomWrite)
{
    if (kernel >= GetKernelCount())
        return false;
    if (!fromGlobals)
        m_UnsetKernelInputs[kernel].erase(name);
    Texture* texture = (id.m_ID != 0 && s_TextureLookup != nullptr) ? s_TextureLookup(id) : nullptr;
    // A memoryless texture is skipped but reported as success. The slot keeps its former ID, and
    // if that is 0 ValidateKernel rejects the kernel at dispatch.
    if (texture != nullptr && texture->IsMemoryless())
        return true;
    const ComputeShaderKernel& info = m_Variants[static_cast<size_t>(m_Current)].kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    for (size_t i = 0; i < info.textures.size(); ++i)
    {
        if (info.textures[i].name == name)
        {
            state.textureIDs[i] = id.m_ID;
            state.textureDimensions[i] = dimension;
        }
    }
    for (size_t i = 0; i < info.randomWriteTargets.size(); ++i)
    {
        if (info.randomWriteTargets[i].name != name)
            continue;
        // Only a texture that was not created for random writes is refused.
        if (requireRandomWrite && (texture == nullptr || !texture->IsRandomWriteEnabled()))
        {
            KORVA_ERROR("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag set!",
                        static_cast<int>(id.m_ID));
            return false;
        }
        // A random write slot can hold a texture or a buffer, each with its own ID field. The flag
        // says which of the two counts, so it must be set together with the ID; SetBufferParam
        // clears it again.
        state.randomWriteTextureIDs[i] = id.m_ID;
        state.randomWriteDimensions[i] = dimension;
        state.randomWriteFlags[i] |= ComputeShaderKernelState::kTextureBoundFlag;
    }
    return true;
}

// Binds a buffer in one kernel to the first read input of this name and to the random write
// targets that share it. An unknown name changes nothing and returns true.
bool ComputeShader::SetBufferParam(uint32_t kernel, int32_t name, ComputeBufferID id, bool fromGlobals)
{
    if (kernel >= GetKernelCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Kernel index (%i) out of range", static_cast<int>(kernel));
        return false;
    }
    if (!fromGlobals)
        m_UnsetKernelInputs[kernel].erase(name);
    const ComputeShaderKernel& info = m_Variants[static_cast<size_t>(m_Current)].kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    for (size_t i = 0; i < info.buffers.size(); ++i)
    {
        if (info.buffers[i].name == name)
        {
            state.bufferIDs[i] = id.m_ID;
            break;
        }
    }
    for (size_t i = 0; i < info.randomWriteTargets.size(); ++i)
    {
        if (info.randomWriteTargets[i].name == name)
        {
            state.randomWriteBufferIDs[i] = id.m_ID;
            // Without clearing the flag, ValidateKernel would go on checking the texture ID left
            // by an earlier SetTextureParam.
            state.randomWriteFlags[i] &= ~ComputeShaderKernelState::kTextureBoundFlag;
        }
    }
    return true;
}

// Fills each constant parameter without an explicit value, from the device's built-in values or
// from the sheet. The values are passed with fromGlobals set, which leaves the names in
// m_UnsetGlobals, so a global changed later reaches the shader at the next dispatch.
void ComputeShader::SetValuesFromGlobals(const ShaderPropertySheet& globals)
{
    const std::vector<int32_t> unset(m_UnsetGlobals.begin(), m_UnsetGlobals.end());
    BuiltinShaderParamValues* builtins = IsGfxDevice() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr;
    for (int32_t name : unset)
    {
        int buffer = -1;
        const ComputeShaderParam* param = FindConstantParam(name, &buffer);
        if (param == nullptr)
            continue;
        // An arraySize of 0 marks a parameter that is not an array; it takes one element.
        const int wanted = param->arraySize > 0 ? param->arraySize : 1;
        if (IsBuiltinPropertyName(name))
        {
            if (builtins == nullptr)
                continue;
            // A built-in name is an encoded number: the low bits give the slot and the remaining
            // bits say whether it is a vector or a matrix.
            const uint32_t slot = static_cast<uint32_t>(name) & kBuiltinSlotMask;
            const uint32_t kind = static_cast<uint32_t>(name) & ~kBuiltinSlotMask;
            if (kind == kBuiltinVectorIDBit && slot < static_cast<uint32_t>(kBuiltinVectorCount))
            {
                const int count = std::min(wanted, static_cast<int>(GetBuiltinVectorArraySize(static_cast<int>(slot))));
                // Bounds the read a second time by the slots left in the table. If 8 vectors are
                // wanted, the built-in has 6 and only 4 slots remain from this one on, 4 are
                // copied, which is 64 bytes.
                const int available = std::min(count, kBuiltinVectorCount - static_cast<int>(slot));
                SetValueParam(name, 16 * available, builtins->vectors[slot], true);
            }
            else if (kind == kBuiltinMatrixIDBit && slot < static_cast<uint32_t>(kBuiltinMatrixCount))
            {
                const int count = std::min(wanted, static_cast<int>(GetBuiltinMatrixArraySize(static_cast<int>(slot))));
                const int available = std::min(count, kBuiltinMatrixCount - static_cast<int>(slot));
                SetValueParam(name, 64 * available, builtins->matrices[slot].m_Data, true);
            }
            // Built-in names are not looked up in the sheet, even if no value was found for them
            // above.
            continue;
        }
        // Vectors are tried first, then matrices, then floats, and the first hit ends the search.
        // A parameter with two or more rows skips the vector lookup, so a vector of the same name
        // cannot fill a matrix.
        int index = param->rowCount >= 2 ? -1 : globals.FindVectorPropertyIndex(name);
        if (index >= 0)
        {
            SetValueParam(name, 16 * std::min(wanted, globals.GetArraySize(index)), globals.GetValueData(index), true);
            continue;
        }
        index = globals.FindMatrixPropertyIndex(name);
        if (index >= 0)
        {
            SetValueParam(name, 64 * std::min(wanted, globals.GetArraySize(index)), globals.GetValueData(index), true);
            continue;
        }
        index = globals.FindPropertyIndex(kShaderPropFloat, name);
        if (index < 0)
            continue;
        const int count = std::min(wanted, globals.GetArraySize(index));
        if (param->arraySize > 0)
        {
            // A float array is spread to one float per 16-byte element.
            std::vector<float> spread(static_cast<size_t>(count) * 4, 0.0f);
            // Three floats land at indices 0, 4 and 8 of twelve, and 48 bytes are passed on; the
            // gaps stay 0.
            for (int i = 0; i < count; ++i)
                spread[static_cast<size_t>(i) * 4] = static_cast<const float*>(globals.GetValueData(index))[i];
            SetValueParam(name, 16 * count, spread.data(), true);
        }
        else
            SetValueParam(name, 4, globals.GetValueData(index), true);
    }
}

// Checks that the kernel's inputs are bound and have the declared dimension, and stops at the
// first problem. The index must already be in range and a variant selected, which PrepareDispatch
// makes sure of. Samplers are not checked.
bool ComputeShader::ValidateKernel(uint32_t kernel)
{
    const ComputeShaderKernel& info = m_Variants[static_cast<size_t>(m_Current)].kernels[kernel];
    const ComputeShaderKernelState& state = m_KernelStates[kernel];
    const int k = static_cast<int>(kernel);
    // Returns false so that each check can log and leave in one statement. A kernel may be
    // dispatched every frame, hence the message that is logged once.
    auto notSet = [&](int32_t name)
    {
        LogMessageOnce(core::FormatString("Compute shader (%s): Property (%s) at kernel index (%i) is not set", GetName(),
                                          FastPropertyName{name}.GetName(), k),
                       kLogModeError, GetInstanceID());
        return false;
    };
    for (size_t i = 0; i < info.textures.size(); ++i)
    {
        if (state.textureIDs[i] == 0)
            return notSet(info.textures[i].name);
        // A declared dimension of -1 accepts a texture of any dimension.
        if (info.textures[i].dimension != -1 && info.textures[i].dimension != state.textureDimensions[i])
        {
            LogMessageOnce(core::FormatString("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching texture "
                                              "dimension (expected %d, got %d)",
                                              GetName(), FastPropertyName{info.textures[i].name}.GetName(), k,
                                              info.textures[i].dimension, state.textureDimensions[i]),
                           kLogModeError, 0);
            return false;
        }
    }
    for (size_t i = 0; i < info.buffers.size(); ++i)
    {
        if (state.bufferIDs[i] == 0)
            return notSet(info.buffers[i].name);
    }
    for (size_t i = 0; i < info.randomWriteTargets.size(); ++i)
    {
        const ComputeShaderResource& target = info.randomWriteTargets[i];
        // The flag decides which ID must be present. For a buffer slot, an ID of 0 is tolerated
        // only if the target's name contains "_counterBuf".
        if ((state.randomWriteFlags[i] & ComputeShaderKernelState::kTextureBoundFlag) != 0)
        {
            if (state.randomWriteTextureIDs[i] == 0)
                return notSet(target.name);
            if (target.dimension != -1 && target.dimension != state.randomWriteDimensions[i])
            {
                LogMessageOnce(
                    core::FormatString("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching output "
                                       "texture dimension (expected %d, got %d)",
                                       GetName(), FastPropertyName{target.name}.GetName(), k, target.dimension,
                                       state.randomWriteDimensions[i]),
                    kLogModeError, 0);
                return false;
            }
        }
        else if (state.randomWriteBufferIDs[i] == 0 &&
                 std::strstr(FastPropertyName{target.name}.GetName(), "_counterBuf") == nullptr)
            return notSet(target.name);
    }
    return true;
}

// Does everything both dispatch calls share: checks support, kernel index and program, sets the
// program, fills open inputs from the globals, validates and uploads. Nothing is dispatched here.
// On success the dirty bits are still set, and the caller clears them after dispatching.
bool ComputeShader::PrepareDispatch(uint32_t kernel, const ShaderPropertySheet* globals)
{
    if (!SupportsCompute() || !IsGfxDevice())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Platform does not support compute shaders");
        return false;
    }
    if (kernel >= GetKernelCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Kernel index (%i) out of range", static_cast<int>(kernel));
        return false;
    }
    const ComputeShaderVariant& variant = m_Variants[static_cast<size_t>(m_Current)];
    const ComputeShaderKernel& info = variant.kernels[kernel];
    if (info.program == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Kernel at index (%i) is invalid", static_cast<int>(kernel));
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(info.program);
    // A sheet passed by the caller replaces the global context completely; the two are not merged.
    if (globals == nullptr && GetShaderGlobalContext() != nullptr)
        globals = &GetShaderGlobalContext()->properties;
    // Stands in when there is neither a sheet nor a context. Lookups then find nothing, but
    // built-in values still come from the device.
    const ShaderPropertySheet empty;
    const ShaderPropertySheet& sheet = globals != nullptr ? *globals : empty;
    SetValuesFromGlobals(sheet);
    const std::vector<std::pair<int32_t, int>> inputs(m_UnsetKernelInputs[kernel].begin(), m_UnsetKernelInputs[kernel].end());
    for (const auto& input : inputs)
    {
        if (input.second == 4)
        {
            const int offset = sheet.FindBufferOffset(input.first);
            ComputeBufferID id;
            // The sheet stores a buffer as its raw 4-byte ID among the other values. If the name
            // is missing, the default ID is bound, which replaces the one taken from the globals
            // at an earlier dispatch.
            if (offset >= 0)
                std::memcpy(&id.m_ID, sheet.GetValuesBegin() + offset, 4);
            SetBufferParam(kernel, input.first, id, true);
        }
        else
        {
            const ShaderTextureEntry* entry = sheet.FindTextureEntry(input.first);
            TextureID id;
            int dimension = 0;
            if (entry != nullptr)
            {
                id.m_ID = entry->texEnv.textureID;
                dimension = entry->texEnv.dimension;
            }
            // Passed as global, so the name stays open for the next dispatch, and without
            // requiring random write, so a random write target of the same name does not cause a
            // refusal.
            SetTextureParam(kernel, input.first, id, dimension, true, false);
        }
    }
    // Has to come after the globals are filled in, or inputs supplied only by them would be
    // reported as not set.
    if (!ValidateKernel(kernel))
        return false;
    uint32_t offsets[kMaxComputeConstantBuffers];
    uint32_t sizes[kMaxComputeConstantBuffers];
    for (int b = 0; b < kMaxComputeConstantBuffers; ++b)
    {
        offsets[b] = static_cast<uint32_t>(m_BufferOffsets[b]);
        sizes[b] = static_cast<uint32_t>(m_BufferSizes[b]);
    }
    // The count limits the call to the current variant's buffers; table slots beyond it may still
    // hold offsets and sizes of an earlier variant. The dirty mask tells the device which of the
    // buffers have changed.
    device.UpdateComputeConstantBuffers(static_cast<int>(variant.constantBuffers.size()), m_BufferIDs, m_DirtyMask,
                                        m_ConstantData.data(), m_ConstantData.size(), offsets, sizes,
                                        m_KernelStates[kernel].constantBufferBindings);
    device.UpdateComputeResources(&m_KernelStates[kernel]);
    return true;
}

// Clears the bits only of buffers this kernel binds. With buffers 1 and 2 dirty and only buffer 1
// bound, bit 2 stays set, so a kernel that uses buffer 2 still gets its new contents.
void ComputeShader::ClearKernelDirtyBits(uint32_t kernel)
{
    const ComputeShaderKernelState& state = m_KernelStates[kernel];
    for (int b = 0; b < kMaxComputeConstantBuffers; ++b)
    {
        if (state.constantBufferBindings[b] >= 0)
            m_DirtyMask &= ~(1u << b);
    }
}

bool ComputeShader::DispatchComputeShader(uint32_t kernel, int x, int y, int z, const ShaderPropertySheet* globals)
{
    if (!PrepareDispatch(kernel, globals))
        return false;
    // Checked after the preparation, so a kernel that is not ready is reported first. Returning
    // here leaves the dirty bits set, and the next dispatch passes those buffers on as changed
    // again.
    if (x < 1 || y < 1 || z < 1)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Thread group size must be above zero");
        return false;
    }
    GetGfxDevice().DispatchComputeProgram(m_Variants[static_cast<size_t>(m_Current)].kernels[kernel].program, x, y, z);
    ClearKernelDirtyBits(kernel);
    return true;
}

// Works like DispatchComputeShader, but the group counts come from the args buffer at argsOffset,
// so there are no counts to check on this side.
bool ComputeShader::DispatchComputeShaderIndirect(uint32_t kernel, ComputeBufferID args, uint32_t argsOffset,
                                                  const ShaderPropertySheet* globals)
{
    if (!PrepareDispatch(kernel, globals))
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(m_Variants[static_cast<size_t>(m_Current)].kernels[kernel].program, args,
                                                  argsOffset);
    ClearKernelDirtyBits(kernel);
    return true;
}

// ComputeBuffer.

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t typeFlags)
    : m_Count(count), m_Stride(stride), m_TypeFlags(typeFlags)
{
    // Puts the new object at the front of the list. This happens whether or not a device buffer
    // can be created, so walking the list can meet objects without one.
    m_Next = s_FirstBuffer;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    s_FirstBuffer = this;
    CreateGpuBuffer();
}

// Releases the device objects only while a device exists, but leaves the list in any case, so that
// no neighbour keeps a pointer to this object.
ComputeBuffer::~ComputeBuffer()
{
    if (IsGfxDevice())
    {
        if (m_Buffer != nullptr)
            GetGfxDevice().DeleteBuffer(m_Buffer);
        // The ID was created by the real device in CreateGpuBuffer and goes back to the same one.
        if (m_BufferID.m_ID != 0)
            GetRealGfxDevice().FreeComputeBufferID(m_BufferID);
    }
    // Without a predecessor this object is the head, so the static has to move on to the next one.
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_FirstBuffer = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
}

ComputeBuffer* ComputeBuffer::GetFirstBuffer()
{
    return s_FirstBuffer;
}

// Translates the type flags into the target bits of the device's buffer description. For example,
// 0 gives 1 << 2, 2 gives 1 << 4 together with 1 << 2, and 0x104 gives 1 << 5 together with 1 <<
// 6.
uint32_t ComputeBuffer::GetTargetFlags(uint32_t typeFlags)
{
    uint32_t target = 0;
    if ((typeFlags & 1u) != 0)
        target |= 1u << 3;
    if ((typeFlags & 2u) != 0)
        target |= 1u << 4;
    if ((typeFlags & 4u) != 0)
        target |= 1u << 5;
    if ((typeFlags & 0x100u) != 0)
        target |= 1u << 6;
    // Bit 2 is the default and is left out as soon as flag 1 or 0x100 is present.
    if ((typeFlags & 0x101u) == 0)
        target |= 1u << 2;
    return target;
}

// Creates the device buffer for count x stride bytes. Without compute support or a device, or if
// the size overflows, m_Buffer is left as it was, and the other methods do nothing while it is
// null.
void ComputeBuffer::CreateGpuBuffer()
{
    if (!SupportsCompute() || !IsGfxDevice())
        return;
    // count x stride must fit in 64 bits.
    if (m_Stride != 0 && m_Count > UINT64_MAX / m_Stride)
    {
        KORVA_ERROR("ComputeBuffer of %llu elements of %llu bytes is too large", static_cast<unsigned long long>(m_Count),
                    static_cast<unsigned long long>(m_Stride));
        return;
    }
    // An existing ID is kept, so kernels that already bind this buffer by ID go on referring to
    // it.
    if (m_BufferID.m_ID == 0)
        m_BufferID = GetRealGfxDevice().CreateComputeBufferID();
    GfxBufferDesc desc;
    desc.size = m_Count * m_Stride;
    desc.target = GetTargetFlags(m_TypeFlags);
    desc.stride = static_cast<uint32_t>(m_Stride);
    desc.computeBufferID = m_BufferID.m_ID;
    m_Buffer = GetGfxDevice().CreateBuffer(desc);
    if (m_Buffer != nullptr)
        GetGfxDevice().InitializeBuffer(m_Buffer, nullptr, 0);
}

// Uploads whole elements only and ignores a request it cannot place: no data, no device buffer, or
// an offset past the end or not on an element boundary.
void ComputeBuffer::SetData(const void* data, size_t bytes, size_t byteOffset)
{
    if (data == nullptr || bytes == 0 || m_Buffer == nullptr || m_BufferID.m_ID == 0 || m_Stride == 0)
        return;
    // Cannot overflow here, because a device buffer exists only if CreateGpuBuffer accepted this
    // product.
    const uint64_t total = m_Count * m_Stride;
    if (byteOffset >= total || byteOffset % m_Stride != 0)
        return;
    // Cuts the data to the space left and then to whole elements. With 10 elements of 16 bytes and
    // offset 128, 40 bytes become 32, and 20 bytes become 16.
    uint64_t written = std::min<uint64_t>(total - byteOffset, bytes);
    written -= written % m_Stride;
    if (written >= m_Stride)
        GetGfxDevice().SetComputeBufferData(m_BufferID, data, static_cast<size_t>(written), byteOffset);
}

// Takes effect only for buffers created with type flag 2 or 4; for others the call is ignored
// without a message.
void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_Buffer != nullptr && m_BufferID.m_ID != 0 && (m_TypeFlags & 6u) != 0)
        GetGfxDevice().SetComputeBufferCounterValue(m_BufferID, value);
}

// Copies the source's counter into the destination at a byte offset. Both need a device buffer and
// an ID, and the source must have been created with type flag 2 or 4, otherwise nothing is copied.
void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffsetBytes)
{
    if (source == nullptr || destination == nullptr || source->m_Buffer == nullptr || destination->m_Buffer == nullptr ||
        source->m_BufferID.m_ID == 0 || destination->m_BufferID.m_ID == 0)
        return;
    // Only warns; the copy is still requested with the offset as given.
    if (destinationOffsetBytes % 4 != 0)
        KORVA_WARNING("dstOffsetBytes must be a multiple of 4");
    if ((source->m_TypeFlags & 6u) != 0)
        GetGfxDevice().CopyComputeBufferCount(source->m_BufferID, destination->m_BufferID, destinationOffsetBytes);
}
