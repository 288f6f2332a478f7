// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `MainMenu`: the script component of the menu scene (build index 0). It shows one level at a time (picture,
// bests, the three goals, lock state), unlocks levels by the number of completed goals, starts a level in
// normal, practice or shuffle mode (the level manager's shared fields, then the level's build index) or the
// tutorial again, and slides between the settings, level, upgrades and characters pages. Its first start in a
// program run shows the splash, signs in to Game Center and applies the stored mute; every start reports the
// scores and the reached achievements. Settings and progress are stored at once. Images and labels are held by
// their widget's transform (Widgets.h), which also sets the canvas scaler's reference resolution.
// Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirArray;
struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct GameObject;
struct RectTransform;
struct Transform;
} // namespace KorvaEngine

namespace KorvaGame
{
// Texts of the menu.
inline constexpr char kOnText[] = "On";
inline constexpr char kOffText[] = "Off";
inline constexpr char kLowText[] = "Low";
inline constexpr char kHighText[] = "High";
inline constexpr char kUnlockText[] = "Unlock";
inline constexpr char kSelectText[] = "Select";
inline constexpr char kSelectedText[] = "Selected";
inline constexpr char kLevelTitlePrefix[] = "Stage ";
inline constexpr char kRaiseDirection[] = "up";
inline constexpr char kCanvasName[] = "Canvas";
inline constexpr char kWelcomeKey[] = "Korva@WelcomeShown";
// The two web pages the menu's link buttons open (through the shell's URL opener).
inline constexpr char kFirstLinkAddress[] = "https://korva.example/games";
inline constexpr char kSecondLinkAddress[] = "https://korva.example/news";
// Achievement ids, in the order the menu tests them.
inline constexpr const char* kAchievementIds[10] = {"korva.achievement.level5",       "korva.achievement.level10",
                                                    "korva.achievement.level15",      "korva.achievement.failed100",
                                                    "korva.achievement.trickupgrade", "korva.achievement.jumpupgrade",
                                                    "korva.achievement.alltricks",    "korva.achievement.pivot25",
                                                    "korva.achievement.double30",     "korva.achievement.triple10"};
inline constexpr int kTrickUpgradeAchievement = 4;
inline constexpr int kJumpUpgradeAchievement = 5;

// "Korva.Game.MainMenu".
struct MainMenu : KorvaEngine::ScriptBehaviour
{
    static bool menuVisited;
    static bool welcomeShown;
    static bool goalTableLoaded;

    // Instance fields in declaration order.
    KorvaEngine::Transform* levelPicture;
    KorvaEngine::Transform* levelTitleLabel;
    KorvaEngine::Transform* bestScoreLabel;
    KorvaEngine::Transform* shuffleBestLabel;
    KorvaEngine::GameObject* lockIcon;
    KorvaEngine::GameObject* goalsBadge;
    KorvaEngine::GameObject* unlockedPanel;
    KorvaEngine::GameObject* nextLevelArrow;
    KorvaEngine::GameObject* previousLevelArrow;
    VelmirArray* levelPictures; // Sprite[8]
    VelmirArray* soundSprites;  // Sprite[2]: on, off
    KorvaEngine::Transform* soundButton;
    bool overlayFading;
    bool splashFadingIn;
    KorvaEngine::Transform* startOverlay;
    bool splashFadingOut;
    KorvaEngine::Transform* splashImage;
    KorvaEngine::Transform* soundLabel;
    KorvaEngine::RectTransform* menuPanel;
    KorvaEngine::GameObject* welcomePopup;
    VelmirArray* pageGoalStars;  // Transform[3]
    VelmirArray* panelGoalStars; // Transform[3]
    VelmirArray* goalLabels;     // Transform[3]
    KorvaEngine::GameObject* modePanel;
    KorvaEngine::Transform* lockLabel;
    KorvaEngine::Transform* goalsBadgeIcon;
    bool sliding;
    float outgoingTargetX;
    VelmirArray* tabPanels;  // RectTransform[]
    VelmirArray* tabButtons; // Transform[] (images)
    int32_t previousTab;
    int32_t currentTab;
    KorvaEngine::GameObject* hiddenAtStart;
    KorvaEngine::Transform* upgradesLevelLabel;
    KorvaEngine::Transform* upgradesExperienceLabel;
    KorvaEngine::Transform* upgradesPointsLabel;
    KorvaEngine::Transform* upgradesExperienceBar;
    VelmirArray* trickUnlockButtons; // Transform[4]
    VelmirArray* trickUnlockLabels;  // Transform[4]
    VelmirArray* jumpUpgradePips;    // Transform[3]
    VelmirArray* trickUpgradePips;   // Transform[3]
    KorvaEngine::Transform* jumpUpgradePlusButton;
    KorvaEngine::Transform* jumpUpgradeMinusButton;
    KorvaEngine::Transform* trickUpgradePlusButton;
    KorvaEngine::Transform* trickUpgradeMinusButton;
    float slideSpeed;
    KorvaEngine::Transform* graphicsLabel;
    KorvaEngine::Transform* frameRateLabel;
    KorvaEngine::Transform* charactersLevelLabel;
    VelmirArray* characterButtons; // Transform[9]
    VelmirArray* characterLabels;  // Transform[9]

    void Construct();
    void Start();
    void Update();
    /// Reads the goal table's completed flags from the preferences and recounts `goalsCompleted`.
    static void LoadGoalProgress();
    void RefreshLevelPage();
    void ShowTab(int32_t index);
    void RefreshSettingsTab();
    void RefreshUpgradesTab();
    void RefreshCharactersTab();

    void OnLevelButton();
    void OnNextLevelButton();
    void OnPreviousLevelButton();
    void OnPlayNormalButton();
    void OnPlayPracticeButton();
    void OnPlayShuffleButton();
    void OnTutorialButton();
    void OnLeaderboardButton();
    void OnSoundButton();
    void OnGraphicsButton();
    void OnFrameRateButton();
    void OnUnlockTrickButton(int32_t trick);
    void OnJumpUpgradeButton(VelmirString* direction);
    void OnTrickUpgradeButton(VelmirString* direction);
    void OnCharacterButton(int32_t character);
    void OnFirstLinkButton();
    void OnSecondLinkButton();
    void OnClosePopupButton();

    /// Forgets the shared state (a restarted runtime, tests).
    static void ResetShared();

private:
    void ApplyLayout();
    void ReportAchievements();
    void StartLevel();
    void RaiseOrLowerUpgrade(VelmirString* direction, int32_t& bought, int32_t& active, const char* boughtKey,
                             const char* activeKey, int achievement);
};

void RegisterMainMenuClasses(VelmirImage* image);
} // namespace KorvaGame
