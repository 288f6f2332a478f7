// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/Jumper.h"

#include <cmath>
#include <limits>
#include <string>

#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/TapButton.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AnimationModule/Animator.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
namespace
{
using KorvaEngine::Quaternion;
using KorvaEngine::Rigidbody;
using KorvaEngine::Transform;
using KorvaEngine::Vector3;

// Runs one jump as a state machine driven by taps. The phase goes from 0 (waiting) to 1 (on the
// bar or circling), 2 (released), 3 (first trick), 4 (second trick) and 5 (opened out); without a
// second trick 4 is skipped. Update moves the jumper and takes the taps, FixedUpdate samples the
// body, and LandingSensor turns collisions into Land or Die, which set `finished`. Start has to
// come first, as it fetches the level manager. Outside a replay, taps that a phase accepts go to
// the ReplayRecorder, as do normal landings and deaths.
VelmirClass* s_PlayerController = nullptr;
VelmirClass* s_LandingSensor = nullptr;

// "Positions differ": the engine's vector inequality.
bool Differ(Vector3 a, Vector3 b)
{
    return Vector3::op_Inequality(a, b);
}

// Sets x of A's local position to x of B's, keeping A's y and z.
void CopyLocalX(Transform* to, Transform* from)
{
    Vector3 local = Need(to)->get_localPosition();
    local.x = Need(from)->get_localPosition().x;
    to->set_localPosition(local);
}

void Deactivate(Transform* transform)
{
    // Both overloads raise the null-reference error for a missing object, so a button left
    // unassigned in the scene stops the caller at this point.
    NullCheck(Need(transform)->get_gameObject())->SetActive(false);
}

void Deactivate(KorvaEngine::GameObject* gameObject)
{
    Need(gameObject)->SetActive(false);
}

// Hides or shows the animated model: the Renderer on its game object. A model without one draws its looks on other
// objects, and nothing changes.
void JumperSetModelRendererEnabled(Transform* animatedModel, bool enabled)
{
    auto* renderer = static_cast<KorvaEngine::Renderer*>(
        ComponentOf(NullCheck(animatedModel)->get_gameObject(), KorvaEngine::GetCoreModuleClasses().renderer));
    if (KorvaEngine::Object::op_Implicit(renderer))
        renderer->set_enabled(enabled);
}

bool ReplayMode()
{
    return LevelManager::replayMode;
}
} // namespace

// Null until RegisterJumperClasses has added the class.
VelmirClass* PlayerControllerClass()
{
    return s_PlayerController;
}

VelmirClass* LandingSensorClass()
{
    return s_LandingSensor;
}

void PlayerController::Construct()
{
    // The arrays get their slots here but no elements. Code that reads a slot goes through
    // ArrayItem and Need, so an unfilled one raises instead of being used.
    poseBones = VelmirArrayNew(KorvaEngine::GetCoreModuleClasses().transform, kBoneSlots);
    ragdollBones = VelmirArrayNew(KorvaEngine::GetCoreModuleClasses().transform, kBoneSlots);
    ragdollBodies = VelmirArrayNew(KorvaEngine::GetPhysicsModuleClasses().rigidbody, kBodySlots);
    // The start value must not be zero: Update grows the speed in proportion to itself, so 0 would
    // stay 0.
    swingSpeed = 1.1f;
}

bool PlayerController::TutorialMode() const
{
    // `levelManager` is set in Start, so asking earlier raises the null-reference error.
    return Need(levelManager)->tutorialMode;
}

// Here the body may be frozen between hints, so OnTap and ResolveQueuedTap unfreeze it. Launch and
// ApplyTrickSpin use the same test to choose their strength.
bool PlayerController::TutorialOnFirstLevel() const
{
    return TutorialMode() && LevelManager::levelIndex == 0;
}

KorvaEngine::Animator* PlayerController::ModelAnimator()
{
    // A missing `animator` transform raises, whereas a missing Animator component is left to the
    // callers, which test the result and skip the pose.
    return static_cast<KorvaEngine::Animator*>(
        ComponentOf(Need(animator)->get_gameObject(), KorvaEngine::GetAnimationModuleClasses().animator));
}

void PlayerController::SetPose(const char* parameter, bool value)
{
    if (KorvaEngine::Animator* model = ModelAnimator())
        model->SetBool(NewText(parameter), value);
}

void PlayerController::SetTrickPose(VelmirString* trick, bool value)
{
    KorvaEngine::Animator* model = ModelAnimator();
    // An unset trick name is skipped, so callers can clear and set poses without testing the names
    // themselves.
    if (trick != nullptr && model != nullptr)
        model->SetBool(trick, value);
}

bool PlayerController::GetPose(const char* parameter)
{
    KorvaEngine::Animator* model = ModelAnimator();
    return model != nullptr && model->GetBool(NewText(parameter));
}

void PlayerController::Schedule(const char* method, float seconds)
{
    // The runtime finds the method by its name, so the text must equal a name registered in
    // RegisterJumperClasses. Renaming a method in one place alone would break its timer.
    Invoke(NewText(method), seconds);
}

void PlayerController::Trace(const char* text)
{
    KorvaGame::Trace(std::string("jumper ") + text);
}

// Shifts the root by the distance between the pin point and its target, so that a pin point moving
// with the root lands on the target while z is kept. With root (5, 3), pin point (5.5, 4) and
// target (5, 4.2) the root goes to (4.5, 3.2).
void PlayerController::Pin()
{
    const Vector3 r = Need(root)->get_position();
    const Vector3 p = Need(pinPoint)->get_position();
    root->set_position(Vector3(r.x - (p.x - pinTarget.x), r.y - (p.y - pinTarget.y), r.z));
}

// Keeps 35% of the spin around z and drops the other axes: a z spin of -10 becomes -3.5. Phase 5
// has no branch in OnTap, so later taps no longer change the jump, and `canLand` lets a normal
// landing count.
void PlayerController::OpenOut()
{
    const Vector3 spin = Need(body)->get_angularVelocity();
    body->set_angularVelocity(Vector3(0.0f, 0.0f, spin.z * 0.35f));
    SetPose(PoseParameters::kOpenOut, true);
    phase = 5;
    canLand = true;
    Trace("opens out");
}

void PlayerController::Unfreeze()
{
    // The body must be dynamic before the velocities go back, since a kinematic one refuses them.
    // Freeze must have run before, because whatever it saved is written here.
    Need(body)->set_isKinematic(false);
    body->set_angularVelocity(savedAngularVelocity);
    body->set_velocity(savedVelocity);
}

void PlayerController::Start()
{
    levelManager = LevelManager::instance;
    LevelManager* manager = Need(levelManager);
    Transform* firstBone = Need(ArrayItem<Transform>(poseBones, 0));
    // The bone is placed first because the camera rig's position below is worked out from the
    // root.
    firstBone->set_position(startPosition);
    Transform* rig = Need(LevelManager::cameraRig);
    if (pivotStart)
    {
        // The model stays hidden until step 10 of Update shows it, so the change into the pivot
        // pose is not seen.
        JumperSetModelRendererEnabled(animator, false);
        revealPending = true;
        Deactivate(manager->turnButton);
        CopyLocalX(manager->mirrorButton, manager->buttonAnchor);
        CopyLocalX(manager->firstTrickButton, Need(manager->startPanel)->get_transform());
        CopyLocalX(manager->secondTrickButton, Need(manager->replayButton)->get_transform());
        rig->set_position(Need(root)->get_position() + Vector3(-2.4557f, 4.537f, -3.497f));
    }
    else
    {
        rig->set_position(Need(root)->get_position() + Vector3(-1.889f, 3.49f, -2.69f));
        CopyLocalX(manager->mirrorButton, Need(manager->startPanel)->get_transform());
        CopyLocalX(manager->firstTrickButton, Need(manager->replayButton)->get_transform());
        Vector3 second = Need(manager->secondTrickButton)->get_localPosition();
        // Places the second trick button as far out as the mirror button, on the side of the
        // first: with the mirror button at x = -300 and the first at 100, the result is 100 + (300
        // - 100) = 300. The first button must already have its new x.
        second.x =
            manager->firstTrickButton->get_localPosition().x + (std::fabs(manager->mirrorButton->get_localPosition().x) -
                                                                std::fabs(manager->firstTrickButton->get_localPosition().x));
        manager->secondTrickButton->set_localPosition(second);
    }
    Vector3 euler = firstBone->get_eulerAngles();
    // The camera offset is measured with the bone at `referenceYaw`, so it does not depend on
    // which way the jumper will face.
    firstBone->set_eulerAngles(Vector3(euler.x, referenceYaw, euler.z));
    LevelManager::cameraOffset = rig->get_position() - root->get_position();
    // Detached before the turn to `facingYaw`, keeping its world position; a rig still attached
    // below the bone would be swung round with it.
    rig->SetParent(nullptr, true);
    euler = firstBone->get_eulerAngles();
    firstBone->set_eulerAngles(Vector3(euler.x, facingYaw, euler.z));
    // Detached as well, so the ragdoll does not follow a former parent and is not switched off
    // along with it when Die deactivates the model.
    Need(ArrayItem<Transform>(ragdollBones, 0))->SetParent(nullptr, true);
    if (pivotStart)
        SetPose(PoseParameters::kPivotStart, true);
}

// The order of the steps matters, since later steps see the flags that earlier ones set in the
// same frame. A tap in step 8 that launches from the pivot, for example, has its first settling
// frame counted in step 9 of the same call.
void PlayerController::Update()
{
    const float dt = KorvaEngine::Time::get_deltaTime();
    // 1. Settle onto the surface after a landing.
    if (landed && Differ(Need(pinPoint)->get_position(), pinTarget))
    {
        // Each frame covers a share of the remaining turn: at 0.02 seconds a frame that is 4%. The
        // turn goes on only in frames where the pin point is off its target, which Pin then
        // corrects.
        Need(root)->set_rotation(Quaternion::Lerp(root->get_rotation(), targetRotation, 2.0f * dt));
        Pin();
    }
    // 2. Circling the pivot.
    if (circling && !swingHeld)
    {
        Transform* own = NullCheck(get_transform());
        float z = own->get_localEulerAngles().z;
        // The pose is switched on near 45 degrees and off near 280. GetPose keeps it from being
        // set again in the following frames inside the same window.
        if (z > 45.0f && z < 50.0f && !GetPose(PoseParameters::kCircling))
            SetPose(PoseParameters::kCircling, true);
        z = own->get_localEulerAngles().z;
        if (z > 280.0f && z < 285.0f && GetPose(PoseParameters::kCircling))
            SetPose(PoseParameters::kCircling, false);
        // The yaw picks the direction of the circle: a yaw of 180 gives 1, a yaw of 0 gives -1.
        const float s = facingYaw > 1.0f || facingYaw < -1.0f ? 1.0f : -1.0f;
        // With `circleSpeed` 3.3 this is 181.5 degrees a second, about 3 degrees a frame at 60
        // frames a second. That is less than the 5-degree windows above, which a larger step could
        // jump over.
        own->RotateAround(pivot, Vector3(0.0f, 0.0f, s), circleSpeed * 55.0f * dt);
    }
    // 3. The bar swing.
    if (swinging && !swingHeld)
    {
        // Growth compounds from frame to frame: a speed of 1.1 becomes 1.166 after a frame of 0.02
        // seconds.
        swingSpeed += swingSpeed * 3.0f * dt;
        // Moves the swing's centre 0.2 to the side that `spinDirection` points to: 1 gives b = -1
        // and x + 0.2, while -1 gives x - 0.2. Any other spin or swing direction leaves x at the
        // anchor.
        float b = 0.0f;
        if (swingDirection == 1 || swingDirection == -1)
            b = spinDirection == -1 ? 1.0f : spinDirection == 1 ? -1.0f : 0.0f;
        NullCheck(get_transform())
            ->RotateAround(Vector3(swingAnchor.x - 0.2f * b, swingAnchor.y - 0.1f, swingAnchor.z),
                           Vector3(0.0f, 0.0f, static_cast<float>(swingDirection)), 2.0f * swingSpeed * dt);
    }
    // 4. Catching the bar.
    if (attaching && Differ(Need(pinPoint)->get_position(), pinTarget))
    {
        // While the lock lasts, 0.65 seconds from the catching tap, the pin point is held where it
        // was at that tap. The first frame after it in which the pin point has moved starts the
        // swing.
        if (attachLock)
            Pin();
        else
        {
            swinging = true;
            // Limits the swing to 1.7 seconds. A releasing tap clears `swinging`, and the timer
            // then finds nothing to do.
            Schedule("FallOffTimeout", 1.7f);
            attaching = false;
            Trace("swings on the bar");
        }
    }
    // 5. Releasing.
    if (releasing)
    {
        // Pinning comes before the lock test, so the jumper is still held in place in the very
        // frame that launches it.
        if (Differ(Need(pinPoint)->get_position(), pinTarget))
            Pin();
        if (!attachLock)
        {
            releasing = false;
            Launch();
        }
    }
    // 6. Flip counting.
    if (airborne)
    {
        Vector3 r = Need(root)->get_position();
        Vector3 p = Need(pinPoint)->get_position();
        // One flip is counted when the root passes below the pin point, and `belowPinPoint` blocks
        // further counts until the root is above again. With the pin point at y 5, root heights of
        // 4, 3, 6 and 4 count two flips, at the first and the last.
        if (std::fabs(r.x - p.x) < 2.0f && r.y < p.y && !belowPinPoint)
        {
            ++flipCount;
            belowPinPoint = true;
        }
        r = root->get_position();
        p = pinPoint->get_position();
        if (std::fabs(r.x - p.x) < 2.0f && r.y > p.y && belowPinPoint)
            belowPinPoint = false;
    }
    // 7. The twist trick turns the root and resolves a queued tap at each half turn.
    if (phase == 3 && TextEquals(firstTrick, kTwistTrick))
    {
        // At 450 degrees a second a half turn takes 0.4 seconds, which is also the longest that a
        // queued tap waits.
        Need(root)->Rotate(Vector3(0.0f, 1.0f, 0.0f), 450.0f * dt);
        twistAngle += 450.0f * dt;
        if (twistAngle / 180.0f >= 1.0f)
        {
            // Subtracting rather than resetting to 0 keeps the overshoot: 183 degrees leave 3 for
            // the next half turn, so the count does not drift from the real rotation.
            twistAngle -= 180.0f;
            // Switches between two rest rotations, with x telling which one is stored: x = 1 leads
            // to the second, whose x is 0, and that leads back. Step 1 later turns the root to the
            // stored one, so the jumper settles facing the way the twist left it.
            targetRotation = targetRotation.x <= 0.5f ? Quaternion(1.0f, 0.0f, 0.0f, 0.0f) : Quaternion(0.0f, 0.0f, -1.0f, 0.0f);
            if (tapQueued)
                ResolveQueuedTap();
        }
    }
    // 8. The tap.
    if (KorvaEngine::Input::get_touchCount() >= 1)
    {
        const KorvaEngine::Touch touch = KorvaEngine::Input::GetTouch(0);
        // Only the first touch is looked at. `tapCooldown` blocks it for 0.03 to 0.13 seconds
        // after a change of phase, until EndTapCooldown runs.
        if (touch.get_phase() == 0 && TouchSelectsTapButton(touch.get_fingerId()) && !tapCooldown)
            OnTap();
    }
    // 9. Settling after the launch.
    if (settling)
    {
        // The jumper counts as airborne only after 15 frames. Until then Die returns at once, and
        // a normal Land goes to Die, so touching things around the start does not end the jump.
        if (settleFrames < 15)
            ++settleFrames;
        if (settleFrames >= 15)
        {
            settling = false;
            airborne = true;
            Trace("is airborne");
        }
    }
    // 10. The reveal of a pivot start.
    if (revealPending)
    {
        // Adds up frame time until 0.01 seconds are reached, then shows the model once. The replay
        // of a pivot start begins here, when the jumper is in place and visible.
        if (revealTimer < 0.01f)
            revealTimer += dt;
        if (revealTimer >= 0.01f)
        {
            revealPending = false;
            JumperSetModelRendererEnabled(animator, true);
            if (ReplayMode())
                Need(ReplayRecorder::instance)->StartReplay(this);
        }
    }
}

// Makes the choice that OnTap makes at once for other first tricks. It records nothing, because
// OnTap recorded the tap when it was queued.
void PlayerController::ResolveQueuedTap()
{
    if (!TextEquals(secondTrick, kNoSecondTrick))
    {
        ApplyTrickSpin(2);
        SetTrickPose(firstTrick, false);
        SetTrickPose(secondTrick, true);
        phase = 4;
        Schedule("EndTapCooldown", 0.05f);
        tapCooldown = true;
    }
    else
    {
        if (TutorialOnFirstLevel())
            Unfreeze();
        OpenOut();
    }
    // Cleared in both branches, as a tap left queued would make OnTap refuse the one that should
    // open out from phase 4.
    tapQueued = false;
}

void PlayerController::FixedUpdate()
{
    // Kept for Die, which gives it to the ragdoll's bodies and saves it for the replay.
    lastVelocity = Need(body)->get_velocity();
    if (delayedSpinArmed)
    {
        // Eight physics steps only count and the ninth applies the spin. It stops the current
        // rotation first, so the impulse alone sets the new one.
        if (delayedSpinFrames < 8)
            ++delayedSpinFrames;
        else
        {
            delayedSpinArmed = false;
            body->set_angularVelocity(Vector3(0.0f, 0.0f, 0.0f));
            body->AddTorque(Vector3(0.0f, 0.0f, static_cast<float>(spinDirection)) * 6.0f, KorvaEngine::kForceModeImpulse);
        }
    }
}

// The phases are tested from late to early, so one tap takes one step only: a tap in phase 2 sets
// phase 3 after the test for 3 has passed. In the opposite order a single tap could run through
// several phases.
void PlayerController::OnTap()
{
    if (TutorialMode())
        Deactivate(levelManager->tutorialObject);
    bool applied = false;
    if (phase == 4 && !tapQueued)
    {
        MusicPlayer::Play(kTapTrack);
        phase = 5;
        const Vector3 spin = Need(body)->get_angularVelocity();
        body->set_angularVelocity(Vector3(0.0f, 0.0f, spin.z * 0.35f));
        SetPose(PoseParameters::kOpenOut, true);
        canLand = true;
        Trace("opens out");
        if (!ReplayMode())
            RecordReplayEvent(kTapEvent);
        applied = true;
    }
    if (phase == 3 && !tapQueued)
    {
        // A twist is not cut short: its tap waits in `tapQueued` for the next half turn in Update.
        // It is still recorded at this moment, so the recording holds the time of the tap and not
        // that of its effect.
        if (!TextEquals(firstTrick, kTwistTrick))
        {
            MusicPlayer::Play(kTapTrack);
            if (!TextEquals(secondTrick, kNoSecondTrick))
            {
                ApplyTrickSpin(2);
                SetTrickPose(firstTrick, false);
                SetTrickPose(secondTrick, true);
                phase = 4;
                Schedule("EndTapCooldown", 0.05f);
                tapCooldown = true;
                Trace("second trick");
            }
            else
            {
                if (TutorialOnFirstLevel())
                    Unfreeze();
                OpenOut();
            }
        }
        else
            tapQueued = true;
        if (!ReplayMode())
            RecordReplayEvent(kTapEvent);
        applied = true;
    }
    if (phase == 2)
    {
        // Has to come before ApplyTrickSpin, since Unfreeze writes back the old angular velocity
        // and would wipe out the new spin.
        if (TutorialOnFirstLevel())
            Unfreeze();
        MusicPlayer::Play(kTapTrack);
        Schedule("EndTapCooldown", 0.03f);
        tapCooldown = true;
        phase = 3;
        ApplyTrickSpin(1);
        SetTrickPose(firstTrick, true);
        // LandingSensor passes this flag to DecideContact, so contacts before the first trick can
        // be judged differently from later ones.
        landingArmed = true;
        Trace("first trick");
        if (!ReplayMode())
            RecordReplayEvent(kTapEvent);
        applied = true;
    }
    if (phase == 1)
    {
        MusicPlayer::Play(kTapTrack);
        phase = 2;
        Schedule("EndTapCooldown", 0.13f);
        tapCooldown = true;
        if (pivotStart)
        {
            // From the pivot the launch follows at once. From the bar the jumper is held for
            // another 0.13 seconds, and step 5 of Update launches it when the lock ends.
            circling = false;
            SetPose(PoseParameters::kPivotRelease, true);
            Launch();
        }
        else
        {
            swinging = false;
            // The target is taken afresh, because the swing has moved the pin point since the
            // catch and Pin would otherwise pull the jumper back there.
            pinTarget = Need(pinPoint)->get_position();
            swingAnchor = Need(barAnchor)->get_position();
            attachLock = true;
            Schedule("EndAttachLock", 0.13f);
            releasing = true;
            // Without this a release during the catch would leave step 4 of Update active, and it
            // would start the swing again once the lock ends.
            attaching = false;
            SetPose(PoseParameters::kBarRelease, true);
            Trace("releases the bar");
        }
        if (!ReplayMode())
            RecordReplayEvent(kTapEvent);
        applied = true;
    }
    if (phase == 0 && !applied)
    {
        LevelManager* manager = Need(levelManager);
        if (!pivotStart)
        {
            Deactivate(manager->turnButton);
            Deactivate(manager->firstTrickButton);
            Deactivate(manager->secondTrickButton);
            Deactivate(manager->mirrorButton);
            Deactivate(manager->startPanel);
            Deactivate(manager->previousJumpButton);
            Deactivate(manager->nextJumpButton);
            // The rotation at the start is the one the root settles back to after landing, unless
            // a twist replaces it.
            targetRotation = Need(root)->get_rotation();
            phase = 1;
            SetPose(mirrored ? PoseParameters::kBarCatchMirrored : PoseParameters::kBarCatch, true);
            pinTarget = Need(pinPoint)->get_position();
            swingAnchor = Need(barAnchor)->get_position();
            attachLock = true;
            Schedule("EndAttachLock", 0.65f);
            attaching = true;
            Trace("catches the bar");
        }
        else
        {
            phase = 1;
            Deactivate(manager->turnButton);
            Deactivate(manager->firstTrickButton);
            Deactivate(manager->startPanel);
            Deactivate(manager->secondTrickButton);
            Deactivate(manager->mirrorButton);
            Deactivate(manager->previousJumpButton);
            Deactivate(manager->nextJumpButton);
            targetRotation = Need(root)->get_rotation();
            circleSpeed = 3.3f;
            // The centre of the circle lies 1.706 above the model's origin: a model at y = 2
            // circles around y = 3.706.
            pivot = Need(animator)->get_position() + Vector3(0.0f, 1.706f, 0.0f);
            SetPose(PoseParameters::kCircling, true);
            circling = true;
            Trace("circles the pivot");
        }
        if (!ReplayMode())
        {
            // The recording must be started before the event is added, so that this first tap
            // belongs to the new recording and not to the one before.
            StartReplayRecording();
            RecordReplayEvent(kTapEvent);
        }
    }
    if (TutorialOnFirstLevel())
        levelManager->AdvanceTutorialHint();
}

void PlayerController::Launch()
{
    // Impulses have no effect on a kinematic body, so this must come before the forces below.
    Need(body)->set_isKinematic(false);
    if (pivotStart)
    {
        body->AddForce(-Need(root)->get_right() * 70.0f, KorvaEngine::kForceModeImpulse);
        // A mirrored pivot start gets its spin later, from FixedUpdate, with strength 6 along
        // `spinDirection`; the other one spins at once with 15 against it.
        if (mirrored)
            delayedSpinArmed = true;
        else
            body->AddTorque(Vector3(0.0f, 0.0f, -static_cast<float>(spinDirection)) * 15.0f, KorvaEngine::kForceModeImpulse);
    }
    else
    {
        // The save data must be loaded even on the tutorial's first level, since the upgrade level
        // is read in either case.
        const float f = LaunchFactor(TutorialOnFirstLevel(), Need(SaveDataLoader::data)->jumpUpgradeLevel);
        body->AddForce((-Need(root)->get_up() * 50.0f) * f, KorvaEngine::kForceModeImpulse);
        // Mirroring reverses the spin: with `spinDirection` 1 the torque is 7 around z, or -7 when
        // mirrored.
        const float d = mirrored ? -static_cast<float>(spinDirection) : static_cast<float>(spinDirection);
        body->AddTorque(Vector3(0.0f, 0.0f, d) * 7.0f, KorvaEngine::kForceModeImpulse);
    }
    settling = true;
    Trace("launches");
}

void PlayerController::ApplyTrickSpin(int32_t which)
{
    VelmirString* name = which == 2 ? secondTrick : which == 1 ? firstTrick : NewText("");
    // The old rotation is stopped first, so a trick's spin depends on its own impulse and not on
    // what came before. This also happens when the name is null or has no torque, and the body
    // then stays without spin.
    Need(body)->set_angularVelocity(Vector3(0.0f, 0.0f, 0.0f));
    // The tutorial's first level always uses upgrade 1, so its tricks turn alike whatever the
    // player has bought.
    const int32_t upgrade = TutorialOnFirstLevel() ? 1 : Need(SaveDataLoader::data)->trickUpgradeLevel;
    if (name == nullptr)
        return;
    const std::string text = VelmirStringToUTF8(name);
    if (const std::optional<float> torque = TrickSpinTorque(text.c_str(), pivotStart, mirrored, spinDirection, upgrade))
        body->AddTorque(Vector3(0.0f, 0.0f, *torque), KorvaEngine::kForceModeImpulse);
}

void PlayerController::Land()
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    // Only normal play can fail a landing. Replays and tutorials skip these tests and go to the
    // second half, which lands without asking.
    if (!ReplayMode() && !TutorialMode())
    {
        if (finished || !airborne || !canLand)
        {
            Die();
            return;
        }
        if (!IsUprightLanding(Need(uprightReference)->get_position().x, Need(pinPoint)->get_position().x))
        {
            Die();
            return;
        }
        MusicPlayer::Play(kEndTrack);
        finished = true;
        // Infinite drag and the kinematic switch stop the body for good. From here on step 1 of
        // Update moves the root.
        Need(body)->set_drag(kInfinity);
        body->set_angularDrag(kInfinity);
        body->set_isKinematic(true);
        SetPose(PoseParameters::kLanding, true);
        const Vector3 pin = pinPoint->get_position();
        // The pin point settles 0.07 above the surface: a landing height of 1.5 gives a target y
        // of 1.57.
        pinTarget = Vector3(pin.x, landHeight + 0.07f, pin.z);
        landed = true;
        LevelManager* manager = Need(levelManager);
        // The smaller the sideways offset between the two points, the higher the value; an offset
        // of 0 gives the whole kUprightLimit. It is stored with the flips before EvaluateLanding,
        // so the manager already holds this jump's results.
        manager->landingUprightness = kUprightLimit - std::fabs(uprightReference->get_position().x - pinPoint->get_position().x);
        manager->lastFlips = flipCount;
        Trace(("lands at height " + std::to_string(landHeight) + " with " + std::to_string(flipCount) + " flips").c_str());
        manager->EvaluateLanding();
        ReplayRecorder* recorder = Need(ReplayRecorder::instance);
        // Stored beside the event because a ReplayFrame from CaptureReplayFrame does not carry the
        // landing height.
        recorder->savedLandHeight = landHeight;
        RecordReplayEvent(kLandingEvent);
        return;
    }
    MusicPlayer::Play(kEndTrack);
    finished = true;
    Need(body)->set_drag(kInfinity);
    body->set_angularDrag(kInfinity);
    body->set_isKinematic(true);
    SetPose(PoseParameters::kLanding, true);
    // A replay lands at the height held by the jumper, a tutorial at the one the level manager
    // prescribes.
    const float height = ReplayMode() ? landHeight : Need(levelManager)->tutorialLandHeight;
    const Vector3 pin = Need(pinPoint)->get_position();
    pinTarget = Vector3(pin.x, height + 0.07f, pin.z);
    landed = true;
    Trace("lands");
    Need(levelManager)->EvaluateLanding();
}

void PlayerController::Die()
{
    // Several contacts can report the same crash. `finished` lets only the first through, so one
    // jump uses up one attempt.
    if (finished || !airborne)
        return;
    // A tutorial jump cannot fail and lands instead. This cannot loop, since Land calls Die only
    // outside tutorials and replays.
    if (TutorialMode())
    {
        Land();
        return;
    }
    MusicPlayer::Play(kEndTrack);
    NullCheck(Need(ArrayItem<Transform>(ragdollBones, 0))->get_gameObject())->SetActive(true);
    KorvaEngine::Time::set_timeScale(1.1f);
    finished = true;
    ReplayRecorder* recorder = ReplayMode() ? Need(ReplayRecorder::instance) : nullptr;
    const uintptr_t bones = ArrayLength(ragdollBones);
    // Both bone arrays are matched by index, so slot i must be the same bone in each. A
    // `poseBones` array shorter than `ragdollBones` raises the index error. In a replay the poses
    // come from the recorder, so the ragdoll starts as it did in the recorded jump.
    for (uintptr_t i = 0; i < bones; ++i)
    {
        Transform* target = Need(ArrayItem<Transform>(ragdollBones, i));
        if (recorder != nullptr)
        {
            target->set_position(ArrayValue<Vector3>(recorder->savedBonePositions, i));
            target->set_rotation(ArrayValue<Quaternion>(recorder->savedBoneRotations, i));
        }
        else
        {
            Transform* source = Need(ArrayItem<Transform>(poseBones, i));
            target->set_position(source->get_position());
            target->set_rotation(source->get_rotation());
        }
    }
    const uintptr_t bodies = ArrayLength(ragdollBodies);
    for (uintptr_t i = 0; i < bodies; ++i)
    {
        // Dynamic first: a kinematic body refuses a velocity, and the ragdoll must start with the body's.
        Rigidbody* part = Need(ArrayItem<Rigidbody>(ragdollBodies, i));
        part->set_isKinematic(false);
        part->set_velocity(lastVelocity);
    }
    ragdollActive = true;
    // The model is switched off only after its bones have been copied, and the ragdoll takes its
    // place.
    NullCheck(Need(animator)->get_gameObject())->SetActive(false);
    Trace("dies");
    Need(levelManager)->ConsumeAttempt();
    if (!ReplayMode())
    {
        RecordReplayEvent(kDeathEvent);
        ReplayRecorder* keeper = Need(ReplayRecorder::instance);
        keeper->savedDeathVelocity = lastVelocity;
        // The smaller of the two lengths is used, so neither the bone array nor the recorder's
        // storage is overrun.
        const uintptr_t count =
            ArrayLength(poseBones) < ReplayRecorder::kBoneCount ? ArrayLength(poseBones) : ReplayRecorder::kBoneCount;
        for (uintptr_t i = 0; i < count; ++i)
        {
            Transform* bone = Need(ArrayItem<Transform>(poseBones, i));
            keeper->SavedBonePositions()[i] = bone->get_position();
            keeper->SavedBoneRotations()[i] = bone->get_rotation();
        }
    }
}

void PlayerController::FallOffTimeout()
{
    if (swinging && !TutorialMode())
    {
        swinging = false;
        // Set by hand because Die ignores a jumper that is not airborne, and one still on the bar
        // has not been launched.
        airborne = true;
        Trace("falls off the bar");
        Die();
    }
}

void PlayerController::EndTapCooldown()
{
    tapCooldown = false;
}

void PlayerController::EndAttachLock()
{
    attachLock = false;
}

void PlayerController::Freeze()
{
    // Both velocities are read before the body turns kinematic, because that switch stops its
    // motion. Unfreeze puts them back.
    savedAngularVelocity = Need(body)->get_angularVelocity();
    savedVelocity = body->get_velocity();
    body->set_isKinematic(true);
}

void PlayerController::StartReplayRecording()
{
    Deactivate(Need(levelManager)->replayButton);
    // Holds the settings from which the jump began, since the frames recorded later contain only
    // motion.
    ReplayInitialState state{firstTrick,    secondTrick,  mirrored,  pivotStart,
                             startPosition, referenceYaw, facingYaw, spinDirection};
    Need(ReplayRecorder::instance)->StartRecording(state, this);
}

void PlayerController::RecordReplayEvent(const char* name)
{
    // The whole state is captured with each event, so a replay can put the jumper back in the
    // exact place and not only repeat the tap.
    ReplayFrame frame = CaptureReplayFrame();
    frame.eventName = name;
    Need(ReplayRecorder::instance)->RecordFrame(frame);
}

ReplayFrame PlayerController::CaptureReplayFrame()
{
    // Uses bone 1, so `poseBones` needs at least two elements. ApplyReplayFrame writes to the same
    // slot, and the two methods must change together.
    Transform* bone = Need(ArrayItem<Transform>(poseBones, 1));
    ReplayFrame frame{};
    frame.bonePosition = bone->get_position();
    frame.boneRotation = bone->get_rotation();
    frame.bodyPosition = Need(body)->get_position();
    frame.bodyVelocity = body->get_velocity();
    frame.bodyAngularVelocity = body->get_angularVelocity();
    frame.bodyRotation = body->get_rotation();
    return frame;
}

void PlayerController::ApplyReplayFrame(const ReplayFrame& frame)
{
    Transform* bone = Need(ArrayItem<Transform>(poseBones, 1));
    bone->set_position(frame.bonePosition);
    bone->set_rotation(frame.boneRotation);
    Need(body)->set_position(frame.bodyPosition);
    body->set_rotation(frame.bodyRotation);
    body->set_velocity(frame.bodyVelocity);
    body->set_angularVelocity(frame.bodyAngularVelocity);
}

// Collects the facts about the contact, lets DecideContact judge them, and touches the jumper only
// after that. A contact that is to be ignored changes nothing.
void LandingSensor::HandleContact(KorvaEngine::Collision* collision)
{
    if (collision == nullptr)
        return;
    auto* other = reinterpret_cast<KorvaEngine::GameObject*>(collision->get_gameObject());
    PlayerController* jumper = Need(player);
    LandingContact contact;
    contact.otherIsSurface = TextEquals(Need(other)->get_tag(), kSurfaceTag);
    contact.airborne = jumper->airborne;
    contact.finished = jumper->finished;
    contact.landingArmed = jumper->landingArmed;
    VelmirArray* contacts = collision->get_contacts();
    contact.hasContactPoints = contacts != nullptr && VelmirArrayGetLength(contacts) > 0;
    KorvaEngine::Collider* own = nullptr;
    if (contact.hasContactPoints)
    {
        // Only the first contact point is examined. Its collider on this side must carry
        // kContactTag to count as a contact part of the jumper.
        own = static_cast<KorvaEngine::ContactPoint*>(VelmirArrayAddressAt(contacts, sizeof(KorvaEngine::ContactPoint), 0))
                  ->get_thisCollider();
        contact.ownColliderIsContact = TextEquals(NullCheck(Need(own)->get_gameObject())->get_tag(), kContactTag);
    }
    KorvaEngine::Collider* surface = collision->get_collider();
    if (surface != nullptr)
    {
        // The top of the surface and the height of the pin point are handed over together, so the
        // decision can compare them.
        contact.surfaceTopY = surface->get_bounds().get_max().y;
        contact.pinPointY = Need(jumper->pinPoint)->get_position().y;
    }
    const ContactOutcome outcome = DecideContact(contact);
    if (outcome == ContactOutcome::kIgnore)
        return;
    const std::string what = "contact of " + VelmirStringToUTF8(NullCheck(own->get_gameObject())->get_name()) + " with " +
                             VelmirStringToUTF8(other->get_name());
    if (outcome == ContactOutcome::kDie)
    {
        KorvaGame::Trace(what + ": the jumper dies");
        jumper->Die();
        return;
    }
    // Must be set before Land, which builds the settling target from it and saves it for the
    // replay.
    jumper->landHeight = Need(surface)->get_bounds().get_max().y;
    KorvaGame::Trace(what + ": the jumper lands");
    jumper->Land();
}

void RegisterJumperClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const KorvaEngine::PhysicsModuleClasses& physics = KorvaEngine::GetPhysicsModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* byteType = VelmirCorlibType(kVelmirCorlibByte);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* transformType = VelmirClassGetType(core.transform);
    const VelmirType* rigidbodyType = VelmirClassGetType(physics.rigidbody);
    const VelmirType* vector3Type = VelmirClassGetType(core.vector3);
    const VelmirType* quaternionType = VelmirClassGetType(core.quaternion);
    const VelmirType* transformArray = VelmirClassGetType(VelmirArrayClassGet(core.transform, 1));
    const VelmirType* rigidbodyArray = VelmirClassGetType(VelmirArrayClassGet(physics.rigidbody, 1));
    // Marks the state of a running jump as private to scripts; settings such as the tricks and the
    // yaws are registered without it.
    constexpr uint32_t kRun = kVelmirFieldAttributePrivate;

    // Both classes are added before their members are described, because the sensor's `player`
    // field needs the jumper's type.
    s_PlayerController = VelmirImageAddClass(image, {.nameSpace = "Korva.Game",
                                                     .name = "PlayerController",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(PlayerController)});
    s_LandingSensor = VelmirImageAddClass(
        image,
        {.nameSpace = "Korva.Game", .name = "LandingSensor", .parent = core.scriptBehaviour, .size = sizeof(LandingSensor)});
    const VelmirType* jumperType = VelmirClassGetType(s_PlayerController);
    // The level manager's class must already be registered, as its type is needed for the
    // `levelManager` field.
    const VelmirType* managerType = VelmirClassGetType(LevelManagerClass());
    using P = PlayerController;
    // The names given here are what the runtime looks up. FallOffTimeout, EndTapCooldown and
    // EndAttachLock are also passed as text to Schedule and must stay spelled the same.
    VelmirClassBuilder(s_PlayerController)
        .Field("animator", transformType, &P::animator)
        .Field("root", transformType, &P::root)
        .Field("uprightReference", transformType, &P::uprightReference)
        .Field("barAnchor", transformType, &P::barAnchor)
        .Field("pinPoint", transformType, &P::pinPoint)
        .Field("body", rigidbodyType, &P::body)
        .Field("poseBones", transformArray, &P::poseBones)
        .Field("landHeight", floatType, &P::landHeight)
        .Field("swingAnchor", vector3Type, &P::swingAnchor, kRun)
        .Field("pinTarget", vector3Type, &P::pinTarget, kRun)
        .Field("attaching", boolType, &P::attaching, kRun)
        .Field("swingSpeed", floatType, &P::swingSpeed, kRun)
        .Field("swinging", boolType, &P::swinging, kRun)
        .Field("releasing", boolType, &P::releasing, kRun)
        .Field("finished", boolType, &P::finished, kRun)
        .Field("airborne", boolType, &P::airborne, kRun)
        .Field("phase", byteType, &P::phase, kRun)
        .Field("canLand", boolType, &P::canLand, kRun)
        .Field("landed", boolType, &P::landed, kRun)
        .Field("targetRotation", quaternionType, &P::targetRotation, kRun)
        .Field("firstTrick", stringType, &P::firstTrick)
        .Field("secondTrick", stringType, &P::secondTrick)
        .Field("mirrored", boolType, &P::mirrored)
        .Field("spinDirection", intType, &P::spinDirection)
        .Field("swingDirection", intType, &P::swingDirection)
        .Field("referenceYaw", floatType, &P::referenceYaw)
        .Field("facingYaw", floatType, &P::facingYaw)
        .Field("startPosition", vector3Type, &P::startPosition)
        .Field("landingArmed", boolType, &P::landingArmed, kRun)
        .Field("tapCooldown", boolType, &P::tapCooldown, kRun)
        .Field("ragdollActive", boolType, &P::ragdollActive, kRun)
        .Field("levelManager", managerType, &P::levelManager, kRun)
        .Field("flipCount", byteType, &P::flipCount, kRun)
        .Field("belowPinPoint", boolType, &P::belowPinPoint, kRun)
        .Field("pivotStart", boolType, &P::pivotStart)
        .Field("pivot", vector3Type, &P::pivot, kRun)
        .Field("circling", boolType, &P::circling, kRun)
        .Field("circleSpeed", floatType, &P::circleSpeed, kRun)
        .Field("revealPending", boolType, &P::revealPending, kRun)
        .Field("revealTimer", floatType, &P::revealTimer, kRun)
        .Field("swingHeld", boolType, &P::swingHeld, kRun)
        .Field("savedAngularVelocity", vector3Type, &P::savedAngularVelocity, kRun)
        .Field("savedVelocity", vector3Type, &P::savedVelocity, kRun)
        .Field("twistAngle", floatType, &P::twistAngle, kRun)
        .Field("tapQueued", boolType, &P::tapQueued, kRun)
        .Field("attachLock", boolType, &P::attachLock, kRun)
        .Field("settling", boolType, &P::settling, kRun)
        .Field("settleFrames", byteType, &P::settleFrames, kRun)
        .Field("delayedSpinArmed", boolType, &P::delayedSpinArmed, kRun)
        .Field("delayedSpinFrames", byteType, &P::delayedSpinFrames, kRun)
        .Field("ragdollBodies", rigidbodyArray, &P::ragdollBodies)
        .Field("ragdollBones", transformArray, &P::ragdollBones)
        .Field("lastVelocity", vector3Type, &P::lastVelocity, kRun)
        .Method<&P::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&P::Start>("Start", voidType, {})
        .Method<&P::Update>("Update", voidType, {})
        .Method<&P::FixedUpdate>("FixedUpdate", voidType, {})
        .Method<&P::OnTap>("OnTap", voidType, {})
        .Method<&P::Die>("Die", voidType, {})
        .Method<&P::Land>("Land", voidType, {})
        .Method<&P::Freeze>("Freeze", voidType, {})
        .Method<&P::FallOffTimeout>("FallOffTimeout", voidType, {})
        .Method<&P::EndTapCooldown>("EndTapCooldown", voidType, {})
        .Method<&P::EndAttachLock>("EndAttachLock", voidType, {});

    const VelmirType* collisionType = VelmirClassGetType(physics.collision);
    VelmirClassBuilder(s_LandingSensor)
        .Field("player", jumperType, &LandingSensor::player)
        .Method<&LandingSensor::OnCollisionEnter>("OnCollisionEnter", voidType, {{collisionType, "collision"}})
        .Method<&LandingSensor::OnCollisionStay>("OnCollisionStay", voidType, {{collisionType, "collision"}});
}
} // namespace KorvaGame
