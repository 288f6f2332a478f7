// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/HumanoidCheckScripts.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AnimationModule/Animator.h"
#include "Managed/KorvaEngine/AnimationModule/Constraints.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// The scene text names the scripts by this namespace and their class names, so a change here must
// be made there too.
constexpr char kHumanoidCheckNamespace[] = "Korva.HumanoidCheck";

// Looks the object up by name on each call and returns its world position. A missing object reads
// as the origin instead of failing: with both arm bones missing, the forearm has no length and
// LateUpdate logs a turn of 0. The bones' cubes do not get in the way, since their names end in "
// Cube".
KorvaEngine::Vector3 HumanoidCheckPosition(const char* bone)
{
    KorvaEngine::GameObject* gameObject = KorvaEngine::GameObject::Find(VelmirStringNew(bone));
    return gameObject != nullptr ? gameObject->get_transform()->get_position() : KorvaEngine::Vector3{0.0f, 0.0f, 0.0f};
}

struct BendOnTap : KorvaEngine::ScriptBehaviour
{
    // The forearm of the first frame (not managed data: plain numbers the collector need not see).
    float m_FirstForearm[3];
    // Must read false when the component is created. LateUpdate sets it once and nothing clears
    // it, so the reference direction stays that of the first frame.
    bool m_HasFirstForearm;

    void Update()
    {
        // Looks at the first touch alone and acts while its phase is 0, so the later phases of the
        // same touch neither set the bool nor log again.
        if (KorvaEngine::Input::get_touchCount() == 0 || KorvaEngine::Input::GetTouch(0).get_phase() != 0)
            return;
        const VelmirClass* animatorClass = KorvaEngine::GetAnimationModuleClasses().animator;
        // The cast relies on the lookup by the Animator's own class: the result is an Animator or
        // null. The scene puts this script and the Animator on the same object.
        auto* animator =
            static_cast<KorvaEngine::Animator*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(animatorClass))));
        if (animator == nullptr)
            return Log("tap on frame " + Frame() + ": the humanoid has no Animator");
        // Nothing sets the bool back and the controller has no transition from Bent to Rest, so
        // the first tap bends the arm and later taps just log.
        animator->SetBool(VelmirStringNew("Bend"), true);
        Log("tap on frame " + Frame() + ": Bend on");
    }

    // Measures the angle between the forearm now and in the first frame. The forearm is the
    // difference of two world positions, so moving the whole humanoid would not count as a turn.
    void LateUpdate()
    {
        const KorvaEngine::Vector3 elbow = HumanoidCheckPosition("LeftLowerArm");
        const KorvaEngine::Vector3 hand = HumanoidCheckPosition("LeftHand");
        const float forearm[3] = {hand.x - elbow.x, hand.y - elbow.y, hand.z - elbow.z};
        // The first frame is compared with itself after this, so it logs a turn of 0.
        if (!m_HasFirstForearm)
        {
            m_FirstForearm[0] = forearm[0];
            m_FirstForearm[1] = forearm[1];
            m_FirstForearm[2] = forearm[2];
            m_HasFirstForearm = true;
        }
        const float dot = forearm[0] * m_FirstForearm[0] + forearm[1] * m_FirstForearm[1] + forearm[2] * m_FirstForearm[2];
        const float lengths = std::sqrt(forearm[0] * forearm[0] + forearm[1] * forearm[1] + forearm[2] * forearm[2]) *
                              std::sqrt(m_FirstForearm[0] * m_FirstForearm[0] + m_FirstForearm[1] * m_FirstForearm[1] +
                                        m_FirstForearm[2] * m_FirstForearm[2]);
        // The cosine is the dot product over both lengths. Rounding can push it just past 1, where
        // acos gives NaN, hence the clamp; a length of zero skips the division. A forearm that
        // went from (-0.25, 0, 0) to (0, 0, 0.25) has dot 0 and lengths 0.0625, so it logs 1.5708
        // radians. The angle has no sign: a bend to either side reads the same.
        const float turn = lengths > 0.0f ? std::acos(std::fmin(1.0f, std::fmax(-1.0f, dot / lengths))) : 0.0f;
        char text[160];
        std::snprintf(text, sizeof(text), "frame %s left hand %.5f %.5f %.5f forearm turn %.4f", Frame().c_str(), hand.x, hand.y,
                      hand.z, turn);
        Log(text);
    }

    // The player's frame number counted from 0, as the tap script counts.
    static std::string Frame() { return std::to_string(KorvaEngine::Time::get_frameCount() - 1); }

    // Static, because AimAtHead logs through it as well; both scripts' lines thus share one
    // prefix.
    static void Log(const std::string& text)
    {
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("Humanoid check: " + text).c_str())));
    }
};

// On the marker: its look-at constraint takes the head as source at start; each frame logs how far the marker's
// forward axis was off the head at the end of the frame before (the constraint runs after the scripts' LateUpdate).
struct AimAtHead : KorvaEngine::ScriptBehaviour
{
    // Adds the source by script because the scene gives the constraint none. Should either object
    // be missing, it logs that and the constraint stays without a source, while Update goes on
    // logging.
    void Start()
    {
        const VelmirClass* lookAtClass = KorvaEngine::GetAnimationModuleClasses().lookAtConstraint;
        auto* constraint =
            static_cast<KorvaEngine::ConstraintComponent*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(lookAtClass))));
        KorvaEngine::GameObject* head = KorvaEngine::GameObject::Find(VelmirStringNew("Head"));
        if (constraint == nullptr || head == nullptr)
            return BendOnTap::Log("the marker has no look-at constraint or the humanoid no head");
        constraint->AddSource({head->get_transform(), 1.0f});
    }

    void Update()
    {
        // At frame count 1 no constraint has run yet, so there is no earlier frame to measure.
        if (KorvaEngine::Time::get_frameCount() <= 1)
            return;
        const KorvaEngine::Vector3 head = HumanoidCheckPosition("Head");
        KorvaEngine::Transform* marker = get_transform();
        const KorvaEngine::Vector3 from = marker->get_position();
        const KorvaEngine::Vector3 forward = marker->get_forward();
        const float toHead[3] = {head.x - from.x, head.y - from.y, head.z - from.z};
        const float length = std::sqrt(toHead[0] * toHead[0] + toHead[1] * toHead[1] + toHead[2] * toHead[2]);
        // Dividing by the distance alone is enough for a cosine, since the forward axis has length
        // 1. With forward (0, 0, 1) and the head at (0, 3, 3) from the marker, the cosine is
        // 0.7071 and the error 0.7854 radians.
        const float dot = (forward.x * toHead[0] + forward.y * toHead[1] + forward.z * toHead[2]) / length;
        const float error = std::acos(std::fmin(1.0f, std::fmax(-1.0f, dot)));
        char text[96];
        // One less than the number BendOnTap::Frame gives, as the pose measured is that of the
        // frame before: at frame count 2 this logs frame 0.
        std::snprintf(text, sizeof(text), "frame %d marker off the head by %.4f", KorvaEngine::Time::get_frameCount() - 2, error);
        BendOnTap::Log(text);
    }
};

// Opens the animation module before adding the classes, since both scripts look up its classes
// when they run.
void LoadHumanoidCheckScripts(VelmirImage* image)
{
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAnimationModuleAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // The size covers the C++ members, but none is declared with Field, so the runtime does not
    // know of them. That suits plain numbers; a managed reference added to the struct would have
    // to be declared, as FieldLogger does with its own.
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kHumanoidCheckNamespace, .name = "BendOnTap", .parent = c.scriptBehaviour, .size = sizeof(BendOnTap)}))
        .Method<&BendOnTap::Update>("Update", voidType, {})
        .Method<&BendOnTap::LateUpdate>("LateUpdate", voidType, {});
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kHumanoidCheckNamespace, .name = "AimAtHead", .parent = c.scriptBehaviour, .size = sizeof(AimAtHead)}))
        .Method<&AimAtHead::Start>("Start", voidType, {})
        .Method<&AimAtHead::Update>("Update", voidType, {});
}
} // namespace

void RegisterHumanoidCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    // Hands over the loader as a callback instead of calling it: the loader needs the domain, and
    // registration comes before the domain starts.
    registered = true;
    VelmirRegisterAssembly(kHumanoidCheckAssembly, &LoadHumanoidCheckScripts);
}
