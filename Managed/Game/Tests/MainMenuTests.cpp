// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A small menu built in code (the four pages with their buttons, the level page's widgets, the upgrades and
// characters pages, a music player with five tracks), started and driven frame by frame at a fixed frame time:
// the splash and overlay fades, the screen layouts, unlocks and arrows, the mode buttons, the shop, characters,
// settings, page slides and the achievements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace GameTests
{
namespace
{
using KorvaGame::LevelManager;
using KorvaGame::MainMenu;
namespace KE = KorvaEngine;
namespace Widgets = KorvaGame::Widgets;

// Seconds per frame. The fades and slides below are worked out from it: a fade of 0.5 per second
// moves 0.025 a frame, and a slide of 3000 units per second moves 150.
constexpr double kMenuFrame = 0.05;

::Transform& MenuNativeTransform(GameObject& object)
{
    // The result of the search is dereferenced unchecked, so the object must have a transform.
    // Searching for the base type also finds the RectTransform of the objects from MakeRect.
    return *static_cast<::Transform*>(object.FindComponentOfType(TypeOf<::Transform>()));
}

// Builds the menu's objects and puts them into its fields by hand, but does not start it. A test
// first changes save or Stored(), then calls StartMenu(), and from then on moves time with
// FramesUntil(). The order matters because Start reads the save data and the stored keys.
class MainMenuTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        KorvaGame::SaveDataLoader::Initialize();
        // The same object the menu works on, not a copy: a change here is seen by the menu, and
        // the menu's changes are seen by the checks.
        save = KorvaGame::SaveDataLoader::data;
        GameObject* music = Make("Music", Vector3f(0, 0, 0), {"AudioSource"});
        auto* player = AddGameScript<KorvaGame::MusicPlayer>(*music, "MusicPlayer");
        ASSERT_NE(player, nullptr);
        // The clips are named after their index, so the recorded sound calls tell which track was
        // chosen.
        FillClips(player->clips, {Clip("t0"), Clip("t1"), Clip("t2"), Clip("t3"), Clip("t4")});
        // The canvas is given to no field of the menu; it is its name that matters here.
        Make(KorvaGame::kCanvasName, Vector3f(0, 0, 0));

        menu = AddGameScript<MainMenu>(*Make("Menu", Vector3f(0, 0, 0)), "MainMenu");
        ASSERT_NE(menu, nullptr);
        for (KE::GameObject** panel : {&menu->lockIcon, &menu->goalsBadge, &menu->unlockedPanel, &menu->nextLevelArrow,
                                       &menu->previousLevelArrow, &menu->welcomePopup, &menu->modePanel, &menu->hiddenAtStart})
            *panel = Wrap<KE::GameObject>(Make("Panel", Vector3f(0, 0, 0)));
        for (KE::Transform** widget : {&menu->levelPicture,
                                       &menu->levelTitleLabel,
                                       &menu->bestScoreLabel,
                                       &menu->shuffleBestLabel,
                                       &menu->soundButton,
                                       &menu->startOverlay,
                                       &menu->splashImage,
                                       &menu->soundLabel,
                                       &menu->lockLabel,
                                       &menu->goalsBadgeIcon,
                                       &menu->upgradesLevelLabel,
                                       &menu->upgradesExperienceLabel,
                                       &menu->upgradesPointsLabel,
                                       &menu->upgradesExperienceBar,
                                       &menu->jumpUpgradePlusButton,
                                       &menu->jumpUpgradeMinusButton,
                                       &menu->trickUpgradePlusButton,
                                       &menu->trickUpgradeMinusButton,
                                       &menu->graphicsLabel,
                                       &menu->frameRateLabel,
                                       &menu->charactersLevelLabel})
            *widget = Widget("Widget");
        // This has to be a RectTransform, because the layouts set its anchored position and size,
        // which a plain transform does not have.
        menu->menuPanel = Wrap<KE::RectTransform>(&MenuNativeTransform(*MakeRect("Menu Panel")));
        FillWidgets(menu->pageGoalStars, 3);
        FillWidgets(menu->panelGoalStars, 3);
        FillWidgets(menu->goalLabels, 3);
        // FillWidgets only writes into slots, so these two arrays have to be created at their
        // length before they are filled. The same goes for the tab arrays below.
        menu->trickUnlockButtons = VelmirArrayNew(KE::GetCoreModuleClasses().transform, 4);
        menu->trickUnlockLabels = VelmirArrayNew(KE::GetCoreModuleClasses().transform, 4);
        FillWidgets(menu->trickUnlockButtons, 4);
        FillWidgets(menu->trickUnlockLabels, 4);
        FillWidgets(menu->jumpUpgradePips, 3);
        FillWidgets(menu->trickUpgradePips, 3);
        FillWidgets(menu->characterButtons, 9);
        FillWidgets(menu->characterLabels, 9);
        // Four pages (page 0 shown) and their buttons, each with a child graphic that shows the selection.
        menu->tabPanels = VelmirArrayNew(KE::GetCoreModuleClasses().rectTransform, 4);
        menu->tabButtons = VelmirArrayNew(KE::GetCoreModuleClasses().transform, 4);
        for (int page = 0; page < 4; ++page)
        {
            GameObject* panel = MakeRect("Page");
            panel->SetActive(page == 0);
            Item(menu->tabPanels, page) = Wrap<KE::RectTransform>(&MenuNativeTransform(*panel));
            GameObject* button = Make("Page Button", Vector3f(0, 0, 0));
            GameObject* mark = Make("Mark", Vector3f(0, 0, 0));
            // The mark becomes child 0 of its button, and that is where the tests read the colour
            // of the selection.
            MenuNativeTransform(*mark).SetParent(&MenuNativeTransform(*button), true);
            Item(menu->tabButtons, page) = Wrap<KE::Transform>(&MenuNativeTransform(*button));
        }
        // The fade in starts from this transparent state. The image is also switched off, so that
        // a test can see Start switch it on.
        Widgets::SetAlpha(menu->splashImage, 0.0f);
        menu->welcomePopup->SetActive(false);
        menu->splashImage->get_gameObject()->SetActive(false);
    }

    // Creates the object directly instead of through Make, since it needs a RectTransform. The
    // nullptr ends the list of component names. The instance ID is added to the fixture's own
    // list, so the object is known there like the others.
    GameObject* MakeRect(const char* name)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "RectTransform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    KE::Transform* Widget(const char* name) { return Wrap<KE::Transform>(&MenuNativeTransform(*Make(name, Vector3f(0, 0, 0)))); }
    // Gives every slot an object of its own. The array must hold at least count elements.
    void FillWidgets(VelmirArray* array, int count)
    {
        for (int i = 0; i < count; ++i)
            Item(array, i) = Widget("Item");
    }
    // Returns a reference to the slot itself, so the same call serves for reading and for writing.
    // The element size is that of a pointer, which limits it to arrays of object references.
    static void*& Item(VelmirArray* array, int index)
    {
        return *static_cast<void**>(VelmirArrayAddressAt(array, sizeof(void*), static_cast<uintptr_t>(index)));
    }
    // Neither this cast nor the one in Page is checked. At is for the arrays filled with plain
    // transforms, Page for tabPanels.
    static KE::Transform* At(VelmirArray* array, int index) { return static_cast<KE::Transform*>(Item(array, index)); }
    static KE::RectTransform* Page(VelmirArray* array, int index) { return static_cast<KE::RectTransform*>(Item(array, index)); }

    // Start is called by hand, and the fixed frame time begins only after it, so the first
    // measured frame is the first one that FramesUntil runs.
    void StartMenu()
    {
        LogCapture log;
        menu->Start();
        StartFixedFrames();
    }
    // One menu frame at the fixed frame time; the seconds until `done` holds (at most `limit` frames).
    template <class Done> double FramesUntil(Done done, int limit = 400)
    {
        // The condition is looked at before each frame, so the result is 0 when it holds already.
        // At the default limit of 400 frames the loop gives up after 20 seconds of menu time,
        // which is far outside the durations the tests expect.
        int frames = 0;
        while (!done() && frames < limit)
        {
            // Time moves on before the menu updates, so that every Update sees the new frame's
            // time step.
            TickFrame(kMenuFrame);
            menu->Update();
            ++frames;
        }
        return frames * kMenuFrame;
    }
    // Picks the clip changes out of all recorded sound calls and keeps only the names. The calls
    // start with "clip ", five characters, so "clip t2" becomes "t2".
    std::vector<std::string> Tracks()
    {
        std::vector<std::string> tracks;
        for (const std::string& call : SoundCalls())
            if (call.rfind("clip ", 0) == 0)
                tracks.push_back(call.substr(5));
        return tracks;
    }

    KorvaGame::SaveData* save = nullptr;
    MainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, TheFirstStartShowsTheSplashThenFadesTheOverlayThenWelcomesOnce)
{
    StartMenu();
    EXPECT_TRUE(menu->splashImage->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(Widgets::GetRaycastTarget(menu->startOverlay)) << "it blocks touches";
    EXPECT_EQ(Widgets::GetColor(menu->startOverlay).a, 1.0f);
    // The list is compared as a whole, so the first start may ask for the sign-in once and for
    // nothing else.
    EXPECT_EQ(SocialCalls(), std::vector<std::string>{"authenticate"});
    EXPECT_TRUE(MainMenu::menuVisited);
    EXPECT_TRUE(MainMenu::goalTableLoaded);
    EXPECT_FALSE(menu->hiddenAtStart->get_activeSelf());
    EXPECT_EQ(TargetFrameRate(), 60);

    // Splash in at 0.5 per second, out at 0.5 per second, then the overlay at 2 per second; each phase's end is
    // seen by the frame after its fade reached the end.
    EXPECT_NEAR(FramesUntil([&] { return !menu->splashFadingIn; }), 2.0, 2 * kMenuFrame);
    // The frame that ends the fade in already takes one step of the fade out: 1 - 0.5 * 0.05 =
    // 0.975.
    EXPECT_FLOAT_EQ(Widgets::GetColor(menu->splashImage).a, 1.0f - 0.5f * kMenuFrame) << "the same frame starts the fade out";
    EXPECT_NEAR(FramesUntil([&] { return !menu->splashFadingOut; }), 2.0, 2 * kMenuFrame);
    EXPECT_FALSE(menu->splashImage->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(Widgets::GetRaycastTarget(menu->startOverlay));
    EXPECT_FALSE(menu->welcomePopup->get_activeSelf());
    // The overlay goes from 1 to 0 at 2 per second, which takes 0.5 seconds. Two frames of
    // tolerance cover the extra frame in which the end is noticed.
    EXPECT_NEAR(FramesUntil([&] { return !menu->overlayFading; }), 0.5, 2 * kMenuFrame);
    EXPECT_EQ(Widgets::GetColor(menu->startOverlay).a, 0.0f);
    EXPECT_TRUE(menu->welcomePopup->get_activeSelf());
    // The key is written when the pop-up opens, and this is what keeps it away in later runs of
    // the program.
    EXPECT_EQ(Stored()[KorvaGame::kWelcomeKey], 1);

    // A later start in the same run fades the overlay only, and the pop-up never comes again.
    menu->welcomePopup->SetActive(false);
    SocialCalls().clear();
    {
        LogCapture log;
        // Start is called directly because the fixed frames are running already. menuVisited is
        // still true from the first start, and so the splash is left out.
        menu->Start();
    }
    EXPECT_FALSE(menu->splashFadingIn);
    EXPECT_TRUE(menu->overlayFading);
    EXPECT_EQ(Widgets::GetColor(menu->startOverlay).a, 1.0f);
    EXPECT_TRUE(SocialCalls().empty()) << "no second sign-in";
    EXPECT_NEAR(FramesUntil([&] { return !menu->overlayFading; }), 0.5, 2 * kMenuFrame);
    EXPECT_FALSE(menu->welcomePopup->get_activeSelf());
}

TEST_F(MainMenuTest, ALaterProgramRunReadsTheWelcomeKey)
{
    Stored()[KorvaGame::kWelcomeKey] = 1;
    // Makes this start skip the splash, so that only the overlay has to fade before the moment at
    // which the pop-up could open.
    MainMenu::menuVisited = true;
    StartMenu();
    // The static flag is still unset in a new run, so it has to be taken from the stored key.
    EXPECT_TRUE(MainMenu::welcomeShown);
    FramesUntil([&] { return !menu->overlayFading; });
    EXPECT_FALSE(menu->welcomePopup->get_activeSelf());
}

TEST_F(MainMenuTest, LayoutNamesPlaceTheMenuPanel)
{
    struct Case
    {
        const char* name;
        KE::Vector2 position;
        KE::Vector2 size;
        bool reference;
    };
    // The panel starts at (7, 7) sized (50, 50); name "4" (Wide9) and no name change nothing.
    const Case cases[] = {
        {"Tablet", {0, 0}, {190.6f, 119.2f}, false},  {"Wide10", {0, 0}, {50, 50}, false},
        {"Classic", {0, 0}, {170.4f, 106.2f}, false}, {"Tall", {0, -51}, {197.3f, 123.4f}, true},
        {"Wide9", {7, 7}, {50, 50}, false},           {nullptr, {7, 7}, {50, 50}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "none");
        // A missing name is a case of its own: Start has to accept null and leave the panel alone.
        save->layoutName = c.name != nullptr ? VelmirStringNew(c.name) : nullptr;
        // Put back for every row, since the same menu is started again and again. From (7, 7) and
        // (50, 50) a row shows whether the layout wrote the position, the size, both or neither;
        // "Wide10" moves the panel but keeps its size.
        menu->menuPanel->set_anchoredPosition(KE::Vector2(7, 7));
        menu->menuPanel->set_sizeDelta(KE::Vector2(50, 50));
        LogCapture log;
        menu->Start();
        EXPECT_EQ(menu->menuPanel->get_anchoredPosition().x, c.position.x);
        EXPECT_EQ(menu->menuPanel->get_anchoredPosition().y, c.position.y);
        EXPECT_EQ(menu->menuPanel->get_sizeDelta().x, c.size.x);
        EXPECT_EQ(menu->menuPanel->get_sizeDelta().y, c.size.y);
        // Only "Tall" changes the canvas resolution, so the log line must be there for that row
        // and absent for all the others.
        EXPECT_EQ(log.Contains("Korva.Game: canvas reference resolution 1000 x 600"), c.reference) << log.Text();
    }
}

TEST_F(MainMenuTest, ALevelUnlocksAndStoresItsKeyTheFirstTimeItsPageShows)
{
    // Two goals of level 0 completed: level 1 (requirement 2) unlocks, level 2 (requirement 4) stays locked.
    Stored()["Korva@Goal00"] = 1;
    // The keys are written after SetUp has loaded the save data, so it is Start that has to read
    // the goals from them.
    Stored()["Korva@Goal02"] = 1;
    save->goals[0][0].kind = KorvaGame::kGoalTripleFlips; // a completed first goal reads as "finish the level"
    save->goalsCompleted = 9;                             // recounted at every start
    StartMenu();
    // The wrong 9 has to be replaced, not added to: two stored goals give 2.
    EXPECT_EQ(save->goalsCompleted, 2);
    EXPECT_EQ(save->goals[0][0].kind, KorvaGame::kGoalCompleteLevel);
    EXPECT_EQ(Widgets::GetText(At(menu->goalLabels, 0)), KorvaGame::kGoalFinishText);
    EXPECT_EQ(Widgets::GetColor(At(menu->pageGoalStars, 0)).b, 0.0f) << "completed";
    EXPECT_FLOAT_EQ(Widgets::GetColor(At(menu->goalLabels, 1)).a, 0.75f) << "not completed";
    EXPECT_TRUE(menu->goalsBadge->get_activeSelf());
    // Having enough goals is not sufficient. The key of level 1 is written when its page is shown,
    // which is also when the unlocked panel opens.
    EXPECT_EQ(Stored().count("Korva@LevelUnlocked1"), 0u) << "not shown yet";
    menu->OnNextLevelButton();
    EXPECT_EQ(LevelManager::levelIndex, 1);
    EXPECT_EQ(Stored()["Korva@LevelUnlocked1"], 1);
    EXPECT_TRUE(menu->unlockedPanel->get_activeSelf());
    EXPECT_EQ(Widgets::GetText(menu->levelTitleLabel), "Stage 2");
    menu->OnNextLevelButton();
    // Level 2 was shown as well, but 2 of the 4 goals it needs are not enough, so no key is stored
    // and the lock appears with the count.
    EXPECT_EQ(Stored().count("Korva@LevelUnlocked2"), 0u);
    EXPECT_TRUE(menu->lockIcon->get_activeSelf());
    EXPECT_FALSE(menu->unlockedPanel->get_activeSelf());
    EXPECT_EQ(Widgets::GetText(menu->lockLabel), "2 / 4");
    // Closed by hand, so that the check below can tell that the press did not open it.
    menu->modePanel->SetActive(false);
    menu->OnLevelButton();
    EXPECT_FALSE(menu->modePanel->get_activeSelf()) << "a locked level opens no mode panel";
}

TEST_F(MainMenuTest, TheArrowsHideAtTheFirstAndTheLastLevel)
{
    StartMenu();
    struct Case
    {
        uint8_t level;
        bool previous;
        bool next;
    };
    // The levels run from 0 to 7. The two ends hide one arrow each, and level 3 stands for those
    // in between.
    for (const Case c : {Case{0, false, true}, Case{3, true, true}, Case{7, true, false}})
    {
        // Writes the shared index directly, so the page has to be refreshed by hand; the arrow
        // buttons are not involved.
        LevelManager::levelIndex = c.level;
        menu->RefreshLevelPage();
        EXPECT_EQ(menu->previousLevelArrow->get_activeSelf(), c.previous) << int(c.level);
        EXPECT_EQ(menu->nextLevelArrow->get_activeSelf(), c.next) << int(c.level);
    }
}

TEST_F(MainMenuTest, ModeButtonsWriteTheSharedFieldsAndLoadTheLevel)
{
    StartMenu();
    LevelManager::levelIndex = 3;
    LogCapture log;
    menu->OnPlayNormalButton();
    EXPECT_FALSE(LevelManager::practiceMode);
    // Each button has to write both mode fields. Practice is on when shuffle is pressed, and it
    // must be off afterwards, or the modes would mix in the loaded level.
    menu->OnPlayPracticeButton();
    EXPECT_TRUE(LevelManager::practiceMode);
    EXPECT_FALSE(LevelManager::shuffleMode);
    menu->OnPlayShuffleButton();
    EXPECT_FALSE(LevelManager::practiceMode);
    EXPECT_TRUE(LevelManager::shuffleMode);
    // The scene number is the level index plus one: index 3 loads scene 4, and the tutorial's
    // index 0 loads scene 1.
    EXPECT_EQ(LoadedScenes(), (std::vector<int32_t>{4, 4, 4}));
    save->tutorialSeen = true;
    menu->OnTutorialButton();
    EXPECT_EQ(LevelManager::levelIndex, 0);
    EXPECT_FALSE(save->tutorialSeen);
    EXPECT_EQ(LoadedScenes().back(), 1);
    EXPECT_EQ(Stored().count(KorvaGame::Keys::kTutorialSeen), 0u) << "the key stays for the next program run";
    // Every load of a level starts track 0, so the four presses give four entries, and the menu's
    // own start adds none.
    EXPECT_EQ(Tracks(), (std::vector<std::string>{"t0", "t0", "t0", "t0"}));
}

// Trick n costs n points, and the arrays of the page begin with trick 1, so trick n has its button
// and label at index n - 1.
TEST_F(MainMenuTest, TricksCostTheirNumberAndPlayTheScoreTrackWhenBought)
{
    StartMenu();
    save->upgradePoints = 1;
    // Cleared so that only the purchases appear in the track list.
    SoundCalls().clear();
    menu->OnUnlockTrickButton(2);
    EXPECT_FALSE(save->trickUnlocked[2]) << "one point buys no second trick";
    EXPECT_TRUE(Tracks().empty());
    menu->OnUnlockTrickButton(1);
    EXPECT_TRUE(save->trickUnlocked[1]);
    EXPECT_EQ(Stored()["Korva@TrickUnlocked1"], 1);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kUpgradePoints], 0);
    EXPECT_EQ(Tracks(), std::vector<std::string>{"t2"});
    // Index 0 belongs to trick 1, which has just been bought, so its button disappears.
    EXPECT_FALSE(At(menu->trickUnlockButtons, 0)->get_gameObject()->get_activeSelf());
    save->upgradePoints = 4;
    menu->OnUnlockTrickButton(4);
    EXPECT_TRUE(save->trickUnlocked[4]);
    EXPECT_EQ(save->upgradePoints, 0);
    // The refreshed page: trick 2 costs 2 of the 0 points left.
    EXPECT_EQ(Widgets::GetText(At(menu->trickUnlockLabels, 1)), "0 / 2");
    menu->OnUnlockTrickButton(4);
    EXPECT_EQ(Tracks().size(), 2u) << "an unlocked trick is not bought again";
    // Numbers other than 1 to 4 name no trick of the shop and buy nothing.
    save->upgradePoints = 9;
    // With 9 points in hand the price cannot be the reason for a refusal; the range check has to
    // be. Without it, -1 would be charged as a negative price and add a point.
    for (int32_t trick : {0, 5, -1})
        menu->OnUnlockTrickButton(trick);
    EXPECT_EQ(save->upgradePoints, 9);
    EXPECT_EQ(Tracks().size(), 2u);
}

// The unlocked value is the highest level bought, and the other is the level in use. Raising costs
// a point only when the two are equal; below the bought level it just moves the active one back
// up.
TEST_F(MainMenuTest, UpgradesBuyALevelOrRaiseTheActiveOneFree)
{
    StartMenu();
    save->jumpUpgradeUnlocked = 2;
    save->jumpUpgradeLevel = 2;
    save->upgradePoints = 1;
    VelmirString* up = VelmirStringNew(KorvaGame::kRaiseDirection);
    menu->OnJumpUpgradeButton(up);
    // Both values go from 2 to 3 for one point, so a bought level is put to use at once.
    EXPECT_EQ(save->jumpUpgradeUnlocked, 3);
    EXPECT_EQ(save->jumpUpgradeLevel, 3);
    EXPECT_EQ(save->upgradePoints, 0);
    EXPECT_FALSE(Widgets::GetInteractable(menu->jumpUpgradePlusButton)) << "at level 3";
    EXPECT_TRUE(Widgets::GetInteractable(menu->jumpUpgradeMinusButton));
    // Lowering changes only the active level. The bought 3 stays, and no point is returned.
    menu->OnJumpUpgradeButton(VelmirStringNew("down"));
    EXPECT_EQ(save->jumpUpgradeLevel, 2);
    EXPECT_TRUE(Widgets::GetInteractable(menu->jumpUpgradePlusButton)) << "bought above active";
    EXPECT_FLOAT_EQ(Widgets::GetColor(At(menu->jumpUpgradePips, 2)).a, 0.4f) << "bought, not active";
    // No points are left at this moment, so the raise can succeed only if it is free.
    menu->OnJumpUpgradeButton(up);
    EXPECT_EQ(save->jumpUpgradeLevel, 3);
    EXPECT_EQ(save->upgradePoints, 0) << "free";
    EXPECT_EQ(Stored()[KorvaGame::Keys::kJumpUpgradeLevel], 3);
}

// Pressed without their interactable state (or on levels loaded before the ranges were held), the buttons keep
// both levels within 1 to 3.
TEST_F(MainMenuTest, UpgradeButtonsHoldTheLevelsWithinOneToThree)
{
    StartMenu();
    struct Case
    {
        const char* direction;
        int32_t bought;
        int32_t active;
        int32_t points;
        int32_t boughtAfter;
        int32_t activeAfter;
        int32_t pointsAfter;
    };
    // Each row is a press that must change nothing. The first has 5 points to spare, so the upper
    // limit alone has to stop it; the last starts with the active level above the bought one and
    // no points.
    const Case cases[] = {
        {KorvaGame::kRaiseDirection, 3, 3, 5, 3, 3, 5}, // the highest level buys nothing
        {"down", 3, 1, 0, 3, 1, 0},                     // the lowest level stays
        {KorvaGame::kRaiseDirection, 1, 2, 0, 1, 2, 0}, // active above bought is not raised for free
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.bought) + "/" + std::to_string(c.active));
        save->trickUpgradeUnlocked = c.bought;
        save->trickUpgradeLevel = c.active;
        save->upgradePoints = c.points;
        // Uses the trick upgrade, so that its button is held to the same rule as the jump upgrade
        // in the test before.
        menu->OnTrickUpgradeButton(VelmirStringNew(c.direction));
        EXPECT_EQ(save->trickUpgradeUnlocked, c.boughtAfter);
        EXPECT_EQ(save->trickUpgradeLevel, c.activeAfter);
        EXPECT_EQ(save->upgradePoints, c.pointsAfter);
    }
}

TEST_F(MainMenuTest, CharactersShowSelectedSelectableOrTheirLevel)
{
    // At player level 4 the characters 0 to 5 are open, while 6 to 8 name the level 9 they need.
    // Both values are set before the start, and the page is filled when it is shown.
    save->playerLevel = 4;
    save->characterIndex = 1;
    StartMenu();
    menu->ShowTab(3);
    const char* const texts[9] = {"Select", "Selected", "Select", "Select", "Select", "Select", "Level 9", "Level 9", "Level 9"};
    for (int c = 0; c < 9; ++c)
    {
        EXPECT_EQ(Widgets::GetText(At(menu->characterLabels, c)), texts[c]) << c;
        // Only a character that can be chosen takes touches: not 1, which is selected, and not the
        // locked 6 to 8.
        EXPECT_EQ(Widgets::GetRaycastTarget(At(menu->characterButtons, c)), c != 1 && c < 6) << c;
    }
    EXPECT_FLOAT_EQ(Widgets::GetColor(At(menu->characterButtons, 1)).g, 0.47f);
    // A choice has to be stored and both labels rewritten, the new one's and that of the character
    // that loses the selection.
    menu->OnCharacterButton(4);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kCharacter], 4);
    EXPECT_EQ(Widgets::GetText(At(menu->characterLabels, 4)), "Selected");
    EXPECT_EQ(Widgets::GetText(At(menu->characterLabels, 1)), "Select");
}

// A page with a higher number comes in from x 1200 on the right and pushes the old one to -1200; a
// lower number reverses both. The button of the shown page takes no touches, so a page cannot be
// chosen twice in a row by hand.
TEST_F(MainMenuTest, PagesSlideAtThreeThousandAndTheSelectedButtonCannotBePressed)
{
    StartMenu();
    menu->ShowTab(2);
    EXPECT_EQ(Page(menu->tabPanels, 2)->get_anchoredPosition().x, 1200.0f);
    EXPECT_EQ(menu->outgoingTargetX, -1200.0f);
    EXPECT_FALSE(Widgets::GetRaycastTarget(At(menu->tabButtons, 2)));
    EXPECT_FLOAT_EQ(Widgets::GetColor(At(menu->tabButtons, 2)->GetChild(0)).a, 0.3f);
    EXPECT_TRUE(Widgets::GetRaycastTarget(At(menu->tabButtons, 0)));
    // SetUp left page 0 active. Choosing page 2 has to switch it off, since only the two sliding
    // pages may be seen.
    EXPECT_FALSE(Page(menu->tabPanels, 0)->get_gameObject()->get_activeSelf()) << "neither incoming nor outgoing";
    // The menu opens on the level page: it slides out. 150 units a frame: eight frames bring both pages onto their
    // targets, the ninth ends the slide.
    EXPECT_DOUBLE_EQ(FramesUntil([&] { return !menu->sliding; }), 9 * kMenuFrame);
    EXPECT_EQ(Page(menu->tabPanels, 2)->get_anchoredPosition().x, 0.0f);
    EXPECT_EQ(Page(menu->tabPanels, 1)->get_anchoredPosition().x, -1200.0f);
    EXPECT_FALSE(Page(menu->tabPanels, 1)->get_gameObject()->get_activeSelf());
    // The label was an empty widget until now, so its text shows that choosing the page filled it.
    EXPECT_EQ(Widgets::GetText(menu->upgradesLevelLabel), "Level 1") << "page 2 refreshes the upgrades";
    menu->ShowTab(1);
    EXPECT_EQ(Page(menu->tabPanels, 1)->get_anchoredPosition().x, -1200.0f) << "a lower page comes from the left";
    EXPECT_EQ(menu->outgoingTargetX, 1200.0f);
    // The mark of the button that loses the selection goes back from 0.3 to full opacity.
    EXPECT_FLOAT_EQ(Widgets::GetColor(At(menu->tabButtons, 2)->GetChild(0)).a, 1.0f);
}

TEST_F(MainMenuTest, TheSettingsPageChosenFirstSlidesInOverTheLevelPage)
{
    StartMenu();
    // Page 0 is below the level page, number 1, which the menu opens on, so it comes from the left
    // even though nothing was chosen before.
    menu->ShowTab(0);
    EXPECT_EQ(Page(menu->tabPanels, 0)->get_anchoredPosition().x, -1200.0f) << "a lower page comes from the left";
    EXPECT_EQ(menu->outgoingTargetX, 1200.0f);
    EXPECT_DOUBLE_EQ(FramesUntil([&] { return !menu->sliding; }), 9 * kMenuFrame);
    EXPECT_EQ(Page(menu->tabPanels, 0)->get_anchoredPosition().x, 0.0f);
    EXPECT_TRUE(Page(menu->tabPanels, 0)->get_gameObject()->get_activeSelf());
    EXPECT_EQ(Page(menu->tabPanels, 1)->get_anchoredPosition().x, 1200.0f);
    // The page that slid out is switched off at the end, not just left outside the screen.
    EXPECT_FALSE(Page(menu->tabPanels, 1)->get_gameObject()->get_activeSelf());
}

TEST_F(MainMenuTest, SettingsToggleAndStoreAtOnce)
{
    StartMenu();
    menu->OnFrameRateButton();
    EXPECT_EQ(TargetFrameRate(), 30);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kLowFrameRate], 1);
    EXPECT_EQ(Widgets::GetText(menu->frameRateLabel), KorvaGame::kOnText);
    menu->OnSoundButton();
    // One button mutes both players, and the single stored key stands for the two of them.
    EXPECT_TRUE(KorvaGame::MusicPlayer::muted);
    EXPECT_TRUE(KorvaGame::AmbientMusic::muted);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kSoundMuted], 1);
    EXPECT_EQ(Widgets::GetText(menu->soundLabel), KorvaGame::kOffText);
    menu->OnSoundButton();
    EXPECT_FALSE(KorvaGame::MusicPlayer::muted);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kSoundMuted], 0);
    // The mode at the start is read instead of assumed, so the checks hold for either one. The
    // stored value is 1 for the low mode and 0 for the high one.
    const bool wasLow = VelmirStringToUTF8(save->graphicsMode) == KorvaGame::kGraphicsModeFast;
    menu->OnGraphicsButton();
    EXPECT_EQ(Stored()[KorvaGame::Keys::kGraphics], wasLow ? 0 : 1);
    EXPECT_EQ(Widgets::GetText(menu->graphicsLabel), wasLow ? KorvaGame::kHighText : KorvaGame::kLowText);
    menu->OnFirstLinkButton();
    menu->OnSecondLinkButton();
    EXPECT_EQ(OpenedUrls(), (std::vector<std::string>{KorvaGame::kFirstLinkAddress, KorvaGame::kSecondLinkAddress}));
}

TEST_F(MainMenuTest, TheTenAchievementsAreReportedOnceEach)
{
    // The answer to the sign-in is arranged before the menu starts, because the reports are
    // expected from Start itself.
    SocialSignInAnswer(true);
    save->playerLevel = 15;
    save->failedAttempts = 100;
    save->trickUpgradeUnlocked = 3;
    save->jumpUpgradeUnlocked = 3;
    for (int trick = 1; trick < 5; ++trick)
        save->trickUnlocked[trick] = true;
    save->pivotStartLandings = 25;
    save->doubleFlipLandings = 30;
    save->tripleFlipLandings = 10;
    StartMenu();
    // The order is part of the check: both leaderboard scores first, then the achievements in the
    // order of their table. The scores are 0 because no best score is stored.
    std::vector<std::string> expected = {"score 0 korva.leaderboard.total", "score 0 korva.leaderboard.level1"};
    for (const char* id : KorvaGame::kAchievementIds)
        expected.push_back(std::string("progress ") + id);
    EXPECT_EQ(SocialCalls(), expected);
    // Answers the waiting reports with success, one per call, until none is left. The second start
    // can then rely on the achievements having arrived.
    while (SocialAnswer(true))
    {
    }
    SocialCalls().clear();
    {
        LogCapture log;
        menu->Start();
    }
    // The leaderboard scores are sent at both starts; the achievements are not sent again once
    // they have been confirmed.
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"score 0 korva.leaderboard.total", "score 0 korva.leaderboard.level1"}));
}
} // namespace
} // namespace GameTests
