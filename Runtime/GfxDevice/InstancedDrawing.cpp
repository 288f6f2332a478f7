// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Instanced draws of the script and command-buffer path: buffer sizing, the per-instance fill job and the draw
// loop. The layout and the capability flags are in Instancing.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
constexpr uint32_t kInstanceBucket = 32;
constexpr uint32_t kBoundSizeRounding = 2048;
// Size of the stack arrays that hold names, sizes and pointers per buffer. DrawAPI,
// DrawRenderLoopBatch and PrepareForWarmup refuse a layout with more buffers before they call
// SetupInstancingBuffers, which does not check.
constexpr int kMaxInstancingBuffers = 64;

// The engine option "log-instanced-draws": every instanced draw is logged with its instance and index counts, so
// that a player run shows how its batches were drawn.
const BootConfigBoolParameter s_LogInstancedDraws("log-instanced-draws", false);

void DrawInstanced(GfxDevice& device, const DrawBuffersRange& range, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                   const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration)
{
    if (s_LogInstancedDraws())
        KORVA_LOG("GfxDevice: instanced draw of %u instances, %u indices", range.instanceCount, range.indexCount);
    device.DrawBuffersFromIndexBuffer(indexBuffer, vertexBuffers, strides, vertexBufferCount, &range, 1, declaration);
}

// How many consecutive properties, starting with this built-in, can be written as one block when
// the layout's group mask allows it. Three four-component members from kInstancingSHAr make 12
// values; two matrices from kInstancingObjectToWorld make 32. A result of 1 means that no group
// starts here.
int GroupLength(int builtin)
{
    switch (builtin)
    {
    case kInstancingSpriteFlip:
        return 2;
    case kInstancingSHAr:
        return 3;
    case 6:
        return 4;
    case kInstancingLightmapST:
        return 2;
    case kInstancingObjectToWorld:
        return 2;
    default:
        return 1;
    }
}

int SheetTypeOfClass(int propertyClass)
{
    return propertyClass == kInstancedScalar   ? kShaderPropFloat
           : propertyClass == kInstancedVector ? kShaderPropVector
                                               : kShaderPropMatrix;
}

// Truncates toward zero like a float-to-int conversion; values outside the integer range saturate, NaN gives 0.
int32_t TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // The literal 2147483647.0f rounds to 2147483648, so this test catches the positive values
    // that the cast below could not hold. The largest float beneath it, 2147483520, still
    // converts.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Converts `count` floats to the buffer's component type: 4 bytes each for float and integer, 2
// for half. Values go through memcpy, so `destination` needs no particular alignment. Bytes past
// the count stay as they were.
void WriteComponents(uint8_t* destination, int componentType, const float* source, int count)
{
    switch (componentType)
    {
    case kInstancedFloat:
        std::memcpy(destination, source, static_cast<size_t>(count) * 4);
        break;
    case kInstancedHalf:
        for (int c = 0; c < count; ++c)
        {
            const uint16_t half = Instancing::FloatToHalf(source[c]);
            std::memcpy(destination + 2 * c, &half, 2);
        }
        break;
    default:
        for (int c = 0; c < count; ++c)
        {
            const int32_t value = TruncateToInt(source[c]);
            std::memcpy(destination + 4 * c, &value, 4);
        }
        break;
    }
}

// Component totals the writers accept, taken after a group's members have been added up. Integers
// stop at 4, so an integer matrix is refused; 32 passes just for the merged pair of world matrix
// and inverse.
bool IsSupportedShape(int componentType, int components, bool worldMatrixPair)
{
    if (componentType == kInstancedInt)
        return components >= 1 && components <= 4;
    switch (components)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 12:
    case 16:
        return true;
    case 32:
        return worldMatrixPair;
    default:
        return false;
    }
}

// One property read by name: instance k takes element k of the per-draw array while there is one, else the
// material's value, else zeros.
void WriteByName(const InstancedProperty& property, uint8_t* base, uint32_t first, uint32_t count,
                 const ShaderPropertySheet* perDraw, const ShaderPropertySheet* defaults)
{
    static const float kZeros[16] = {};
    const int type = SheetTypeOfClass(property.Class());
    const int elementFloats = GetShaderPropertyElementSize(type) / 4;
    // The smaller of the two widths, so that reading stays inside one source element. A property
    // with more components than its sheet element has floats gets those floats, and its remaining
    // bytes are not written.
    const int components = std::min<int>(property.componentCount, elementFloats);
    const int index = perDraw != nullptr ? perDraw->FindPropertyIndex(type, property.name) : -1;
    const uint32_t arraySize = index >= 0 ? static_cast<uint32_t>(perDraw->GetArraySize(index)) : 0;
    const float* fallback = kZeros;
    if (defaults != nullptr)
    {
        const int defaultIndex = defaults->FindPropertyIndex(type, property.name);
        if (defaultIndex >= 0)
            fallback = static_cast<const float*>(defaults->GetValueData(defaultIndex));
    }
    // `k` is the instance's number in the whole draw, `j` its slot in this buffer. With `first` at
    // 500, slot 0 takes array element 500; if the array has 600 elements, slots from 100 up take
    // the fallback.
    for (uint32_t j = 0; j < count; ++j)
    {
        const uint32_t k = first + j;
        const float* source =
            k < arraySize ? static_cast<const float*>(perDraw->GetValueData(index)) + k * elementFloats : fallback;
        WriteComponents(base + static_cast<size_t>(j) * property.stride, property.ComponentType(), source, components);
    }
}

// What DrawAPIFillJob needs once DrawAPI has moved on. The property list and buffer pointers are
// copied, and copying `args` takes a reference on the per-draw sheet. `defaults` stays a plain
// pointer, so the layout's default sheet must outlive the job.
struct InstanceBufferJobData
{
    InstanceBufferJobData(const InstancingLayout& layout, void* const* data, uint32_t firstInstance, uint32_t instanceCount,
                          const Instancing::DrawAPIArgs& drawArgs)
        : properties(layout.m_Properties, kMemTempJobAlloc), groupMask(layout.m_GroupMask), bufferData(kMemTempJobAlloc),
          first(firstInstance), count(instanceCount), defaults(layout.m_DefaultSheet), args(drawArgs)
    {
        bufferData.assign(data, data + layout.m_Buffers.size());
    }

    dynamic_array<InstancedProperty> properties;
    uint32_t groupMask;
    dynamic_array<void*> bufferData;
    uint32_t first;
    uint32_t count;
    const ShaderPropertySheet* defaults;
    Instancing::DrawAPIArgs args;
};

// The render loop's counterpart. It copies the records of one buffer fill, while `args.nodes` and
// `defaults` still point at the caller's data, which must stay valid and unchanged until the job
// has run.
struct RenderLoopJobData
{
    RenderLoopJobData(const InstancingLayout& layout, void* const* data, uint32_t instanceCount,
                      const Instancing::RenderLoopArgs& loopArgs, const Instancing::InstanceRecord* firstRecord)
        : properties(layout.m_Properties, kMemTempJobAlloc), groupMask(layout.m_GroupMask), bufferData(kMemTempJobAlloc),
          count(instanceCount), defaults(layout.m_DefaultSheet), args(loopArgs), records(kMemTempJobAlloc)
    {
        bufferData.assign(data, data + layout.m_Buffers.size());
        records.assign(firstRecord, firstRecord + static_cast<size_t>(instanceCount) * loopArgs.recordsPerInstance);
        // Repointed after the copy, so record 0 of the job belongs to the first instance of this
        // fill and the job no longer reads the caller's record array.
        args.records = records.data();
    }

    dynamic_array<InstancedProperty> properties;
    uint32_t groupMask;
    dynamic_array<void*> bufferData;
    uint32_t count;
    const ShaderPropertySheet* defaults;
    Instancing::RenderLoopArgs args;
    dynamic_array<Instancing::InstanceRecord> records;
};

// Owns `userData` and deletes it after filling, so whoever starts the job must not touch it
// afterwards, whether it ran on a worker or inline.
void RenderLoopFillJob(void* userData)
{
    auto* job = static_cast<RenderLoopJobData*>(userData);
    Instancing::WriteRenderLoopInstances(job->properties.data(), static_cast<int>(job->properties.size()), job->groupMask,
                                         job->bufferData.data(), job->count, job->defaults, job->args);
    KORVA_DELETE(job, kMemTempJobAlloc);
}

// Picks the sheet by sub-key: with firstSubmesh 2 and 3 sheets, sub-keys 2 to 4 select sheets 0 to
// 2 and others fall back to the renderer's sheet. An entry inside the range is returned even when
// null; FindInstanceProperty skips a null sheet.
const ShaderPropertySheet* RendererSheetOf(const Instancing::InstancingRenderNode& node, uint32_t subKey)
{
    if (node.submeshSheets != nullptr)
    {
        const int index = static_cast<int>(subKey) - node.firstSubmesh;
        if (index >= 0 && index < node.submeshSheetCount)
            return node.submeshSheets[index];
    }
    return node.rendererSheet;
}

// Deleting the job also destroys its copy of the arguments, which drops a reference on the
// per-draw sheet, so that release can happen on a worker thread.
void DrawAPIFillJob(void* userData)
{
    auto* job = static_cast<InstanceBufferJobData*>(userData);
    Instancing::WriteDrawAPIInstances(job->properties.data(), static_cast<int>(job->properties.size()), job->groupMask,
                                      job->bufferData.data(), job->first, job->count, job->defaults, job->args);
    KORVA_DELETE(job, kMemTempJobAlloc);
}
} // namespace

namespace Instancing
{
// Copies the optional light probe blocks and notes them in `presence` as 1, 2 and 4. A bit set in
// `exclusionMask` stops WriteDrawAPIInstances from merging the group that starts at that built-in;
// 0x802 sets bits 1 and 11 from the outset.
DrawAPIArgs::DrawAPIArgs(const ShaderPropertySheet* sheet, const LightProbeValues* values)
    : exclusionMask(0x802), perDrawSheet(sheet), firstBlock{}, secondBlock{}, occlusion{}, callerValue(0), presence(0)
{
    secondBlock[15] = 1.0f; // the default second block ends with (0, 0, 0, 1)
    if (perDrawSheet != nullptr)
        perDrawSheet->AddRef();
    if (values != nullptr)
    {
        callerValue = values->callerValue;
        if (values->firstBlock != nullptr)
        {
            std::memcpy(firstBlock, values->firstBlock, sizeof(firstBlock));
            presence |= 1;
        }
        if (values->secondBlock != nullptr)
        {
            std::memcpy(secondBlock, values->secondBlock, sizeof(secondBlock));
            presence |= 2;
        }
        if (values->occlusion != nullptr)
        {
            std::memcpy(occlusion, values->occlusion, sizeof(occlusion));
            presence |= 4;
            // Occlusion values override the caller's number, so this has to come after
            // `callerValue` was copied above.
            callerValue = -1;
        }
    }
    // Without a block there is nothing to write as a whole, so the group stays split and its
    // members are read by name from the sheets.
    if ((presence & 1) == 0)
        exclusionMask |= 1u << kInstancingSHAr;
    if ((presence & 2) == 0)
        exclusionMask |= 1u << 6;
}

// Written out because of the reference count: a memberwise copy would share the sheet pointer
// without AddRef, and both destructors would then release it.
DrawAPIArgs::DrawAPIArgs(const DrawAPIArgs& other)
    : exclusionMask(other.exclusionMask), perDrawSheet(other.perDrawSheet), callerValue(other.callerValue),
      presence(other.presence)
{
    std::memcpy(firstBlock, other.firstBlock, sizeof(firstBlock));
    std::memcpy(secondBlock, other.secondBlock, sizeof(secondBlock));
    std::memcpy(occlusion, other.occlusion, sizeof(occlusion));
    if (perDrawSheet != nullptr)
        perDrawSheet->AddRef();
}

DrawAPIArgs::~DrawAPIArgs()
{
    if (perDrawSheet != nullptr)
        perDrawSheet->Release();
}

// Sizes the buffers for one fill and returns the memory to write in `outData`. `instanceCount`
// must be at least 1, because the size formula subtracts 1 from an unsigned count. `outSizes`
// covers the real instances, while a per-draw sized layout also gets a bound size in the upper 32
// bits of `ids`, above the buffer name.
void SetupInstancingBuffers(const InstancingLayout& layout, GfxDevice& device, void** outData, uint64_t* ids, int* outSizes,
                            uint32_t instanceCount)
{
    const int bufferCount = static_cast<int>(layout.m_Buffers.size());
    const uint32_t caps = GetCapsFlags();
    const bool perDraw = layout.m_PerDrawSized != 0;
    uint32_t bucketed = instanceCount;
    // Rounded up to a multiple of 32 but capped at the layout's maximum: 33 instances count as 64,
    // or as 50 if the layout holds 50.
    if (perDraw && (caps & kInstancingBucketedSizes) != 0)
        bucketed = std::min(layout.m_MaxInstances, (instanceCount + kInstanceBucket - 1) / kInstanceBucket * kInstanceBucket);

    int oldNames[kMaxInstancingBuffers];
    int newNames[kMaxInstancingBuffers];
    for (int i = 0; i < bufferCount; ++i)
    {
        ids[i] = layout.m_Buffers[static_cast<size_t>(i)];
        oldNames[i] = newNames[i] = static_cast<int>(static_cast<uint32_t>(ids[i]));
        const uint32_t lastIndex = layout.m_LastProperty[static_cast<size_t>(i)];
        if (lastIndex == InstancingLayout::kUnusable)
        {
            outSizes[i] = 0;
            continue;
        }
        const InstancedProperty& last = layout.m_Properties[lastIndex];
        const auto sizeFor = [&last](uint32_t n)
        {
            // The end of the last property in the last instance: 10 instances with stride 80,
            // offset 64 and 4 floats give 9 * 80 + 64 + 16 = 800 bytes. Padding after the last
            // instance is not counted.
            return (n - 1) * last.stride + last.offset +
                   static_cast<uint32_t>(ComponentSize(last.ComponentType())) * last.componentCount;
        };
        outSizes[i] = static_cast<int>(sizeFor(instanceCount));
        if (perDraw)
        {
            // Unless the device takes exact sizes, the bound size is a multiple of 2048. Without
            // bucketing, the 800 bytes above become 2048; with it the same 10 instances count as
            // 32, which gives 2560 and then 4096.
            uint32_t bound = sizeFor(bucketed);
            if ((caps & kInstancingExactBufferSize) == 0)
                bound = (bound + kBoundSizeRounding - 1) / kBoundSizeRounding * kBoundSizeRounding;
            ids[i] = static_cast<uint32_t>(ids[i]) | (static_cast<uint64_t>(bound) << 32);
        }
    }
    if (perDraw)
        device.BindConstantBuffers(oldNames, newNames, bufferCount, static_cast<int>(bucketed));
    device.AllocConstantBufferData(outSizes, bufferCount, outData);
}

// Fills slots 0 to count - 1 with the instances from `first` on. The sources are tried in order:
// light probe blocks shared by all instances, matrices from the per-draw world array, then lookup
// by name. The buffers are not cleared here, so a property skipped with a warning keeps whatever
// the memory held.
void WriteDrawAPIInstances(const InstancedProperty* properties, int propertyCount, uint32_t groupMask, void* const* bufferData,
                           uint32_t first, uint32_t count, const ShaderPropertySheet* defaults, const DrawAPIArgs& args)
{
    const int32_t worldArrayName = GetBuiltinArrayName(kInstancingObjectToWorld);
    const ShaderPropertySheet* perDraw = args.perDrawSheet;
    for (int i = 0; i < propertyCount; ++i)
    {
        const InstancedProperty& property = properties[i];
        int merged = 1;
        int components = property.componentCount;
        // A group is merged when the layout marks it in `groupMask`, the arguments do not exclude
        // it and enough properties follow. Its members may then be written through the first one's
        // offset and stride, which requires them to lie back to back in the buffer.
        if (property.builtin != kInstancingNotBuiltin && GroupLength(property.builtin) > 1 &&
            (groupMask >> property.builtin & 1) != 0 && (args.exclusionMask >> property.builtin & 1) == 0 &&
            i + GroupLength(property.builtin) <= propertyCount)
        {
            merged = GroupLength(property.builtin);
            for (int k = 1; k < merged; ++k)
                components += properties[i + k].componentCount;
        }
        const int type = property.ComponentType();
        const bool worldPair = merged == 2 && property.builtin == kInstancingObjectToWorld;
        if (!IsSupportedShape(type, components, worldPair))
        {
            KORVA_WARNING("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.",
                          FastPropertyName{property.name}.GetName());
            // The loop's own increment passes the first member and this passes the others;
            // otherwise the rest of the group would be visited again one by one.
            i += merged - 1;
            continue;
        }
        uint8_t* base = static_cast<uint8_t*>(bufferData[property.buffer]) + property.offset;
        const auto writeAll = [&](const float* source)
        {
            for (uint32_t j = 0; j < count; ++j)
                WriteComponents(base + static_cast<size_t>(j) * property.stride, type, source, components);
        };

        // Integer properties bypass the blocks and are read by name further down, as is a group
        // that was left unmerged.
        if (type != kInstancedInt)
        {
            if (merged > 1 && property.builtin == kInstancingSHAr && (args.presence & 1) != 0)
            {
                writeAll(args.firstBlock);
                i += merged - 1;
                continue;
            }
            if (merged > 1 && property.builtin == 6 && (args.presence & 2) != 0)
            {
                writeAll(args.secondBlock);
                i += merged - 1;
                continue;
            }
            if (property.builtin == kInstancingProbesOcclusion && (args.presence & 4) != 0)
            {
                writeAll(args.occlusion);
                continue;
            }
        }
        if (property.builtin == kInstancingObjectToWorld || property.builtin == kInstancingWorldToObject)
        {
            // Float matrices of both kinds come from the object-to-world array; a world-to-object
            // property is not looked up under its own name but computed by inversion.
            if (type == kInstancedFloat)
            {
                const int index = perDraw != nullptr ? perDraw->FindPropertyIndex(kShaderPropMatrix, worldArrayName) : -1;
                const uint32_t arraySize = index >= 0 ? static_cast<uint32_t>(perDraw->GetArraySize(index)) : 0;
                for (uint32_t j = 0; j < count; ++j)
                {
                    // An instance past the end of the array gets zeros instead of leftover memory.
                    // Otherwise its matrix starts 16 * k floats into the array, so instance 3
                    // reads from float 48.
                    float values[32] = {};
                    const uint32_t k = first + j;
                    if (k < arraySize)
                    {
                        Matrix4x4f world;
                        std::memcpy(world.m_Data, static_cast<const float*>(perDraw->GetValueData(index)) + 16 * k, 64);
                        Matrix4x4f inverse;
                        Matrix4x4f::InvertAffine(world, inverse);
                        const bool worldFirst = property.builtin == kInstancingObjectToWorld;
                        std::memcpy(values, worldFirst ? world.m_Data : inverse.m_Data, 64);
                        // A merged pair starts with object-to-world, the one of the two built-ins
                        // with a group length of 2, so its second half is the inverse.
                        if (merged == 2)
                            std::memcpy(values + 16, inverse.m_Data, 64);
                    }
                    WriteComponents(base + static_cast<size_t>(j) * property.stride, type, values, components);
                }
                i += merged - 1;
                continue;
            }
            // Float pairs have left the loop body by now and integer matrices fail the shape test,
            // so this reports a pair of half matrices and leaves it unwritten. A single half
            // matrix goes on to the lookup by name.
            if (merged == 2)
            {
                KORVA_WARNING("Instancing: Unhandled property '%s'. Values are undefined.",
                              FastPropertyName{property.name}.GetName());
                i += 1;
                continue;
            }
        }
        // Everything else, merged groups member by member, is read by name.
        for (int k = 0; k < merged; ++k)
        {
            const InstancedProperty& member = properties[i + k];
            WriteByName(member, static_cast<uint8_t*>(bufferData[member.buffer]) + member.offset, first, count, perDraw,
                        defaults);
        }
        i += merged - 1;
    }
}

// Searches the instance's sheet, then the defaults. The result tells where the property was found:
// 0, 1, or 2 for neither. `outIndex` is valid for that sheet alone, so the caller has to read the
// value from the matching one.
int FindInstanceProperty(int32_t name, int propertyClass, const ShaderPropertySheet* sheet, const ShaderPropertySheet* defaults,
                         int* outIndex, int* outOffset)
{
    const int type = SheetTypeOfClass(propertyClass);
    const ShaderPropertySheet* sources[2] = {sheet, defaults};
    for (int s = 0; s < 2; ++s)
    {
        if (sources[s] == nullptr)
            continue;
        const int index = sources[s]->FindPropertyIndex(type, name);
        if (index >= 0)
        {
            *outIndex = index;
            *outOffset = static_cast<int>(sources[s]->GetDescriptor(index) & ShaderPropertySheet::kOffsetMask);
            return s;
        }
    }
    *outIndex = -1;
    *outOffset = 0;
    return 2;
}

// Draws the instances in batches of at most m_MaxInstances. A call without instances counts as
// success; false means that the layout cannot be used. The order inside a batch matters: get
// buffer memory, start the fill, hand the data and its fence to the device, then draw.
bool DrawAPI(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& perDrawSheet,
             const LightProbeValues* lightProbeValues, const DrawSetup& drawSetup, const DrawBuffersRange& range)
{
    if (!layout.IsUsable())
        return false;
    const int bufferCount = static_cast<int>(layout.m_Buffers.size());
    KORVA_FAIL_COND_V(bufferCount > kMaxInstancingBuffers, false, "Instancing: %d instancing buffers in one pass", bufferCount);
    device.SetObjectInvertCulling(false);
    const int worldIndex = perDrawSheet.FindPropertyIndex(kShaderPropMatrix, GetBuiltinArrayName(kInstancingObjectToWorld));
    // The object-to-world array alone decides the instance count, so a sheet without it draws
    // nothing. Other arrays may be shorter; their missing elements come from the defaults or are
    // zero.
    const uint32_t instanceCount = worldIndex >= 0 ? static_cast<uint32_t>(perDrawSheet.GetArraySize(worldIndex)) : 0;
    if (instanceCount == 0)
        return true;
    const DrawAPIArgs args(&perDrawSheet, lightProbeValues);

    // Values the programs read outside the instancing buffers are set once per draw from the first element.
    ShaderPropertySheet constants(kMemTempAlloc);
    // Each batch fills its buffers from slot 0, so the base index stays 0 for the whole call.
    constants.SetFloat(GetBaseInstanceIDName(), 0.0f);
    // Sheet entries are ordered floats, vectors, matrices, which lets the index alone tell the
    // type. Properties that live in the instancing buffers are skipped, because the fill job
    // writes them per instance.
    for (int i = 0; i < perDrawSheet.GetTypeEnd(kShaderPropMatrix); ++i)
    {
        const int32_t name = perDrawSheet.GetName(i);
        if (layout.FindPropertyKind(name) != kInstancedOutsideBuffers)
            continue;
        const auto* value = static_cast<const float*>(perDrawSheet.GetValueData(i));
        if (i < perDrawSheet.GetTypeEnd(kShaderPropFloat))
            constants.SetFloat(name, value[0]);
        else if (i < perDrawSheet.GetTypeEnd(kShaderPropVector))
            constants.SetVector(name, value);
        else
            constants.SetMatrix(name, value);
    }
    for (int i = perDrawSheet.GetTypeStart(kShaderPropTexture); i < perDrawSheet.GetTypeEnd(kShaderPropTexture); ++i)
    {
        const auto* entry = static_cast<const ShaderTextureEntry*>(perDrawSheet.GetValueData(i));
        constants.SetTextureWithID(perDrawSheet.GetName(i), entry->texEnv.textureID, entry->texEnv.dimension,
                                   entry->texEnv.stereoUsage);
    }
    for (int i = perDrawSheet.GetTypeStart(kShaderPropBuffer); i < perDrawSheet.GetTypeEnd(kShaderPropBuffer); ++i)
        constants.SetBuffer(perDrawSheet.GetName(i), *static_cast<const uint32_t*>(perDrawSheet.GetValueData(i)));
    device.ApplyShaderProperties(constants);

    uint64_t ids[kMaxInstancingBuffers];
    int sizes[kMaxInstancingBuffers];
    void* data[kMaxInstancingBuffers];
    int names[kMaxInstancingBuffers];
    for (int i = 0; i < bufferCount; ++i)
        names[i] = static_cast<int>(static_cast<uint32_t>(layout.m_Buffers[static_cast<size_t>(i)]));
    // The layout's maximum is at least 1 (IsUsable), so this loop always advances.
    for (uint32_t first = 0; first < instanceCount; first += layout.m_MaxInstances)
    {
        // 1200 instances with a maximum of 500 make batches of 500, 500 and 200.
        const uint32_t n = std::min(instanceCount - first, layout.m_MaxInstances);
        SetupInstancingBuffers(layout, device, data, ids, sizes, n);
        auto* job = KORVA_NEW(InstanceBufferJobData, kMemTempJobAlloc)(layout, data, first, n, args);
        // A scheduled job signals through this fence while it may still be writing to `data`, so
        // the update below has to receive it. After an inline run the fence is untouched and the
        // data already complete.
        JobFence fence;
        if (IsJobQueueCreated())
            ScheduleJob(&fence, DrawAPIFillJob, job);
        else
            DrawAPIFillJob(job);
        device.UpdateConstantBuffersFromData(&fence, names, sizes, data, bufferCount);
        DrawBuffersRange draw = range;
        draw.instanceCount = n;
        DrawInstanced(device, draw, drawSetup.indexBuffer, drawSetup.vertexBuffers, drawSetup.strides,
                      drawSetup.vertexBufferCount, drawSetup.declaration);
    }
    // SetupInstancingBuffers bound the per-draw sized buffers with an instance count; the same
    // names are bound again with 0 once the last batch is drawn.
    if (layout.m_PerDrawSized != 0)
        device.BindConstantBuffers(names, names, bufferCount, 0);
    return true;
}

} // namespace Instancing

// Fills and uploads buffers for the layout's full instance count without drawing. Returns false
// for an unusable layout and for one whose buffers are not sized per draw.
bool InstancingLayout::PrepareForWarmup(GfxDevice& device) const
{
    if (m_PerDrawSized == 0 || !IsUsable())
        return false;
    const int bufferCount = static_cast<int>(m_Buffers.size());
    KORVA_FAIL_COND_V(bufferCount > kMaxInstancingBuffers, false, "Instancing: %d instancing buffers in one pass", bufferCount);
    uint64_t ids[kMaxInstancingBuffers];
    int sizes[kMaxInstancingBuffers];
    void* data[kMaxInstancingBuffers];
    int names[kMaxInstancingBuffers];
    Instancing::SetupInstancingBuffers(*this, device, data, ids, sizes, m_MaxInstances);
    for (int i = 0; i < bufferCount; ++i)
    {
        names[i] = static_cast<int>(static_cast<uint32_t>(m_Buffers[static_cast<size_t>(i)]));
        // Only the first instance is written: the rest uploads as zeros rather than whatever the block held.
        std::memset(data[i], 0, static_cast<size_t>(sizes[i]));
    }
    // With an empty sheet, instance 0 gets zeros for its float matrices and default values or
    // zeros for what is read by name. `args` is declared after the sheet, so it is destroyed first
    // and gives up its reference while the sheet still exists.
    const ShaderPropertySheet noInstances(kMemTempAlloc);
    const Instancing::DrawAPIArgs args(&noInstances, nullptr);
    Instancing::WriteDrawAPIInstances(m_Properties.data(), static_cast<int>(m_Properties.size()), m_GroupMask, data, 0, 1,
                                      m_DefaultSheet, args);
    JobFence done; // filled on this thread: nothing to wait for
    device.UpdateConstantBuffersFromData(&done, names, sizes, data, bufferCount);
    return true;
}

namespace Instancing
{
// An instance occupies `recordsPerInstance` records: the first names its node in words[0] and its
// sub-key in words[1], later ones carry floats at the offsets in `args`. Unlike in
// WriteDrawAPIInstances, built-ins are not looked up by name: a combination of type and size that
// no branch takes is reported and left unwritten.
void WriteRenderLoopInstances(const InstancedProperty* properties, int propertyCount, uint32_t groupMask, void* const* bufferData,
                              uint32_t count, const ShaderPropertySheet* defaults, const RenderLoopArgs& args)
{
    static const float kZeros[16] = {};
    const uint32_t stride = args.recordsPerInstance;
    const auto nodeOf = [&](uint32_t j) -> const InstancingRenderNode& { return args.nodes[args.records[j * stride].words[0]]; };
    const auto recordFloats = [&](uint32_t j, uint32_t record)
    { return reinterpret_cast<const float*>(args.records[j * stride + record].words); };
    for (int i = 0; i < propertyCount; ++i)
    {
        const InstancedProperty& property = properties[i];
        int merged = 1;
        int components = property.componentCount;
        if (property.builtin != kInstancingNotBuiltin && GroupLength(property.builtin) > 1 &&
            (groupMask >> property.builtin & 1) != 0 && (args.exclusionMask >> property.builtin & 1) == 0 &&
            i + GroupLength(property.builtin) <= propertyCount)
        {
            merged = GroupLength(property.builtin);
            for (int k = 1; k < merged; ++k)
                components += properties[i + k].componentCount;
        }
        const int type = property.ComponentType();
        const char* name = FastPropertyName{property.name}.GetName();
        const bool worldPair = merged == 2 && property.builtin == kInstancingObjectToWorld;
        // Advanced before the checks, so that each `continue` below skips the whole group. From
        // here on `i` may point at the group's last member, so the code uses `property` instead.
        i += merged - 1;
        if (!IsSupportedShape(type, components, worldPair))
        {
            KORVA_WARNING("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", name);
            continue;
        }
        uint8_t* base = static_cast<uint8_t*>(bufferData[property.buffer]) + property.offset;
        const auto destination = [&](uint32_t j) { return base + static_cast<size_t>(j) * property.stride; };

        if (property.builtin == kInstancingNotBuiltin)
        {
            const int sheetType = SheetTypeOfClass(property.Class());
            const int elementFloats = GetShaderPropertyElementSize(sheetType) / 4;
            // Looked up again for each instance, as neighbours in a batch can have different
            // sheets: the node's sheet first, then the layout's defaults, then zeros.
            for (uint32_t j = 0; j < count; ++j)
            {
                const InstancingRenderNode& node = nodeOf(j);
                const ShaderPropertySheet* sheet = RendererSheetOf(node, args.records[j * stride].words[1]);
                int index = -1, offset = 0;
                const int found = FindInstanceProperty(property.name, property.Class(), sheet, defaults, &index, &offset);
                const float* source = found == 0   ? static_cast<const float*>(sheet->GetValueData(index))
                                      : found == 1 ? static_cast<const float*>(defaults->GetValueData(index))
                                                   : kZeros;
                WriteComponents(destination(j), type, source, std::min(components, elementFloats));
            }
            continue;
        }

        const int entry = property.builtin;
        const bool isFloat = type == kInstancedFloat;
        const bool isHalf = type == kInstancedHalf;
        bool handled = false;
        if (entry == kInstancingLODFade && merged == 1 && components == 2 && isFloat)
        {
            for (uint32_t j = 0; j < count; ++j)
            {
                const float x = std::fabs(nodeOf(j).lodFade);
                // The second value is the fade cut down to sixteenths: 0.3 gives trunc(4.8) / 16 =
                // 0.25. The cap at 15 keeps it below 1, so a fade of 1.0 gives 0.9375.
                const float values[2] = {x, std::min(std::trunc(16.0f * x), 15.0f) / 16.0f};
                WriteComponents(destination(j), type, values, 2);
            }
            handled = true;
        }
        else if ((entry == kInstancingSpriteFlip || entry == kInstancingSpriteColor) && (isFloat || isHalf) &&
                 ((merged == 2 && components == 6) || (merged == 1 && components == (entry == kInstancingSpriteFlip ? 2 : 4))))
        {
            // Limits the warning to one per property and call. Slots of nodes that are not sprites
            // stay unwritten, while the sprites in the same batch are still filled.
            bool warned = false;
            for (uint32_t j = 0; j < count; ++j)
            {
                const InstancingRenderNode& node = nodeOf(j);
                if (!node.isSprite)
                {
                    if (!warned)
                        ReportFormattedLogMessage(kLogModeWarning, node.instanceID, 0, __LINE__,
                                                  "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite "
                                                  "renderers. Values are undefined.");
                    warned = true;
                    continue;
                }
                // Flip 0 becomes 1 and flip 1 becomes -1. The array follows the merged order, so a
                // merged write takes all 6 values, a flip alone the first 2, and a colour alone
                // the 4 that start at index 2.
                const float values[6] = {1.0f - 2.0f * node.flipX, 1.0f - 2.0f * node.flipY, node.spriteColor[0],
                                         node.spriteColor[1],      node.spriteColor[2],      node.spriteColor[3]};
                WriteComponents(destination(j), type, entry == kInstancingSpriteFlip ? values : values + 2, components);
            }
            handled = true;
        }
        else if (entry >= kInstancingSHAr && entry <= kInstancingSHC && (isFloat || isHalf) &&
                 ((merged == 1 && components == 4) || (merged == 3 && components == 12) || (merged == 4 && components == 16)))
        {
            // The records follow the order of the built-in entries, one for each, so a group reads
            // on from the record of its first entry: entry 6 lies 3 records after `shOffset`, and
            // its merged 16 components run through the next three records.
            for (uint32_t j = 0; j < count; ++j)
                WriteComponents(destination(j), type,
                                recordFloats(j, args.shOffset + static_cast<uint32_t>(entry - kInstancingSHAr)), components);
            handled = true;
        }
        else if (entry == kInstancingProbesOcclusion && components == 4 && (isFloat || isHalf))
        {
            for (uint32_t j = 0; j < count; ++j)
                WriteComponents(destination(j), type, recordFloats(j, args.occlusionOffset), 4);
            handled = true;
        }
        else if ((entry == kInstancingLightmapST || entry == kInstancingDynamicLightmapST) && isFloat &&
                 ((merged == 1 && components == 4) || (merged == 2 && components == 8)))
        {
            // The record for kInstancingLightmapST comes first and the one for
            // kInstancingDynamicLightmapST right after it, so a merged pair reads both in one go.
            for (uint32_t j = 0; j < count; ++j)
                WriteComponents(destination(j), type,
                                recordFloats(j, args.lightmapOffset + static_cast<uint32_t>(entry - kInstancingLightmapST)),
                                components);
            handled = true;
        }
        else if ((entry == kInstancingObjectToWorld || entry == kInstancingWorldToObject) && isFloat &&
                 ((merged == 1 && components == 16) || (merged == 2 && components == 32)))
        {
            for (uint32_t j = 0; j < count; ++j)
            {
                const Matrix4x4f& world = nodeOf(j).worldMatrix;
                Matrix4x4f inverse;
                Matrix4x4f::InvertAffine(world, inverse);
                // Both halves are filled in any case. A single property takes the first 16 values,
                // the world matrix or its inverse; a merged pair takes all 32, world matrix first.
                float values[32];
                std::memcpy(values, entry == kInstancingObjectToWorld ? world.m_Data : inverse.m_Data, 64);
                std::memcpy(values + 16, inverse.m_Data, 64);
                WriteComponents(destination(j), type, values, components);
            }
            handled = true;
        }
        if (!handled)
            KORVA_WARNING("Instancing: Unhandled property '%s'. Values are undefined.", name);
    }
}

// Packs instances of differing state into shared buffers, then issues one draw for each run of
// equal state and selects the run's slots through the base instance value. An empty batch succeeds
// if the layout is usable.
bool DrawRenderLoopBatch(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                         const InstanceRecord* records, uint32_t recordCount, void* userArg, PrepareInstancedNode prepareNode)
{
    if (!layout.IsUsable() || recordCount == 0)
        return layout.IsUsable();
    const int bufferCount = static_cast<int>(layout.m_Buffers.size());
    KORVA_FAIL_COND_V(bufferCount > kMaxInstancingBuffers, false, "Instancing: %d instancing buffers in one pass", bufferCount);

    RenderLoopArgs args;
    args.nodes = nodes;
    const uint32_t mask = layout.m_BuiltinMask;
    // These offsets must match how `records` was written: 7 records for entries 3 to 9, then 1 for
    // occlusion, then 2 for lightmaps, each part present when the layout's mask has one of its
    // entries. With all three parts an instance grows by 10 records.
    if ((mask & 0x3F8u) != 0) // entries 3..9
    {
        args.shOffset = args.recordsPerInstance;
        args.recordsPerInstance += 7;
    }
    if ((mask & (1u << kInstancingProbesOcclusion)) != 0)
        args.occlusionOffset = args.recordsPerInstance++;
    if ((mask & ((1u << kInstancingLightmapST) | (1u << kInstancingDynamicLightmapST))) != 0)
    {
        args.lightmapOffset = args.recordsPerInstance;
        args.recordsPerInstance += 2;
    }
    // The division drops a trailing incomplete instance.
    const uint32_t instanceCount = recordCount / args.recordsPerInstance;
    const auto nodeIndex = [&](uint32_t i) { return records[i * args.recordsPerInstance].words[0]; };
    const auto subKey = [&](uint32_t i) { return records[i * args.recordsPerInstance].words[1]; };

    const InstancingRenderNode& firstNode = nodes[nodeIndex(0)];
    // The first node alone supplies the culling flag, or the world matrix when the buffers carry
    // none, so the nodes of a batch have to agree on these.
    if ((mask & ((1u << kInstancingObjectToWorld) | (1u << kInstancingWorldToObject))) != 0)
        device.SetObjectInvertCulling((firstNode.transformType & 4) != 0);
    else
        device.SetWorldMatrixAndType(firstNode.worldMatrix, firstNode.transformType);

    ShaderPropertySheet constants(kMemTempAlloc);
    const int32_t baseName = GetBaseInstanceIDName();
    constants.SetFloat(baseName, 0.0f);

    uint64_t ids[kMaxInstancingBuffers];
    int sizes[kMaxInstancingBuffers];
    void* data[kMaxInstancingBuffers];
    int names[kMaxInstancingBuffers];
    for (int i = 0; i < bufferCount; ++i)
        names[i] = static_cast<int>(static_cast<uint32_t>(layout.m_Buffers[static_cast<size_t>(i)]));

    uint32_t drawFirst = 0;
    bool prepared = false;
    PreparedInstancedDraw draw;
    uint32_t i = 0;
    while (i < instanceCount)
    {
        // A run: instances sharing the per-renderer state key and the sub-key, within one draw.
        const bool startsDraw = i == 0 || i - drawFirst >= layout.m_MaxInstances;
        if (startsDraw)
            drawFirst = i;
        const InstancingRenderNode& node = nodes[nodeIndex(i)];
        // Compared with the previous instance even across a buffer boundary, so a run cut off by
        // the maximum continues with the draw already prepared, without another callback.
        const bool stateChanged = i == 0 || node.stateKey != nodes[nodeIndex(i - 1)].stateKey || subKey(i) != subKey(i - 1);
        uint32_t runEnd = i + 1;
        // With a maximum of 4, six alike instances give the runs 0 to 3 and 4 to 5. States A, A, B
        // within one buffer give the runs 0 to 1 and 2.
        while (runEnd < instanceCount && runEnd - drawFirst < layout.m_MaxInstances &&
               nodes[nodeIndex(runEnd)].stateKey == node.stateKey && subKey(runEnd) == subKey(i))
            ++runEnd;
        const uint32_t position = i - drawFirst;
        if (startsDraw)
        {
            // Covers the instances up to the maximum whatever their state, so later runs within
            // this buffer need no further upload.
            const uint32_t n = std::min(layout.m_MaxInstances, instanceCount - i);
            SetupInstancingBuffers(layout, device, data, ids, sizes, n);
            auto* job = KORVA_NEW(RenderLoopJobData, kMemTempJobAlloc)(
                layout, data, n, args, records + static_cast<size_t>(i) * args.recordsPerInstance);
            JobFence fence;
            if (IsJobQueueCreated())
                ScheduleJob(&fence, RenderLoopFillJob, job);
            else
                RenderLoopFillJob(job);
            device.UpdateConstantBuffersFromData(&fence, names, sizes, data, bufferCount);
        }
        // A refusal holds until the state changes again. Refused instances still occupy their
        // slots, which keeps the positions of the others right. Without a callback nothing is
        // drawn.
        if (stateChanged)
            prepared = prepareNode != nullptr && prepareNode(node, userArg, subKey(i), &draw);
        if (prepared)
        {
            // The run's first slot plus a half: a run that starts at slot 7 passes 7.5, which
            // truncates to 7.
            constants.SetFloat(baseName, static_cast<float>(position) + 0.5f);
            device.ApplyShaderProperties(constants);
            // `draw` may serve later runs as well, so the instance count goes into a copy of its
            // range.
            DrawBuffersRange range = draw.range;
            range.instanceCount = runEnd - i;
            DrawInstanced(device, range, draw.setup.indexBuffer, draw.setup.vertexBuffers, draw.setup.strides,
                          draw.setup.vertexBufferCount, draw.setup.declaration);
        }
        i = runEnd;
    }
    if (layout.m_PerDrawSized != 0)
        device.BindConstantBuffers(names, names, bufferCount, 0);
    return true;
}
} // namespace Instancing
