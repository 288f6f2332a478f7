// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The jumper: `PlayerController` turns each tap into the next jump phase (catch the bar or circle a pivot,
// release and launch, first trick, second trick or opening out), spins the body for the tricks, counts flips and
// ends the attempt with a landing or a death (the ragdoll replaces the model). `LandingSensor`, on the body
// whose colliders report the jumper's contacts, turns contacts with surfaces into `Die` or `Land`. Every force
// and torque is an impulse on the rigid bodies. Main thread.
#pragma once

#include <cstdint>

#include "Managed/Game/Replay.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;
struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct Animator;
struct Collision;
struct Rigidbody;
struct Transform;
} // namespace KorvaEngine

namespace KorvaGame
{
struct LevelManager;

// Animator bool parameters (besides the trick names, which name their own parameters).
namespace PoseParameters
{
inline constexpr char kCircling[] = "Circling";
inline constexpr char kPivotStart[] = "PivotStart";
inline constexpr char kBarCatch[] = "BarCatch";
inline constexpr char kBarCatchMirrored[] = "BarCatchMirrored";
inline constexpr char kBarRelease[] = "BarRelease";
inline constexpr char kPivotRelease[] = "PivotRelease";
inline constexpr char kOpenOut[] = "OpenOut";
inline constexpr char kLanding[] = "Landing";
} // namespace PoseParameters

// "Korva.Game.PlayerController". `animator` holds the animated model's transform: the pose parameters are the
// bools of the Animator on it, and its Renderer hides the model until a pivot start's reveal.
struct PlayerController : KorvaEngine::ScriptBehaviour
{
    static constexpr int kBoneSlots = 21;
    static constexpr int kBodySlots = 11;

    KorvaEngine::Transform* animator;
    KorvaEngine::Transform* root;
    KorvaEngine::Transform* uprightReference;
    KorvaEngine::Transform* barAnchor;
    KorvaEngine::Transform* pinPoint;
    KorvaEngine::Rigidbody* body;
    VelmirArray* poseBones; // Transform[]
    float landHeight;
    KorvaEngine::Vector3 swingAnchor;
    KorvaEngine::Vector3 pinTarget;
    bool attaching;
    float swingSpeed;
    bool swinging;
    bool releasing;
    bool finished;
    bool airborne;
    uint8_t phase;
    bool canLand;
    bool landed;
    KorvaEngine::Quaternion targetRotation;
    VelmirString* firstTrick;
    VelmirString* secondTrick;
    bool mirrored;
    int32_t spinDirection;
    int32_t swingDirection;
    float referenceYaw;
    float facingYaw;
    KorvaEngine::Vector3 startPosition;
    bool landingArmed;
    bool tapCooldown;
    bool ragdollActive;
    LevelManager* levelManager;
    uint8_t flipCount;
    bool belowPinPoint;
    bool pivotStart;
    KorvaEngine::Vector3 pivot;
    bool circling;
    float circleSpeed;
    bool revealPending;
    float revealTimer;
    bool swingHeld;
    KorvaEngine::Vector3 savedAngularVelocity;
    KorvaEngine::Vector3 savedVelocity;
    float twistAngle;
    bool tapQueued;
    bool attachLock;
    bool settling;
    uint8_t settleFrames;
    bool delayedSpinArmed;
    uint8_t delayedSpinFrames;
    VelmirArray* ragdollBodies; // Rigidbody[]
    VelmirArray* ragdollBones;  // Transform[]
    KorvaEngine::Vector3 lastVelocity;

    void Construct();
    void Start();
    void Update();
    void FixedUpdate();
    void OnTap();
    void Die();
    void Land();
    void Freeze();
    void FallOffTimeout();
    void EndTapCooldown();
    void EndAttachLock();
    ReplayFrame CaptureReplayFrame();
    void ApplyReplayFrame(const ReplayFrame& frame);

    void ApplyTrickSpin(int32_t which);
    void Launch();
    void StartReplayRecording();
    void RecordReplayEvent(const char* name);

private:
    void Pin();
    void OpenOut();
    void Unfreeze();
    bool TutorialOnFirstLevel() const;
    bool TutorialMode() const;
    /// The Animator on the animated model, or null when it has none.
    KorvaEngine::Animator* ModelAnimator();
    void SetPose(const char* parameter, bool value);
    void SetTrickPose(VelmirString* trick, bool value);
    /// The pose parameter's value; false without an Animator.
    bool GetPose(const char* parameter);
    void ResolveQueuedTap();
    void Schedule(const char* method, float seconds);
    void Trace(const char* text);
};

// "Korva.Game.LandingSensor".
struct LandingSensor : KorvaEngine::ScriptBehaviour
{
    PlayerController* player;

    void OnCollisionEnter(KorvaEngine::Collision* collision) { HandleContact(collision); }
    void OnCollisionStay(KorvaEngine::Collision* collision) { HandleContact(collision); }
    void HandleContact(KorvaEngine::Collision* collision);
};

void RegisterJumperClasses(VelmirImage* image);
/// The managed classes of the two components (after the assembly loaded).
VelmirClass* PlayerControllerClass();
VelmirClass* LandingSensorClass();
} // namespace KorvaGame
