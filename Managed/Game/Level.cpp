// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/Level.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <string>

#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/Replay.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Managed/KorvaEngine/CoreModule/Random.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Runs a level as a chain of attempts: an attempt clones a jumper, hands it the chosen options or
// a recorded state, and waits for its outcome. The outcome arrives through EvaluateLanding or
// ConsumeAttempt, which just raise attemptLanded or attemptFailed; Update polls these flags, waits
// on the shared endTimer and then picks the next attempt, the tutorial's next stage, the level end
// or the game over. The static members hold the options and modes, and StartAttempt reads them
// anew for its jumper. Start has to run before StartAttempt, because it finds the camera rig and
// takes over the layout's arrays.
PlayerController* LevelManager::currentJumper = nullptr;
KorvaEngine::Transform* LevelManager::cameraRig = nullptr;
// World offset that FollowCamera adds to the followed bone's position.
KorvaEngine::Vector3 LevelManager::cameraOffset{};
// The facing option of the player, 0 or 180 degrees. StartAttempt derives the jumper's own facing
// from it, which can differ on jumps whose reference yaw is below 179.
float LevelManager::facingYaw = 0.0f;
bool LevelManager::mirrored = false;
// Either -1 or 1 once Start has run; the 0 set here and in ResetShared is a neutral value that
// would cancel the torque of a trick.
int32_t LevelManager::spinDirection = 0;
VelmirString* LevelManager::firstTrick = nullptr;
VelmirString* LevelManager::secondTrick = nullptr;
// Start does not touch levelIndex, practiceMode or shuffleMode, so values set before the level's
// scene starts decide how it plays.
uint8_t LevelManager::levelIndex = 0;
bool LevelManager::practiceMode = false;
LevelManager* LevelManager::instance = nullptr;
bool LevelManager::replayMode = false;
bool LevelManager::shuffleMode = false;

namespace
{
using KorvaEngine::GameObject;
using KorvaEngine::Transform;
using KorvaEngine::Vector3;

// Null until AddLevelManagerClass has run; s_LevelLayout below is null until RegisterLevelClasses
// has run.
VelmirClass* s_LevelManager = nullptr;
VelmirClass* s_LevelLayout = nullptr;

// The results effect's class, in the image effects' assembly.
constexpr char kResultsEffectAssembly[] = "KorvaEngine.ImageEffects.dll";
constexpr char kResultsEffectNamespace[] = "KorvaEngine.ImageEffects";
constexpr char kResultsEffectClass[] = "BlurOptimized";

// Length given to the per-jump arrays. The tutorial uses jump indices 4 and 5, the last two of
// these slots, while jumpCount says how many jumps a normal run plays.
constexpr int kJumpSlots = 6;

void SetActive(GameObject* gameObject, bool active)
{
    Need(gameObject)->SetActive(active);
}

// Overload for widgets that are held as transforms: activity belongs to the game object, so the
// call goes through it. Callers can thus switch panels and labels in the same way.
void SetActive(Transform* widget, bool active)
{
    NullCheck(Need(widget)->get_gameObject())->SetActive(active);
}

void SetText(Transform* label, const std::string& text)
{
    Widgets::SetText(label, text);
}

// Alpha of a goal label whose goal is not completed (a completed one gets 1; the label keeps its RGB).
constexpr float kGoalLabelAlphaOpen = 0.5f;

void ShowSprite(Transform* image, VelmirArray* sprites, int32_t index)
{
    Widgets::SetSprite(image, ArrayItem<KorvaEngine::Sprite>(sprites, static_cast<uintptr_t>(index)));
}

// "1 attempt left", "2 attempts left".
std::string AttemptsLeftText(uint8_t left)
{
    // The singular is for 1 alone, so zero reads "0 attempts left".
    return std::to_string(left) + (left == 1 ? " attempt left" : " attempts left");
}

// The random bonus ranges of tricks 1 to 5 ([low, high), high excluded).
constexpr int32_t kTrickBonus[5][2] = {{150, 175}, {300, 325}, {450, 475}, {560, 600}, {750, 1000}};

// The tricks argument limits how many names are compared. The first trick passes 5 and the second
// 4, so a Twist in second place earns nothing. Null and the "None" placeholder give 0 as well.
int32_t TrickBonus(VelmirString* trick, int tricks)
{
    if (trick == nullptr)
        return 0;
    for (int i = 0; i < tricks; ++i)
        if (TextEquals(trick, kTrickNames[i]))
            return KorvaEngine::Random::Range(kTrickBonus[i][0], kTrickBonus[i][1]);
    return 0;
}
} // namespace

VelmirClass* LevelManagerClass()
{
    return s_LevelManager;
}

VelmirClass* LevelLayoutClass()
{
    return s_LevelLayout;
}

int32_t LandingBasePoints(float dropHeight, float uprightness, uint8_t flips)
{
    // A drop of 4, an uprightness of 0.8 and 2 flips give 80 + 80 + 600 = 760 points; a single
    // flip outweighs a fully upright landing if uprightness stays within 1.
    const float points = dropHeight * 20.0f + uprightness * 100.0f + static_cast<float>(flips) * 300.0f;
    // The current rounding mode is to nearest with ties to even.
    return static_cast<int32_t>(std::nearbyint(points));
}

bool LandingInsideZone(float centreX, float centreY, float leftX, float rightX, float rightY)
{
    // A position that is not a number compares false with every edge: it must not count as inside.
    if (!std::isfinite(centreX) || !std::isfinite(centreY))
        return false;
    // The zone is widened by 0.15 at both sides, and its ceiling lies 1 above the right marker.
    // With markers at x 10 and 14 and the right one at y 3, a centre passes from about x 9.85 to
    // 14.15 while its y is below 4. There is no lower limit.
    return !(centreX + 0.15f < leftX || centreX - 0.15f > rightX || centreY >= rightY + 1.0f);
}

void SetResultsEffectEnabled(Transform* cameraRig, bool enabled)
{
    // The effect's class is looked up by name at run time, so this code needs no link to the
    // effects' assembly.
    VelmirAssembly* effects = VelmirDomainAssemblyOpen(VelmirDomainGet(), kResultsEffectAssembly);
    VelmirClass* blur = effects != nullptr
                            ? VelmirClassFromName(VelmirAssemblyGetImage(effects), kResultsEffectNamespace, kResultsEffectClass)
                            : nullptr;
    // Without the assembly or the class the results simply appear unfiltered.
    if (blur == nullptr)
        return;
    // On the rig's camera, where it filters the camera's image (the rig itself is searched first).
    auto* effect = static_cast<KorvaEngine::Behaviour*>(
        KorvaEngine::GetComponentInChildrenOfType(NullCheck(cameraRig)->get_gameObject(), blur, true));
    if (KorvaEngine::Object::op_Implicit(effect))
        effect->set_enabled(enabled);
}

void LevelLayout::Construct()
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // LevelManager::Start points the manager at these same arrays, so the five of them must stay
    // parallel: one index describes one jump in all of them.
    pivotStartJumps = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibBoolean), kJumpSlots);
    jumpStartPoints = VelmirArrayNew(core.vector3, kJumpSlots);
    referenceYaws = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibSingle), kJumpSlots);
    zoneLeftMarkers = VelmirArrayNew(core.gameObject, kJumpSlots);
    zoneRightMarkers = VelmirArrayNew(core.gameObject, kJumpSlots);
}

void LevelLayout::Start()
{
    // The distance is registered as a byte field, which limits it to whole units from 0 to 255.
    KorvaEngine::QualitySettings::set_shadowDistance(static_cast<float>(shadowDistance));
}

// Puts the static members back to their initial values. They belong to the process and not to a
// scene, so without this, pointers to managed objects and the chosen modes would outlast the state
// they came from.
void LevelManager::ResetShared()
{
    currentJumper = nullptr;
    cameraRig = nullptr;
    cameraOffset = Vector3(0.0f, 0.0f, 0.0f);
    facingYaw = 0.0f;
    mirrored = false;
    spinDirection = 0;
    firstTrick = nullptr;
    secondTrick = nullptr;
    levelIndex = 0;
    practiceMode = false;
    instance = nullptr;
    replayMode = false;
    shuffleMode = false;
}

void LevelManager::Construct()
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // These five per-jump arrays are placeholders until Start replaces them with the layout's.
    pivotStartJumps = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibBoolean), kJumpSlots);
    jumpStartPoints = VelmirArrayNew(core.vector3, kJumpSlots);
    referenceYaws = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibSingle), kJumpSlots);
    zoneLeftMarkers = VelmirArrayNew(core.gameObject, kJumpSlots);
    zoneRightMarkers = VelmirArrayNew(core.gameObject, kJumpSlots);
    // Index 0 is the picture for facing 0 and index 1 the one for facing 180.
    turnSprites = VelmirArrayNew(core.sprite, 2);
    trickIcons = VelmirArrayNew(core.sprite, 5);
    cameraStartPosition = Vector3(84.57f, 11.97f, 8.12f);
    goalStars = VelmirArrayNew(core.transform, kGoalsPerLevel);
    goalLabels = VelmirArrayNew(core.transform, kGoalsPerLevel);
    // Index 0 is shown while the mirror option is on and index 1 while it is off, the reverse of
    // what the flag's value suggests.
    mirrorSprites = VelmirArrayNew(core.sprite, 2);
    tutorialLandHeight = 1.09f;
    starGrowing = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibBoolean), kGoalsPerLevel);
    starShrinking = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibBoolean), kGoalsPerLevel);
    // Scale units per second of a star's pop: the way from 3.0 to 3.7 takes about 0.175 seconds,
    // and the way back the same.
    starPopSpeed = 4.0f;
}

// Prepares the scene for its first attempt. The options are set to their defaults first, the
// tutorial may then override them, and StartAttempt comes last because it consumes all of it.
void LevelManager::Start()
{
    const SaveData* save = Need(SaveDataLoader::data);
    Widgets::ForgetDestroyed();
    // Goals are drawn here just when their table is loaded; UpdateProgress makes the same test
    // before it looks for newly earned stars.
    if (MainMenu::goalTableLoaded)
        ShowGoals();
    if (TextEquals(save->graphicsMode, kGraphicsModeFast))
    {
        // Low graphics: no shadows, per-vertex lighting, a brighter light to make up for it.
        mainLight = Need(static_cast<KorvaEngine::Light*>(
            ComponentOf(Need(GameObject::Find(NewText(kMainLightName))), KorvaEngine::GetCoreModuleClasses().light)));
        mainLight->set_shadows(KorvaEngine::LightShadows::None);
        mainLight->set_renderMode(KorvaEngine::LightRenderMode::ForceVertex);
        mainLight->set_intensity(1.5f);
    }
    KorvaEngine::Application::set_targetFrameRate(save->lowFrameRate ? 30 : 60);
    KorvaEngine::QualitySettings::set_vSyncCount(0);
    replayMode = false;
    SetActive(tutorialEndPanel, false);
    instance = this;
    facingYaw = 0.0f;
    mirrored = false;
    // A level starts with a Flip, no second trick, facing 0 and spin -1, whatever was chosen in
    // the level before.
    firstTrick = NewText(kTrickNames[0]);
    secondTrick = NewText(kNoSecondTrick);
    spinDirection = -1;
    GameObject* rig = Need(GameObject::Find(NewText(kCameraRigName)));
    cameraRig = rig->get_transform();
    // The layout is a component on the camera rig itself, so finding the rig by its name gives
    // both.
    layout = static_cast<LevelLayout*>(ComponentOf(rig, s_LevelLayout));
    LevelLayout* jumps = Need(layout);
    // From here the manager shares the layout's arrays instead of holding its own; a change
    // through either side is seen by both.
    jumpStartPoints = jumps->jumpStartPoints;
    referenceYaws = jumps->referenceYaws;
    pivotStartJumps = jumps->pivotStartJumps;
    zoneLeftMarkers = jumps->zoneLeftMarkers;
    zoneRightMarkers = jumps->zoneRightMarkers;
    jumpCount = jumps->jumpCount;
    // Read before the first attempt, because StartAttempt parents the rig to the jumper and needs
    // the untouched rotation to restore it for later attempts.
    cameraStartRotation = NullCheck(cameraRig)->get_rotation();
    SaveData* progress = Need(SaveDataLoader::data);
    // The tutorial runs on the first level alone and just while it has not been seen.
    if (!progress->tutorialSeen && levelIndex == 0)
    {
        tutorialMode = true;
        // Marked as seen at the beginning, in the preferences and in memory, so leaving the
        // tutorial halfway does not bring it back. OnTutorialRepeatButton clears both again.
        StoreInt(Keys::kTutorialSeen, 1);
        progress->tutorialSeen = true;
        // The same pair that one press of the turn button makes from the defaults: spin from -1 to
        // 1 and facing from 0 to 180.
        spinDirection = 1;
        facingYaw = 180.0f;
        SetActive(hud, false);
        SetActive(hintPanel, true);
        SetText(hintLabel, kFirstHintText);
        SetActive(hintFrame, true);
        SetActive(tutorialEndPanel, false);
        SetActive(tutorialObject, true);
        Trace("tutorial starts");
    }
    StartAttempt();
}

// Replaces the jumper with a fresh clone for the jump at jumpIndex and sets the widgets to the
// mode in use. The option buttons for facing and mirroring call it too, so it must work at any
// moment after Start. It does not touch the run's score or attempts.
void LevelManager::StartAttempt()
{
    Transform* rig = Need(cameraRig);
    rig->set_position(cameraStartPosition);
    rig->set_rotation(cameraStartRotation);
    // Shown first and hidden again by the two modes below, so a panel hidden by an earlier
    // practice or replay attempt returns in a normal one.
    SetActive(statusPanel, true);
    if (practiceMode)
    {
        SetActive(scoreLabel, false);
        SetActive(attemptsLabel, false);
        SetActive(statusPanel, false);
    }
    if (replayMode)
    {
        SetActive(scoreLabel, true);
        SetActive(attemptsLabel, false);
        SetActive(statusPanel, false);
        SetText(scoreLabel, kReplayText);
    }
    SetActive(landingScoreLabel, false);
    SetActive(flipBonusLabel, false);
    // The very first attempt has no jumper to remove.
    if (KorvaEngine::Object::op_Implicit(jumperObject))
    {
        KorvaEngine::Object::Destroy(jumperObject);
        // The ragdoll is destroyed by its own object, which was taken from the old jumper's bone
        // list when that jumper was made.
        KorvaEngine::Object::Destroy(ragdollObject);
        KorvaEngine::Resources::UnloadUnusedAssets();
    }
    KorvaEngine::Object* clone = CloneCharacter();
    // A static_cast checks nothing, so the class is compared first and anything but a GameObject
    // raises the managed cast exception instead of being read with the wrong layout.
    if (clone != nullptr && VelmirObjectGetClass(clone) != KorvaEngine::GetCoreModuleClasses().gameObject)
        VelmirRaiseException(
            VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidCastException", "Specified cast is not valid."));
    jumperObject = static_cast<GameObject*>(clone);
    currentJumper = static_cast<PlayerController*>(ComponentOf(jumperObject, PlayerControllerClass()));
    PlayerController* jumper = Need(currentJumper);
    // A recorder that is not null marks a replay for the rest of the method.
    ReplayRecorder* recorder = replayMode ? Need(ReplayRecorder::instance) : nullptr;
    // A replay takes this from the recording, since a scored landing has already moved jumpIndex
    // on: after landing jump 2 in a normal run the index is 3, while the replay must show jump 2.
    const bool pivotJump = recorder != nullptr ? recorder->initialState.pivotStart : ArrayValue<bool>(pivotStartJumps, jumpIndex);
    if (pivotJump)
    {
        jumper->pivotStart = true;
        // A pivot start has a fixed facing and spin. The shared options themselves are
        // overwritten, so they stay like this for later attempts until a button or the tutorial
        // changes them.
        facingYaw = 0.0f;
        spinDirection = -1;
    }
    cameraTarget = jumper->root;
    // Bone 1 is what the camera follows once the ragdoll is active; bone 0 gives the object to
    // destroy at the next attempt.
    cameraRagdollTarget = ArrayItem<Transform>(jumper->ragdollBones, 1);
    ragdollObject = Need(ArrayItem<Transform>(jumper->ragdollBones, 0))->get_gameObject();
    rig->SetParent(jumperObject->get_transform(), true);
    if (recorder == nullptr)
    {
        jumper->firstTrick = firstTrick;
        jumper->secondTrick = secondTrick;
        jumper->spinDirection = spinDirection;
        jumper->mirrored = mirrored;
        // On a jump with a reference yaw of 180 a bar start keeps the option as it is, and a pivot
        // start, whose option was just set to 0, gets -180.
        jumper->facingYaw = jumper->pivotStart ? facingYaw - 180.0f : facingYaw;
        const float yaw = ArrayValue<float>(referenceYaws, jumpIndex);
        // Jumps with the smaller yaw run the other way, so swing, facing and spin are all turned
        // round. Options of facing 0 and spin -1 become facing 180 and spin 1 for the jumper. The
        // limit of 179 lets a yaw slightly under 180 still count as 180.
        if (yaw < 179.0f)
        {
            jumper->swingDirection = 1;
            jumper->facingYaw = facingYaw >= 179.0f ? 0.0f : 180.0f;
            // Negated in the jumper's copy alone. Changing the static option would reverse the
            // spin again at the next attempt.
            jumper->spinDirection = -spinDirection;
            // Overrides the 180 that the line for bar starts has just produced from the fixed
            // option of 0.
            if (jumper->pivotStart)
                jumper->facingYaw = 0.0f;
        }
        else
            jumper->swingDirection = -1;
        jumper->referenceYaw = yaw;
        jumper->startPosition = ArrayValue<Vector3>(jumpStartPoints, jumpIndex);
    }
    else
    {
        // The recorded values go to the jumper as they stand, without the turning round that the
        // live branch applies for small yaws. The swing direction alone is worked out, with the
        // same limit of 179.
        const ReplayInitialState& state = recorder->initialState;
        jumper->firstTrick = state.firstTrick;
        jumper->secondTrick = state.secondTrick;
        jumper->spinDirection = state.spinDirection;
        jumper->mirrored = state.mirrored;
        jumper->facingYaw = state.facingYaw;
        jumper->referenceYaw = state.referenceYaw;
        jumper->startPosition = state.startPosition;
        jumper->swingDirection = state.referenceYaw < 179.0f ? 1 : -1;
    }
    // Shows the left marker of the current jump and hides those of the others; in practice all are
    // hidden, because no zone is judged there.
    for (uint8_t j = 0; j < jumpCount; ++j)
        SetActive(ArrayItem<GameObject>(zoneLeftMarkers, j), j == jumpIndex && !practiceMode);
    // Activated after its fields are filled, so that whatever begins with the activation finds the
    // options and the start position in place.
    jumperObject->SetActive(true);
    // Game time runs faster than real time. While this scale holds, the 2 second wait after a
    // landing in Update lasts about 1.54 real seconds.
    KorvaEngine::Time::set_timeScale(1.3f);
    if (recorder == nullptr)
    {
        SetActive(turnButton, true);
        SetActive(firstTrickButton, true);
        SetActive(secondTrickButton, true);
        SetActive(mirrorButton, true);
        SetActive(startPanel, true);
    }
    else
    {
        // Playback needs the jumper filled and active, so it follows the steps above. For a
        // recorded pivot start this method leaves the playback unstarted.
        if (!recorder->initialState.pivotStart)
            recorder->StartReplay(jumper);
        SetActive(turnButton, false);
        SetActive(firstTrickButton, false);
        SetActive(secondTrickButton, false);
        SetActive(mirrorButton, false);
        SetActive(startPanel, false);
    }
    if (practiceMode)
    {
        SetActive(previousJumpButton, true);
        SetActive(nextJumpButton, true);
    }
    Trace("attempt at jump " + std::to_string(jumpIndex) + ", " + AttemptsLeftText(attemptsLeft));
}

KorvaEngine::Object* LevelManager::CloneCharacter()
{
    // The index comes from the preferences: one outside the nine characters, or one whose prefab the build lacks,
    // falls back to character 0 rather than leaving the level without a jumper.
    const int32_t index = Need(SaveDataLoader::data)->characterIndex;
    KorvaEngine::Object* prefab = nullptr;
    if (index >= 0 && index < kCharacterCount)
        prefab = KorvaEngine::Resources::Load(NewText(kCharacterPrefabPrefix + std::to_string(index)));
    // Character 0 is its own fallback, so a failed load of it is not repeated.
    if (index != 0 && !KorvaEngine::Object::op_Implicit(prefab))
    {
        KorvaEngine::DebugLog::LogWarning(reinterpret_cast<VelmirObject*>(
            NewText("Korva.Game: character " + std::to_string(index) + " has no prefab; character 0 plays instead")));
        prefab = KorvaEngine::Resources::Load(NewText(std::string(kCharacterPrefabPrefix) + "0"));
    }
    return KorvaEngine::Object::Instantiate(prefab);
}

// Judges the landing of the current jumper, scores it and chooses the next jump. lastFlips and
// landingUprightness must hold this landing's values before the call. The result is left in
// attemptLanded or attemptFailed, and the next attempt starts later, from Update.
void LevelManager::EvaluateLanding()
{
    if (practiceMode || replayMode || tutorialMode)
    {
        // These modes accept a landing without zone test or points, and jumpIndex stays: practice
        // repeats its jump, and the tutorial sets the index by stage.
        attemptLanded = true;
        return;
    }
    PlayerController* jumper = Need(currentJumper);
    auto* anchorCollider = static_cast<KorvaEngine::Collider*>(
        ComponentOf(Need(jumper->barAnchor)->get_gameObject(), KorvaEngine::GetPhysicsModuleClasses().collider));
    // The zone is tested against the centre of the anchor's collider in world space, not against
    // the jumper's transform.
    const Vector3 c = Need(anchorCollider)->get_bounds().get_center();
    const Vector3 left = NullCheck(Need(ArrayItem<GameObject>(zoneLeftMarkers, jumpIndex))->get_transform())->get_position();
    const Vector3 right = NullCheck(Need(ArrayItem<GameObject>(zoneRightMarkers, jumpIndex))->get_transform())->get_position();
    if (!LandingInsideZone(c.x, c.y, left.x, right.x, right.y))
    {
        // A miss follows the path of a failed attempt: no points, and jumpIndex is unchanged, so
        // the same jump comes again.
        attemptFailed = true;
        Trace("landing outside the zone");
        return;
    }
    MusicPlayer::Play(kScoreTrack);
    // Measured from the jump's start point down to the left marker: a start at y 12 over a marker
    // at y 2 is a drop of 10, worth 200 points.
    dropHeight = ArrayValue<Vector3>(jumpStartPoints, jumpIndex).y - left.y;
    int32_t points = LandingBasePoints(dropHeight, landingUprightness, lastFlips);
    points += TrickBonus(firstTrick, 5);
    points += TrickBonus(secondTrick, 4);
    // Added in 64 bits and then clamped, because a 32-bit sum could overflow, which is undefined
    // for signed integers, before a clamp could act.
    runScore = static_cast<int32_t>(std::clamp<int64_t>(int64_t{runScore} + points, INT32_MIN, INT32_MAX));
    SetText(scoreLabel, std::to_string(runScore));
    SetText(landingScoreLabel, kScorePrefix + std::to_string(points) + kPointsSuffix);
    SetActive(landingScoreLabel, true);
    SaveData* save = Need(SaveDataLoader::data);
    // Reads the jump just landed, so it has to stay ahead of the change of jumpIndex further down.
    if (ArrayValue<bool>(pivotStartJumps, jumpIndex))
        StoreInt(Keys::kPivotStartLandings, CountUp(save->pivotStartLandings));
    // Exactly two or three flips feed the run's counters that GoalReached compares. Four or more
    // get a label but count for neither: n = 4 does not help a triple flip goal.
    const uint8_t n = lastFlips;
    if (n == 2)
    {
        ++runDoubleFlips;
        SetText(flipBonusLabel, kDoubleFlipText);
        StoreInt(Keys::kDoubleFlipLandings, CountUp(save->doubleFlipLandings));
    }
    else if (n == 3)
    {
        ++runTripleFlips;
        SetText(flipBonusLabel, kTripleFlipText);
        StoreInt(Keys::kTripleFlipLandings, CountUp(save->tripleFlipLandings));
    }
    else if (n > 3)
        SetText(flipBonusLabel, std::to_string(n) + kManyFlipsSuffix);
    // With fewer than two flips the label keeps the hidden state that StartAttempt gave it.
    if (n >= 2)
        SetActive(flipBonusLabel, true);
    // A shuffle draws from 0 to jumpCount - 1 and may repeat the same jump. Otherwise the index
    // steps on and may reach jumpCount, which Update takes as the end of the level: with 4 jumps,
    // landing jump 3 makes it 4.
    jumpIndex = shuffleMode ? static_cast<uint8_t>(KorvaEngine::Random::Range(0, static_cast<int32_t>(jumpCount)))
                            : static_cast<uint8_t>(jumpIndex + 1);
    attemptLanded = true;
    Trace("landing scores " + std::to_string(points) + " points, run score " + std::to_string(runScore));
}

// Books a lost attempt. Practice and replays cost nothing, but the failure flag is raised for them
// as well, so Update still restarts after its wait.
void LevelManager::ConsumeAttempt()
{
    if (!practiceMode && !replayMode)
    {
        --attemptsLeft;
        // Keeps the wrapped value 255 off the label, which goes on showing 0.
        if (attemptsLeft <= 3)
            SetText(attemptsLabel, std::to_string(attemptsLeft));
    }
    attemptFailed = true;
    // After the fourth death the counter has wrapped to 255: the run ends at the next wait.
    Trace(attemptsLeft > 3 ? std::string("attempt lost, no attempts left") : "attempt lost, " + AttemptsLeftText(attemptsLeft));
}

// Moves the hint sequence of the current stage on by one step: the visible hint goes away, and the
// next one is scheduled after a delay that fits the stage.
void LevelManager::AdvanceTutorialHint()
{
    ++hintStep;
    SetActive(hintFrame, false);
    SetActive(hintPanel, false);
    // Seconds until the hint of the new step, by tutorial stage and step 1 to 3.
    constexpr float kHintDelays[3][3] = {{1.8f, 0.3f, 0.666f}, {2.05f, 0.416f, 0.833f}, {2.4f, 0.3f, 1.2f}};
    // The limits guard the table, as steps past 3 have no hint. Stage 1 at step 2 waits 0.416
    // seconds. The target is found by name, so the string must match the name registered in
    // RegisterLevelClasses.
    if (hintStep >= 1 && hintStep <= 3 && tutorialStage < 3)
        Invoke(NewText("ShowTutorialHint"), kHintDelays[tutorialStage][hintStep - 1]);
}

// Called by name after the delay. It reads hintStep as it is at that moment, since no step is
// passed along.
void LevelManager::ShowTutorialHint()
{
    SetActive(hintPanel, true);
    SetActive(hintFrame, true);
    SetActive(tutorialObject, true);
    // The first hint holds the jumper through a flag, the next two through Freeze, so the text can
    // be read before play goes on.
    if (hintStep == 1)
        Need(currentJumper)->swingHeld = true;
    else if (hintStep == 2 || hintStep == 3)
        Need(currentJumper)->Freeze();
    if (hintStep >= 1 && hintStep <= 3)
        SetText(hintLabel, kHintTexts[hintStep - 1]);
}

// Takes the tutorial through stages 0, 1 and 2 after a landing in each. Update has already cleared
// attemptLanded and endTimer when it calls this.
void LevelManager::AdvanceTutorialStage()
{
    // The landing of the last stage ends the tutorial. No attempt is started, so the scene rests
    // on the end panel until a button is pressed.
    if (tutorialStage >= 2)
    {
        SetActive(hintPanel, false);
        SetText(tutorialStateLabel, kTutorialFinishedText);
        SetActive(hintFrame, false);
        SetActive(tutorialEndPanel, true);
        SetActive(tutorialObject, false);
        Trace("tutorial complete");
        return;
    }
    if (tutorialStage == 0)
    {
        tutorialStage = 1;
        // Back to 0 so that the next AdvanceTutorialHint begins the new stage at step 1.
        hintStep = 0;
        jumpIndex = 4;
        firstTrick = NewText(kTrickNames[1]);
        // Set again because the player or a pivot start may have changed them since Start.
        spinDirection = 1;
        facingYaw = 180.0f;
    }
    else
    {
        tutorialStage = 2;
        hintStep = 0;
        // The last stage changes the jump and the trick but leaves facing and spin to the values
        // in force.
        jumpIndex = 5;
        firstTrick = NewText(kTrickNames[0]);
    }
    SetActive(hintPanel, true);
    SetText(hintLabel, kFirstHintText);
    SetActive(hintFrame, true);
    SetActive(tutorialEndPanel, false);
    SetActive(tutorialObject, true);
    StartAttempt();
}

void LevelManager::OnTutorialPlayButton()
{
    // The shown text serves as the state: the same button leaves a finished tutorial or just
    // closes the panel of an unfinished one.
    if (Widgets::TextShows(Need(tutorialStateLabel), kTutorialFinishedText))
    {
        KorvaEngine::SceneManager::LoadScene(1);
        return;
    }
    Need(SaveDataLoader::data)->tutorialSeen = true;
    SetActive(hud, true);
    SetActive(hintFrame, true);
    SetActive(tutorialEndPanel, false);
}

void LevelManager::OnTutorialRepeatButton()
{
    if (Widgets::TextShows(Need(tutorialStateLabel), kTutorialFinishedText))
    {
        // Both copies are cleared: Start tests the one in memory, while the stored one keeps the
        // choice for a later run of the program.
        StoreInt(Keys::kTutorialSeen, 0);
        Need(SaveDataLoader::data)->tutorialSeen = false;
        KorvaEngine::SceneManager::LoadScene(1);
        return;
    }
    SetActive(hintPanel, true);
    SetText(hintLabel, kFirstHintText);
    SetActive(hintFrame, true);
    SetActive(tutorialEndPanel, false);
}

void LevelManager::LeaveReplayMode()
{
    // Must be cleared before the next StartAttempt, which would otherwise build another replay.
    replayMode = false;
    // The replay had put its own text into this label, so the run's score is written back.
    SetText(scoreLabel, std::to_string(runScore));
    SetActive(scoreLabel, true);
    SetActive(attemptsLabel, true);
    SetActive(hintFrame, true);
    Trace("replay ends");
}

int32_t TrickIndex(VelmirString* name)
{
    for (int32_t i = 0; i < kTrickCount; ++i)
        if (TextEquals(name, kTrickNames[i]))
            return i;
    // Index 5 stands for no second trick, one past the five names; a name that is not known falls
    // back to 0.
    return TextEquals(name, kNoSecondTrick) ? 5 : 0;
}

// Finds the next unlocked trick after the current one, skipping the trick already used in second
// place. With tricks 0 to 2 unlocked, first 0 and second 1, it passes over 1 and returns 2.
int32_t NextFirstTrick(int32_t first, int32_t second, const bool* unlocked)
{
    int32_t i = first;
    // Five steps make one full round, so if nothing else fits the search ends on the trick it
    // began with.
    for (int step = 0; step < 5; ++step)
    {
        i = i < 4 ? i + 1 : 0;
        if (i != second && unlocked[i])
            break;
    }
    return i;
}

// Steps the second trick through 0, 1, 2, 3 and then 5 for none, skipping the first trick and
// locked ones. Index 4, Twist, is left out, in line with TrickBonus paying nothing for it there.
// From none with first 0 it tries 0, passes it over and returns 1 if that is unlocked.
int32_t NextSecondTrick(int32_t first, int32_t second, const bool* unlocked)
{
    int32_t k = second;
    for (int step = 0; step < 6; ++step)
    {
        if (k < 5)
        {
            k = k == 3 ? 5 : k + 1;
            // None is accepted without the tests below; returning here also keeps 5 from being
            // used as an index into unlocked.
            if (k == 5)
                return k;
        }
        else
            k = 0;
        if (k != first && unlocked[k])
            return k;
    }
    return k;
}

void LevelManager::OnTurnButton()
{
    MusicPlayer::Play(kClickTrack);
    // A margin of 1 degree replaces an exact comparison of floats; anything outside it counts as
    // turned.
    if (facingYaw >= 1.0f || facingYaw <= -1.0f)
    {
        facingYaw = 0.0f;
        ShowSprite(turnButton, turnSprites, 0);
    }
    else
    {
        facingYaw = 180.0f;
        ShowSprite(turnButton, turnSprites, 1);
    }
    // The spin is reversed together with the facing, so two presses bring back both options.
    spinDirection = -spinDirection;
    Trace(facingYaw > 90.0f ? "facing option 180" : "facing option 0");
    // Facing is given to the jumper when it is built, so the waiting one is replaced.
    StartAttempt();
}

void LevelManager::OnMirrorButton()
{
    MusicPlayer::Play(kClickTrack);
    mirrored = !mirrored;
    ShowSprite(mirrorButton, mirrorSprites, mirrored ? 0 : 1);
    Trace(mirrored ? "mirror option on" : "mirror option off");
    StartAttempt();
}

void LevelManager::OnFirstTrickButton()
{
    MusicPlayer::Play(kClickTrack);
    const int32_t i = NextFirstTrick(TrickIndex(firstTrick), TrickIndex(secondTrick), Need(SaveDataLoader::data)->trickUnlocked);
    firstTrick = NewText(kTrickNames[i]);
    PlayerController* jumper = Need(currentJumper);
    // The static keeps the choice for later attempts, and this copy gives it to the jumper that is
    // already there.
    jumper->firstTrick = firstTrick;
    ShowSprite(firstTrickButton, trickIcons, i + 1);
    // The waiting jumper takes the trick at once: the attempt goes on without a restart.
    Trace("jumper's first trick is now " + VelmirStringToUTF8(jumper->firstTrick));
}

void LevelManager::OnSecondTrickButton()
{
    MusicPlayer::Play(kClickTrack);
    const int32_t k = NextSecondTrick(TrickIndex(firstTrick), TrickIndex(secondTrick), Need(SaveDataLoader::data)->trickUnlocked);
    // The index 5 has no entry in kTrickNames, so it is turned into the placeholder name here and
    // into icon 0 below.
    secondTrick = NewText(k < 5 ? kTrickNames[k] : kNoSecondTrick);
    Need(currentJumper)->secondTrick = secondTrick;
    ShowSprite(secondTrickButton, trickIcons, k < 5 ? k + 1 : 0);
}

void LevelManager::OnJumpSelectButton(bool next)
{
    MusicPlayer::Play(kClickTrack);
    // Wraps at both ends: with 6 jumps, next goes from 5 to 0 and previous from 0 to 5.
    if (next)
        jumpIndex = jumpIndex + 1 < jumpCount ? static_cast<uint8_t>(jumpIndex + 1) : 0;
    else
        jumpIndex = jumpIndex > 0 ? static_cast<uint8_t>(jumpIndex - 1) : static_cast<uint8_t>(jumpCount - 1);
    StartAttempt();
}

// Tells whether the run meets one goal of the level. Meant for the level end, where finishing is
// already a fact, which is why that goal needs no test.
bool LevelManager::GoalReached(int goal) const
{
    const SaveData* save = Need(SaveDataLoader::data);
    // The remainder keeps the index inside the table for any levelIndex.
    const LevelGoal& record = save->goals[levelIndex % kLevelCount][goal];
    switch (record.kind)
    {
    case kGoalCompleteLevel:
        return true;
    case kGoalDoubleFlips:
        return runDoubleFlips >= record.target;
    case kGoalBestScore:
        // Compares the saved record, not the run, so RunLevelEnd has to update the record before
        // it asks.
        return save->levels[levelIndex % kLevelCount].bestScore >= record.target;
    case kGoalTripleFlips:
        return runTripleFlips >= record.target;
    case kGoalNoAttemptLost:
        // The counter still has its full value of 3 when no attempt was lost.
        return attemptsLeft == 3;
    default:
        return false;
    }
}

// Books the finished run once: record, experience, level-up and goals are saved at once, and the
// progress panel then animates from the old state to the new one through Update.
void LevelManager::RunLevelEnd()
{
    MusicPlayer::Play(kClickTrack);
    replayMode = false;
    endTimer = 0.0f;
    // Cleared so that Update does not enter the level end again in the next frame.
    attemptLanded = false;
    SetResultsEffectEnabled(Need(cameraRig), true);
    SetActive(hud, false);
    SaveData* save = Need(SaveDataLoader::data);
    LevelRecord& record = save->levels[levelIndex % kLevelCount];
    // Has to come before the goals are checked, as the best score goal reads this record.
    if (record.bestScore < runScore)
    {
        SetText(resultsBestLabel, kBestPrefix + std::to_string(runScore));
        record.bestScore = runScore;
        KorvaEngine::PlayerPrefs::SetInt(PrefixedKey(Keys::kBestPrefix, levelIndex), runScore);
    }
    else
        SetText(resultsBestLabel, kBestPrefix + std::to_string(record.bestScore));
    SetText(resultsScoreLabel, kResultsScorePrefix + std::to_string(runScore));
    // Taken with the level before a level-up, because both the bar's start and its target are
    // fractions of the old level.
    const int32_t threshold = save->playerLevel * kExperiencePerLevel;
    Widgets::SetFill(experienceBar, static_cast<float>(save->experience) / static_cast<float>(threshold));
    SetText(levelLabel, kLevelPrefix + std::to_string(save->playerLevel));
    SetText(pointsLabel, kUpgradePointsPrefix + std::to_string(save->upgradePoints));
    experienceGained = KorvaEngine::Random::Range(250, 350);
    // May exceed 1, which means a level-up. With a threshold of 1000, experience 800 and a gain of
    // 300, the bar starts at 0.8 and aims at 1.1, while the saved experience becomes 100.
    experienceBarTarget = static_cast<float>(save->experience + experienceGained) / static_cast<float>(threshold);
    save->experience += experienceGained;
    StoreInt(Keys::kExperience, save->experience);
    if (threshold <= save->experience)
    {
        save->experience -= threshold;
        StoreInt(Keys::kExperience, save->experience);
        // At the highest level the level-up still takes the threshold, so the experience stays below it.
        StoreInt(Keys::kPlayerLevel, CountUp(save->playerLevel, kMaxPlayerLevel));
        StoreInt(Keys::kUpgradePoints, CountUp(save->upgradePoints, kMaxUpgradePoints));
    }
    for (int goal = 0; goal < kGoalsPerLevel; ++goal)
    {
        if (!GoalReached(goal))
            continue;
        const std::string key = std::string(Keys::kGoalPrefix) + std::to_string(levelIndex) + std::to_string(goal);
        StoreInt(key.c_str(), 1);
        // The stars are not repainted here. Their old colour is how UpdateProgress later
        // recognises the goals earned in this run.
        save->goals[levelIndex % kLevelCount][goal].completed = true;
    }
    SetText(experienceLabel, kExperienceGainedPrefix + std::to_string(experienceGained));
    SetActive(progressPanel, true);
    progressPhase = true;
    Trace("level complete, run score " + std::to_string(runScore) + ", " + std::to_string(experienceGained) + " experience");
}

// Ends a run whose attempts are used up. A shuffle has no last jump, so this is its regular end:
// it shows results and keeps its own record in bestScoreAlt, apart from the normal best score.
void LevelManager::ShowGameOver()
{
    MusicPlayer::Play(kClickTrack);
    SetResultsEffectEnabled(Need(cameraRig), true);
    SetActive(hud, false);
    if (shuffleMode)
    {
        SetText(gameOverTitle, kShuffleTitleText);
        Widgets::SetColor(gameOverTitle, KorvaEngine::Color(1.0f, 0.0f, 0.47f, 1.0f));
        SaveData* save = Need(SaveDataLoader::data);
        LevelRecord& record = save->levels[levelIndex % kLevelCount];
        if (record.bestScoreAlt < runScore)
        {
            SetText(resultsBestLabel, kBestPrefix + std::to_string(runScore));
            record.bestScoreAlt = runScore;
            KorvaEngine::PlayerPrefs::SetInt(PrefixedKey(Keys::kBestAltPrefix, levelIndex), runScore);
        }
        else
            SetText(resultsBestLabel, kBestPrefix + std::to_string(record.bestScoreAlt));
        SetText(resultsScoreLabel, kResultsScorePrefix + std::to_string(runScore));
        SetActive(resultsPanel, true);
    }
    else
        SetActive(gameOverPanel, true);
    Trace("game over, run score " + std::to_string(runScore));
}

// Builds the label of a goal and returns false for an unknown kind, leaving text unchanged;
// ShowGoals then keeps whatever the label shows.
bool GoalText(uint8_t kind, int32_t target, std::string& text)
{
    switch (kind)
    {
    case kGoalCompleteLevel:
        text = kGoalFinishText;
        return true;
    case kGoalDoubleFlips:
        text = kGoalCountPrefix + std::to_string(target) + kGoalDoubleFlipsSuffix;
        return true;
    case kGoalBestScore:
        text = kGoalScorePrefix + std::to_string(target) + kPointsSuffix;
        return true;
    case kGoalTripleFlips:
        text = kGoalCountPrefix + std::to_string(target) + kGoalTripleFlipsSuffix;
        return true;
    case kGoalNoAttemptLost:
        text = kGoalNoAttemptLostText;
        return true;
    default:
        return false;
    }
}

void LevelManager::ShowGoals()
{
    const SaveData* save = Need(SaveDataLoader::data);
    for (int i = 0; i < kGoalsPerLevel; ++i)
    {
        const LevelGoal& goal = save->goals[levelIndex % kLevelCount][i];
        // UpdateProgress reads this colour back and takes a blue above 0.99 as open, so kStarOpen
        // must stay above that limit and kStarCompleted below it.
        Widgets::SetColor(ArrayItem<Transform>(goalStars, i), goal.completed ? kStarCompleted : kStarOpen);
        Transform* label = ArrayItem<Transform>(goalLabels, i);
        Widgets::SetAlpha(label, goal.completed ? 1.0f : kGoalLabelAlphaOpen);
        std::string text;
        if (GoalText(goal.kind, goal.target, text))
            SetText(label, text);
    }
}

// Lets the marked stars swell to 3.7 and shrink back to 3.0, then hands over to the hold in
// UpdateProgress. The two flag arrays hold the phase of a star, and a star with neither flag
// rests.
void LevelManager::UpdateStarPop(float dt)
{
    // At 4 units per second a frame of 0.02 seconds changes the scale by 0.08. A star can
    // therefore pass either limit by up to one such step.
    const float v = starPopSpeed * dt;
    bool running = false;
    for (int i = 0; i < kGoalsPerLevel; ++i)
    {
        Transform* star = NullCheck(NullCheck(Need(ArrayItem<Transform>(goalStars, i))->get_gameObject())->get_transform());
        // References into the arrays, so the assignments below are kept for the next frame.
        bool& growing = ArrayValue<bool>(starGrowing, i);
        bool& shrinking = ArrayValue<bool>(starShrinking, i);
        if (growing)
        {
            if (star->get_localScale().x >= 3.7f)
            {
                growing = false;
                shrinking = true;
            }
            else
                star->set_localScale(star->get_localScale() + Vector3(v, v, 0.0f));
        }
        // Not an else: a star that reaches its peak starts to shrink in the same frame.
        if (shrinking)
        {
            if (star->get_localScale().x <= 3.0f)
                shrinking = false;
            else
                star->set_localScale(star->get_localScale() - Vector3(v, v, 0.0f));
        }
        running = running || growing || shrinking;
    }
    if (!running)
    {
        starsAnimating = false;
        // Set together with progressPhase, so UpdateProgress goes straight to its hold and does
        // not look for earned stars again.
        holdAfterProgress = true;
        progressPhase = true;
    }
}

// Plays the progress panel in steps over many frames: the bar fills, newly earned stars are marked
// and popped, and after a hold the results panel takes over.
void LevelManager::UpdateProgress(float dt)
{
    // The last step, 4 seconds of game time long. It is tested first so that the bar and star
    // steps are skipped once they are done.
    if (holdAfterProgress)
    {
        if (holdTimer < 4.0f)
        {
            holdTimer += dt;
            return;
        }
        holdTimer = 0.0f;
        holdAfterProgress = false;
        progressPhase = false;
        SetActive(resultsPanel, true);
        SetActive(progressPanel, false);
        return;
    }
    const SaveData* save = Need(SaveDataLoader::data);
    const std::string experienceText =
        std::to_string(save->experience) + kExperienceSeparator + std::to_string(save->playerLevel * kExperiencePerLevel);
    const float f = Widgets::GetFill(experienceBar);
    if (f < experienceBarTarget)
    {
        if (f >= 1.0f)
        {
            // A level boundary: the bar restarts for the new level.
            Widgets::SetFill(experienceBar, 0.0f);
            SetText(levelLabel, kLevelPrefix + std::to_string(save->playerLevel));
            SetText(experienceLabel, experienceText);
            SetText(pointsLabel, kUpgradePointsPrefix + std::to_string(save->upgradePoints));
            // Takes off the part already shown: a target of 1.1 becomes 0.1, and the bar fills
            // from empty up to it.
            experienceBarTarget -= 1.0f;
        }
        else
            Widgets::SetFill(experienceBar, f + 0.3f * dt);
        return;
    }
    SetText(experienceLabel, experienceText);
    bool anyGrowing = false;
    if (MainMenu::goalTableLoaded)
    {
        // Stars that still show the not-completed colour before the display is refreshed are the newly earned.
        bool wasOpen[kGoalsPerLevel];
        // All colours have to be read before ShowGoals repaints the stars, or no difference would
        // be left to find.
        for (int i = 0; i < kGoalsPerLevel; ++i)
            wasOpen[i] = Widgets::GetColor(ArrayItem<Transform>(goalStars, i)).b > 0.99f;
        ShowGoals();
        for (int i = 0; i < kGoalsPerLevel; ++i)
            if (wasOpen[i] && save->goals[levelIndex % kLevelCount][i].completed)
            {
                ArrayValue<bool>(starGrowing, i) = true;
                anyGrowing = true;
            }
    }
    if (anyGrowing)
    {
        // The star animation takes over and progressPhase pauses this method; UpdateStarPop turns
        // it on again when the last star rests.
        starsAnimating = true;
        progressPhase = false;
    }
    else
        holdAfterProgress = true;
}

// Darkens the screen over about half a second from a clear overlay and loads the menu when it is
// opaque.
void LevelManager::UpdateMenuFade(float dt)
{
    const float alpha = Widgets::GetColor(loadingOverlay).a;
    // The margin below 1 avoids waiting for an exact float; the alpha is then set to exactly 1.
    if (alpha < 0.999f)
    {
        Widgets::SetAlpha(loadingOverlay, alpha + 2.0f * dt);
        return;
    }
    Widgets::SetAlpha(loadingOverlay, 1.0f);
    loadingMenu = false;
    Trace("menu loads");
    KorvaEngine::SceneManager::LoadScene(kMenuSceneIndex);
}

// Drives everything that takes time. The panel animations run beside the attempt's end, and the
// two outcome flags share endTimer, so each branch sets it to zero when its wait is over.
void LevelManager::Update()
{
    const float dt = KorvaEngine::Time::get_deltaTime();
    if (starsAnimating)
        UpdateStarPop(dt);
    if (progressPhase)
        UpdateProgress(dt);
    if (loadingMenu)
        UpdateMenuFade(dt);
    if (attemptLanded)
    {
        // Lets the landing be seen for 2 seconds. After that a normal run past its last jump ends
        // the level, the tutorial on the first level moves a stage on, and other cases start a new
        // attempt.
        if (endTimer < 2.0f)
            endTimer += dt;
        else if (jumpIndex >= jumpCount && !shuffleMode && !tutorialMode)
            RunLevelEnd();
        else if (tutorialMode && levelIndex == 0)
        {
            endTimer = 0.0f;
            attemptLanded = false;
            AdvanceTutorialStage();
        }
        else
        {
            endTimer = 0.0f;
            // The flag goes down before StartAttempt, so the new attempt begins with no outcome
            // pending.
            attemptLanded = false;
            // Leaves the replay first, since StartAttempt would read the mode and replay once
            // more.
            if (replayMode)
                LeaveReplayMode();
            SetActive(replayButton, true);
            StartAttempt();
        }
    }
    if (attemptFailed)
    {
        if (endTimer < 3.0f)
        {
            endTimer += dt;
            return;
        }
        endTimer = 0.0f;
        attemptFailed = false;
        // A death seen in a replay was counted when it happened, so it does not add to the failed
        // attempts.
        if (replayMode)
            LeaveReplayMode();
        else
        {
            SaveData* save = Need(SaveDataLoader::data);
            StoreInt(Keys::kFailedAttempts, CountUp(save->failedAttempts));
        }
        // Values 0 to 3 allow another attempt, so 0 still means one last try. The wrapped 255 is
        // the one that ends the run.
        if (attemptsLeft < 4)
        {
            SetActive(replayButton, true);
            StartAttempt();
        }
        else
            ShowGameOver();
    }
}

// Moves the camera rig to the followed bone plus the offset. It sets the position alone, so the
// rotation is left as it is.
void LevelManager::FollowCamera()
{
    PlayerController* jumper = currentJumper;
    // Covers the time before the first attempt and objects that no longer exist.
    if (!KorvaEngine::Object::op_Implicit(jumper) || !KorvaEngine::Object::op_Implicit(cameraRig))
        return;
    // The ragdoll takes the model's place at a death, so the camera has to change to its bone or
    // it would stay with the hidden body.
    Transform* target = jumper->ragdollActive ? cameraRagdollTarget : cameraTarget;
    if (!KorvaEngine::Object::op_Implicit(target))
        return;
    cameraRig->set_position(target->get_position() + cameraOffset);
}

void LevelManager::OnReplayButton()
{
    Trace("replay starts");
    // Set before StartAttempt, which chooses the recorder as its source by this flag.
    replayMode = true;
    SetActive(replayButton, false);
    SetActive(hintFrame, false);
    SetActive(startPanel, false);
    StartAttempt();
}

void LevelManager::OnRetryButton()
{
    replayMode = false;
    attemptsLeft = 3;
    runScore = 0;
    jumpIndex = 0;
    SetText(scoreLabel, kZeroScoreText);
    SetText(attemptsLabel, std::to_string(attemptsLeft));
    // Turns off the effect that the results or game over screen turned on.
    SetResultsEffectEnabled(Need(cameraRig), false);
    SetActive(resultsPanel, false);
    SetActive(gameOverPanel, false);
    SetActive(hud, true);
    StartAttempt();
}

void LevelManager::OnMenuButton()
{
    MusicPlayer::Play(kClickTrack);
    SetActive(loadingOverlay, true);
    // The overlay was made active just before; Update now fades it in and loads the menu at the
    // end.
    loadingMenu = true;
}

void RegisterLevelClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* byteType = VelmirCorlibType(kVelmirCorlibByte);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* transformType = VelmirClassGetType(core.transform);
    const VelmirType* gameObjectType = VelmirClassGetType(core.gameObject);
    const VelmirType* vector3Type = VelmirClassGetType(core.vector3);
    const VelmirType* quaternionType = VelmirClassGetType(core.quaternion);
    const VelmirType* boolArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibBoolean), 1));
    const VelmirType* floatArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibSingle), 1));
    const VelmirType* vector3Array = VelmirClassGetType(VelmirArrayClassGet(core.vector3, 1));
    const VelmirType* gameObjectArray = VelmirClassGetType(VelmirArrayClassGet(core.gameObject, 1));
    const VelmirType* transformArray = VelmirClassGetType(VelmirArrayClassGet(core.transform, 1));
    const VelmirType* spriteArray = VelmirClassGetType(VelmirArrayClassGet(core.sprite, 1));
    // Attribute for the fields that hold the state of a run, to set them apart from the references
    // and settings registered without it.
    constexpr uint32_t kRun = kVelmirFieldAttributePrivate;

    // Registered first, because the manager's layout field below needs this class for its type.
    s_LevelLayout = VelmirImageAddClass(
        image, {.nameSpace = "Korva.Game", .name = "LevelLayout", .parent = core.scriptBehaviour, .size = sizeof(LevelLayout)});
    VelmirClassBuilder(s_LevelLayout)
        .Field("pivotStartJumps", boolArray, &LevelLayout::pivotStartJumps)
        .Field("jumpStartPoints", vector3Array, &LevelLayout::jumpStartPoints)
        .Field("referenceYaws", floatArray, &LevelLayout::referenceYaws)
        .Field("zoneLeftMarkers", gameObjectArray, &LevelLayout::zoneLeftMarkers)
        .Field("zoneRightMarkers", gameObjectArray, &LevelLayout::zoneRightMarkers)
        .Field("jumpCount", byteType, &LevelLayout::jumpCount)
        .Field("shadowDistance", byteType, &LevelLayout::shadowDistance)
        .Method<&LevelLayout::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&LevelLayout::Start>("Start", voidType, {});

    // The class exists before the jumper's, whose field names it; its members follow.
    VelmirClassBuilder manager(s_LevelManager);
    using L = LevelManager;
    // The jumper's class must be registered by now. AddLevelManagerClass must have run even
    // earlier, as the builder above adds members to the class it made.
    const VelmirType* jumperType = VelmirClassGetType(PlayerControllerClass());
    // The method names registered in this chain are the ones found at run time, such as the target
    // of Invoke in AdvanceTutorialHint.
    manager.StaticField("currentJumper", jumperType, &L::currentJumper)
        .StaticField("cameraRig", transformType, &L::cameraRig)
        .StaticField("cameraOffset", vector3Type, &L::cameraOffset)
        .StaticField("facingYaw", floatType, &L::facingYaw)
        .StaticField("mirrored", boolType, &L::mirrored)
        .StaticField("spinDirection", intType, &L::spinDirection)
        .StaticField("firstTrick", stringType, &L::firstTrick)
        .StaticField("secondTrick", stringType, &L::secondTrick)
        .StaticField("levelIndex", byteType, &L::levelIndex)
        .StaticField("practiceMode", boolType, &L::practiceMode)
        .StaticField("instance", VelmirClassGetType(s_LevelManager), &L::instance)
        .StaticField("replayMode", boolType, &L::replayMode)
        .StaticField("shuffleMode", boolType, &L::shuffleMode)
        .Field("startPanel", gameObjectType, &L::startPanel)
        .Field("gameOverTitle", transformType, &L::gameOverTitle)
        .Field("statusPanel", gameObjectType, &L::statusPanel)
        .Field("progressPanel", gameObjectType, &L::progressPanel)
        .Field("progressPhase", boolType, &L::progressPhase, kRun)
        .Field("experienceBar", transformType, &L::experienceBar)
        .Field("levelLabel", transformType, &L::levelLabel)
        .Field("experienceLabel", transformType, &L::experienceLabel)
        .Field("pointsLabel", transformType, &L::pointsLabel)
        .Field("experienceGained", intType, &L::experienceGained, kRun)
        .Field("loadingOverlay", transformType, &L::loadingOverlay)
        .Field("loadingMenu", boolType, &L::loadingMenu, kRun)
        .Field("cameraTarget", transformType, &L::cameraTarget, kRun)
        .Field("cameraRagdollTarget", transformType, &L::cameraRagdollTarget, kRun)
        .Field("jumperObject", gameObjectType, &L::jumperObject, kRun)
        .Field("ragdollObject", gameObjectType, &L::ragdollObject, kRun)
        .Field("runScore", intType, &L::runScore, kRun)
        .Field("dropHeight", floatType, &L::dropHeight, kRun)
        .Field("lastFlips", byteType, &L::lastFlips, kRun)
        .Field("landingUprightness", floatType, &L::landingUprightness, kRun)
        .Field("scoreLabel", transformType, &L::scoreLabel)
        .Field("attemptsLabel", transformType, &L::attemptsLabel)
        .Field("landingScoreLabel", transformType, &L::landingScoreLabel)
        .Field("flipBonusLabel", transformType, &L::flipBonusLabel)
        .Field("jumpCount", byteType, &L::jumpCount, kRun)
        .Field("attemptsLeft", byteType, &L::attemptsLeft)
        .Field("pivotStartJumps", boolArray, &L::pivotStartJumps, kRun)
        .Field("jumpStartPoints", vector3Array, &L::jumpStartPoints, kRun)
        .Field("referenceYaws", floatArray, &L::referenceYaws, kRun)
        .Field("zoneLeftMarkers", gameObjectArray, &L::zoneLeftMarkers, kRun)
        .Field("zoneRightMarkers", gameObjectArray, &L::zoneRightMarkers, kRun)
        .Field("jumpIndex", byteType, &L::jumpIndex, kRun)
        .Field("attemptLanded", boolType, &L::attemptLanded, kRun)
        .Field("endTimer", floatType, &L::endTimer, kRun)
        .Field("attemptFailed", boolType, &L::attemptFailed, kRun)
        .Field("turnSprites", spriteArray, &L::turnSprites)
        .Field("turnButton", transformType, &L::turnButton)
        .Field("firstTrickButton", transformType, &L::firstTrickButton)
        .Field("secondTrickButton", transformType, &L::secondTrickButton)
        .Field("mirrorButton", transformType, &L::mirrorButton)
        .Field("trickIcons", spriteArray, &L::trickIcons)
        .Field("gameOverPanel", gameObjectType, &L::gameOverPanel)
        .Field("hud", gameObjectType, &L::hud)
        .Field("resultsPanel", gameObjectType, &L::resultsPanel)
        .Field("resultsScoreLabel", transformType, &L::resultsScoreLabel)
        .Field("resultsBestLabel", transformType, &L::resultsBestLabel)
        .Field("previousJumpButton", gameObjectType, &L::previousJumpButton)
        .Field("nextJumpButton", gameObjectType, &L::nextJumpButton)
        .Field("buttonAnchor", transformType, &L::buttonAnchor)
        .Field("cameraStartPosition", vector3Type, &L::cameraStartPosition)
        .Field("cameraStartRotation", quaternionType, &L::cameraStartRotation, kRun)
        .Field("layout", VelmirClassGetType(s_LevelLayout), &L::layout, kRun)
        .Field("tutorialEndPanel", gameObjectType, &L::tutorialEndPanel)
        .Field("hintFrame", gameObjectType, &L::hintFrame)
        .Field("hintPanel", gameObjectType, &L::hintPanel)
        .Field("hintLabel", transformType, &L::hintLabel)
        .Field("tutorialStateLabel", transformType, &L::tutorialStateLabel)
        .Field("replayButton", gameObjectType, &L::replayButton)
        .Field("runDoubleFlips", byteType, &L::runDoubleFlips, kRun)
        .Field("runTripleFlips", byteType, &L::runTripleFlips, kRun)
        .Field("goalStars", transformArray, &L::goalStars)
        .Field("goalLabels", transformArray, &L::goalLabels)
        .Field("mainLight", VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().light), &L::mainLight, kRun)
        .Field("tutorialMode", boolType, &L::tutorialMode, kRun)
        .Field("mirrorSprites", spriteArray, &L::mirrorSprites)
        .Field("experienceBarTarget", floatType, &L::experienceBarTarget, kRun)
        .Field("holdAfterProgress", boolType, &L::holdAfterProgress, kRun)
        .Field("holdTimer", floatType, &L::holdTimer, kRun)
        .Field("tutorialLandHeight", floatType, &L::tutorialLandHeight)
        .Field("hintStep", intType, &L::hintStep, kRun)
        .Field("starGrowing", boolArray, &L::starGrowing, kRun)
        .Field("starShrinking", boolArray, &L::starShrinking, kRun)
        .Field("starsAnimating", boolType, &L::starsAnimating, kRun)
        .Field("starPopSpeed", floatType, &L::starPopSpeed)
        .Field("tutorialStage", byteType, &L::tutorialStage, kRun)
        .Field("tutorialObject", gameObjectType, &L::tutorialObject)
        .Method<&L::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&L::Start>("Start", voidType, {})
        .Method<&L::Update>("Update", voidType, {})
        .Method<&L::LateUpdate>("LateUpdate", voidType, {})
        .Method<&L::FollowCamera>("FollowCamera", voidType, {})
        .Method<&L::StartAttempt>("StartAttempt", voidType, {})
        .Method<&L::EvaluateLanding>("EvaluateLanding", voidType, {})
        .Method<&L::ConsumeAttempt>("ConsumeAttempt", voidType, {})
        .Method<&L::AdvanceTutorialHint>("AdvanceTutorialHint", voidType, {})
        .Method<&L::ShowTutorialHint>("ShowTutorialHint", voidType, {})
        .Method<&L::OnTutorialPlayButton>("OnTutorialPlayButton", voidType, {})
        .Method<&L::OnTutorialRepeatButton>("OnTutorialRepeatButton", voidType, {})
        .Method<&L::OnReplayButton>("OnReplayButton", voidType, {})
        .Method<&L::OnRetryButton>("OnRetryButton", voidType, {})
        .Method<&L::OnMenuButton>("OnMenuButton", voidType, {})
        .Method<&L::ShowGameOver>("ShowGameOver", voidType, {})
        .Method<&L::OnTurnButton>("OnTurnButton", voidType, {})
        .Method<&L::OnMirrorButton>("OnMirrorButton", voidType, {})
        .Method<&L::OnFirstTrickButton>("OnFirstTrickButton", voidType, {})
        .Method<&L::OnSecondTrickButton>("OnSecondTrickButton", voidType, {})
        .Method<&L::OnJumpSelectButton>("OnJumpSelectButton", voidType, {{boolType, "next"}});
}

void AddLevelManagerClass(VelmirImage* image)
{
    // Creates the class without members. The jumper has a field of this type and the manager has
    // one of the jumper's, so one of the two must exist by name before either can be completed.
    // RegisterLevelClasses adds the members.
    s_LevelManager = VelmirImageAddClass(image, {.nameSpace = "Korva.Game",
                                                 .name = "LevelManager",
                                                 .parent = KorvaEngine::GetCoreModuleClasses().scriptBehaviour,
                                                 .size = sizeof(LevelManager)});
}
} // namespace KorvaGame
