// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Tests/ScriptPipelineTestWorld.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/RenderPipelineManager.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// The cameras each frame's pipeline call was handed, as native cameras.
std::vector<std::vector<Camera*>> s_ScriptPipelineFrames;
// Both classes are set when the test assembly's types are loaded. CreatePipeline and
// MakePipelineAsset use them, so the world must have been started first.
VelmirClass* s_ScriptPipelineClass = nullptr;
VelmirClass* s_ScriptPipelineAssetClass = nullptr;

// The script pipeline: records the cameras and asks the engine to draw each the built-in way.
struct ScriptTestPipeline : VelmirObject
{
    bool get_disposed() { return false; }
    // The runtime calls this with managed values: the context wraps a native pointer and the array
    // holds camera wrappers, so both are turned back into native objects before use.
    void Render(KorvaEngine::ScriptableRenderContext context, VelmirArray* cameras)
    {
        auto* loop = static_cast<ScriptableRenderContext*>(context.m_Ptr);
        std::vector<Camera*> frame;
        for (uintptr_t i = 0; i < VelmirArrayGetLength(cameras); ++i)
        {
            auto* wrapper = *static_cast<VelmirObject**>(VelmirArrayAddressAt(cameras, sizeof(VelmirObject*), i));
            // Goes from the wrapper to the instance ID and from there to the native object, so a
            // camera that no longer exists gives null and not a stale pointer.
            Object* native = InstanceIDToObject(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(wrapper)));
            Camera* camera = native != nullptr && native->Is<Camera>() ? static_cast<Camera*>(native) : nullptr;
            // A failed lookup is recorded as null, so a frame always has as many entries as the
            // array it was handed.
            frame.push_back(camera);
            // The callback belongs to the render context and does the actual drawing; the pipeline
            // only chooses which cameras are drawn and in which order.
            loop->GetRenderCallback()(camera, loop->GetRenderCallbackUserData());
        }
        // Stored after the loop, so a frame appears in the record only once its cameras have been
        // handed to the callback.
        s_ScriptPipelineFrames.push_back(frame);
    }
};

// The pipeline asset: a script object of the scene's data.
struct ScriptTestPipelineAsset : KorvaEngine::ScriptableObject
{
    // Lives in the managed object, where GetPipelineCreateCount reads it back through m_Asset.
    int32_t m_CreateCount;

    VelmirObject* CreatePipeline()
    {
        ++m_CreateCount;
        return VelmirObjectNew(s_ScriptPipelineClass);
    }
    void DestroyCreatedInstances() {}
};

// Takes parents, interfaces and parameter types from the core module's classes, so that module has
// to be opened before the test assembly, as Start does.
void LoadScriptPipelineTestTypes(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    constexpr uint32_t kImplementation =
        kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;
    // The size must be that of the C++ struct, because the runtime allocates the object and the
    // methods above then use it as that struct.
    s_ScriptPipelineClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "ScriptTestPipeline", .size = sizeof(ScriptTestPipeline)});
    VelmirClassBuilder(s_ScriptPipelineClass)
        .Method<&ScriptTestPipeline::get_disposed>("get_disposed", VelmirCorlibType(kVelmirCorlibBoolean), {}, kImplementation)
        .Method<&ScriptTestPipeline::Render>("Render", voidType,
                                             {{VelmirClassGetType(c.scriptableRenderContext), "renderContext"},
                                              {VelmirClassGetType(VelmirArrayClassGet(c.camera, 1)), "cameras"}},
                                             kImplementation)
        .Implements(c.iPipeline);
    s_ScriptPipelineAssetClass = VelmirImageAddClass(image, {.nameSpace = "Tests",
                                                             .name = "ScriptTestPipelineAsset",
                                                             .parent = c.scriptableObject,
                                                             .size = sizeof(ScriptTestPipelineAsset)});
    // The parent given above matches the struct's C++ base, so inherited fields lie where both
    // sides expect them.
    VelmirClassBuilder(s_ScriptPipelineAssetClass)
        .Field("m_CreateCount", VelmirCorlibType(kVelmirCorlibInt32), &ScriptTestPipelineAsset::m_CreateCount)
        .Method<&ScriptTestPipelineAsset::CreatePipeline>("CreatePipeline", VelmirClassGetType(c.iPipeline), {}, kImplementation)
        .Method<&ScriptTestPipelineAsset::DestroyCreatedInstances>("DestroyCreatedInstances", voidType, {}, kImplementation)
        .Implements(c.iPipelineAsset);
}

// Knows the core module alone. Any other name, the test assembly's included, gives null, and
// ScriptPipelineFindClass then reports no class.
ScriptingImagePtr ScriptPipelineFindImage(const char* name)
{
    return std::string(name) == KorvaEngine::kCoreModuleAssembly ? KorvaEngine::GetCoreModuleClasses().image : nullptr;
}

ScriptingClassPtr ScriptPipelineFindClass(const char* assembly, const char* nameSpace, const char* className)
{
    ScriptingImagePtr image = ScriptPipelineFindImage(assembly);
    return image != nullptr ? VelmirClassFromName(image, nameSpace, className) : nullptr;
}

constexpr ScriptingManagerHooks kScriptPipelineHooks = {
    .findClass = &ScriptPipelineFindClass,
    .findLoadedAssemblyImage = &ScriptPipelineFindImage,
};

} // namespace

bool ScriptPipelineTestWorld::Start()
{
    // Registration outlasts a world, so a second Start in the same process must not add the test
    // assembly again.
    static bool registered = false;
    if (!registered)
    {
        VelmirRegisterAssembly("ScriptPipelineTests.dll", &LoadScriptPipelineTestTypes);
        registered = true;
    }
    KorvaEngine::RegisterCoreModuleAssembly();
    const char* arguments[] = {""};
    VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
    if (domain == nullptr)
        return false;
    // Set before the assemblies are opened, so that Stop also shuts the runtime down when Start
    // fails further on. If the runtime itself did not start, Stop has nothing to do.
    m_Started = true;
    if (VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly) == nullptr ||
        VelmirDomainAssemblyOpen(domain, "ScriptPipelineTests.dll") == nullptr)
        return false;
    // The engine's table of core classes, found in the opened core module as the player finds them.
    SetScriptingManagerHooks(&kScriptPipelineHooks);
    // Looks its classes up through the hooks, so they must be installed first.
    BuildCoreScriptingClasses();
    SetManagerInTable(kManagerGraphicsSettings, &*m_Graphics);
    m_Scripting = KORVA_NEW(ScriptAssemblyManager, kMemBaseObject)(kMemBaseObject);
    SetManagerInTable(kManagerScriptAssembly, m_Scripting);
    // The record is shared by all worlds, so each one starts with an empty list.
    s_ScriptPipelineFrames.clear();
    return GetCoreScriptingClassesPtr()->renderPipelineManagerDoRenderLoopInternal != nullptr;
}

void ScriptPipelineTestWorld::Stop()
{
    // The destructor calls Stop as well, so a second call must find nothing left to do.
    if (!m_Started)
        return;
    m_Started = false;
    for (Object* object : m_Wrapped)
        object->SetScriptWrapper(nullptr); // destruction without the script manager keeps wrappers bound
    // The asset's object is in this list too, so the list is emptied before that object is
    // destroyed below.
    m_Wrapped.clear();
    if (m_AssetObject != nullptr)
        DestroyTestGameObject(m_AssetObject);
    m_AssetObject = nullptr;
    m_Asset = nullptr;
    // Taken out of the table before it is deleted, so that a lookup in between finds null and not
    // a dead manager.
    SetManagerInTable(kManagerScriptAssembly, nullptr);
    KORVA_DELETE(m_Scripting, kMemBaseObject);
    m_Scripting = nullptr;
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    // The class table refers to classes of the runtime, so it is cleared while the runtime is
    // still up.
    DestroyCoreScriptingClasses();
    SetScriptingManagerHooks(nullptr);
    ScriptingRuntimeShutdown();
    s_ScriptPipelineFrames.clear();
}

// The list keeps a plain pointer that Stop writes through, so the camera must live until the world
// has stopped.
void ScriptPipelineTestWorld::WrapCamera(Camera* camera)
{
    CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().camera, camera);
    m_Wrapped.push_back(camera);
}

void ScriptPipelineTestWorld::MakePipelineAsset()
{
    // In the player the asset's native side is a script object; script behaviours are not registered in the render
    // tests, so a plain game object stands in under the managed asset.
    m_AssetObject = static_cast<GameObject*>(
        Object::CreateByType(TypeOf<GameObject>(), TypeOf<GameObject>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Listed like a camera, so that Stop unbinds its wrapper before destroying it.
    m_Wrapped.push_back(m_AssetObject);
    m_Asset = CreateScriptingWrapper(s_ScriptPipelineAssetClass, m_AssetObject);
    // The settings refer to the asset by instance ID, so the native object must exist first.
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(m_AssetObject->GetInstanceID()));
}

int32_t ScriptPipelineTestWorld::GetPipelineCreateCount() const
{
    // Stop clears m_Asset along with the runtime that owns it, so the count reads 0 before the
    // asset is made and again after the world has stopped.
    return m_Asset != nullptr ? static_cast<const ScriptTestPipelineAsset*>(m_Asset)->m_CreateCount : 0;
}

// Returns the shared record itself. Start and Stop clear it, so read it while the world is
// running.
const std::vector<std::vector<Camera*>>& ScriptPipelineTestWorld::GetRenderedFrames()
{
    return s_ScriptPipelineFrames;
}
