// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One level scene: `LevelManager` creates a jumper for every attempt at the current jump's start point, judges
// its landings (zone, points, flips), counts the attempts and moves on through the level's jumps; `LevelLayout`,
// on the camera rig, describes the jumps. The shared (static) state carries the player's mode and options
// between scenes and lets the jumper find the manager. Main thread.
//
// The level results store their progress at the level end (best score, experience, player level, goals) and at a
// game over, then animate in Update: the experience bar, the pop of newly earned goal stars, a 4 s hold before the
// results panel, and the overlay fade before the menu loads. Labels and images are held by their widget's
// transform (Widgets.h).
#pragma once

#include <cstdint>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;
struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct GameObject;
struct Light;
struct Transform;
} // namespace KorvaEngine

namespace KorvaGame
{
struct PlayerController;

// Literals of the level scenes.
inline constexpr char kCameraRigName[] = "Camera Rig";
inline constexpr char kMainLightName[] = "Main Light";
inline constexpr char kCharacterPrefabPrefix[] = "Characters/Jumper";
inline constexpr char kReplayText[] = "Replay";
inline constexpr char kScorePrefix[] = "+";
inline constexpr char kPointsSuffix[] = " points";
inline constexpr char kDoubleFlipText[] = "Double flip!";
inline constexpr char kTripleFlipText[] = "Triple flip!";
inline constexpr char kManyFlipsSuffix[] = " flips!";
inline constexpr char kZeroScoreText[] = "0";
// Texts of the level results.
inline constexpr char kBestPrefix[] = "Best: ";
inline constexpr char kResultsScorePrefix[] = "Score: ";
inline constexpr char kLevelPrefix[] = "Level ";
inline constexpr char kUpgradePointsPrefix[] = "Points: ";
inline constexpr char kExperienceGainedPrefix[] = "+";
inline constexpr char kShuffleTitleText[] = "Run over";
inline constexpr char kExperienceSeparator[] = " / ";
// Goal texts by kind (the score goal ends with kPointsSuffix).
inline constexpr char kGoalFinishText[] = "Finish the level";
inline constexpr char kGoalCountPrefix[] = "Land ";
inline constexpr char kGoalDoubleFlipsSuffix[] = " double flips";
inline constexpr char kGoalTripleFlipsSuffix[] = " triple flips";
inline constexpr char kGoalScorePrefix[] = "Score ";
inline constexpr char kGoalNoAttemptLostText[] = "Lose no attempt";

// Texts of the first-run tutorial: the first hint, the hints of steps 1 to 3, and the end.
inline constexpr char kFirstHintText[] = "Tap to catch the bar";
inline constexpr const char* kHintTexts[3] = {"Tap to let go", "Tap to spin", "Tap to open out and land"};
inline constexpr char kTutorialFinishedText[] = "Tutorial complete";

/// Experience a player level needs: level × 250.
inline constexpr int32_t kExperiencePerLevel = 250;
/// Build index of the menu scene; level i is build index i + 1.
inline constexpr int32_t kMenuSceneIndex = 0;
// Goal star colours (completed, not completed).
inline constexpr KorvaEngine::Color kStarCompleted{1.0f, 0.43f, 0.0f, 1.0f};
inline constexpr KorvaEngine::Color kStarOpen{1.0f, 1.0f, 1.0f, 0.16f};

/// The text of a goal by its kind and target; false for an unknown kind (its label keeps its text).
bool GoalText(uint8_t kind, int32_t target, std::string& text);

// "Korva.Game.LevelLayout".
struct LevelLayout : KorvaEngine::ScriptBehaviour
{
    VelmirArray* pivotStartJumps;  // bool[]
    VelmirArray* jumpStartPoints;  // Vector3[]
    VelmirArray* referenceYaws;    // float[]
    VelmirArray* zoneLeftMarkers;  // GameObject[]
    VelmirArray* zoneRightMarkers; // GameObject[]
    uint8_t jumpCount;
    uint8_t shadowDistance;

    void Construct();
    void Start();
};

// "Korva.Game.LevelManager".
struct LevelManager : KorvaEngine::ScriptBehaviour
{
    static PlayerController* currentJumper;
    static KorvaEngine::Transform* cameraRig;
    static KorvaEngine::Vector3 cameraOffset;
    static float facingYaw;
    static bool mirrored;
    static int32_t spinDirection;
    static VelmirString* firstTrick;
    static VelmirString* secondTrick;
    static uint8_t levelIndex;
    static bool practiceMode;
    static LevelManager* instance;
    static bool replayMode;
    static bool shuffleMode;

    // Instance fields in declaration order. Labels and images are held by their widget's transform (Widgets.h).
    KorvaEngine::GameObject* startPanel;
    KorvaEngine::Transform* gameOverTitle;
    KorvaEngine::GameObject* statusPanel;
    KorvaEngine::GameObject* progressPanel;
    bool progressPhase;
    KorvaEngine::Transform* experienceBar;
    KorvaEngine::Transform* levelLabel;
    KorvaEngine::Transform* experienceLabel;
    KorvaEngine::Transform* pointsLabel;
    int32_t experienceGained;
    KorvaEngine::Transform* loadingOverlay;
    bool loadingMenu;
    KorvaEngine::Transform* cameraTarget;
    KorvaEngine::Transform* cameraRagdollTarget;
    KorvaEngine::GameObject* jumperObject;
    KorvaEngine::GameObject* ragdollObject;
    int32_t runScore;
    float dropHeight;
    uint8_t lastFlips;
    float landingUprightness;
    KorvaEngine::Transform* scoreLabel;
    KorvaEngine::Transform* attemptsLabel;
    KorvaEngine::Transform* landingScoreLabel;
    KorvaEngine::Transform* flipBonusLabel;
    uint8_t jumpCount;
    uint8_t attemptsLeft;
    VelmirArray* pivotStartJumps;  // bool[]
    VelmirArray* jumpStartPoints;  // Vector3[]
    VelmirArray* referenceYaws;    // float[]
    VelmirArray* zoneLeftMarkers;  // GameObject[]
    VelmirArray* zoneRightMarkers; // GameObject[]
    uint8_t jumpIndex;
    bool attemptLanded;
    float endTimer;
    bool attemptFailed;
    VelmirArray* turnSprites; // Sprite[2]: facing 0, facing 180
    KorvaEngine::Transform* turnButton;
    KorvaEngine::Transform* firstTrickButton;
    KorvaEngine::Transform* secondTrickButton;
    KorvaEngine::Transform* mirrorButton;
    VelmirArray* trickIcons; // Sprite[]: [0] no second trick, [1..5] tricks 1 to 5
    KorvaEngine::GameObject* gameOverPanel;
    KorvaEngine::GameObject* hud;
    KorvaEngine::GameObject* resultsPanel;
    KorvaEngine::Transform* resultsScoreLabel;
    KorvaEngine::Transform* resultsBestLabel;
    KorvaEngine::GameObject* previousJumpButton;
    KorvaEngine::GameObject* nextJumpButton;
    KorvaEngine::Transform* buttonAnchor;
    KorvaEngine::Vector3 cameraStartPosition;
    KorvaEngine::Quaternion cameraStartRotation;
    LevelLayout* layout;
    KorvaEngine::GameObject* tutorialEndPanel;
    KorvaEngine::GameObject* hintFrame;
    KorvaEngine::GameObject* hintPanel;
    KorvaEngine::Transform* hintLabel;
    KorvaEngine::Transform* tutorialStateLabel;
    KorvaEngine::GameObject* replayButton;
    uint8_t runDoubleFlips;
    uint8_t runTripleFlips;
    VelmirArray* goalStars;        // Transform[3], star images
    VelmirArray* goalLabels;       // Transform[3], goal labels
    KorvaEngine::Light* mainLight; // the scene's main light, in low graphics
    bool tutorialMode;
    VelmirArray* mirrorSprites; // Sprite[2]: mirrored, not mirrored
    float experienceBarTarget;
    bool holdAfterProgress;
    float holdTimer;
    float tutorialLandHeight;
    int32_t hintStep;
    VelmirArray* starGrowing;   // bool[3]
    VelmirArray* starShrinking; // bool[3]
    bool starsAnimating;
    float starPopSpeed;
    uint8_t tutorialStage;
    KorvaEngine::GameObject* tutorialObject;

    void Construct();
    void Start();
    void Update();
    void LateUpdate() { FollowCamera(); }
    void FollowCamera();
    void StartAttempt();
    void EvaluateLanding();
    void ConsumeAttempt();
    void AdvanceTutorialHint();
    void OnReplayButton();
    void OnRetryButton();
    /// Fades the loading overlay in and then loads the menu (build index 0).
    void OnMenuButton();
    void ShowGameOver();

    /// Forgets the shared state (a restarted runtime, tests).
    static void ResetShared();

    /// The end of a level whose last jump was landed in normal mode: best score, experience and player level,
    /// the level's goals (all stored at once), then the experience panel.
    void RunLevelEnd();
    /// Whether goal `goal` of the current level is reached by this run (its kind decides; unknown kinds never).
    bool GoalReached(int goal) const;
    /// Colours the three goal stars and labels of the current level and writes the goal texts.
    void ShowGoals();

    // The option buttons shown before each jump and the practice mode's jump picker (each plays the click first).
    void OnTurnButton();
    void OnMirrorButton();
    void OnFirstTrickButton();
    void OnSecondTrickButton();
    void OnJumpSelectButton(bool next);

    // The first-run tutorial: three guided jumps of level 0 with timed hints that hold the jumper.
    void ShowTutorialHint();
    void OnTutorialPlayButton();
    void OnTutorialRepeatButton();
    /// After a tutorial landing: the next tutorial jump, or the tutorial's end panel after the third.
    void AdvanceTutorialStage();

private:
    void LeaveReplayMode();
    // The results' per-frame phases, in the order Update runs them.
    void UpdateStarPop(float dt);
    void UpdateProgress(float dt);
    void UpdateMenuFade(float dt);
    /// Clones the jumper prefab of the chosen character; character 0 when that one is missing or out of range.
    KorvaEngine::Object* CloneCharacter();
};

/// Adds the LevelManager class alone (the jumper's fields name it); RegisterLevelClasses then fills it in.
void AddLevelManagerClass(VelmirImage* image);
void RegisterLevelClasses(VelmirImage* image);
VelmirClass* LevelManagerClass();
VelmirClass* LevelLayoutClass();

/// The trick index of a name: trick names 1 to 5 give 0 to 4, the no-second-trick value 5, anything else 0.
int32_t TrickIndex(VelmirString* name);
/// The next first trick after `first` that differs from `second` and is unlocked (at most five steps; `first` when
/// none qualifies).
int32_t NextFirstTrick(int32_t first, int32_t second, const bool* unlocked);
/// The next second trick after `second`: 5 (none) ends the search at once, trick 5 (index 4) is skipped, and the
/// first one that differs from `first` and is unlocked is taken (at most six steps).
int32_t NextSecondTrick(int32_t first, int32_t second, const bool* unlocked);

/// Base points of a landing: dropHeight × 20 + uprightness × 100 + flips × 300 in single precision, to the
/// nearest integer with halves going to the even neighbour.
int32_t LandingBasePoints(float dropHeight, float uprightness, uint8_t flips);
/// Whether a landing with the bounds centre (x, y) lies inside the zone between the left and right markers.
bool LandingInsideZone(float centreX, float centreY, float leftX, float rightX, float rightY);

/// Enables or disables the results effect: the first of the image effects' BlurOptimized in the camera rig's
/// hierarchy (on the rig's camera, whose image it filters), found by its class name (the game does not link the
/// effects' library). Without the effects' assembly or the component it does nothing; NullReferenceException for a
/// null rig.
void SetResultsEffectEnabled(KorvaEngine::Transform* cameraRig, bool enabled);
} // namespace KorvaGame
