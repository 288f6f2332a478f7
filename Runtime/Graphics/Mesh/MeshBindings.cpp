// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshBindings.h"

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Exposes native mesh operations to managed code through a table of plain functions that
// RegisterMeshBindings hands to the scripting layer. Apart from creation, a binding first resolves
// the managed object to its native mesh through Self, then forwards to it. Incoming arrays pass
// through ArrayData, which checks their size in bytes before a raw pointer reaches the mesh.
// Outgoing data is gathered in temporary arrays and copied into a new managed array, so the script
// never holds a pointer into mesh memory.
constexpr char kCoreModuleAssembly[] = "KorvaEngine.CoreModule.dll";

Mesh& Self(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Mesh>(self);
}

// The first of `count` elements of `elementSize` bytes in a managed array; null for a null array or no elements.
// An array too small for them (by its own element size) raises ArgumentException rather than being read past.
const void* ArrayData(ScriptingArrayPtr array, uint32_t count, size_t elementSize)
{
    if (array == nullptr || count == 0)
        return nullptr;
    // The check compares bytes, not element types, and works in 64 bits so the products cannot
    // wrap. A managed array of 30 floats offers 120 bytes, which is enough for 10 Vector3f of 12
    // bytes; asking for 11 needs 132 and raises.
    const uint64_t available = static_cast<uint64_t>(ScriptingArrayLength(array)) *
                               ScriptingArrayClassGetElementSize(
                                   ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(array))); // an array is an object
    if (available < static_cast<uint64_t>(count) * elementSize)
        RaiseArgumentException("The array holds fewer than %u elements of %zu bytes", count, elementSize);
    return ScriptingArrayElementAddress(array, 0, elementSize);
}

// The managed value type of `dimension` floats per element.
const char* VectorClassName(int32_t dimension)
{
    // Dimensions outside 2 to 4 give null, which the channel getter turns into a null result.
    switch (dimension)
    {
    case 2:
        return "Vector2";
    case 3:
        return "Vector3";
    case 4:
        return "Vector4";
    default:
        return nullptr;
    }
}

// Runs while the managed object has no native mesh yet, so it does not go through Self. The order
// matters: the mesh gets its default state first, then its wrapper, and is awakened last, once
// both are in place.
void Mesh_Internal_Create(ScriptingObjectPtr self)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return;
    mesh->Reset();
    // Without a managed object the mesh is still reset and awakened, just with no wrapper
    // attached.
    if (self != nullptr)
        AttachScriptingWrapper(self, mesh);
    mesh->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
}

bool Mesh_get_canAccess(ScriptingObjectPtr self)
{
    return Self(self).GetIsReadable();
}

bool Mesh_HasChannel(ScriptingObjectPtr self, int32_t channel)
{
    Mesh& mesh = Self(self);
    // Self has already run, so a bad object raises even when the channel is out of range; a bad
    // channel on a valid mesh simply reports false.
    if (channel < 0 || channel >= kShaderChannelCount)
        return false;
    return mesh.GetVertexData().HasChannel(channel);
}

// Only logs, tied to the mesh's instance ID; it raises nothing, so the calling script carries on.
void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
{
    Mesh& mesh = Self(self);
    KORVA_ERROR_OBJECT(
        mesh.GetInstanceID(),
        "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)",
        GetShaderChannelName(channel), mesh.GetName());
}

int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(Self(self).GetSubMeshCount());
}

// Copies a managed array into one vertex channel. channelType matters only for colours, where
// nonzero selects the 32-bit form, and dimension only for texture coordinates; the other channels
// have a fixed element type.
void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t channelType, int32_t dimension,
                                 ScriptingArrayPtr values, int32_t count)
{
    Mesh& mesh = Self(self);
    // A negative count becomes zero before the unsigned conversion; otherwise -1 would turn into
    // 4294967295 elements.
    const uint32_t elements = count > 0 ? static_cast<uint32_t>(count) : 0;
    // The size check waits until the channel is known, because the bytes needed per element depend
    // on it.
    auto data = [&](size_t elementSize) { return ArrayData(values, elements, elementSize); };
    switch (channel)
    {
    case kShaderChannelVertex:
        mesh.SetVertices(static_cast<const Vector3f*>(data(sizeof(Vector3f))), elements);
        return;
    case kShaderChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(data(sizeof(Vector3f))), elements);
        return;
    case kShaderChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(data(sizeof(Vector4f))), elements);
        return;
    case kShaderChannelColor:
        if (channelType != 0)
            mesh.SetColors32(static_cast<const ColorRGBA32*>(data(sizeof(ColorRGBA32))), elements);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(data(sizeof(ColorRGBAf))), elements);
        return;
    default:
        break;
    }
    // Relies on the texture coordinate channels being numbered consecutively, so subtracting the
    // first gives the set index: kShaderChannelTexCoord0 + 2 becomes set 2.
    if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7)
    {
        // An unsupported dimension leaves the mesh unchanged and logs nothing.
        if (dimension < 2 || dimension > 4)
            return;
        const float* uv = static_cast<const float*>(data(sizeof(float) * static_cast<size_t>(dimension)));
        // A null array arrives here as a null pointer, so the count drops to zero with it and the
        // mesh is never told to expect elements that have no data.
        mesh.SetUV(channel - kShaderChannelTexCoord0, uv, dimension, uv != nullptr ? elements : 0);
        return;
    }
    KORVA_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh component setting not implemented");
}

// Returns a new managed array with one element per vertex. Colours use the mesh's own extraction;
// other channels are converted to floats through a temporary one-channel layout.
ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t channelType,
                                                    int32_t dimension)
{
    Mesh& mesh = Self(self);
    const uint32_t count = mesh.GetVertexCount();
    if (channel == kShaderChannelColor)
    {
        if (channelType != 0)
        {
            dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
            // The storage is not cleared, so the extraction has to write all count elements before
            // they are copied out.
            colors.resize_uninitialized(count);
            mesh.ExtractColorArray32(colors.data());
            return ScriptingArrayFromValues(kCoreModuleAssembly, "KorvaEngine", "Color32", colors.data(), count,
                                            sizeof(ColorRGBA32));
        }
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_uninitialized(count);
        mesh.ExtractColorArray(colors.data());
        return ScriptingArrayFromValues(kCoreModuleAssembly, "KorvaEngine", "Color", colors.data(), count, sizeof(ColorRGBAf));
    }
    const char* className = VectorClassName(dimension);
    if (className == nullptr || channel < 0 || channel >= kShaderChannelCount)
        return nullptr;
    // The channel is converted into floats of the requested dimension (fewer stored components widen with zeros).
    dynamic_array<float> values(kMemTempAlloc);
    // The zero fill is also the answer when the mesh lacks the channel or has no vertex data: 5
    // vertices without normals at dimension 3 give 15 zero floats, returned as five zero Vector3
    // values.
    values.resize_initialized(static_cast<size_t>(count) * dimension, 0.0f);
    if (count != 0 && mesh.GetVertexData().HasChannel(channel) && mesh.GetVertexData().GetData() != nullptr)
    {
        VertexData target;
        // With a single float channel in the target, the converted values land in the layout the
        // managed vector type expects.
        target.SetSingleChannel(count, channel, {kChannelFormatFloat, static_cast<uint8_t>(dimension)});
        target.SetExternalData(reinterpret_cast<uint8_t*>(values.data()));
        ConvertVertexData(count, 1u << channel, mesh.GetVertexData(), target);
        // The memory belongs to values, so the target lets go of it before its own destruction.
        target.SetExternalData(nullptr);
    }
    return ScriptingArrayFromValues(kCoreModuleAssembly, "KorvaEngine", className, values.data(), count,
                                    sizeof(float) * static_cast<size_t>(dimension));
}

ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t submesh, bool applyBaseVertex)
{
    Mesh& mesh = Self(self);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetIndices(indices, static_cast<uint32_t>(submesh), applyBaseVertex);
    // Indices are unsigned here and Int32 in managed code. Both take four bytes, so the copy below
    // moves the bits unchanged; an empty list yields a zero-length array.
    ScriptingArrayPtr array =
        ScriptingArrayNew(RequiredCorlibClass("System", "Int32"), sizeof(int32_t), static_cast<uint32_t>(indices.size()));
    if (array != nullptr && !indices.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(int32_t)), indices.data(), indices.size() * sizeof(int32_t));
    return array;
}

void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t submesh, int32_t topology, ScriptingArrayPtr indices, int32_t count,
                         bool calculateBounds, int32_t baseVertex)
{
    Mesh& mesh = Self(self);
    const uint32_t elements = count > 0 ? static_cast<uint32_t>(count) : 0;
    // The array is checked before the submesh count is touched, so one that is too short raises
    // with the mesh still unmodified.
    const uint32_t* data = static_cast<const uint32_t*>(ArrayData(indices, elements, sizeof(uint32_t)));
    // A submesh of -1 means the indices replace the whole mesh: it is cut to a single submesh,
    // which then receives them as submesh 0.
    if (submesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        submesh = 0;
    }
    mesh.SetIndicesWithBounds(data, elements, static_cast<uint32_t>(submesh), topology, calculateBounds,
                              static_cast<uint32_t>(baseVertex));
}

void Mesh_ClearImpl(ScriptingObjectPtr self, bool keepVertexLayout)
{
    Self(self).Clear(keepVertexLayout);
}

void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self)
{
    Self(self).RecalculateBounds();
}

// Joins the class prefix and method name at compile time, so "ClearImpl" becomes
// "KorvaEngine.Mesh::ClearImpl". The cast drops the function's signature, so the compiler cannot
// catch a mismatch: parameter types and order must be kept in step with the managed declaration by
// hand.
#define KORVA_MESH_BINDING(name, function)                                                                                       \
    {                                                                                                                            \
        "KorvaEngine.Mesh::" name, reinterpret_cast<const void*>(&function)                                                      \
    }
const ScriptingBinding kMeshBindings[] = {
    KORVA_MESH_BINDING("Internal_Create", Mesh_Internal_Create),
    KORVA_MESH_BINDING("get_canAccess", Mesh_get_canAccess),
    KORVA_MESH_BINDING("HasChannel", Mesh_HasChannel),
    KORVA_MESH_BINDING("PrintErrorCantAccessChannel", Mesh_PrintErrorCantAccessChannel),
    KORVA_MESH_BINDING("get_subMeshCount", Mesh_get_subMeshCount),
    KORVA_MESH_BINDING("SetArrayForChannelImpl", Mesh_SetArrayForChannelImpl),
    KORVA_MESH_BINDING("GetAllocArrayFromChannelImpl", Mesh_GetAllocArrayFromChannelImpl),
    KORVA_MESH_BINDING("GetIndicesImpl", Mesh_GetIndicesImpl),
    KORVA_MESH_BINDING("SetIndicesImpl", Mesh_SetIndicesImpl),
    KORVA_MESH_BINDING("ClearImpl", Mesh_ClearImpl),
    KORVA_MESH_BINDING("RecalculateBoundsImpl", Mesh_RecalculateBoundsImpl),
};
#undef KORVA_MESH_BINDING
} // namespace

void RegisterMeshBindings()
{
    RegisterBindings(kMeshBindings);
}
