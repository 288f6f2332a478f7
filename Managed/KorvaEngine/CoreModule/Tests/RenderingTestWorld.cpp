// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Tests/RenderingTestWorld.h"

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/Export/AnimationCurveBindings.h"
#include "Runtime/Export/DebugBindings.h"
#include "Runtime/Export/GradientBindings.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Export/UtilityBindings.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBindings.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/RenderTextureBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture2DBindings.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/GraphicsBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace RenderingTests
{
namespace
{
// Builds the native engine world that managed rendering tests run in, in two layers. A gtest
// environment brings up the job system and the type registry once per process. For each test the
// fixture starts the scripting runtime, routes class lookups through a hook table, registers
// bindings and installs a recording device and a test shader; its TearDown releases these again.
// The remaining functions cross between managed wrappers and native objects, or turn a managed
// exception into plain strings that a test can compare.
class RenderingTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        InitializeJobSystem(2);
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        RegisterRenderClasses();
        RegisterMeshClasses();
        // Comes after the Register calls because it works on the classes registered by then; a
        // class added later would miss this step.
        InitializeRegisteredClasses();
        InitializeFastPropertyNames();
    }
    void TearDown() override
    {
        // Classes are cleaned up while the job system still exists, and the job system is shut
        // down before its own cleanup.
        CleanupRegisteredClasses();
        ShutdownJobSystem();
        CleanupJobSystem();
    }
};
// The initializer runs during static initialization, so the environment is known to gtest before
// main starts the tests. gtest takes ownership of the object, hence no delete here. The variable
// exists only to carry that initializer, which is why it may stay unused.
[[maybe_unused]] const testing::Environment* const s_RenderingEnvironment =
    testing::AddGlobalTestEnvironment(new RenderingTestEnvironment);

// The core module's class of each native type the tests wrap.
ScriptingClassPtr RenderingClassForType(uint32_t runtimeTypeIndex)
{
    // The table is rebuilt on each call, so it reads the class pointers current at that moment
    // rather than ones from an earlier test's runtime.
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const std::pair<const Type*, VelmirClass*> table[] = {
        {TypeOf<Mesh>(), c.mesh},
        {TypeOf<Texture2D>(), c.texture2D},
        {TypeOf<Cubemap>(), c.cubemap},
        {TypeOf<Texture3D>(), c.texture3D},
        {TypeOf<Texture2DArray>(), c.texture2DArray},
        {TypeOf<RenderTexture>(), c.renderTexture},
        {TypeOf<Texture>(), c.texture},
        {TypeOf<Material>(), c.material},
        {TypeOf<Shader>(), c.shader},
    };
    // Compares the exact type index, not ancestry: a Cubemap finds its own row and not the one of
    // Texture. The row order therefore does not matter.
    for (const auto& [type, klass] : table)
        if (type->runtimeTypeIndex == runtimeTypeIndex)
            return klass;
    // A type outside the table has no managed class here, and the caller gets null.
    return nullptr;
}

// Knows one assembly, matched by its full name. The name must not be null, since a std::string is
// built from it.
ScriptingImagePtr RenderingFindImage(const char* name)
{
    return std::string(name) == KorvaEngine::kCoreModuleAssembly ? KorvaEngine::GetCoreModuleClasses().image : nullptr;
}

// Resolves the assembly through RenderingFindImage first, so a class of another assembly yields
// null without a metadata lookup.
ScriptingClassPtr RenderingFindClass(const char* assembly, const char* nameSpace, const char* className)
{
    ScriptingImagePtr image = RenderingFindImage(assembly);
    return image != nullptr ? VelmirClassFromName(image, nameSpace, className) : nullptr;
}

ScriptingClassPtr RenderingEngineObjectClass()
{
    return KorvaEngine::GetCoreModuleClasses().object;
}

// Has static storage because SetUp hands out its address, which must stay valid until TearDown
// replaces it with null.
constexpr ScriptingManagerHooks kRenderingHooks = {
    .findClass = &RenderingFindClass,
    .getClassForRuntimeTypeIndex = &RenderingClassForType,
    .findLoadedAssemblyImage = &RenderingFindImage,
    .getEngineObjectClass = &RenderingEngineObjectClass,
};

void DestroyAllOfType(const Type* type)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    // The list is complete before the first deletion, so deleting an object cannot disturb the
    // search that found it.
    FindAllObjectsOfType(type, objects, false);
    for (Object* object : objects)
        DeleteObjectInstance(object);
}
} // namespace

// Runs the call and answers nullopt when it returns normally. Only VelmirRaisedException is
// caught; another C++ exception passes through to gtest. For example, an argument exception with
// message "Bad value" and parameter "index" gives "Bad value (index)".
std::optional<RaisedException> CatchRaised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirException* exception = raised.GetException();
        VelmirClass* klass = VelmirObjectGetClass(exception);
        // Both strings are copied into the result, so it does not depend on the exception object
        // afterwards. A null message becomes an empty string.
        RaisedException result{std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass),
                               exception->m_Message != nullptr ? VelmirStringToUTF8(exception->m_Message) : std::string()};
        // The class test has to precede the cast below: m_ParamName exists only in the layout of
        // argument exceptions.
        if (VelmirClassIsSubclassOf(klass, VelmirGetCorlibClass(kVelmirCorlibArgumentException), false))
        {
            VelmirString* parameter = static_cast<VelmirArgumentException*>(exception)->m_ParamName;
            if (parameter != nullptr)
                result.message += " (" + VelmirStringToUTF8(parameter) + ")";
        }
        return result;
    }
    return std::nullopt;
}

void RenderingTestWorld::SetUp()
{
    // The assembly must be registered before the runtime starts and opens it by name below.
    KorvaEngine::RegisterCoreModuleAssembly();
    const char* arguments[] = {""};
    VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
    // A fatal assertion leaves SetUp at once. gtest then skips the test body but still calls
    // TearDown, which finds m_Device null.
    ASSERT_NE(domain, nullptr);
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
    SetScriptingManagerHooks(&kRenderingHooks);
    // These slots live outside the fixture and point at classes of the runtime just started, so
    // TearDown sets them back to null.
    GetCoreScriptingClasses().color = Classes().color;
    GetCoreScriptingClasses().keyframe = Classes().keyframe;
    RegisterObjectBindings();
    RegisterDebugBindings();
    RegisterUtilityBindings();
    RegisterGradientBindings();
    RegisterAnimationCurveBindings();
    RegisterMeshBindings();
    RegisterShaderBindings();
    RegisterTexture2DBindings();
    RegisterGraphicsBindings();
    RegisterRenderTextureBindings();
    // Starts from the defaults so that the capabilities raised below are the only difference.
    ResetGraphicsCaps();
    // A device that samples and renders every format, with 3D and array textures.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.npotSupport = 2;
    caps.has3DTexture = 1;
    caps.has2DArrayTexture = 1;
    caps.maxTextureArraySlices = 16;
    // Sets all 32 usage bits of each format, so a test for any single usage succeeds. The loop
    // variable is a reference; a copy would leave the capabilities unchanged.
    for (uint32_t& usage : caps.formatUsage)
        usage = ~0u;
    // The fixture owns the device and lends the same pointer to both global slots. It stays
    // reachable through Device() so tests can inspect it.
    m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)();
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
    SerializedShader parsed;
    const std::pair<const char*, int32_t> properties[] = {{"_Stripes", kSerializedPropFloat},
                                                          {"_Color", kSerializedPropColor},
                                                          {"_Offset", kSerializedPropVector},
                                                          {"_MainTex", kSerializedPropTexture}};
    // The properties enter the shader in table order, which tests that address them by index rely
    // on.
    for (const auto& [name, type] : properties)
    {
        SerializedProperty property;
        property.m_Name = name;
        property.m_Type = type;
        property.m_Flags = 16; // stored as given, without colour-space conversion
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("FIRST", nullptr)}));
    // Built last, once the properties and the subshader are complete and a device is set.
    m_Shader = CreateBuiltShader(parsed);
}

void RenderingTestWorld::TearDown()
{
    // Objects go while the device and the scripting runtime still exist. Materials precede the
    // textures and shaders they can refer to.
    for (const Type* type : {TypeOf<Mesh>(), TypeOf<Material>(), TypeOf<Texture>(), TypeOf<Shader>()})
        DestroyAllOfType(type);
    // Both slots are emptied before the device is deleted, so neither is left pointing at freed
    // memory.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(m_Device, kMemGfxDevice);
    GetCoreScriptingClasses().color = nullptr;
    GetCoreScriptingClasses().keyframe = nullptr;
    SetScriptingManagerHooks(nullptr);
    ResetGraphicsCaps();
    // Comes last, after the objects, hooks and class slots that refer to the runtime are gone.
    ScriptingRuntimeShutdown();
}

::Object* RenderingTestWorld::NativeObjectOf(KorvaEngine::Object* wrapper)
{
    // Looks the object up by instance ID instead of following a stored pointer, so a destroyed
    // object is simply not found. A null wrapper gives null.
    return wrapper != nullptr
               ? FindObjectInInstanceIDMap(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(wrapper)))
               : nullptr;
}

KorvaEngine::Object* RenderingTestWorld::WrapperObjectOf(::Object* object)
{
    return reinterpret_cast<KorvaEngine::Object*>(GetOrCreateScriptingWrapper(object));
}

void RenderingTestWorld::DestroyNative(KorvaEngine::Object* wrapper)
{
    // Without the script assembly manager destruction keeps the wrapper bound: detach it as destruction does.
    if (::Object* object = NativeObjectOf(wrapper))
    {
        // Must happen before the deletion, after which the object may no longer be touched.
        object->SetScriptWrapper(nullptr);
        DeleteObjectInstance(object);
    }
}
} // namespace RenderingTests
