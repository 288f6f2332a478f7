// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/EffectsCheckScripts.h"

#include <string>
#include <vector>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Lets taps switch image effects on the camera and logs each result, so that the log can be
// matched with a run's frames. RegisterEffectsCheckScripts hands the runtime a loader, and the
// loader adds two script classes to the image it is given, binding their Update methods. On a tap,
// an Update looks up effect components on its own object by class, changes their enabled flags and
// writes a line through EffectToggle::Log. One script flips a single effect, while the other walks
// a fixed list of stages and keeps its position in a field. Registration has to come before the
// root domain starts.
constexpr char kEffectsCheckNamespace[] = "Korva.EffectsCheck";

// Keeps no state of its own: the blur's enabled flag is the state, so the first tap inverts
// whatever the scene set.
struct EffectToggle : KorvaEngine::ScriptBehaviour
{
    void Update()
    {
        // The count is tested first, so GetTouch(0) is reached only when a touch exists. Further
        // fingers are ignored, and a touch in a phase other than 0 changes nothing.
        if (KorvaEngine::Input::get_touchCount() == 0 || KorvaEngine::Input::GetTouch(0).get_phase() != 0)
            return;
        const VelmirClass* blurClass = KorvaEngine::ImageEffects::GetImageEffectsClasses().blurOptimized;
        auto* blur = static_cast<KorvaEngine::Behaviour*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(blurClass))));
        // The player's frame number counted from 0, as the tap script counts.
        const std::string frame = std::to_string(KorvaEngine::Time::get_frameCount() - 1);
        if (!KorvaEngine::Object::op_Implicit(blur))
        {
            Log("tap on frame " + frame + ": the camera has no BlurOptimized");
            return;
        }
        blur->set_enabled(!blur->get_enabled());
        // The flag is read back after the change, so the log gives the blur's resulting state.
        Log("tap on frame " + frame + ": blur " + (blur->get_enabled() ? "on" : "off"));
    }

    // Static so that EffectStages can log through it too, under the same prefix.
    static void Log(const std::string& text)
    {
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("Effects check: " + text).c_str())));
    }
};

// The colour check's switch: each tap moves to the next stage of effects on the camera (grayscale; grayscale and
// vignette; the curves correction; edge detection; the lookup and ramp corrections; tonemapping; the camera motion
// blur; the depth of field's focus display), turning the previous stage's effects off.
struct EffectStages : KorvaEngine::ScriptBehaviour
{
    // Index into the stage list in Update of the stage now shown; it moves on only after a
    // complete switch.
    int32_t stage;

    void Update()
    {
        if (KorvaEngine::Input::get_touchCount() == 0 || KorvaEngine::Input::GetTouch(0).get_phase() != 0)
            return;
        const KorvaEngine::ImageEffects::ImageEffectsClasses& classes = KorvaEngine::ImageEffects::GetImageEffectsClasses();
        // The position in this list is the stage number that gets logged, so inserting an entry
        // renumbers those after it.
        const std::vector<std::vector<VelmirClass*>> stages = {{classes.grayscale},
                                                               {classes.grayscale, classes.vignette},
                                                               {classes.colorCorrectionCurves},
                                                               {classes.edgeDetection},
                                                               {classes.colorCorrectionLookup},
                                                               {classes.colorCorrectionRamp},
                                                               {classes.tonemapping},
                                                               {classes.cameraMotionBlur},
                                                               {classes.depthOfField}};
        const std::string frame = std::to_string(KorvaEngine::Time::get_frameCount() - 1);
        // With nine entries the last stage is 8: a tap there finds 8 + 1 >= 9, logs and leaves the
        // effects as they are. This also keeps the index stage + 1 below within the list.
        if (stage + 1 >= static_cast<int32_t>(stages.size()))
        {
            EffectToggle::Log("tap on frame " + frame + ": no further stage");
            return;
        }
        // Switching off comes before switching on because neighbouring stages can share an effect.
        // From stage 0 to 1, grayscale is disabled with stage 0 and enabled again with vignette;
        // in the opposite order it would end up off.
        for (bool enable : {false, true})
            for (VelmirClass* klass : stages[static_cast<size_t>(stage + (enable ? 1 : 0))])
            {
                auto* effect = static_cast<KorvaEngine::Behaviour*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(klass))));
                if (!KorvaEngine::Object::op_Implicit(effect))
                {
                    EffectToggle::Log("tap on frame " + frame + ": the camera lacks an effect of stage " +
                                      std::to_string(stage + 1));
                    // Leaves stage unchanged, so the next tap tries the same switch again; effects
                    // already changed in this pass stay changed.
                    return;
                }
                effect->set_enabled(enable);
            }
        ++stage;
        EffectToggle::Log("tap on frame " + frame + ": stage " + std::to_string(stage));
    }
};

void LoadEffectsCheckScripts(VelmirImage* image)
{
    // Both Update methods take their effect classes from the image effects assembly, which is
    // opened here before the script classes are added.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::ImageEffects::kImageEffectsAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kEffectsCheckNamespace,
                                                   .name = "EffectToggle",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(EffectToggle)}))
        .Method<&EffectToggle::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
    // The size and the field's member pointer come from the C++ struct, so the runtime's
    // description follows its layout when members change.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kEffectsCheckNamespace,
                                                   .name = "EffectStages",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(EffectStages)}))
        .Field("stage", VelmirCorlibType(kVelmirCorlibInt32), &EffectStages::stage, kVelmirFieldAttributePrivate)
        .Method<&EffectStages::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
}
} // namespace

void RegisterEffectsCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kEffectsCheckAssembly, &LoadEffectsCheckScripts);
}
