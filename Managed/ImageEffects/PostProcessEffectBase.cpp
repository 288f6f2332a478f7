// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/PostProcessEffectBase.h"

#include <cstring>
#include <string>

#include "Managed/ImageEffects/EffectMessages.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/QuadDrawing.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Gives image effects their shared support checks, material creation and cleanup.
// CallPrepareResources finds an effect's own PrepareResources through the method handle stored
// here, which RegisterPostProcessEffectBase fills in, so registration has to come before any
// effect starts or renders. VerifySupport and the material helpers report failure by disabling the
// component, clearing `supported` or returning null. Materials created here are recorded in
// ownedMaterials and destroyed when the component is.
const VelmirMethod* s_PostProcessPrepareResources = nullptr;

// Messages are joined as UTF-8 std::strings and become a runtime string only when they are logged.
std::string PostProcessDisplayName(Object* object)
{
    return VelmirStringToUTF8(object->ToString());
}

VelmirString* PostProcessText(const std::string& text)
{
    return VelmirStringNew(text.c_str());
}

// The five-piece shader message: prefix, shader, middle, component, suffix.
void PostProcessLogShaderMessage(Shader* shader, Object* component, const char* suffix)
{
    DebugLog::Log(PostProcessText(EffectMessages::kShaderPrefix + PostProcessDisplayName(shader) + EffectMessages::kShaderMiddle +
                                  PostProcessDisplayName(component) + suffix));
}
// Removes the first reference of `list` and returns it.
Object* PostProcessTakeFirst(VelmirList* list)
{
    // The list must not be empty: the count below is _size - 1, which would wrap to a huge size
    // for zero. DestroyOwnedMaterials checks this before each call.
    auto** items = static_cast<Object**>(VelmirListAddressAt(list, 0));
    Object* first = items[0];
    // The ranges overlap, hence memmove. With three entries a, b, c it moves two pointers, and the
    // list ends as b, c with size 2.
    std::memmove(items, items + 1, static_cast<size_t>(list->_size - 1) * sizeof(Object*));
    --list->_size;
    // Clears the vacated slot so that the backing array no longer refers to an object outside the
    // list.
    items[list->_size] = nullptr;
    // Marks the list as changed, as its other modifying operations do, for enumerators that
    // compare versions.
    ++list->_version;
    return first;
}
} // namespace

void DestroyImmediateIfAlive(Object* object)
{
    // The engine's own conversion decides whether the object is alive, rather than a plain pointer
    // comparison.
    if (Object::op_Implicit(object))
        Object::DestroyImmediate(object);
}

void PostProcessEffectBase::Construct()
{
    // computeCapable is not set here; VerifySupport assigns it.
    hdrTexturesAvailable = true;
    supported = true;
    // The list is built for the material element type, matching the type under which the field is
    // registered.
    ownedMaterials = VelmirListNew(
        VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(GetCoreModuleClasses().material)}));
}

bool PostProcessEffectBase::VerifySupport(bool requiresDepth)
{
    // Starts from true so that a failure found by an earlier check does not outlast its cause.
    supported = true;
    // Only recorded at this point; a missing float format fails the check solely in the overload
    // that requires HDR.
    hdrTexturesAvailable = SystemInfo::SupportsRenderTextureFormat(kFloatRenderTextureFormat);
    computeCapable = SystemInfo::GetGraphicsShaderLevel() >= 50 && SystemInfo::SupportsComputeShaders();
    if (SystemInfo::SupportsImageEffects())
    {
        if (!requiresDepth)
            return true;
        if (SystemInfo::SupportsRenderTextureFormat(kDepthRenderTextureFormat))
        {
            // Without a camera there is no depth texture to ask for: the script error of a null reference.
            auto* camera =
                static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
            if (!Object::op_Implicit(camera))
                VelmirRaiseNullReferenceException();
            // The bit is OR-ed in, so depth modes already requested on this camera stay set.
            camera->set_depthTextureMode(camera->get_depthTextureMode() | 1);
            return true;
        }
    }
    // Reached when image effects are unavailable, or when depth is required and its texture format
    // is not supported.
    set_enabled(false);
    supported = false;
    return false;
}

bool PostProcessEffectBase::VerifySupport(bool requiresDepth, bool requiresHdr)
{
    // One return serves two cases: after a failed basic check `supported` is false, and when HDR
    // is not required it is true.
    if (!VerifySupport(requiresDepth) || !requiresHdr)
        return supported;
    // The flag is fresh, because the call above has just queried it.
    if (!hdrTexturesAvailable)
    {
        set_enabled(false);
        supported = false;
        return false;
    }
    return true;
}

// Fallback for an effect without its own override: it checks nothing, logs a warning and returns
// the current flag.
bool PostProcessEffectBase::PrepareResources()
{
    DebugLog::LogWarning(
        PostProcessText(EffectMessages::kBaseCheckPrefix + PostProcessDisplayName(this) + EffectMessages::kBaseCheckSuffix));
    return supported;
}

bool PostProcessEffectBase::CallPrepareResources()
{
    // The lookup uses the object's runtime class, so an override in a derived effect, including
    // one defined by a script, runs instead of the base method.
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(this, s_PostProcessPrepareResources);
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, this, nullptr, &exception);
    // Raised again before the result is touched, because a call that threw has no boxed value to
    // read.
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return *static_cast<bool*>(VelmirObjectUnbox(result));
}

Material* PostProcessEffectBase::CreateOwnedMaterial(Shader* shader)
{
    Material* material = Material::New(shader);
    // The list takes the address of the element, here the address of the local pointer, and not
    // the pointer itself.
    VelmirListAdd(ownedMaterials, &material);
    material->set_hideFlags(kEffectOwnedHideFlags);
    return material;
}

Material* PostProcessEffectBase::ObtainMaterialOrDisable(Shader* shader, Material* cached)
{
    if (!Object::op_Implicit(shader))
    {
        DebugLog::Log(PostProcessText(EffectMessages::kMissingShader + PostProcessDisplayName(this)));
        // `supported` stays as it was, so a caller that returns it can still report success in
        // this frame while its material is null.
        set_enabled(false);
        return nullptr;
    }
    if (shader->get_isSupported())
    {
        // A cached material counts only while it is alive and still uses this shader. After a
        // shader change a new one is made, and the old one stays in ownedMaterials until that list
        // is destroyed.
        if (Object::op_Implicit(cached) && cached->get_shader() == shader)
            return cached;
        return CreateOwnedMaterial(shader);
    }
    // Unlike a missing shader, an unsupported one also clears the flag, so the effect reports
    // failure at once.
    set_enabled(false);
    supported = false;
    PostProcessLogShaderMessage(shader, this, EffectMessages::kUnsupportedSuffix);
    return nullptr;
}

// The lenient variant: it never disables the component or changes `supported`, so the caller has
// to handle a null result.
Material* PostProcessEffectBase::ObtainMaterial(Shader* shader, Material* cached)
{
    if (!Object::op_Implicit(shader))
    {
        DebugLog::Log(PostProcessText(EffectMessages::kMissingShader + PostProcessDisplayName(this)));
        return nullptr;
    }
    if (Object::op_Implicit(cached) && cached->get_shader() == shader && shader->get_isSupported())
        return cached;
    // Returns null without a log entry; only a missing shader is logged here.
    if (!shader->get_isSupported())
        return nullptr;
    return CreateOwnedMaterial(shader);
}

void PostProcessEffectBase::LogAutoDisableWarning()
{
    DebugLog::LogWarning(
        PostProcessText(EffectMessages::kAutoDisablePrefix + PostProcessDisplayName(this) + EffectMessages::kAutoDisableSuffix));
}

void PostProcessEffectBase::MarkUnsupported()
{
    set_enabled(false);
    supported = false;
}

bool PostProcessEffectBase::ReportShaderSupport(Shader* shader)
{
    // Logged before support is tested, so the message appears for supported shaders too. A null
    // shader raises here, before any state changes.
    PostProcessLogShaderMessage(NullCheck(shader), this, EffectMessages::kReportSuffix);
    if (!shader->get_isSupported())
        MarkUnsupported();
    return false;
}

void PostProcessEffectBase::DestroyOwnedMaterials()
{
    // Each entry leaves the list before it is destroyed, so none is handled twice and a second
    // call finds nothing to do.
    while (ownedMaterials->_size > 0)
    {
        Object* first = PostProcessTakeFirst(ownedMaterials);
        Object::Destroy(first);
    }
}

void PostProcessEffectBase::DrawBorderFrame(RenderTexture* destination, Material* material)
{
    QuadDrawingHelper::DrawBorderFrame(destination, material);
}

void PostProcessEffectBase::Start()
{
    // The result is ignored; a failed check shows in the enabled state and in `supported`.
    CallPrepareResources();
}

void PostProcessEffectBase::OnEnable()
{
    // Enabling the component again clears an earlier failure until the next check decides anew.
    supported = true;
}

void PostProcessEffectBase::OnDestroy()
{
    DestroyOwnedMaterials();
}
} // namespace KorvaEngine::ImageEffects

namespace KorvaEngine::ImageEffects
{
VelmirClass* RegisterPostProcessEffectBase(VelmirImage* image)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* shaderType = VelmirClassGetType(core.shader);
    const VelmirType* materialType = VelmirClassGetType(core.material);
    // Must be the same generic instance that Construct creates, or the field's declared type would
    // not match its value.
    const VelmirType* listType = VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {materialType}));
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace,
                                                     .name = "PostProcessEffectBase",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(PostProcessEffectBase),
                                                     .flags = kVelmirTypeAttributePublic});
    // Derived script classes can read and write the three flags, while ownedMaterials is
    // registered as private.
    constexpr uint32_t kProtected = kVelmirFieldAttributeFamily;
    constexpr uint32_t kMethod = kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig;
    constexpr uint32_t kVirtual = kMethod | kVelmirMethodAttributeVirtual;
    using B = PostProcessEffectBase;
    using Verify1 = bool (B::*)(bool);
    using Verify2 = bool (B::*)(bool, bool);
    // Both VerifySupport overloads share one script name and differ in their parameters; the casts
    // select which C++ overload each entry binds to.
    VelmirClassBuilder(klass)
        .Field("hdrTexturesAvailable", boolType, &B::hdrTexturesAvailable, kProtected)
        .Field("computeCapable", boolType, &B::computeCapable, kProtected)
        .Field("supported", boolType, &B::supported, kProtected)
        .Field("ownedMaterials", listType, &B::ownedMaterials, kVelmirFieldAttributePrivate)
        .Method<&B::Construct>(".ctor", voidType, {},
                               kVelmirMethodAttributePublic | kVelmirMethodAttributeSpecialName |
                                   kVelmirMethodAttributeRTSpecialName | kVelmirMethodAttributeHideBySig)
        .Method<static_cast<Verify1>(&B::VerifySupport)>("VerifySupport", boolType, {{boolType, "requiresDepth"}}, kMethod)
        .Method<static_cast<Verify2>(&B::VerifySupport)>("VerifySupport", boolType,
                                                         {{boolType, "requiresDepth"}, {boolType, "requiresHdr"}}, kMethod)
        .Method<&B::PrepareResources>("PrepareResources", boolType, {}, kVirtual | kVelmirMethodAttributePublic)
        .Method<&B::ObtainMaterialOrDisable>("ObtainMaterialOrDisable", materialType,
                                             {{shaderType, "shader"}, {materialType, "cached"}}, kMethod)
        .Method<&B::ObtainMaterial>("ObtainMaterial", materialType, {{shaderType, "shader"}, {materialType, "cached"}}, kMethod)
        .Method<&B::LogAutoDisableWarning>("LogAutoDisableWarning", voidType, {}, kMethod)
        .Method<&B::MarkUnsupported>("MarkUnsupported", voidType, {}, kMethod)
        .Method<&B::ReportShaderSupport>("ReportShaderSupport", boolType, {{shaderType, "shader"}}, kMethod)
        .Method<&B::IsComputeCapable>("IsComputeCapable", boolType, {}, kMethod)
        .Method<&B::DestroyOwnedMaterials>("DestroyOwnedMaterials", voidType, {}, kMethod)
        .Method<&B::DrawBorderFrame>("DrawBorderFrame", voidType,
                                     {{VelmirClassGetType(core.renderTexture), "dest"}, {materialType, "material"}},
                                     kMethod | kVelmirMethodAttributeStatic)
        .Method<&B::Start>("Start", voidType, {}, kMethod)
        .Method<&B::OnEnable>("OnEnable", voidType, {}, kMethod)
        .Method<&B::OnDestroy>("OnDestroy", voidType, {}, kMethod);
    // Walks the methods just registered to find the handle that CallPrepareResources needs. The
    // match is by name, so renaming the entry above without changing this string would leave the
    // handle null.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), "PrepareResources") == 0)
            s_PostProcessPrepareResources = method;
    return klass;
}
} // namespace KorvaEngine::ImageEffects
