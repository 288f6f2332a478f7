// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/CameraCheckScripts.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Gives the camera check its two behaviours, one that reports what lies under the screen's centre
// and one that filters a camera's image, and describes both to the scripting runtime. Registration
// only passes the loader on; the loader then adds the classes, with sizes and members taken from
// the C++ structs. The behaviours share no state: the ray script rebuilds its ray in each Update,
// and the filter depends on the material the scene assigns.
constexpr char kCameraCheckNamespace[] = "Korva.CameraCheck";

// Puts the common prefix before the text and makes a managed string of it, since the log call
// takes a managed object.
void CameraCheckLog(const std::string& text)
{
    KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("Camera check: " + text).c_str())));
}

// Every frame: the ray through the centre of the screen, from the camera on this object, and what it hits first.
struct CentreRay : KorvaEngine::ScriptBehaviour
{
    // Logs exactly one line on each path, so that a frame without a camera or a hit still shows in
    // the log under its number.
    void Update()
    {
        // The player's frame number counted from 0, as the saved frames count.
        const std::string frame = "frame " + std::to_string(KorvaEngine::Time::get_frameCount() - 1) + ": ";
        // Looked up anew in each frame and not kept, so no camera pointer outlives the Update that
        // uses it.
        auto* camera = static_cast<KorvaEngine::Camera*>(
            GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().camera))));
        if (!KorvaEngine::Object::op_Implicit(camera))
        {
            CameraCheckLog(frame + "no camera");
            return;
        }
        // The sizes become floats before they are halved, so an odd size keeps its half pixel: 750
        // x 1334 gives (375, 667), and a width of 751 would give 375.5.
        const KorvaEngine::Vector3 centre(static_cast<float>(KorvaEngine::Screen::get_width()) * 0.5f,
                                          static_cast<float>(KorvaEngine::Screen::get_height()) * 0.5f, 0.0f);
        const KorvaEngine::Ray ray = camera->ScreenPointToRay(centre);
        // Read only after Raycast returns true; a miss returns before it is used.
        KorvaEngine::RaycastHit hit{};
        if (!KorvaEngine::Physics::Raycast(ray, hit))
        {
            CameraCheckLog(frame + "the centre ray hits nothing");
            return;
        }
        // A hit without a collider gets a fixed text instead of a name, which keeps get_name from
        // being called on null.
        KorvaEngine::Collider* collider = hit.get_collider();
        const std::string name =
            collider != nullptr ? VelmirStringToUTF8(collider->get_name()) : std::string("an object without a collider");
        CameraCheckLog(frame + "the centre ray hits " + name);
    }
};

// The image filter: the camera's image drawn into the destination through `material`.
struct InvertColours : KorvaEngine::ScriptBehaviour
{
    // Filled by the scene's "field material" line, so the name registered in the loader must stay
    // the same as in the scene text.
    KorvaEngine::Material* material;

    void OnRenderImage(KorvaEngine::RenderTexture* source, KorvaEngine::RenderTexture* destination)
    {
        KorvaEngine::Graphics::Blit(source, destination, material);
    }
};

void LoadCameraCheckScripts(VelmirImage* image)
{
    // The classes below use only core module types, so nothing else in this loader would open the
    // physics assembly that CentreRay's raycast belongs to.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kPhysicsModuleAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* renderTexture = VelmirClassGetType(c.renderTexture);
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kCameraCheckNamespace, .name = "CentreRay", .parent = c.scriptBehaviour, .size = sizeof(CentreRay)}))
        .Method<&CentreRay::Update>("Update", voidType, {});
    // The parameter list repeats the C++ signature in its order, source before destination. Both
    // have the same type, so a swap would not show as a type error.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kCameraCheckNamespace,
                                                   .name = "InvertColours",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(InvertColours)}))
        .Field("material", VelmirClassGetType(c.material), &InvertColours::material, kVelmirFieldAttributePublic)
        .Method<&InvertColours::OnRenderImage>("OnRenderImage", voidType,
                                               {{renderTexture, "source"}, {renderTexture, "destination"}},
                                               kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig);
}
} // namespace

void RegisterCameraCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kCameraCheckAssembly, &LoadCameraCheckScripts);
}
