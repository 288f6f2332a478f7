// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/GameWidgets.h"

#include <utility>

#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/SaveData.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
constexpr char kWidgetsMenu[] = "Main Menu";
constexpr char kWidgetsMenuClass[] = "MainMenu";
constexpr char kWidgetsLevel[] = "Level";
constexpr char kWidgetsLevelClass[] = "LevelManager";

std::vector<GameButton> MakeGameButtons()
{
    const GameScreen m = GameScreen::kMenu;
    const GameScreen l = GameScreen::kLevel;
    const char* canvas = KorvaGame::kCanvasName;
    std::vector<GameButton> buttons = {
        // The top row: the settings page's three toggles, the level page's leaderboard and tutorial buttons.
        {m, "Sound Button", "Tab Page 0", 20, 1200, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnSoundButton", ""},
        {m, "Graphics Button", "Tab Page 0", 140, 1200, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnGraphicsButton", ""},
        {m, "Frame Rate Button", "Tab Page 0", 260, 1200, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnFrameRateButton", ""},
        {m, "Leaderboard Button", "Tab Page 1", 380, 1200, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnLeaderboardButton", ""},
        {m, "Tutorial Button", "Tab Page 1", 500, 1200, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnTutorialButton", ""},
        {m, "Close Popup Button", "Welcome Popup", 275, 1050, 200, 100, kWidgetsMenu, kWidgetsMenuClass, "OnClosePopupButton",
         ""},
        // The level page: the picture between its arrows, the mode panel below it.
        {m, "Previous Level Arrow", "Menu Panel", 20, 800, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnPreviousLevelButton",
         ""},
        {m, "Level Picture", "Menu Panel", 175, 700, 400, 300, kWidgetsMenu, kWidgetsMenuClass, "OnLevelButton", ""},
        {m, "Next Level Arrow", "Menu Panel", 630, 800, 100, 100, kWidgetsMenu, kWidgetsMenuClass, "OnNextLevelButton", ""},
        {m, "Play Normal Button", "Mode Panel", 60, 560, 190, 100, kWidgetsMenu, kWidgetsMenuClass, "OnPlayNormalButton", ""},
        {m, "Play Practice Button", "Mode Panel", 280, 560, 190, 100, kWidgetsMenu, kWidgetsMenuClass, "OnPlayPracticeButton",
         ""},
        {m, "Play Shuffle Button", "Mode Panel", 500, 560, 190, 100, kWidgetsMenu, kWidgetsMenuClass, "OnPlayShuffleButton", ""},
        {m, "First Link Button", "Tab Page 0", 20, 440, 150, 80, kWidgetsMenu, kWidgetsMenuClass, "OnFirstLinkButton", ""},
        {m, "Second Link Button", "Tab Page 0", 190, 440, 150, 80, kWidgetsMenu, kWidgetsMenuClass, "OnSecondLinkButton", ""},
        // The upgrades page: a raise passes the raise text, a lower any other.
        {m, "Jump Upgrade Plus Button", "Tab Page 2", 20, 230, 160, 80, kWidgetsMenu, kWidgetsMenuClass, "OnJumpUpgradeButton",
         "string up"},
        {m, "Jump Upgrade Minus Button", "Tab Page 2", 200, 230, 160, 80, kWidgetsMenu, kWidgetsMenuClass, "OnJumpUpgradeButton",
         "string down"},
        {m, "Trick Upgrade Plus Button", "Tab Page 2", 380, 230, 160, 80, kWidgetsMenu, kWidgetsMenuClass, "OnTrickUpgradeButton",
         "string up"},
        {m, "Trick Upgrade Minus Button", "Tab Page 2", 560, 230, 160, 80, kWidgetsMenu, kWidgetsMenuClass,
         "OnTrickUpgradeButton", "string down"},

        // A level's HUD. The jumper moves the option buttons sideways (the mirror button to the start panel's x,
        // 300 left of the centre, the trick buttons to the replay button's, 300 right of it): their x here is
        // where it puts them on a jump without a pivot start.
        {l, "Turn Button", "Hud", 25, 467, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnTurnButton", ""},
        {l, "Mirror Button", "Hud", 25, 617, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnMirrorButton", ""},
        {l, "First Trick Button", "Hud", 625, 617, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnFirstTrickButton", ""},
        {l, "Second Trick Button", "Hud", 625, 467, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnSecondTrickButton", ""},
        {l, "Replay Button", "Hud", 625, 767, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnReplayButton", ""},
        {l, "Previous Jump Button", "Hud", 25, 150, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnJumpSelectButton", "bool 0",
         false},
        {l, "Next Jump Button", "Hud", 625, 150, 100, 100, kWidgetsLevel, kWidgetsLevelClass, "OnJumpSelectButton", "bool 1",
         false},
        // The end panels' buttons, side by side near the bottom.
        {l, "Results Menu Button", "Results Panel", 100, 150, 250, 100, kWidgetsLevel, kWidgetsLevelClass, "OnMenuButton", ""},
        {l, "Results Retry Button", "Results Panel", 400, 150, 250, 100, kWidgetsLevel, kWidgetsLevelClass, "OnRetryButton", ""},
        {l, "Game Over Menu Button", "Game Over Panel", 100, 150, 250, 100, kWidgetsLevel, kWidgetsLevelClass, "OnMenuButton",
         ""},
        {l, "Game Over Retry Button", "Game Over Panel", 400, 150, 250, 100, kWidgetsLevel, kWidgetsLevelClass, "OnRetryButton",
         ""},
        {l, "Tutorial Play Button", "Tutorial End Panel", 100, 300, 250, 100, kWidgetsLevel, kWidgetsLevelClass,
         "OnTutorialPlayButton", ""},
        {l, "Tutorial Repeat Button", "Tutorial End Panel", 400, 300, 250, 100, kWidgetsLevel, kWidgetsLevelClass,
         "OnTutorialRepeatButton", ""},
    };
    // The menu's rows of numbered buttons: trick unlocks pass tricks 1 to 4, characters 0 to 8, page buttons 0 to 3.
    for (int i = 0; i < 4; ++i)
        buttons.push_back({m, "Trick Unlock Button " + std::to_string(i), "Tab Page 2", 20.0f + 180.0f * static_cast<float>(i),
                           330, 160, 80, kWidgetsMenu, kWidgetsMenuClass, "OnUnlockTrickButton", "int " + std::to_string(i + 1)});
    for (int i = 0; i < KorvaGame::kCharacterCount; ++i)
        buttons.push_back({m, "Character Button " + std::to_string(i), "Tab Page 3", 10.0f + 82.0f * static_cast<float>(i), 130,
                           74, 80, kWidgetsMenu, kWidgetsMenuClass, "OnCharacterButton", "int " + std::to_string(i)});
    for (int i = 0; i < 4; ++i)
        buttons.push_back({m, "Tab Button " + std::to_string(i), canvas, 12.0f + 187.0f * static_cast<float>(i), 20, 165, 90,
                           kWidgetsMenu, kWidgetsMenuClass, "ShowTab", "int " + std::to_string(i)});
    return buttons;
}

// A rect transform whose pivot is its centre, placed by its rectangle relative to the lower left corner of a
// full-screen parent.
std::string WidgetsRectText(float x, float y, float width, float height)
{
    return core::FormatString(
               "component RectTransform\nproperty m_AnchorMin 0 0\nproperty m_AnchorMax 0 0\nproperty m_SizeDelta %.7g %.7g\n"
               "property m_AnchoredPosition %.7g %.7g\n",
               width, height, x + width * 0.5f, y + height * 0.5f)
        .c_str();
}

// An image tinted fully transparent (an overlay that a fade raises) is culled while it stays so.
std::string WidgetsImageText(const float* colour)
{
    return core::FormatString("component CanvasRenderer\n%sscript KorvaUI.dll Korva.UI Image\nfield m_TintColor.r float %.7g\n"
                              "field m_TintColor.g float %.7g\nfield m_TintColor.b float %.7g\nfield m_TintColor.a float %.7g\n",
                              colour[3] == 0.0f ? kCullTransparentMeshLine : "", colour[0], colour[1], colour[2], colour[3])
        .c_str();
}
} // namespace

const std::vector<GameButton>& GetGameButtons()
{
    static const std::vector<GameButton> s_Buttons = MakeGameButtons();
    return s_Buttons;
}

GameButtonFace GetGameButtonFace(const std::string& name)
{
    // The option buttons start with the pictures of the options a level starts with (facing 0, not mirrored, the
    // first trick and no second trick) and the sound button with sound on; the game swaps them as options change.
    static const std::pair<const char*, GameButtonFace> kFaces[] = {
        {"Sound Button", {"Sound On Sprite", ""}},
        {"Graphics Button", {"", "Graphics"}},
        {"Frame Rate Button", {"", "Frame rate"}},
        {"Leaderboard Button", {"", "Scores"}},
        {"Tutorial Button", {"", "Tutorial"}},
        {"Close Popup Button", {"", "Close"}},
        {"Previous Level Arrow", {"Previous Arrow Sprite", ""}},
        {"Next Level Arrow", {"Next Arrow Sprite", ""}},
        {"Play Normal Button", {"", "Play"}},
        {"Play Practice Button", {"", "Practice"}},
        {"Play Shuffle Button", {"", "Shuffle"}},
        {"First Link Button", {"", "Web site"}},
        {"Second Link Button", {"", "News"}},
        {"Jump Upgrade Plus Button", {"", "Jump +"}},
        {"Jump Upgrade Minus Button", {"", "Jump -"}},
        {"Trick Upgrade Plus Button", {"", "Trick +"}},
        {"Trick Upgrade Minus Button", {"", "Trick -"}},
        {"Tab Button 0", {"", "Settings"}},
        {"Tab Button 1", {"", "Levels"}},
        {"Tab Button 2", {"", "Upgrades"}},
        {"Tab Button 3", {"", "Characters"}},
        {"Turn Button", {"Facing 0 Sprite", ""}},
        {"Mirror Button", {"Not Mirrored Sprite", ""}},
        {"First Trick Button", {"Trick Icon 1", ""}},
        {"Second Trick Button", {"No Trick Icon", ""}},
        {"Replay Button", {"", "Replay"}},
        {"Previous Jump Button", {"Previous Arrow Sprite", ""}},
        {"Next Jump Button", {"Next Arrow Sprite", ""}},
        {"Results Menu Button", {"", "Menu"}},
        {"Results Retry Button", {"", "Retry"}},
        {"Game Over Menu Button", {"", "Menu"}},
        {"Game Over Retry Button", {"", "Retry"}},
        {"Tutorial Play Button", {"", "Play"}},
        {"Tutorial Repeat Button", {"", "Repeat"}},
    };
    for (const auto& [button, face] : kFaces)
        if (name == button)
            return face;
    return {};
}

std::string GameButtonText(const GameButton& button)
{
    static constexpr float kButtonColour[] = {1, 1, 1, 0.5f};
    static constexpr float kCaptionColour[] = {0.08f, 0.1f, 0.18f, 1};
    const GameButtonFace face = GetGameButtonFace(button.name);
    std::string text = "object " + button.name + "\nparent " + button.parent + "\n";
    if (!button.active)
        text += "active 0\n";
    text += WidgetsRectText(button.x, button.y, button.width, button.height) + WidgetsImageText(kButtonColour);
    if (!face.sprite.empty())
        text += "field m_SourceSprite ref<Sprite> " + face.sprite + "\n";
    text += std::string("script KorvaUI.dll Korva.UI Button\nlistener onClick ") + button.target + ", " + button.targetClass +
            ", " + button.method + (button.argument.empty() ? std::string() : ", " + button.argument) + "\n\n";
    // The caption fills the button; its size fits a word of ten letters into the narrowest buttons (100 pixels).
    if (!face.caption.empty())
        text += GameCentredLabelText(button.name + " Face", button.name, 0, 0, button.width, button.height,
                                     button.height >= 90.0f && button.width >= 150.0f ? 30 : 20, face.caption, kCaptionColour);
    return text;
}

std::string GameButtonsText(GameScreen screen, const std::string& parent)
{
    std::string text;
    for (const GameButton& button : GetGameButtons())
        if (button.screen == screen && parent == button.parent)
            text += GameButtonText(button);
    return text;
}

std::string GameLabelText(const std::string& name, const std::string& parent, float x, float y, float width, float height,
                          int size, const std::string& content, bool active)
{
    std::string text = "object " + name + "\nparent " + parent + "\n" + (active ? "" : "active 0\n");
    text += WidgetsRectText(x, y, width, height);
    text += core::FormatString("component CanvasRenderer\nscript KorvaUI.dll Korva.UI Text\nfield m_ReceivesRaycasts bool 0\n"
                               "field m_FontSettings.m_Font ref<Font> builtin:Arial.ttf\nfield m_FontSettings.m_FontSize int %d\n"
                               "field m_Content string %s\n",
                               size, content.c_str())
                .c_str();
    return text + "\n";
}

std::string GameCentredLabelText(const std::string& name, const std::string& parent, float x, float y, float width, float height,
                                 int size, const std::string& content, const float* colour)
{
    std::string text = GameLabelText(name, parent, x, y, width, height, size, content);
    text.pop_back(); // the blank line that ends the object
    text += core::FormatString("field m_FontSettings.m_Alignment int 4\nfield m_TintColor.r float %.7g\n"
                               "field m_TintColor.g float %.7g\nfield m_TintColor.b float %.7g\nfield m_TintColor.a float %.7g\n",
                               colour[0], colour[1], colour[2], colour[3])
                .c_str();
    return text + "\n";
}

std::string GameImageText(const std::string& name, const std::string& parent, float x, float y, float width, float height,
                          const float* colour, bool raycasts, bool active, const std::string& sprite)
{
    return "object " + name + "\nparent " + parent + "\n" + (active ? "" : "active 0\n") + WidgetsRectText(x, y, width, height) +
           WidgetsImageText(colour) + (raycasts ? "" : "field m_ReceivesRaycasts bool 0\n") +
           (sprite.empty() ? "" : "field m_SourceSprite ref<Sprite> " + sprite + "\n") + "\n";
}

std::string GamePanelText(const std::string& name, const std::string& parent, const float* colour, bool active)
{
    std::string text = "object " + name + "\nparent " + parent + "\n" + (active ? "" : "active 0\n");
    text += "component RectTransform\nproperty m_AnchorMin 0 0\nproperty m_AnchorMax 1 1\nproperty m_SizeDelta 0 0\n";
    if (colour != nullptr)
        text += WidgetsImageText(colour);
    return text + "\n";
}

namespace
{
std::vector<GameLabel> MakeMenuLabels()
{
    const std::string levelOne = std::string(KorvaGame::kLevelPrefix) + "1";
    const std::string noExperience =
        std::string("0") + KorvaGame::kExperienceSeparator + std::to_string(KorvaGame::kExperiencePerLevel);
    std::string finishGoal;
    KorvaGame::GoalText(KorvaGame::kGoalCompleteLevel, 0, finishGoal);
    std::vector<GameLabel> labels = {
        // Under the settings row's buttons: each setting's state.
        {"Sound Label", "Tab Page 0", 20, 1160, 100, 36, 20, KorvaGame::kOnText, ""},
        {"Graphics Label", "Tab Page 0", 140, 1160, 100, 36, 20, KorvaGame::kHighText, ""},
        {"Frame Rate Label", "Tab Page 0", 260, 1160, 100, 36, 20, KorvaGame::kOffText, ""},
        // The level page: the title above the picture, the two bests below it after their captions; the lock's goal
        // count beside it,
        // shown and hidden with the lock (the second level needs two goals).
        {"Level Title Label", "Menu Panel", 175, 1005, 400, 40, 28, std::string(KorvaGame::kLevelTitlePrefix) + "1", ""},
        {"Best Score Caption", "Menu Panel", 175, 664, 85, 32, 20, "Best", ""},
        {"Best Score Label", "Menu Panel", 262, 664, 108, 32, 20, KorvaGame::kZeroScoreText, ""},
        {"Shuffle Best Caption", "Menu Panel", 380, 664, 95, 32, 20, "Shuffle", ""},
        {"Shuffle Best Label", "Menu Panel", 477, 664, 98, 32, 20, KorvaGame::kZeroScoreText, ""},
        {"Lock Label", "Lock Icon", 590, 740, 140, 40, 24, std::string("0") + KorvaGame::kExperienceSeparator + "2", ""},
        // The upgrades and characters pages' player level, experience and points, in the row the settings page gives
        // its link buttons.
        {"Upgrades Level Label", "Tab Page 2", 20, 412, 160, 26, 18, levelOne, ""},
        {"Upgrades Experience Label", "Tab Page 2", 190, 412, 180, 26, 18, noExperience, ""},
        {"Upgrades Points Label", "Tab Page 2", 380, 412, 170, 26, 18, std::string(KorvaGame::kUpgradePointsPrefix) + "0", ""},
        {"Characters Level Label", "Tab Page 3", 560, 412, 170, 26, 18, levelOne, ""},
    };
    // The mode panel's goals, one row each beside its star, right of the link buttons: the first goal of every level
    // is finishing it; the menu writes the other two from the level's goal table when the panel shows.
    for (int goal = 0; goal < KorvaGame::kGoalsPerLevel; ++goal)
        labels.push_back({"Goal Label " + std::to_string(goal), "Mode Panel", 400, static_cast<float>(516 - 38 * goal), 330, 36,
                          26, goal == 0 ? finishGoal : std::string(), ""});
    // Captions on their buttons: a trick's unlock cost in points, a character's state (under its figure).
    for (int i = 0; i < 4; ++i)
        labels.push_back({"Trick Unlock Label " + std::to_string(i), "Tab Page 2", 20.0f + 180.0f * static_cast<float>(i), 330,
                          160, 80, 20, std::string("0") + KorvaGame::kExperienceSeparator + std::to_string(i + 1),
                          "Trick Unlock Button " + std::to_string(i)});
    for (int i = 0; i < KorvaGame::kCharacterCount; ++i)
    {
        const int32_t required = KorvaGame::kCharacterRequiredLevels[i];
        labels.push_back({"Character Label " + std::to_string(i), "Tab Page 3", 10.0f + 82.0f * static_cast<float>(i), 130, 74,
                          22, 14,
                          i == 0          ? KorvaGame::kSelectedText
                          : required <= 1 ? KorvaGame::kSelectText
                                          : KorvaGame::kLevelPrefix + std::to_string(required),
                          "Character Button " + std::to_string(i)});
    }
    return labels;
}
} // namespace

const std::vector<GameLabel>& GetMenuLabels()
{
    static const std::vector<GameLabel> s_Labels = MakeMenuLabels();
    return s_Labels;
}
