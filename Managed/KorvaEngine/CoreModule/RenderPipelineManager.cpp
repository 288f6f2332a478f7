// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/RenderPipelineManager.h"

#include <cstddef>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/SupportedRenderingFeatures.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
namespace
{
// The interfaces' operations, by name in their slot order.
constexpr const char kPipelineAssetDestroy[] = "DestroyCreatedInstances";
// Each name is used both to register the method and to find it again in InvokePipelineOperation.
// Sharing the constant keeps the two spellings equal; if they differed, the search would miss.
constexpr const char kPipelineAssetCreate[] = "CreatePipeline";
constexpr const char kPipelineDisposed[] = "get_disposed";
constexpr const char kPipelineRender[] = "Render";

// Runs an interface operation on `target` (its implementation in the target's class); a managed exception,
// also NullReferenceException for a null target, propagates to the caller.
VelmirObject* InvokePipelineOperation(VelmirClass* interfaceClass, const char* name, VelmirObject* target, void** arguments)
{
    // This comes before the search because the implementation is looked up from the target's
    // class.
    if (target == nullptr)
        VelmirRaiseNullReferenceException();
    const VelmirMethod* declared = nullptr;
    void* iterator = nullptr;
    // The iterator starts null and is advanced by each call until no method is left. Only names
    // are compared, so the first match wins and overloads could not be told apart.
    while (const VelmirMethod* method = VelmirClassGetMethods(interfaceClass, &iterator))
    {
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
        {
            declared = method;
            break;
        }
    }
    VelmirException* exception = nullptr;
    // The interface's declaration is turned into the method that the target's class implements. An
    // exception comes back through the last argument rather than by unwinding, so it has to be
    // tested and raised again before the result is used.
    VelmirObject* result = VelmirRuntimeInvoke(VelmirObjectGetVirtualMethod(target, declared), target, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}
} // namespace

// Both variables are registered by address as the managed class's static fields further down, so
// the fields and this code share one storage.
VelmirObject* RenderPipelineManager::s_CurrentPipelineAsset = nullptr;
VelmirObject* RenderPipelineManager::s_CurrentPipeline = nullptr;

void RenderPipelineManager::CleanupRenderPipeline()
{
    // The asset is told while it is still known. If its operation raises, the lines below do not
    // run and both the asset and the pipeline stay set.
    if (s_CurrentPipelineAsset != nullptr)
        InvokePipelineOperation(GetCoreModuleClasses().iPipelineAsset, kPipelineAssetDestroy, s_CurrentPipelineAsset, nullptr);
    s_CurrentPipelineAsset = nullptr;
    set_currentPipeline(nullptr);
    SupportedRenderingFeatures::Reset();
}

// Going from asset A to B destroys A's instances, clears the pipeline, stores B and creates B's
// pipeline. Passing B again keeps that pipeline while it is not disposed. Passing null after B
// cleans up and stops at the null test.
void RenderPipelineManager::PrepareRenderPipeline(VelmirObject* pipelineAsset)
{
    if (pipelineAsset != s_CurrentPipelineAsset)
    {
        // Cleanup also clears s_CurrentPipeline, so a pipeline made by the former asset is not
        // taken for one of the new asset.
        if (s_CurrentPipelineAsset != nullptr)
            CleanupRenderPipeline();
        s_CurrentPipelineAsset = pipelineAsset;
    }
    if (s_CurrentPipelineAsset == nullptr)
        return;
    const CoreModuleClasses& classes = GetCoreModuleClasses();
    if (s_CurrentPipeline != nullptr)
    {
        // The getter's bool arrives boxed and is read through the unboxed address. False keeps the
        // pipeline; true goes on to make another.
        VelmirObject* disposed = InvokePipelineOperation(classes.iPipeline, kPipelineDisposed, s_CurrentPipeline, nullptr);
        if (!*static_cast<const bool*>(VelmirObjectUnbox(disposed)))
            return;
    }
    // If the asset returns null, null is stored, nothing is rendered for this call, and the next
    // call asks the asset again.
    set_currentPipeline(InvokePipelineOperation(classes.iPipelineAsset, kPipelineAssetCreate, s_CurrentPipelineAsset, nullptr));
}

void RenderPipelineManager::DoRenderLoop_Internal(VelmirObject* pipelineAsset, VelmirArray* cameras, void* renderLoop)
{
    // This must come first, because it may replace or clear the pipeline that is read next.
    PrepareRenderPipeline(pipelineAsset);
    if (s_CurrentPipeline == nullptr)
        return;
    // The context is a value type, so its address goes into the argument list, while the camera
    // array is passed as the reference itself. The local stays alive until the operation returns.
    ScriptableRenderContext context{renderLoop};
    void* arguments[] = {&context, cameras};
    InvokePipelineOperation(GetCoreModuleClasses().iPipeline, kPipelineRender, s_CurrentPipeline, arguments);
}

void RenderPipelineManager::Reset()
{
    s_CurrentPipelineAsset = nullptr;
    s_CurrentPipeline = nullptr;
}

// The order matters, since each step needs types from the one before: Render takes the context
// type, CreatePipeline returns IPipeline, and the manager's fields and methods use both
// interfaces. `c.camera` must be set already for the camera array type.
void RegisterCoreRenderPipelineManagerClasses(VelmirImage* image, CoreModuleClasses& c)
{
    RenderPipelineManager::Reset();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* cameraArray = VelmirClassGetType(VelmirArrayClassGet(c.camera, 1));
    constexpr const char kNamespace[] = "KorvaEngine.Experimental.Rendering";
    constexpr uint32_t kInterfaceFlags =
        kVelmirTypeAttributePublic | kVelmirTypeAttributeInterface | kVelmirTypeAttributeAbstract;

    c.scriptableRenderContext = VelmirImageAddClass(image, {.nameSpace = kNamespace,
                                                            .name = "ScriptableRenderContext",
                                                            .kind = kVelmirClassKindValueType,
                                                            .size = sizeof(ScriptableRenderContext)});
    // The field's offset is taken from the C++ struct, so the managed layout agrees with the
    // context that DoRenderLoop_Internal builds.
    VelmirClassBuilder(c.scriptableRenderContext)
        .Field("m_Ptr", intPtrType, offsetof(ScriptableRenderContext, m_Ptr), kVelmirFieldAttributePrivate);
    const VelmirType* contextType = VelmirClassGetType(c.scriptableRenderContext);

    c.iPipeline = VelmirImageAddClass(
        image, {.nameSpace = kNamespace, .name = "IPipeline", .kind = kVelmirClassKindInterface, .flags = kInterfaceFlags});
    VelmirClassBuilder(c.iPipeline)
        .AbstractMethod(kPipelineDisposed, boolType, {}, kCoreSpecialMethod)
        .AbstractMethod(kPipelineRender, voidType, {{contextType, "renderContext"}, {cameraArray, "cameras"}})
        .Property("disposed", kPipelineDisposed, nullptr);
    const VelmirType* pipelineType = VelmirClassGetType(c.iPipeline);

    c.iPipelineAsset = VelmirImageAddClass(
        image, {.nameSpace = kNamespace, .name = "IPipelineAsset", .kind = kVelmirClassKindInterface, .flags = kInterfaceFlags});
    VelmirClassBuilder(c.iPipelineAsset)
        .AbstractMethod(kPipelineAssetDestroy, voidType, {})
        .AbstractMethod(kPipelineAssetCreate, pipelineType, {});
    const VelmirType* assetType = VelmirClassGetType(c.iPipelineAsset);

    using M = RenderPipelineManager;
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
    constexpr uint32_t kPrivateStatic =
        kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    constexpr uint32_t kStaticState = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;
    // Abstract together with sealed is how .NET metadata marks a static class, which can be
    // neither instantiated nor derived from.
    c.renderPipelineManager = VelmirImageAddClass(
        image, {.nameSpace = kNamespace,
                .name = "RenderPipelineManager",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.renderPipelineManager)
        .StaticField("s_CurrentPipelineAsset", assetType, &M::s_CurrentPipelineAsset, kStaticState)
        .StaticField("s_CurrentPipeline", pipelineType, &M::s_CurrentPipeline, kStaticState)
        .Method<&M::get_currentPipeline>("get_currentPipeline", pipelineType, {}, kStatic | kVelmirMethodAttributeSpecialName)
        .Method<&M::set_currentPipeline>("set_currentPipeline", voidType, {{pipelineType, "value"}},
                                         kPrivateStatic | kVelmirMethodAttributeSpecialName)
        .Method<&M::CleanupRenderPipeline>("CleanupRenderPipeline", voidType, {}, kPrivateStatic)
        .Method<&M::DoRenderLoop_Internal>("DoRenderLoop_Internal", voidType,
                                           {{assetType, "pipe"}, {cameraArray, "cameras"}, {intPtrType, "loopPtr"}},
                                           kPrivateStatic)
        .Method<&M::PrepareRenderPipeline>("PrepareRenderPipeline", voidType, {{assetType, "pipe"}}, kPrivateStatic)
        .Property("currentPipeline", "get_currentPipeline", "set_currentPipeline");
}
} // namespace KorvaEngine
