// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/MainMenu.h"

#include <cmath>
#include <string>

#include "Managed/Game/GameCenterService.h"
#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Runs the menu scene: the splash and overlay fades, the sliding tab pages, the level picker,
// upgrades, characters and settings. Start resets the scene, picks the first-visit or return path,
// then loads goal progress before it draws the level page and reports scores and achievements.
// Button handlers change the shared save data, write the same values to the stored preferences,
// and call a Refresh method that redraws the page from the save. Update does no game logic; it
// only advances the slide and the fades that flags have switched on. The chosen level and mode
// travel to the level scene through LevelManager's static fields, which must be set before
// StartLevel loads it.
bool MainMenu::menuVisited = false;
// Mirrors the stored welcome flag: Start sets it when the preference is 1, and Update sets both at
// the moment the popup appears.
bool MainMenu::welcomeShown = false;
bool MainMenu::goalTableLoaded = false;

namespace
{
using KorvaEngine::Color;
using KorvaEngine::GameObject;
using KorvaEngine::RectTransform;
using KorvaEngine::Transform;
using KorvaEngine::Vector2;

// Goal texts are drawn at 75% alpha while open and fully opaque once completed; the stars next to
// them use the level scenes' star colours.
constexpr Color kMenuLabelOpen{1.0f, 1.0f, 1.0f, 0.75f};
constexpr Color kMenuLabelDone{1.0f, 1.0f, 1.0f, 1.0f};
// Horizontal distance at which a page waits before sliding in and to which the old one leaves. At
// 3000 units a second a full slide takes 1200 / 3000 = 0.4 s.
constexpr float kPageOffset = 1200.0f;
constexpr float kSlideSpeed = 3000.0f;
constexpr int32_t kLevelPage = 1; // the page of the level pictures and the play buttons

void MenuSetActive(GameObject* gameObject, bool active)
{
    Need(gameObject)->SetActive(active);
}

// Widgets are held by their transform, which has no active state of its own, so this overload
// switches the game object that carries it.
void MenuSetActive(Transform* widget, bool active)
{
    NullCheck(Need(widget)->get_gameObject())->SetActive(active);
}

Transform* MenuItem(VelmirArray* array, int index)
{
    return ArrayItem<Transform>(array, static_cast<uintptr_t>(index));
}

void MenuFrameRate(bool low)
{
    KorvaEngine::Application::set_targetFrameRate(low ? 30 : 60);
}

// Moves `from` towards `to` by at most `step`, stopping exactly on the target.
Vector2 MenuMoveTowards(Vector2 from, Vector2 to, float step)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Returning the target itself, not a computed point, matters: Update ends a slide by comparing
    // positions with ==. The zero test also keeps the division below from dividing by zero should
    // the step be negative. With a step of 50, x goes from 1200 to 1150, and from 30 straight to
    // 0.
    if (distance <= step || distance == 0.0f)
        return to;
    return Vector2(from.x + dx / distance * step, from.y + dy / distance * step);
}

// A fade step of a widget's alpha; true when it reached `target` (then set exactly).
bool MenuFade(Transform* widget, float rate, float dt, bool in)
{
    const float alpha = Widgets::GetColor(widget).a;
    // The end is noticed on the call after the alpha arrives, so a step may pass the target and
    // the next call puts it right. At rate 2 and 0.02 s a frame, each call moves the alpha by
    // 0.04, which makes a full fade about 25 steps and one closing call.
    if (in ? alpha >= 0.999f : alpha <= 0.001f)
    {
        Widgets::SetAlpha(widget, in ? 1.0f : 0.0f);
        return true;
    }
    Widgets::SetAlpha(widget, in ? alpha + rate * dt : alpha - rate * dt);
    return false;
}

// Preference key of a level's unlocked flag, using the zero-based level index and not the number
// shown in the title.
std::string MenuUnlockKey(int level)
{
    return Keys::kLevelUnlockedPrefix + std::to_string(level);
}
} // namespace

// After this the next Start takes the first-visit path again, with splash and sign-in.
// LevelManager's shared fields are left alone; they have their own ResetShared.
void MainMenu::ResetShared()
{
    menuVisited = false;
    welcomeShown = false;
    goalTableLoaded = false;
}

// Creates the managed arrays with their element classes, so the core module's classes must exist
// before a menu is constructed.
void MainMenu::Construct()
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    levelPictures = VelmirArrayNew(core.sprite, kLevelCount);
    soundSprites = VelmirArrayNew(core.sprite, 2);
    pageGoalStars = VelmirArrayNew(core.transform, kGoalsPerLevel);
    panelGoalStars = VelmirArrayNew(core.transform, kGoalsPerLevel);
    goalLabels = VelmirArrayNew(core.transform, kGoalsPerLevel);
    trickUnlockButtons = VelmirArrayNew(core.transform, 3);
    trickUnlockLabels = VelmirArrayNew(core.transform, 3);
    jumpUpgradePips = VelmirArrayNew(core.transform, 3);
    trickUpgradePips = VelmirArrayNew(core.transform, 3);
    characterButtons = VelmirArrayNew(core.transform, kCharacterCount);
    characterLabels = VelmirArrayNew(core.transform, kCharacterCount);
    // The menu opens on the level page, the one page its scene shows: the first page change slides that page out.
    // Starting on page 0 instead made page 0 both the incoming and the outgoing page when it was chosen first, and
    // that slide never ended.
    currentTab = kLevelPage;
    // Equal tabs are harmless to Update here because it reads them only while a slide runs, and
    // ShowTab sets both before it starts one.
    previousTab = kLevelPage;
}

// Fits the menu panel to the layout named in the save. Start calls it once; a layout name changed
// later takes effect at the next menu start.
void MainMenu::ApplyLayout()
{
    const SaveData* save = Need(SaveDataLoader::data);
    // Layout names 3, 1, 2 and 5 (in that order) place and size the menu panel; name 4 and none change nothing.
    struct MenuLayout
    {
        int name;
        bool resize;
        Vector2 position;
        Vector2 size;
    };
    // Each row's first value is the layout name's number, counted from 1, so the lookup in
    // kLayoutNames subtracts 1. The size of a row with resize false is not used: layout 1 only
    // moves the panel to the origin.
    constexpr MenuLayout kLayouts[] = {
        {3, true, {0.0f, 0.0f}, {190.6f, 119.2f}},
        {1, false, {0.0f, 0.0f}, {0.0f, 0.0f}},
        {2, true, {0.0f, 0.0f}, {170.4f, 106.2f}},
        {5, true, {0.0f, -51.0f}, {197.3f, 123.4f}},
    };
    for (const MenuLayout& layout : kLayouts)
    {
        if (!TextEquals(save->layoutName, kLayoutNames[layout.name - 1]))
            continue;
        RectTransform* panel = Need(menuPanel);
        panel->set_anchoredPosition(layout.position);
        if (layout.resize)
            panel->set_sizeDelta(layout.size);
        // Layout 5 also changes the canvas's reference resolution, so its position and size are
        // meant in 1000 x 600 units and belong together with this call.
        if (layout.name == 5)
        {
            Trace("canvas reference resolution 1000 x 600");
            Widgets::SetReferenceResolution(GameObject::Find(NewText(kCanvasName)), KorvaEngine::Vector2{1000.0f, 600.0f});
        }
        // The first matching row ends the search, so at most one layout is applied.
        return;
    }
}

// Order matters here: the popup is hidden and the overlay made opaque before any fade is switched
// on, and goal progress is counted before the level page and the achievements read the save.
void MainMenu::Start()
{
    SaveData* save = Need(SaveDataLoader::data);
    Widgets::ForgetDestroyed();
    // Only a stored 1 sets the flag; a missing preference leaves it as it was, so a popup already
    // shown in this run is not repeated.
    if (KorvaEngine::PlayerPrefs::GetInt(NewText(kWelcomeKey), 0) == 1)
        welcomeShown = true;
    MenuSetActive(welcomePopup, false);
    // The fades and slides in Update advance by delta time, so the scale is put back to normal
    // before they begin.
    KorvaEngine::Time::set_timeScale(1.0f);
    // OnPlayShuffleButton is the one handler here that turns shuffle on, and the other play
    // handlers do not turn it off. Without this reset a normal run after a shuffled one would
    // still be shuffled.
    LevelManager::shuffleMode = false;
    ApplyLayout();
    MenuSetActive(hiddenAtStart, false);
    Widgets::SetAlpha(startOverlay, 1.0f);
    MenuFrameRate(save->lowFrameRate);
    // First visit since the shared state was reset: apply the saved mute, sign in to Game Center
    // and play the splash. Later visits skip all this and keep the selected level, because the
    // static fields outlive the scene.
    if (!menuVisited)
    {
        if (save->soundMuted)
        {
            // Both players keep their mute flag in static fields, so setting the flags once is
            // enough for later visits; each ApplyMute follows its flag because it takes no
            // argument.
            MusicPlayer::muted = true;
            MusicPlayer::ApplyMute();
            AmbientMusic::muted = true;
            AmbientMusic::ApplyMute();
        }
        MenuSetActive(splashImage, true);
        GameCenterService::Authenticate();
        menuVisited = true;
        LevelManager::levelIndex = 0;
        // While the splash plays, the opaque overlay catches taps so that no menu button beneath
        // it reacts. Update releases it when the splash has faded out.
        Widgets::SetRaycastTarget(startOverlay, true);
        splashFadingIn = true;
    }
    else
        overlayFading = true;
    // Without a splash, only the overlay has to fade. This also brings the welcome popup if it has
    // not been shown.
    LoadGoalProgress();
    // Must follow LoadGoalProgress: the unlock test compares the freshly counted goals with the
    // level's requirement.
    RefreshLevelPage();
    goalTableLoaded = true;
    GameCenterService::ReportScores();
    ReportAchievements();
}

// Runs at each menu start and reports whatever the save currently satisfies, with no record here
// of what was reported before. The order of the conditions must match kAchievementIds, since the
// same index selects both.
void MainMenu::ReportAchievements()
{
    const SaveData* save = Need(SaveDataLoader::data);
    // Trick 0 is left out because it is not among the tricks that can be bought, which are 1 to 4.
    const bool allTricks = save->trickUnlocked[1] && save->trickUnlocked[2] && save->trickUnlocked[3] && save->trickUnlocked[4];
    // The counts are whole numbers, so "> 4" means level 5 or higher and "> 99" means at least 100
    // failed attempts.
    const bool reached[10] = {save->playerLevel > 4,
                              save->playerLevel > 9,
                              save->playerLevel > 14,
                              save->failedAttempts > 99,
                              save->trickUpgradeUnlocked == 3,
                              save->jumpUpgradeUnlocked == 3,
                              allTricks,
                              save->pivotStartLandings > 24,
                              save->doubleFlipLandings > 29,
                              save->tripleFlipLandings > 9};
    for (int i = 0; i < 10; ++i)
        if (reached[i])
            GameCenterService::ReportAchievement(NewText(kAchievementIds[i]));
}

// Advances whichever animations are flagged. The first-visit chain is splash in, splash out,
// overlay out, then the popup; each finished step sets the next one's flag. The overlay is tested
// before the splash, so its fade begins on the frame after the splash ends.
void MainMenu::Update()
{
    const float dt = KorvaEngine::Time::get_deltaTime();
    if (sliding)
    {
        auto* incoming = ArrayItem<RectTransform>(tabPanels, static_cast<uintptr_t>(currentTab));
        auto* outgoing = ArrayItem<RectTransform>(tabPanels, static_cast<uintptr_t>(previousTab));
        const Vector2 in = Need(incoming)->get_anchoredPosition();
        const Vector2 out = Need(outgoing)->get_anchoredPosition();
        // Exact comparison works because MenuMoveTowards lands on the target itself. The slide is
        // closed one frame after both pages have arrived, and only then is the old page switched
        // off, so it stays visible all the way out.
        if (in.x == 0.0f && out.x == outgoingTargetX)
        {
            NullCheck(outgoing->get_gameObject())->SetActive(false);
            sliding = false;
        }
        else
        {
            const float step = slideSpeed * dt;
            // Each target reuses the page's own y, so the movement is purely horizontal and a
            // page's vertical placement survives the slide.
            incoming->set_anchoredPosition(MenuMoveTowards(in, Vector2(0.0f, in.y), step));
            outgoing->set_anchoredPosition(MenuMoveTowards(out, Vector2(outgoingTargetX, out.y), step));
        }
    }
    // At rate 2 the opaque overlay clears in about half a second.
    if (overlayFading && MenuFade(startOverlay, 2.0f, dt, false))
    {
        overlayFading = false;
        if (!welcomeShown)
        {
            // The flag and the preference are written when the popup opens, not when it is closed,
            // so leaving the game with the popup open still counts as having seen it.
            welcomeShown = true;
            StoreInt(kWelcomeKey, 1);
            MenuSetActive(welcomePopup, true);
        }
    }
    // At rate 0.5 a full fade takes about 2 s in each direction. When the fade in finishes, the
    // test below already makes the first fade-out step in the same frame.
    if (splashFadingIn && MenuFade(splashImage, 0.5f, dt, true))
    {
        splashFadingIn = false;
        splashFadingOut = true;
    }
    if (splashFadingOut && MenuFade(splashImage, 0.5f, dt, false))
    {
        MenuSetActive(splashImage, false);
        splashFadingOut = false;
        Widgets::SetRaycastTarget(startOverlay, false);
        overlayFading = true;
    }
}

// Rebuilds the completed-goal count from the preferences. The count starts from zero each time, so
// returning to the menu does not count a goal twice. Completed flags are only ever set here; a
// missing preference does not clear one.
void MainMenu::LoadGoalProgress()
{
    SaveData* save = Need(SaveDataLoader::data);
    save->goalsCompleted = 0;
    for (int level = 0; level < kLevelCount; ++level)
        for (int goal = 0; goal < kGoalsPerLevel; ++goal)
        {
            // The key joins the level and goal indices without a separator: level 1, goal 2 ends
            // in "12". It stays unambiguous as long as the goal index has one digit, because the
            // last digit is then the goal.
            const std::string key = Keys::kGoalPrefix + std::to_string(level) + std::to_string(goal);
            if (KorvaEngine::PlayerPrefs::GetInt(NewText(key), 0) != 1)
                continue;
            save->goals[level][goal].completed = true;
            ++save->goalsCompleted;
            if (goal == 0)
                save->goals[level][goal].kind = kGoalCompleteLevel;
        }
}

// Redraws everything on the level page for the selected level, and unlocks that level if enough
// goals are completed. Called by Start and after each change of level.
void MainMenu::RefreshLevelPage()
{
    SaveData* save = Need(SaveDataLoader::data);
    const int level = LevelManager::levelIndex;
    // A reference into the save, so setting unlocked below changes the save data itself and not a
    // copy.
    LevelRecord& record = save->levels[level % kLevelCount];
    // Only the level on display is tested, so a level whose requirement is met becomes unlocked
    // when the player first pages to it. The result is stored and from then on does not depend on
    // the goal count.
    if (save->goalsCompleted >= record.unlockRequirement && !record.unlocked)
    {
        record.unlocked = true;
        StoreInt(MenuUnlockKey(level).c_str(), 1);
    }
    if (!record.unlocked)
    {
        MenuSetActive(goalsBadge, false);
        MenuSetActive(unlockedPanel, false);
        MenuSetActive(goalsBadgeIcon, false);
        MenuSetActive(modePanel, false);
        // Shows progress towards the unlock: with 4 goals completed and 6 required the label reads
        // "4 / 6".
        Widgets::SetText(Need(lockLabel),
                         std::to_string(save->goalsCompleted) + kExperienceSeparator + std::to_string(record.unlockRequirement));
        for (int i = 0; i < kGoalsPerLevel; ++i)
            Widgets::SetColor(MenuItem(pageGoalStars, i), kStarOpen);
        MenuSetActive(lockIcon, true);
    }
    else
    {
        MenuSetActive(unlockedPanel, true);
        MenuSetActive(lockIcon, false);
        // Badge and icon start hidden and are switched on in the loop by any completed goal, so a
        // level with none completed shows neither.
        MenuSetActive(goalsBadgeIcon, false);
        MenuSetActive(goalsBadge, false);
        for (int i = 0; i < kGoalsPerLevel; ++i)
        {
            const LevelGoal& goal = save->goals[level % kLevelCount][i];
            const Color star = goal.completed ? kStarCompleted : kStarOpen;
            Widgets::SetColor(MenuItem(pageGoalStars, i), star);
            Widgets::SetColor(MenuItem(panelGoalStars, i), star);
            Widgets::SetColor(MenuItem(goalLabels, i), goal.completed ? kMenuLabelDone : kMenuLabelOpen);
            if (goal.completed)
            {
                MenuSetActive(goalsBadgeIcon, true);
                MenuSetActive(goalsBadge, true);
            }
            std::string text;
            // An unknown goal kind gives no text, and the label then keeps what it showed before.
            if (GoalText(goal.kind, goal.target, text))
                Widgets::SetText(MenuItem(goalLabels, i), text);
        }
        // Changing level closes an open mode panel, so the player opens it anew for the level now
        // shown.
        MenuSetActive(modePanel, false);
    }
    // Hiding the arrows at both ends is what keeps the level index in range; the arrow handlers
    // change it without a test of their own.
    MenuSetActive(previousLevelArrow, level != 0);
    MenuSetActive(nextLevelArrow, level != kLevelCount - 1);
    Widgets::SetSprite(Need(levelPicture), ArrayItem<KorvaEngine::Sprite>(levelPictures, static_cast<uintptr_t>(level)));
    Widgets::SetText(Need(bestScoreLabel), std::to_string(record.bestScore));
    Widgets::SetText(Need(shuffleBestLabel), std::to_string(record.bestScoreAlt));
    // The title counts levels from 1, so index 0 is shown as level 1.
    Widgets::SetText(Need(levelTitleLabel), kLevelTitlePrefix + std::to_string(level + 1));
}

// Starts the slide to another page. The new page is placed beside the screen and activated, the
// old one gets its exit target, and Update moves both from there. The button of the current tab
// must not lead back here, since one page cannot be both incoming and outgoing.
void MainMenu::ShowTab(int32_t index)
{
    slideSpeed = kSlideSpeed;
    // Saved before currentTab changes below; the slide direction and the old button also depend on
    // the old value.
    previousTab = currentTab;
    Transform* oldButton = MenuItem(tabButtons, currentTab);
    // The tab being left can be tapped again and its icon, the button's first child, returns to
    // full opacity.
    Widgets::SetRaycastTarget(oldButton, true);
    Widgets::SetColor(Need(oldButton)->GetChild(0), Color(1.0f, 1.0f, 1.0f, 1.0f));
    auto* page = Need(ArrayItem<RectTransform>(tabPanels, static_cast<uintptr_t>(index)));
    // Pages lie in index order from left to right. Going from tab 1 to 3, the new page starts at
    // 1200 and the old one leaves to -1200; going from 1 to 0, the signs are reversed.
    const float startX = index < currentTab ? -kPageOffset : kPageOffset;
    outgoingTargetX = -startX;
    page->set_anchoredPosition(Vector2(startX, page->get_anchoredPosition().y));
    currentTab = index;
    Transform* newButton = MenuItem(tabButtons, index);
    Widgets::SetColor(Need(newButton)->GetChild(0), Color(1.0f, 1.0f, 1.0f, 0.3f));
    NullCheck(page->get_gameObject())->SetActive(true);
    // Matters when a tab is chosen in the middle of a slide: the page that was still leaving is
    // switched off at once, while the one that was arriving becomes the outgoing page and leaves
    // from wherever it is.
    const uintptr_t pages = ArrayLength(tabPanels);
    for (uintptr_t i = 0; i < pages; ++i)
        if (static_cast<int32_t>(i) != currentTab && static_cast<int32_t>(i) != previousTab)
            NullCheck(Need(ArrayItem<RectTransform>(tabPanels, i))->get_gameObject())->SetActive(false);
    // The shown tab takes no taps, which prevents choosing it twice in a row.
    Widgets::SetRaycastTarget(newButton, false);
    sliding = true;
    MusicPlayer::Play(kClickTrack);
    // These pages are redrawn when opened because their values may have changed since. The level
    // page keeps what RefreshLevelPage last drew.
    if (index == 3)
        RefreshCharactersTab();
    else if (index == 2)
        RefreshUpgradesTab();
    else if (index == 0)
        RefreshSettingsTab();
}

// Draws the settings from the save alone. Any graphics mode other than the fast one reads as high,
// and the frame rate label says "on" when the low rate is in use.
void MainMenu::RefreshSettingsTab()
{
    const SaveData* save = Need(SaveDataLoader::data);
    Widgets::SetText(Need(graphicsLabel), TextEquals(save->graphicsMode, kGraphicsModeFast) ? kLowText : kHighText);
    Widgets::SetText(Need(soundLabel), save->soundMuted ? kOffText : kOnText);
    Widgets::SetSprite(Need(soundButton), ArrayItem<KorvaEngine::Sprite>(soundSprites, save->soundMuted ? 1 : 0));
    Widgets::SetText(Need(frameRateLabel), save->lowFrameRate ? kOnText : kOffText);
}

// Redraws points, experience, both upgrades and the trick buttons. Handlers that spend points call
// it afterwards, since one purchase can change what else is affordable.
void MainMenu::RefreshUpgradesTab()
{
    const SaveData* save = Need(SaveDataLoader::data);
    const int32_t p = save->upgradePoints;
    struct MenuUpgrade
    {
        // Bought is the highest level paid for; active is the level in use, which the player may
        // lower and raise again without paying.
        int32_t bought;
        int32_t active;
        Transform* plus;
        Transform* minus;
        VelmirArray* pips;
    };
    const MenuUpgrade upgrades[2] = {
        {save->jumpUpgradeUnlocked, save->jumpUpgradeLevel, jumpUpgradePlusButton, jumpUpgradeMinusButton, jumpUpgradePips},
        {save->trickUpgradeUnlocked, save->trickUpgradeLevel, trickUpgradePlusButton, trickUpgradeMinusButton, trickUpgradePips}};
    for (const MenuUpgrade& u : upgrades)
    {
        // Plus works below level 3 if the next level is already bought or a point is available to
        // buy it. With 3 bought and 2 active it works even with no points; with 2 and 2 it needs
        // one.
        Widgets::SetInteractable(Need(u.plus), u.active != 3 && (u.bought > u.active || p >= 1));
        Widgets::SetInteractable(Need(u.minus), u.active > 1);
        // With 2 bought and 1 active, the first pip is solid blue, the second faint blue, and the
        // third grey.
        for (int i = 0; i < 3; ++i)
            Widgets::SetColor(MenuItem(u.pips, i), i < u.bought ? Color(0.275f, 0.45f, 0.58f, i < u.active ? 1.0f : 0.4f)
                                                                : Color(0.58f, 0.58f, 0.58f, 0.4f));
    }
    // Experience needed for the current player level. At level 3 that is 750, so 300 experience
    // reads "300 / 750" and fills 0.4 of the bar; the casts keep the division from being cut to a
    // whole number.
    const int32_t threshold = save->playerLevel * kExperiencePerLevel;
    Widgets::SetText(Need(upgradesLevelLabel), kLevelPrefix + std::to_string(save->playerLevel));
    Widgets::SetText(Need(upgradesExperienceLabel),
                     std::to_string(save->experience) + kExperienceSeparator + std::to_string(threshold));
    Widgets::SetFill(Need(upgradesExperienceBar), static_cast<float>(save->experience) / static_cast<float>(threshold));
    Widgets::SetText(Need(upgradesPointsLabel), kUpgradePointsPrefix + std::to_string(p));
    for (int i = 0; i < 4; ++i)
    {
        Transform* button = MenuItem(trickUnlockButtons, i);
        if (save->trickUnlocked[i + 1])
        {
            MenuSetActive(button, false);
            continue;
        }
        // The trick behind button i is number i + 1 and costs as many points, so i < p means it is
        // affordable. With 2 points, trick 2 is offered for unlocking and trick 3 shows "2 / 3".
        if (i < p)
        {
            Widgets::SetColor(button, Color(0.0f, 1.0f, 0.33f, 1.0f));
            Widgets::SetText(Need(MenuItem(trickUnlockLabels, i)), kUnlockText);
        }
        else
        {
            Widgets::SetColor(button, Color(0.0f, 0.615f, 1.0f, 1.0f));
            Widgets::SetText(Need(MenuItem(trickUnlockLabels, i)),
                             std::to_string(p) + kExperienceSeparator + std::to_string(i + 1));
        }
    }
}

// Gives each character one of three looks: selected, selectable or locked with its required level.
// The raycast switches set here decide which buttons respond, as OnCharacterButton stores the
// index it is given.
void MainMenu::RefreshCharactersTab()
{
    const SaveData* save = Need(SaveDataLoader::data);
    Widgets::SetText(Need(charactersLevelLabel), kLevelPrefix + std::to_string(save->playerLevel));
    for (int c = 0; c < kCharacterCount; ++c)
    {
        Transform* button = MenuItem(characterButtons, c);
        Transform* label = Need(MenuItem(characterLabels, c));
        // Tested before the level requirement, so the character in use always appears as selected,
        // and its button takes no taps.
        if (save->characterIndex == c)
        {
            Widgets::SetRaycastTarget(button, false);
            Widgets::SetColor(button, Color(0.15f, 0.47f, 1.0f, 1.0f));
            Widgets::SetText(label, kSelectedText);
        }
        else if (save->characterRequiredLevel[c] <= save->playerLevel)
        {
            Widgets::SetRaycastTarget(button, true);
            Widgets::SetColor(button, Color(0.15f, 0.15f, 0.15f, 1.0f));
            Widgets::SetText(label, kSelectText);
        }
        else
        {
            Widgets::SetRaycastTarget(button, false);
            Widgets::SetColor(button, Color(0.36f, 0.36f, 0.36f, 1.0f));
            Widgets::SetText(label, kLevelPrefix + std::to_string(save->characterRequiredLevel[c]));
        }
    }
}

// Opens or closes the choice of play modes. On a locked level the click sounds but nothing opens.
void MainMenu::OnLevelButton()
{
    MusicPlayer::Play(kClickTrack);
    if (Need(SaveDataLoader::data)->levels[LevelManager::levelIndex % kLevelCount].unlocked)
        MenuSetActive(modePanel, !Need(modePanel)->get_activeSelf());
}

// Relies on RefreshLevelPage having hidden this arrow on the last level.
void MainMenu::OnNextLevelButton()
{
    MusicPlayer::Play(kClickTrack);
    ++LevelManager::levelIndex;
    RefreshLevelPage();
}

// Relies on the arrow being hidden at level 0; the index is unsigned and would otherwise wrap
// round to 255.
void MainMenu::OnPreviousLevelButton()
{
    MusicPlayer::Play(kClickTrack);
    --LevelManager::levelIndex;
    RefreshLevelPage();
}

// Common end of the play handlers, which must have set the mode flags first: the level scene reads
// them from LevelManager's static fields.
void MainMenu::StartLevel()
{
    Trace("level " + std::to_string(LevelManager::levelIndex) + " starts" + (LevelManager::practiceMode ? " in practice" : "") +
          (LevelManager::shuffleMode ? " shuffled" : ""));
    // Build index 0 is the menu itself, so level 0 is scene 1.
    KorvaEngine::SceneManager::LoadScene(LevelManager::levelIndex + 1);
}

void MainMenu::OnPlayNormalButton()
{
    MusicPlayer::Play(kClickTrack);
    LevelManager::practiceMode = false;
    StartLevel();
}

void MainMenu::OnPlayPracticeButton()
{
    MusicPlayer::Play(kClickTrack);
    LevelManager::practiceMode = true;
    StartLevel();
}

// Shuffle excludes practice, so both flags are set. The shuffle flag stays on until the menu's
// next Start.
void MainMenu::OnPlayShuffleButton()
{
    MusicPlayer::Play(kClickTrack);
    LevelManager::practiceMode = false;
    LevelManager::shuffleMode = true;
    StartLevel();
}

// Replays the first-run tutorial, which takes place in level 0 outside practice mode. The seen
// flag is cleared in the loaded save only; this handler does not write it to the preferences.
void MainMenu::OnTutorialButton()
{
    MusicPlayer::Play(kClickTrack);
    Need(SaveDataLoader::data)->tutorialSeen = false;
    LevelManager::levelIndex = 0;
    LevelManager::practiceMode = false;
    StartLevel();
}

void MainMenu::OnLeaderboardButton()
{
    MusicPlayer::Play(kClickTrack);
    GameCenterService::ShowLeaderboard();
}

// Toggles from the music player's live flag and brings the labels, save, preference and both
// players into line with it. The flags are set before the ApplyMute calls that put them into
// effect.
void MainMenu::OnSoundButton()
{
    SaveData* save = Need(SaveDataLoader::data);
    const bool mute = !MusicPlayer::muted;
    Widgets::SetText(Need(soundLabel), mute ? kOffText : kOnText);
    Widgets::SetSprite(Need(soundButton), ArrayItem<KorvaEngine::Sprite>(soundSprites, mute ? 1 : 0));
    save->soundMuted = mute;
    StoreInt(Keys::kSoundMuted, mute ? 1 : 0);
    MusicPlayer::muted = mute;
    AmbientMusic::muted = mute;
    AmbientMusic::ApplyMute();
    MusicPlayer::ApplyMute();
}

// Switches between the two graphics modes. The preference holds a number, 1 for fast and 0 for
// fancy, while the save holds the mode's name; both must be changed together.
void MainMenu::OnGraphicsButton()
{
    MusicPlayer::Play(kClickTrack);
    SaveData* save = Need(SaveDataLoader::data);
    if (!TextEquals(save->graphicsMode, kGraphicsModeFast))
    {
        StoreInt(Keys::kGraphics, 1);
        save->graphicsMode = NewText(kGraphicsModeFast);
    }
    else
    {
        StoreInt(Keys::kGraphics, 0);
        save->graphicsMode = NewText(kGraphicsModeFancy);
    }
    RefreshSettingsTab();
}

// The new rate applies at once and is stored, so Start can set it again on the next visit.
void MainMenu::OnFrameRateButton()
{
    MusicPlayer::Play(kClickTrack);
    SaveData* save = Need(SaveDataLoader::data);
    save->lowFrameRate = !save->lowFrameRate;
    MenuFrameRate(save->lowFrameRate);
    StoreInt(Keys::kLowFrameRate, save->lowFrameRate ? 1 : 0);
    RefreshSettingsTab();
}

// Buys a trick whose price equals its number: trick 3 with 5 points leaves 2. The remaining points
// and the unlocked flag are both stored before the page is redrawn.
void MainMenu::OnUnlockTrickButton(int32_t trick)
{
    SaveData* save = Need(SaveDataLoader::data);
    // Rejects an unknown number, too few points or a trick already owned before anything is
    // played, charged or stored. The range test comes first because the number also indexes
    // trickUnlocked.
    if (trick < 1 || trick > 4 || trick > save->upgradePoints || save->trickUnlocked[trick])
        return;
    MusicPlayer::Play(kScoreTrack);
    save->upgradePoints -= trick;
    StoreInt(Keys::kUpgradePoints, save->upgradePoints);
    StoreInt((Keys::kTrickUnlockedPrefix + std::to_string(trick)).c_str(), 1);
    save->trickUnlocked[trick] = true;
    RefreshUpgradesTab();
}

// Shared by both upgrades. The two levels are references to the save's own fields, so changing
// them here updates the save, and each change is stored under the key passed with it.
void MainMenu::RaiseOrLowerUpgrade(VelmirString* direction, int32_t& bought, int32_t& active, const char* boughtKey,
                                   const char* activeKey, int achievement)
{
    MusicPlayer::Play(kClickTrack);
    SaveData* save = Need(SaveDataLoader::data);
    // The buttons' interactable states keep both levels within 1 to 3; the handler holds them there as well.
    const bool raise = TextEquals(direction, kRaiseDirection);
    // Going back up to a level already paid for is free: with 3 bought and 1 active, two presses
    // reach 3 and cost nothing. Only when active has caught up with bought does the next branch
    // spend a point and raise both.
    if (raise && active < bought)
        StoreInt(activeKey, ++active);
    else if (raise && active < kMaxUpgradeLevel && bought < kMaxUpgradeLevel && save->upgradePoints > 0)
    {
        StoreInt(Keys::kUpgradePoints, --save->upgradePoints);
        StoreInt(boughtKey, ++bought);
        StoreInt(activeKey, ++active);
    }
    else if (!raise && active > 1)
        StoreInt(activeKey, --active);
    // Tests the bought level, not the press, so once level 3 is owned each further press, even a
    // lowering one, reports the achievement again.
    if (bought == 3)
        GameCenterService::ReportAchievement(NewText(kAchievementIds[achievement]));
    RefreshUpgradesTab();
}

void MainMenu::OnJumpUpgradeButton(VelmirString* direction)
{
    SaveData* save = Need(SaveDataLoader::data);
    RaiseOrLowerUpgrade(direction, save->jumpUpgradeUnlocked, save->jumpUpgradeLevel, Keys::kJumpUpgradeUnlocked,
                        Keys::kJumpUpgradeLevel, kJumpUpgradeAchievement);
}

void MainMenu::OnTrickUpgradeButton(VelmirString* direction)
{
    SaveData* save = Need(SaveDataLoader::data);
    RaiseOrLowerUpgrade(direction, save->trickUpgradeUnlocked, save->trickUpgradeLevel, Keys::kTrickUpgradeUnlocked,
                        Keys::kTrickUpgradeLevel, kTrickUpgradeAchievement);
}

// Stores the choice and redraws the page, which moves the selected look to the new button and
// makes the former one selectable again.
void MainMenu::OnCharacterButton(int32_t character)
{
    MusicPlayer::Play(kClickTrack);
    StoreInt(Keys::kCharacter, character);
    Need(SaveDataLoader::data)->characterIndex = character;
    RefreshCharactersTab();
}

void MainMenu::OnFirstLinkButton()
{
    KorvaEngine::Application::OpenURL(NewText(kFirstLinkAddress));
}

void MainMenu::OnSecondLinkButton()
{
    MusicPlayer::Play(kClickTrack);
    KorvaEngine::Application::OpenURL(NewText(kSecondLinkAddress));
}

// Only hides the popup; that it was seen has already been stored when it opened.
void MainMenu::OnClosePopupButton()
{
    MusicPlayer::Play(kClickTrack);
    MenuSetActive(welcomePopup, false);
}

// Describes MainMenu to the managed runtime so that its fields and methods can be reached by name.
// The core module's classes must be registered first, because they supply the parent class and
// field types. Helpers such as ApplyLayout, StartLevel and RaiseOrLowerUpgrade are absent from the
// list and are called only from native code.
void RegisterMainMenuClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* transformType = VelmirClassGetType(core.transform);
    const VelmirType* rectType = VelmirClassGetType(core.rectTransform);
    const VelmirType* gameObjectType = VelmirClassGetType(core.gameObject);
    // Array fields need the class of a one-dimensional array of the element type, not the element
    // class itself.
    const VelmirType* transformArray = VelmirClassGetType(VelmirArrayClassGet(core.transform, 1));
    const VelmirType* rectArray = VelmirClassGetType(VelmirArrayClassGet(core.rectTransform, 1));
    const VelmirType* spriteArray = VelmirClassGetType(VelmirArrayClassGet(core.sprite, 1));
    // Marks the animation and tab state that the menu's own code maintains while running, as
    // opposed to the widget references.
    constexpr uint32_t kRun = kVelmirFieldAttributePrivate;
    // Used for LoadGoalProgress, which touches only the shared save data and the preferences and
    // so needs no menu instance.
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    using M = MainMenu;
    // The size and member pointers come from the native struct, so managed and native code share
    // one memory layout. A field added to or retyped in MainMenu needs its entry here changed to
    // the matching type.
    VelmirClassBuilder(
        VelmirImageAddClass(
            image, {.nameSpace = "Korva.Game", .name = "MainMenu", .parent = core.scriptBehaviour, .size = sizeof(MainMenu)}))
        .StaticField("menuVisited", boolType, &M::menuVisited)
        .StaticField("welcomeShown", boolType, &M::welcomeShown)
        .StaticField("goalTableLoaded", boolType, &M::goalTableLoaded)
        .Field("levelPicture", transformType, &M::levelPicture)
        .Field("levelTitleLabel", transformType, &M::levelTitleLabel)
        .Field("bestScoreLabel", transformType, &M::bestScoreLabel)
        .Field("shuffleBestLabel", transformType, &M::shuffleBestLabel)
        .Field("lockIcon", gameObjectType, &M::lockIcon)
        .Field("goalsBadge", gameObjectType, &M::goalsBadge)
        .Field("unlockedPanel", gameObjectType, &M::unlockedPanel)
        .Field("nextLevelArrow", gameObjectType, &M::nextLevelArrow)
        .Field("previousLevelArrow", gameObjectType, &M::previousLevelArrow)
        .Field("levelPictures", spriteArray, &M::levelPictures)
        .Field("soundSprites", spriteArray, &M::soundSprites)
        .Field("soundButton", transformType, &M::soundButton)
        .Field("overlayFading", boolType, &M::overlayFading, kRun)
        .Field("splashFadingIn", boolType, &M::splashFadingIn, kRun)
        .Field("startOverlay", transformType, &M::startOverlay)
        .Field("splashFadingOut", boolType, &M::splashFadingOut, kRun)
        .Field("splashImage", transformType, &M::splashImage)
        .Field("soundLabel", transformType, &M::soundLabel)
        .Field("menuPanel", rectType, &M::menuPanel)
        .Field("welcomePopup", gameObjectType, &M::welcomePopup)
        .Field("pageGoalStars", transformArray, &M::pageGoalStars)
        .Field("panelGoalStars", transformArray, &M::panelGoalStars)
        .Field("goalLabels", transformArray, &M::goalLabels)
        .Field("modePanel", gameObjectType, &M::modePanel)
        .Field("lockLabel", transformType, &M::lockLabel)
        .Field("goalsBadgeIcon", transformType, &M::goalsBadgeIcon)
        .Field("sliding", boolType, &M::sliding, kRun)
        .Field("outgoingTargetX", floatType, &M::outgoingTargetX, kRun)
        .Field("tabPanels", rectArray, &M::tabPanels)
        .Field("tabButtons", transformArray, &M::tabButtons)
        .Field("previousTab", intType, &M::previousTab, kRun)
        .Field("currentTab", intType, &M::currentTab, kRun)
        .Field("hiddenAtStart", gameObjectType, &M::hiddenAtStart)
        .Field("upgradesLevelLabel", transformType, &M::upgradesLevelLabel)
        .Field("upgradesExperienceLabel", transformType, &M::upgradesExperienceLabel)
        .Field("upgradesPointsLabel", transformType, &M::upgradesPointsLabel)
        .Field("upgradesExperienceBar", transformType, &M::upgradesExperienceBar)
        .Field("trickUnlockButtons", transformArray, &M::trickUnlockButtons)
        .Field("trickUnlockLabels", transformArray, &M::trickUnlockLabels)
        .Field("jumpUpgradePips", transformArray, &M::jumpUpgradePips)
        .Field("trickUpgradePips", transformArray, &M::trickUpgradePips)
        .Field("jumpUpgradePlusButton", transformType, &M::jumpUpgradePlusButton)
        .Field("jumpUpgradeMinusButton", transformType, &M::jumpUpgradeMinusButton)
        .Field("trickUpgradePlusButton", transformType, &M::trickUpgradePlusButton)
        .Field("trickUpgradeMinusButton", transformType, &M::trickUpgradeMinusButton)
        .Field("slideSpeed", floatType, &M::slideSpeed, kRun)
        .Field("graphicsLabel", transformType, &M::graphicsLabel)
        .Field("frameRateLabel", transformType, &M::frameRateLabel)
        .Field("charactersLevelLabel", transformType, &M::charactersLevelLabel)
        .Field("characterButtons", transformArray, &M::characterButtons)
        .Field("characterLabels", transformArray, &M::characterLabels)
        .Method<&M::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&M::Start>("Start", voidType, {})
        .Method<&M::Update>("Update", voidType, {})
        .Method<&M::LoadGoalProgress>("LoadGoalProgress", voidType, {}, kStatic)
        .Method<&M::RefreshLevelPage>("RefreshLevelPage", voidType, {})
        .Method<&M::ShowTab>("ShowTab", voidType, {{intType, "index"}})
        .Method<&M::RefreshSettingsTab>("RefreshSettingsTab", voidType, {})
        .Method<&M::RefreshUpgradesTab>("RefreshUpgradesTab", voidType, {})
        .Method<&M::RefreshCharactersTab>("RefreshCharactersTab", voidType, {})
        .Method<&M::OnLevelButton>("OnLevelButton", voidType, {})
        .Method<&M::OnNextLevelButton>("OnNextLevelButton", voidType, {})
        .Method<&M::OnPreviousLevelButton>("OnPreviousLevelButton", voidType, {})
        .Method<&M::OnPlayNormalButton>("OnPlayNormalButton", voidType, {})
        .Method<&M::OnPlayPracticeButton>("OnPlayPracticeButton", voidType, {})
        .Method<&M::OnPlayShuffleButton>("OnPlayShuffleButton", voidType, {})
        .Method<&M::OnTutorialButton>("OnTutorialButton", voidType, {})
        .Method<&M::OnLeaderboardButton>("OnLeaderboardButton", voidType, {})
        .Method<&M::OnSoundButton>("OnSoundButton", voidType, {})
        .Method<&M::OnGraphicsButton>("OnGraphicsButton", voidType, {})
        .Method<&M::OnFrameRateButton>("OnFrameRateButton", voidType, {})
        .Method<&M::OnUnlockTrickButton>("OnUnlockTrickButton", voidType, {{intType, "trick"}})
        .Method<&M::OnJumpUpgradeButton>("OnJumpUpgradeButton", voidType, {{stringType, "direction"}})
        .Method<&M::OnTrickUpgradeButton>("OnTrickUpgradeButton", voidType, {{stringType, "direction"}})
        .Method<&M::OnCharacterButton>("OnCharacterButton", voidType, {{intType, "character"}})
        .Method<&M::OnFirstLinkButton>("OnFirstLinkButton", voidType, {})
        .Method<&M::OnSecondLinkButton>("OnSecondLinkButton", voidType, {})
        .Method<&M::OnClosePopupButton>("OnClosePopupButton", voidType, {});
}
} // namespace KorvaGame
