// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/CommandBuffer.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Forwards script calls on command buffers, and the camera calls that attach them, to the engine,
// and registers the script classes for both. Each wrapper keeps a function-local static Binding
// built from a managed signature, so it is set up on the first call and reused afterwards.
// Construct stores the native pointer in m_Ptr, and Dispose, called directly or through Finalize,
// releases it and clears the field. The other wrappers do not look at m_Ptr; they pass the object
// on as it is. RegisterCommandBufferClasses connects the script names to these methods.
void CommandBuffer::Construct()
{
    static Binding<void*(CommandBuffer*)> s_Init(
        "KorvaEngine.Rendering.CommandBuffer::InitBuffer(KorvaEngine.Rendering.CommandBuffer)");
    // The binding receives the object before this assignment, so it cannot rely on m_Ptr being set
    // yet. If it raises, the assignment does not happen.
    m_Ptr = s_Init(this);
}

// Can be called repeatedly: the first call releases the buffer and nulls m_Ptr, and later calls
// return at the null test. This is what lets the finalizer run after an explicit Dispose without a
// second release.
void CommandBuffer::Dispose()
{
    static Binding<void(CommandBuffer*)> s_Release("KorvaEngine.Rendering.CommandBuffer::ReleaseBuffer()");
    if (m_Ptr == nullptr)
        return;
    // The binding is given the object, not the pointer, so m_Ptr must keep its value until the
    // call returns. If the call raises, the field stays set and a later Dispose tries the release
    // again.
    s_Release(this);
    m_Ptr = nullptr;
}

// Registered below as the class finalizer, so a buffer dropped without Dispose still gets its
// native part released. It is static and takes the base object type, hence the downcast.
void CommandBuffer::Finalize(VelmirObject* object)
{
    // A raising binding is reported as unhandled, never thrown into the collector's pass.
    try
    {
        static_cast<CommandBuffer*>(object)->Dispose();
    }
    catch (const VelmirRaisedException& raised)
    {
        // The handler covers VelmirRaisedException alone; a C++ exception of another type would
        // still leave this function.
        VelmirUnhandledException(raised.GetException());
    }
}

VelmirString* CommandBuffer::get_name()
{
    static Binding<VelmirString*(CommandBuffer*)> s_Binding("KorvaEngine.Rendering.CommandBuffer::get_name()");
    return s_Binding(this);
}

void CommandBuffer::set_name(VelmirString* value)
{
    static Binding<void(CommandBuffer*, VelmirString*)> s_Binding("KorvaEngine.Rendering.CommandBuffer::set_name(System.String)");
    s_Binding(this, value);
}

int32_t CommandBuffer::get_sizeInBytes()
{
    static Binding<int32_t(CommandBuffer*)> s_Binding("KorvaEngine.Rendering.CommandBuffer::get_sizeInBytes()");
    return s_Binding(this);
}

void CommandBuffer::Clear()
{
    static Binding<void(CommandBuffer*)> s_Binding("KorvaEngine.Rendering.CommandBuffer::Clear()");
    s_Binding(this);
}

void CommandBuffer::GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter)
{
    // The adjacent literals join into one signature, so the comma that ends the first must stay
    // and no space may slip in. The signature names the last parameter as FilterMode, although the
    // C++ side passes it as a plain int32_t.
    static Binding<void(CommandBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::GetTemporaryRT(System.Int32,System.Int32,System.Int32,System.Int32,"
        "KorvaEngine.FilterMode)");
    s_Binding(this, nameID, width, height, depthBuffer, filter);
}

void CommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    static Binding<void(CommandBuffer*, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::ReleaseTemporaryRT(System.Int32)");
    s_Binding(this, nameID);
}

void CommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    static Binding<void(CommandBuffer*, int32_t, float)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::SetGlobalFloat(System.Int32,System.Single)");
    s_Binding(this, nameID, value);
}

void CommandBuffer::SetGlobalVector(int32_t nameID, Vector4 value)
{
    // The signature takes the vector by reference, so the wrapper passes the address of its own
    // by-value parameter. That copy lives until the wrapper returns, and a write through the
    // pointer would not reach the caller's vector.
    static Binding<void(CommandBuffer*, int32_t, Vector4*)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::SetGlobalVector_Injected(System.Int32,KorvaEngine.Vector4&)");
    s_Binding(this, nameID, &value);
}

void CommandBuffer::SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value)
{
    // The identifier travels as two integers, type first and name ID second. Both are int32_t, so
    // swapping them would still compile and would select a different target.
    static Binding<void(CommandBuffer*, int32_t, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl(System.Int32,System.Int32,System.Int32)");
    s_Binding(this, nameID, value.m_Type, value.m_NameID);
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    // Depth comes before colour in the two flags. Both are bool, so the compiler would not notice
    // an exchange; keep the order the same here, in the call and in the registered parameter list.
    static Binding<void(CommandBuffer*, bool, bool, Color*, float)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::ClearRenderTarget_Injected(System.Boolean,System.Boolean,KorvaEngine.Color&,"
        "System.Single)");
    s_Binding(this, clearDepth, clearColor, &backgroundColor, depth);
}

void CommandBuffer::SetRenderTarget(RenderTargetIdentifier target)
{
    // Uses the same split into type and name ID as SetGlobalTexture, without the leading property
    // ID.
    static Binding<void(CommandBuffer*, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::SetRenderTarget_Impl(System.Int32,System.Int32)");
    s_Binding(this, target.m_Type, target.m_NameID);
}

void CommandBuffer::Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination)
{
    // Four integers of the same type, the source pair before the destination pair: a source of
    // type 1, name 7 and a destination of type 2, name 9 arrive as 1, 7, 2, 9.
    static Binding<void(CommandBuffer*, int32_t, int32_t, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::Blit_Identifier(System.Int32,System.Int32,System.Int32,System.Int32)");
    s_Binding(this, source.m_Type, source.m_NameID, destination.m_Type, destination.m_NameID);
}

void CommandBuffer::DrawRenderer(Renderer* renderer, Material* material, int32_t submeshIndex, int32_t shaderPass)
{
    // Nothing is checked on this side: a null renderer or material and an out-of-range
    // submeshIndex or shaderPass reach the binding unchanged.
    static Binding<void(CommandBuffer*, Renderer*, Material*, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::DrawRenderer_Internal(KorvaEngine.Renderer,KorvaEngine.Material,System.Int32,"
        "System.Int32)");
    s_Binding(this, renderer, material, submeshIndex, shaderPass);
}

void CommandBuffer::DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass)
{
    static Binding<void(CommandBuffer*, Mesh*, Matrix4x4*, Material*, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Rendering.CommandBuffer::DrawMesh_Injected(KorvaEngine.Mesh,KorvaEngine.Matrix4x4&,KorvaEngine.Material,"
        "System.Int32,System.Int32)");
    // The address is that of this call's own copy of the matrix and is valid only until the
    // wrapper returns, so whatever is needed when the buffer is executed later has to be copied
    // during the call.
    s_Binding(this, mesh, &matrix, material, submeshIndex, shaderPass);
}

// Scripts see the event as the CameraEvent enum registered below, while here it is its bare
// number: AfterSkybox arrives as 15. The wrapper applies no range check, and the buffer pointer is
// passed on untested.
void Camera::AddCommandBuffer(int32_t event, CommandBuffer* buffer)
{
    static Binding<void(Camera*, int32_t, CommandBuffer*)> s_Binding(
        "KorvaEngine.Camera::AddCommandBuffer(KorvaEngine.Rendering.CameraEvent,KorvaEngine.Rendering.CommandBuffer)");
    s_Binding(this, event, buffer);
}

void Camera::RemoveCommandBuffer(int32_t event, CommandBuffer* buffer)
{
    // Takes the same event and buffer pair as AddCommandBuffer, so a caller has to remember the
    // event it used when adding.
    static Binding<void(Camera*, int32_t, CommandBuffer*)> s_Binding(
        "KorvaEngine.Camera::RemoveCommandBuffer(KorvaEngine.Rendering.CameraEvent,KorvaEngine.Rendering.CommandBuffer)");
    s_Binding(this, event, buffer);
}

void Camera::RemoveCommandBuffers(int32_t event)
{
    // This name differs from the single-buffer form only by the plural and the shorter parameter
    // list, so the signature string must match this overload exactly.
    static Binding<void(Camera*, int32_t)> s_Binding(
        "KorvaEngine.Camera::RemoveCommandBuffers(KorvaEngine.Rendering.CameraEvent)");
    s_Binding(this, event);
}

void Camera::RemoveAllCommandBuffers()
{
    static Binding<void(Camera*)> s_Binding("KorvaEngine.Camera::RemoveAllCommandBuffers()");
    s_Binding(this);
}

int32_t Camera::get_commandBufferCount()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_commandBufferCount()");
    return s_Binding(this);
}

// Reads the filterMode, vector4, color, renderer, material, mesh, matrix4x4 and camera entries of
// c, so those classes must be registered before this runs. It fills in c.commandBuffer; the two
// enums and RenderTargetIdentifier are kept in locals and are not stored in c.
void RegisterCommandBufferClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // The numbers are what scripts pass through the camera methods, so changing one redirects
    // existing calls to another event. They are identifiers, not a timeline: the reflection and
    // halo events take 21 to 24, after AfterEverything at 20. A new event should therefore get a
    // fresh number instead of being inserted in the middle.
    VelmirClass* cameraEvent = AddModuleEnum(image, "KorvaEngine.Rendering", "CameraEvent",
                                             {{"BeforeDepthTexture", 0},
                                              {"AfterDepthTexture", 1},
                                              {"BeforeDepthNormalsTexture", 2},
                                              {"AfterDepthNormalsTexture", 3},
                                              {"BeforeGBuffer", 4},
                                              {"AfterGBuffer", 5},
                                              {"BeforeLighting", 6},
                                              {"AfterLighting", 7},
                                              {"BeforeFinalPass", 8},
                                              {"AfterFinalPass", 9},
                                              {"BeforeForwardOpaque", 10},
                                              {"AfterForwardOpaque", 11},
                                              {"BeforeImageEffectsOpaque", 12},
                                              {"AfterImageEffectsOpaque", 13},
                                              {"BeforeSkybox", 14},
                                              {"AfterSkybox", 15},
                                              {"BeforeForwardAlpha", 16},
                                              {"AfterForwardAlpha", 17},
                                              {"BeforeImageEffects", 18},
                                              {"AfterImageEffects", 19},
                                              {"AfterEverything", 20},
                                              {"BeforeReflections", 21},
                                              {"AfterReflections", 22},
                                              {"BeforeHaloAndLensFlares", 23},
                                              {"AfterHaloAndLensFlares", 24}});
    // Values start at 1, so a zero-initialised value matches none of the named members. The enum
    // has to exist before the identifier class, whose first constructor takes it as a parameter.
    VelmirClass* builtinType = AddModuleEnum(image, "KorvaEngine.Rendering", "BuiltinRenderTextureType",
                                             {{"CurrentActive", 1}, {"CameraTarget", 2}, {"Depth", 3}, {"DepthNormals", 4}});
    // Registered as a value type with the size of the C++ struct, so instances are held inline and
    // the wrappers above can take them by value.
    VelmirClass* identifier = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Rendering",
                                                          .name = "RenderTargetIdentifier",
                                                          .kind = kVelmirClassKindValueType,
                                                          .size = sizeof(RenderTargetIdentifier)});
    const VelmirType* identifierType = VelmirClassGetType(identifier);
    // Both constructors are exposed as .ctor and told apart by parameter type, the enum or an
    // int32. Their C++ names differ, which keeps each member pointer unambiguous as a template
    // argument.
    VelmirClassBuilder(identifier)
        .Field("m_Type", int32Type, &RenderTargetIdentifier::m_Type, kVelmirFieldAttributePrivate)
        .Field("m_NameID", int32Type, &RenderTargetIdentifier::m_NameID, kVelmirFieldAttributePrivate)
        .Method<&RenderTargetIdentifier::ConstructBuiltin>(".ctor", voidType, {{VelmirClassGetType(builtinType), "type"}},
                                                           kCoreConstructor)
        .Method<&RenderTargetIdentifier::ConstructNameID>(".ctor", voidType, {{int32Type, "nameID"}}, kCoreConstructor);

    // Stored in c, unlike the identifier class, so code that receives c can refer to the command
    // buffer class. No kind is given here, so the default applies instead of the value type used
    // above.
    c.commandBuffer = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Rendering", .name = "CommandBuffer", .size = sizeof(CommandBuffer)});
    const VelmirType* commandBuffer = VelmirClassGetType(c.commandBuffer);
    // Properties refer to their accessors by name, so those strings must agree with the accessor
    // methods registered just before them. A nullptr setter makes sizeInBytes read-only. Parameter
    // types must also agree with the C++ signatures, with enums standing for int32_t, as
    // filterMode does in GetTemporaryRT.
    VelmirClassBuilder(c.commandBuffer)
        .Field("m_Ptr", intPtrType, &CommandBuffer::m_Ptr, kVelmirFieldAttributePrivate)
        .Method<&CommandBuffer::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&CommandBuffer::Dispose>("Dispose", voidType, {})
        .Method<&CommandBuffer::get_name>("get_name", stringType, {}, kCoreSpecialMethod)
        .Method<&CommandBuffer::set_name>("set_name", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Property("name", "get_name", "set_name")
        .Method<&CommandBuffer::get_sizeInBytes>("get_sizeInBytes", int32Type, {}, kCoreSpecialMethod)
        .Property("sizeInBytes", "get_sizeInBytes", nullptr)
        .Method<&CommandBuffer::Clear>("Clear", voidType, {})
        .Method<&CommandBuffer::GetTemporaryRT>("GetTemporaryRT", voidType,
                                                {{int32Type, "nameID"},
                                                 {int32Type, "width"},
                                                 {int32Type, "height"},
                                                 {int32Type, "depthBuffer"},
                                                 {VelmirClassGetType(c.filterMode), "filter"}})
        .Method<&CommandBuffer::ReleaseTemporaryRT>("ReleaseTemporaryRT", voidType, {{int32Type, "nameID"}})
        .Method<&CommandBuffer::SetGlobalFloat>("SetGlobalFloat", voidType, {{int32Type, "nameID"}, {floatType, "value"}})
        .Method<&CommandBuffer::SetGlobalVector>("SetGlobalVector", voidType,
                                                 {{int32Type, "nameID"}, {VelmirClassGetType(c.vector4), "value"}})
        .Method<&CommandBuffer::SetGlobalTexture>("SetGlobalTexture", voidType,
                                                  {{int32Type, "nameID"}, {identifierType, "value"}})
        .Method<&CommandBuffer::ClearRenderTarget>("ClearRenderTarget", voidType,
                                                   {{boolType, "clearDepth"},
                                                    {boolType, "clearColor"},
                                                    {VelmirClassGetType(c.color), "backgroundColor"},
                                                    {floatType, "depth"}})
        .Method<&CommandBuffer::SetRenderTarget>("SetRenderTarget", voidType, {{identifierType, "rt"}})
        .Method<&CommandBuffer::Blit>("Blit", voidType, {{identifierType, "source"}, {identifierType, "dest"}})
        .Method<&CommandBuffer::DrawRenderer>("DrawRenderer", voidType,
                                              {{VelmirClassGetType(c.renderer), "renderer"},
                                               {VelmirClassGetType(c.material), "material"},
                                               {int32Type, "submeshIndex"},
                                               {int32Type, "shaderPass"}})
        .Method<&CommandBuffer::DrawMesh>("DrawMesh", voidType,
                                          {{VelmirClassGetType(c.mesh), "mesh"},
                                           {VelmirClassGetType(c.matrix4x4), "matrix"},
                                           {VelmirClassGetType(c.material), "material"},
                                           {int32Type, "submeshIndex"},
                                           {int32Type, "shaderPass"}})
        .Finalizer(&CommandBuffer::Finalize);

    const VelmirType* eventType = VelmirClassGetType(cameraEvent);
    // Adds to the camera class that c already holds instead of creating one, because the command
    // buffer type used in these parameter lists exists only from this point on. The event
    // parameter is typed as CameraEvent for scripts, although the C++ methods take int32_t.
    VelmirClassBuilder(c.camera)
        .Method<&Camera::AddCommandBuffer>("AddCommandBuffer", voidType, {{eventType, "evt"}, {commandBuffer, "buffer"}})
        .Method<&Camera::RemoveCommandBuffer>("RemoveCommandBuffer", voidType, {{eventType, "evt"}, {commandBuffer, "buffer"}})
        .Method<&Camera::RemoveCommandBuffers>("RemoveCommandBuffers", voidType, {{eventType, "evt"}})
        .Method<&Camera::RemoveAllCommandBuffers>("RemoveAllCommandBuffers", voidType, {})
        .Method<&Camera::get_commandBufferCount>("get_commandBufferCount", int32Type, {}, kCoreSpecialMethod)
        .Property("commandBufferCount", "get_commandBufferCount", nullptr);
}
} // namespace KorvaEngine
