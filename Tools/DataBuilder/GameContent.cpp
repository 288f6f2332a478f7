// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/GameContent.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/SaveData.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/GameWidgets.h"

namespace
{
// The part of `text` from the line starting with `from` up to (not including) the line starting with `to` (the end
// when `to` is empty); false when either is missing.
bool ContentSection(const std::string& text, const std::string& from, const std::string& to, size_t& begin, size_t& end)
{
    begin = text.find(from);
    if (begin == std::string::npos)
        return false;
    end = to.empty() ? text.size() : text.find(to, begin);
    return end != std::string::npos;
}

// The menu's widgets. Labels are text widgets in the built-in font that take no raycasts, placed by the menu's label
// table so that none hides another or a button it does not name; buttons are placed and wired by the game's button
// table (GameWidgets.h); the goal stars are images of the star sprite; the splash and the start overlay are
// full-screen images; everything else is a plain rect transform filling its parent (pages, which the menu slides,
// and the widgets whose colour, fill and sprite the game keeps for them).
enum class MenuWidgetKind
{
    kPlain,
    kLabel,
    kImage,
    kStar,
};

struct MenuWidget
{
    std::string name;
    std::string parent;
    MenuWidgetKind kind = MenuWidgetKind::kPlain;
    bool active = true;
    float x = 0.0f, y = 0.0f, size = 0.0f; // a star's square, screen pixels from the lower left
};

// Widgets written by their own scene lines instead of by their kind, by name.
using MenuWidgetTexts = std::map<std::string, std::string>;

// "Base 0, Base 1, ..." for `count` names.
std::string MenuNumberedList(const char* base, int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : ", ") + base + " " + std::to_string(i);
    return list;
}

void AddNumberedWidgets(std::vector<MenuWidget>& widgets, const char* base, int count, const std::string& parent,
                        MenuWidgetKind kind)
{
    for (int i = 0; i < count; ++i)
        widgets.push_back({std::string(base) + " " + std::to_string(i), parent, kind});
}

// A button of the game's button table and a label of the menu's label table (GameWidgets.h) are written as their
// tables place them; the goal stars are images of the star sprite; any other plain widget fills its parent. False
// for a label without a row in the table.
bool MenuWidgetText(const MenuWidget& widget, const MenuWidgetTexts& ownTexts, std::string& out)
{
    if (const auto own = ownTexts.find(widget.name); own != ownTexts.end())
    {
        out += own->second;
        return true;
    }
    for (const GameButton& button : GetGameButtons())
        if (button.screen == GameScreen::kMenu && button.name == widget.name)
        {
            out += GameButtonText(button);
            return true;
        }
    if (widget.kind == MenuWidgetKind::kLabel)
    {
        for (const GameLabel& label : GetMenuLabels())
            if (label.name == widget.name)
            {
                out +=
                    GameLabelText(label.name, label.parent, label.x, label.y, label.width, label.height, label.size, label.text);
                return true;
            }
        return false;
    }
    if (widget.kind == MenuWidgetKind::kStar)
    {
        // Open stars until the menu colours them by the goals reached.
        const float open[] = {KorvaGame::kStarOpen.r, KorvaGame::kStarOpen.g, KorvaGame::kStarOpen.b, KorvaGame::kStarOpen.a};
        out += GameImageText(widget.name, widget.parent, widget.x, widget.y, widget.size, widget.size, open, false, true,
                             "Goal Star Sprite");
        return true;
    }
    out += "object " + widget.name + "\nparent " + widget.parent + "\n";
    if (!widget.active)
        out += "active 0\n";
    out += "component RectTransform\nproperty m_AnchorMin 0 0\nproperty m_AnchorMax 1 1\nproperty m_SizeDelta 0 0\n";
    if (widget.kind == MenuWidgetKind::kImage)
        out += std::string("component CanvasRenderer\n") + kCullTransparentMeshLine +
               "script KorvaUI.dll Korva.UI Image\nfield m_ReceivesRaycasts bool 0\n"
               "field m_TintColor.r float 0.1\nfield m_TintColor.g float 0.15\nfield m_TintColor.b float 0.3\n"
               "field m_TintColor.a float 0\n";
    out += "\n";
    return true;
}
} // namespace

bool MakeMenuSceneDescription(const std::string& levelZero, std::string& out, std::string& error)
{
    size_t soundsBegin = 0;
    size_t soundsEnd = 0;
    size_t eventsBegin = 0;
    size_t eventsEnd = 0;
    size_t looksBegin = 0;
    size_t looksEnd = 0;
    size_t sunBegin = 0;
    size_t sunEnd = 0;
    if (!ContentSection(levelZero, "# The game's sounds.", "# What the level's visible objects", soundsBegin, soundsEnd) ||
        !ContentSection(levelZero, "# What the level's visible objects", "# The game's save data", looksBegin, looksEnd) ||
        !ContentSection(levelZero, "# The sun:", "# The level's baked lighting", sunBegin, sunEnd) ||
        !ContentSection(levelZero, "# The UI event system", "# The HUD:", eventsBegin, eventsEnd))
    {
        error = "the menu takes its sound players, materials, sun and event system from level 0, which lacks them";
        return false;
    }
    // The menu's stage is lit as the levels are, by their sun and ambient light, but the sun casts no shadows there:
    // on a software renderer they would double the cost of every menu frame.
    std::string sun = levelZero.substr(sunBegin, sunEnd - sunBegin);
    const std::string shadows = "property m_Shadows.m_Type 2\n";
    const size_t shadowsAt = sun.find(shadows);
    if (shadowsAt == std::string::npos)
    {
        error = "the menu turns off the shadows of level 0's sun, which has none";
        return false;
    }
    sun.replace(shadowsAt, shadows.size(), "property m_Shadows.m_Type 0\n");
    constexpr int kTabCount = 4; // settings, levels, upgrades, characters
    constexpr int kTrickCount = 4;
    constexpr int kPipCount = 3;
    // The pages first, as their widgets' parents: the level page (1) shows at start, the menu activates the others
    // when their page buttons slide them in.
    std::vector<MenuWidget> widgets;
    for (int i = 0; i < kTabCount; ++i)
        widgets.push_back({"Tab Page " + std::to_string(i), KorvaGame::kCanvasName, MenuWidgetKind::kPlain, i == 1});
    widgets.insert(widgets.end(), {
                                      {"Menu Panel", "Tab Page 1"},
                                      {"Level Picture", "Menu Panel"},
                                      {"Level Title Label", "Menu Panel", MenuWidgetKind::kLabel},
                                      {"Best Score Caption", "Menu Panel", MenuWidgetKind::kLabel},
                                      {"Best Score Label", "Menu Panel", MenuWidgetKind::kLabel},
                                      {"Shuffle Best Caption", "Menu Panel", MenuWidgetKind::kLabel},
                                      {"Shuffle Best Label", "Menu Panel", MenuWidgetKind::kLabel},
                                      {"Lock Icon", "Menu Panel"},
                                      {"Lock Label", "Lock Icon", MenuWidgetKind::kLabel},
                                      {"Goals Badge", "Menu Panel"},
                                      {"Goals Badge Icon", "Goals Badge"},
                                      {"Unlocked Panel", "Menu Panel", MenuWidgetKind::kPlain, false},
                                      {"Next Level Arrow", "Menu Panel"},
                                      {"Previous Level Arrow", "Menu Panel"},
                                      {"Mode Panel", "Menu Panel", MenuWidgetKind::kPlain, false},
                                      {"Sound Button", "Tab Page 0"},
                                      {"Sound Label", "Tab Page 0", MenuWidgetKind::kLabel},
                                      {"Graphics Label", "Tab Page 0", MenuWidgetKind::kLabel},
                                      {"Frame Rate Label", "Tab Page 0", MenuWidgetKind::kLabel},
                                      {"Upgrades Level Label", "Tab Page 2", MenuWidgetKind::kLabel},
                                      {"Upgrades Experience Label", "Tab Page 2", MenuWidgetKind::kLabel},
                                      {"Upgrades Points Label", "Tab Page 2", MenuWidgetKind::kLabel},
                                      {"Upgrades Experience Bar", "Tab Page 2"},
                                      {"Jump Upgrade Plus Button", "Tab Page 2"},
                                      {"Jump Upgrade Minus Button", "Tab Page 2"},
                                      {"Trick Upgrade Plus Button", "Tab Page 2"},
                                      {"Trick Upgrade Minus Button", "Tab Page 2"},
                                      {"Characters Level Label", "Tab Page 3", MenuWidgetKind::kLabel},
                                      {"Hidden At Start", KorvaGame::kCanvasName},
                                      {"Welcome Popup", KorvaGame::kCanvasName, MenuWidgetKind::kPlain, false},
                                  });
    // The mode panel's goals lie on a dark card: the panel's light ground under white text at the open goals'
    // three-quarter strength reads poorly.
    static constexpr float kGoalsCardShade[] = {0.06f, 0.08f, 0.16f, 0.8f};
    MenuWidgetTexts ownTexts;
    ownTexts["Goals Card"] = GameImageText("Goals Card", "Mode Panel", 350, 434, 390, 122, kGoalsCardShade, false);
    widgets.push_back({"Goals Card", "Mode Panel"});
    // The level page's stars right of the picture, over the next-level arrow; the mode panel's beside their goals.
    for (int goal = 0; goal < KorvaGame::kGoalsPerLevel; ++goal)
    {
        const std::string number = std::to_string(goal);
        widgets.push_back({"Page Goal Star " + number, "Menu Panel", MenuWidgetKind::kStar, true,
                           590.0f + 50.0f * static_cast<float>(goal), 950, 40});
        widgets.push_back({"Panel Goal Star " + number, "Mode Panel", MenuWidgetKind::kStar, true, 360,
                           518.0f - 38.0f * static_cast<float>(goal), 32});
    }
    AddNumberedWidgets(widgets, "Goal Label", KorvaGame::kGoalsPerLevel, "Mode Panel", MenuWidgetKind::kLabel);
    // A tab button's first child is its caption (GameButtonText), which the menu dims while its page shows.
    for (int i = 0; i < kTabCount; ++i)
        widgets.push_back({"Tab Button " + std::to_string(i), KorvaGame::kCanvasName});
    AddNumberedWidgets(widgets, "Trick Unlock Button", kTrickCount, "Tab Page 2", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Trick Unlock Label", kTrickCount, "Tab Page 2", MenuWidgetKind::kLabel);
    AddNumberedWidgets(widgets, "Jump Upgrade Pip", kPipCount, "Tab Page 2", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Trick Upgrade Pip", kPipCount, "Tab Page 2", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Character Button", KorvaGame::kCharacterCount, "Tab Page 3", MenuWidgetKind::kPlain);
    // Each character's button shows its jumper's figure in its colour above the button's caption.
    static constexpr float kPictureTint[] = {1, 1, 1, 1};
    for (int i = 0; i < KorvaGame::kCharacterCount; ++i)
    {
        const std::string button = "Character Button " + std::to_string(i);
        const std::string picture = "Character Picture " + std::to_string(i);
        ownTexts[picture] =
            GameImageText(picture, button, 9, 22, 56, 56, kPictureTint, false, true, "Character Sprite " + std::to_string(i));
        widgets.push_back({picture, button});
    }
    AddNumberedWidgets(widgets, "Character Label", KorvaGame::kCharacterCount, "Tab Page 3", MenuWidgetKind::kLabel);
    // The buttons of the button table the menu has no field for.
    for (const char* name : {"Graphics Button", "Frame Rate Button", "First Link Button", "Second Link Button"})
        widgets.push_back({name, "Tab Page 0"});
    for (const char* name : {"Leaderboard Button", "Tutorial Button"})
        widgets.push_back({name, "Tab Page 1"});
    for (const char* name : {"Play Normal Button", "Play Practice Button", "Play Shuffle Button"})
        widgets.push_back({name, "Mode Panel"});
    // The welcome pop-up: a card over the pages with a greeting and how to play, above its close button.
    static constexpr float kCardShade[] = {0.08f, 0.1f, 0.2f, 0.92f};
    static constexpr float kWelcomeText[] = {1, 1, 1, 1};
    ownTexts["Welcome Card"] = GameImageText("Welcome Card", "Welcome Popup", 50, 1020, 650, 300, kCardShade);
    ownTexts["Welcome Title"] =
        GameCentredLabelText("Welcome Title", "Welcome Card", 20, 230, 610, 60, 40, "Welcome!", kWelcomeText);
    ownTexts["Welcome Text"] = GameCentredLabelText("Welcome Text", "Welcome Card", 20, 135, 610, 90, 24,
                                                    "Tap to catch the bar, tap to let go, tap to tuck into a flip and tap "
                                                    "to open out. Land between the markers to score.",
                                                    kWelcomeText);
    for (const char* name : {"Welcome Card", "Welcome Title", "Welcome Text"})
        widgets.push_back({name, "Welcome Popup"});
    widgets.push_back({"Close Popup Button", "Welcome Popup"});
    // Drawn last, over everything: the overlay and the splash over it, which the first start fades (the splash from
    // transparent in and out, then the overlay opaque out). The menu makes the overlay a raycast target only while
    // the splash shows. The splash shows its picture untinted.
    widgets.push_back({"Start Overlay", KorvaGame::kCanvasName, MenuWidgetKind::kImage});
    ownTexts["Splash Image"] = std::string("object Splash Image\nparent ") + KorvaGame::kCanvasName +
                               "\ncomponent RectTransform\nproperty m_AnchorMin 0 0\nproperty m_AnchorMax 1 1\n"
                               "property m_SizeDelta 0 0\ncomponent CanvasRenderer\nscript KorvaUI.dll Korva.UI Image\n"
                               "field m_ReceivesRaycasts bool 0\nfield m_TintColor.a float 0\n"
                               "field m_SourceSprite ref<Sprite> Splash Sprite\n\n";
    widgets.push_back({"Splash Image", KorvaGame::kCanvasName});

    // Behind the pages, the camera looks at a stage with a bar over it, in the level's materials.
    out = "# The main menu (build index 0): one level page at a time and the settings, upgrades and characters pages.\n"
          "object Menu Camera\nposition 0 4 -16\nrotation 0.0872 0 0 0.9962\ncomponent Camera\ncomponent AudioListener\n\n";
    out += levelZero.substr(soundsBegin, soundsEnd - soundsBegin);
    out += levelZero.substr(looksBegin, looksEnd - looksBegin);
    out += sun;
    out += "object Menu Stage\nposition 0 -0.5 0\nscale 20 1 20\ncomponent MeshFilter\nproperty m_Mesh Cube\ncomponent "
           "MeshRenderer\n"
           "property m_Materials Ground Material\n"
           "object Menu Bar\nposition 0 6.05 0\nscale 0.1 0.1 4\ncomponent MeshFilter\nproperty m_Mesh Cube\ncomponent "
           "MeshRenderer\n"
           "property m_Materials Bar Material\n\n";
    out += std::string("object Save Data\nscript ") + KorvaGame::kGameAssembly + " " + KorvaGame::kGameNamespace +
           " SaveDataLoader\n\n";
    out += levelZero.substr(eventsBegin, eventsEnd - eventsBegin);
    out +=
        std::string("object ") + KorvaGame::kCanvasName +
        "\ncomponent RectTransform\ncomponent Canvas\nproperty m_RenderMode 0\nscript KorvaUI.dll Korva.UI GraphicRaycaster\n\n";
    for (const MenuWidget& widget : widgets)
        if (!MenuWidgetText(widget, ownTexts, out))
        {
            error = "the menu's label table has no row for " + widget.name;
            return false;
        }

    // The pictures the menu shows, drawn by the builder: a picture per level (its jumps' bars over its ground, chosen
    // by the level's index), the sound button's two states (on, off), the level arrows and the splash (a jumper in
    // the first character's colour flipping over a bar at dusk) and each character's figure in its colour.
    out += "# The menu's pictures.\n";
    for (int level = 0; level < KorvaGame::kLevelCount; ++level)
        out += core::FormatString("asset Sprite Level Sprite %d\ndrawing landscape %d 0.36 0.58 0.28 1\n", level, level).c_str();
    out += "asset Sprite Sound On Sprite\ndrawing speaker 0 1 1 1 1\nasset Sprite Sound Off Sprite\ndrawing speaker 1 1 1 1 1\n";
    out +=
        "asset Sprite Previous Arrow Sprite\ndrawing arrow 1 1 1 1 1\nasset Sprite Next Arrow Sprite\ndrawing arrow 0 1 1 1 1\n";
    out += "asset Sprite Splash Sprite\ndrawing splash 0 0.9 0.35 0.15 1\n";
    out += "asset Sprite Goal Star Sprite\ndrawing star 0 1 0.82 0.2 1\n";
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
    {
        const float* colour = kCharacterColours[character];
        out += core::FormatString("asset Sprite Character Sprite %d\ndrawing figure 0 %.7g %.7g %.7g 1\n", character, colour[0],
                                  colour[1], colour[2])
                   .c_str();
    }
    out += "\n";

    // The menu's field table: every reference the menu reads.
    out += std::string("object Main Menu\nscript ") + KorvaGame::kGameAssembly + " " + KorvaGame::kGameNamespace + " MainMenu\n";
    const std::pair<const char*, std::string> fields[] = {
        {"levelPicture ref<Transform>", "Level Picture"},
        {"levelTitleLabel ref<Transform>", "Level Title Label"},
        {"bestScoreLabel ref<Transform>", "Best Score Label"},
        {"shuffleBestLabel ref<Transform>", "Shuffle Best Label"},
        {"lockIcon ref<GameObject>", "Lock Icon"},
        {"goalsBadge ref<GameObject>", "Goals Badge"},
        {"unlockedPanel ref<GameObject>", "Unlocked Panel"},
        {"nextLevelArrow ref<GameObject>", "Next Level Arrow"},
        {"previousLevelArrow ref<GameObject>", "Previous Level Arrow"},
        {"soundButton ref<Transform>", "Sound Button"},
        {"startOverlay ref<Transform>", "Start Overlay"},
        {"splashImage ref<Transform>", "Splash Image"},
        {"soundLabel ref<Transform>", "Sound Label"},
        {"menuPanel ref<RectTransform>", "Menu Panel"},
        {"welcomePopup ref<GameObject>", "Welcome Popup"},
        {"pageGoalStars ref<Transform>[]", MenuNumberedList("Page Goal Star", KorvaGame::kGoalsPerLevel)},
        {"panelGoalStars ref<Transform>[]", MenuNumberedList("Panel Goal Star", KorvaGame::kGoalsPerLevel)},
        {"goalLabels ref<Transform>[]", MenuNumberedList("Goal Label", KorvaGame::kGoalsPerLevel)},
        {"modePanel ref<GameObject>", "Mode Panel"},
        {"lockLabel ref<Transform>", "Lock Label"},
        {"goalsBadgeIcon ref<Transform>", "Goals Badge Icon"},
        {"tabPanels ref<RectTransform>[]", MenuNumberedList("Tab Page", kTabCount)},
        {"tabButtons ref<Transform>[]", MenuNumberedList("Tab Button", kTabCount)},
        {"hiddenAtStart ref<GameObject>", "Hidden At Start"},
        {"upgradesLevelLabel ref<Transform>", "Upgrades Level Label"},
        {"upgradesExperienceLabel ref<Transform>", "Upgrades Experience Label"},
        {"upgradesPointsLabel ref<Transform>", "Upgrades Points Label"},
        {"upgradesExperienceBar ref<Transform>", "Upgrades Experience Bar"},
        {"trickUnlockButtons ref<Transform>[]", MenuNumberedList("Trick Unlock Button", kTrickCount)},
        {"trickUnlockLabels ref<Transform>[]", MenuNumberedList("Trick Unlock Label", kTrickCount)},
        {"jumpUpgradePips ref<Transform>[]", MenuNumberedList("Jump Upgrade Pip", kPipCount)},
        {"trickUpgradePips ref<Transform>[]", MenuNumberedList("Trick Upgrade Pip", kPipCount)},
        {"jumpUpgradePlusButton ref<Transform>", "Jump Upgrade Plus Button"},
        {"jumpUpgradeMinusButton ref<Transform>", "Jump Upgrade Minus Button"},
        {"trickUpgradePlusButton ref<Transform>", "Trick Upgrade Plus Button"},
        {"trickUpgradeMinusButton ref<Transform>", "Trick Upgrade Minus Button"},
        {"graphicsLabel ref<Transform>", "Graphics Label"},
        {"frameRateLabel ref<Transform>", "Frame Rate Label"},
        {"charactersLevelLabel ref<Transform>", "Characters Level Label"},
        {"characterButtons ref<Transform>[]", MenuNumberedList("Character Button", KorvaGame::kCharacterCount)},
        {"characterLabels ref<Transform>[]", MenuNumberedList("Character Label", KorvaGame::kCharacterCount)},
        {"levelPictures ref<Sprite>[]", MenuNumberedList("Level Sprite", KorvaGame::kLevelCount)},
        {"soundSprites ref<Sprite>[]", "Sound On Sprite, Sound Off Sprite"},
    };
    for (const auto& [field, value] : fields)
        out += std::string("field ") + field + " " + value + "\n";
    return true;
}

namespace
{
// One jump of a generated level.
struct LevelJump
{
    float x;      // the start point's x; the bar hangs 2.05 above the start point
    float height; // the top of the jump's platform: the landing height
    bool pivotStart;
    float referenceYaw;
};

// Level `level`'s six jumps: each over its own platform 1 to 3 units high, 40 units apart; from level 2 on every
// third jump starts by circling a pivot, and one jump in four swings the other way. A bar start's zone keeps level
// 0's geometry relative to the start point (1 unit either side): the launch sends the jumper up over the bar and back
// down by it. A pivot start's launch leaves the circle along its tangent, far; its zone lies where the farthest
// flights land, from 22 to 24.5 units ahead, where the landing point changes least with the release frame (the
// tangent 45 degrees up). Each platform reaches from 14 units before its start point to 26 after it, the next one's
// beginning, so that both zones lie on it.
std::vector<LevelJump> LevelJumps(int level)
{
    std::vector<LevelJump> jumps;
    for (int j = 0; j < 6; ++j)
        jumps.push_back({40.0f * static_cast<float>(j), 1.0f + static_cast<float>((level + j) % 3),
                         level >= 2 && (level + j) % 3 == 0, (level + j) % 4 == 3 ? 0.0f : 180.0f});
    return jumps;
}

std::string LevelMarkerText(const char* side, int jump, float x, float y, float z)
{
    return core::FormatString("object Zone %s %d\nposition %.7g %.7g %.7g\nobject Zone %s %d Mesh\nparent Zone %s %d\n"
                              "scale 0.4 0.05 1.5\ncomponent MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\n"
                              "property m_Materials Zone Material\n",
                              side, jump, x, y, z, side, jump, side, jump)
        .c_str();
}

// A box that ends the attempt on contact: the collider's object carries the surface tag, its look is a child.
std::string LevelSurfaceText(const std::string& name, float x, float y, float width, float height, float depth)
{
    return core::FormatString("object %s\nposition %.7g %.7g 0\ntag %s\ncomponent BoxCollider\nproperty m_Size %.7g %.7g %.7g\n"
                              "object %s Mesh\nparent %s\nscale %.7g %.7g %.7g\ncomponent MeshFilter\nproperty m_Mesh Cube\n"
                              "component MeshRenderer\nproperty m_Materials Ground Material\n",
                              name.c_str(), x, y, KorvaGame::kSurfaceTag, width, height, depth, name.c_str(), name.c_str(), width,
                              height, depth)
        .c_str();
}

// Replaces the line of `text` that starts with `prefix` by `line` (without its newline); false when missing.
bool ReplaceContentLine(std::string& text, const std::string& prefix, const std::string& line)
{
    const size_t begin = text.find("\n" + prefix);
    if (begin == std::string::npos)
        return false;
    const size_t end = text.find('\n', begin + 1);
    text.replace(begin + 1, end - begin - 1, line);
    return true;
}
} // namespace

namespace
{
// How a generated level looks, so that each reads as its own place at a glance: the camera's sky, the ground's
// colour, the sun's colour and strength, and the props standing behind the jumps (looks only: no colliders).
struct LevelLook
{
    float sky[3];
    float ground[3];
    float sun[3];
    float sunIntensity;
    float propColour[3]; // the props' crowns, blocks or caps
    float baseColour[3]; // their trunks and plinths
    float propHeight;    // the crown's height; the trunk is half of it
    float propWidth;
};

// Levels 1 to 7: meadow, desert, snow, dusk, night, autumn and ember.
constexpr LevelLook kLevelLooks[] = {
    {{0.55f, 0.72f, 0.92f}, {0.45f, 0.66f, 0.3f}, {1, 0.92f, 0.78f}, 1.0f, {0.2f, 0.5f, 0.2f}, {0.45f, 0.3f, 0.18f}, 2.4f, 1.6f},
    {{0.9f, 0.78f, 0.55f},
     {0.82f, 0.66f, 0.42f},
     {1, 0.95f, 0.82f},
     1.2f,
     {0.35f, 0.55f, 0.3f},
     {0.7f, 0.55f, 0.35f},
     3.0f,
     0.5f},
    {{0.74f, 0.82f, 0.9f}, {0.93f, 0.95f, 0.98f}, {0.9f, 0.95f, 1}, 0.9f, {0.12f, 0.32f, 0.2f}, {0.35f, 0.25f, 0.2f}, 3.2f, 1.2f},
    {{0.45f, 0.25f, 0.42f},
     {0.38f, 0.32f, 0.48f},
     {1, 0.62f, 0.42f},
     0.85f,
     {0.8f, 0.7f, 0.6f},
     {0.5f, 0.45f, 0.45f},
     4.0f,
     0.7f},
    {{0.05f, 0.07f, 0.16f}, {0.2f, 0.26f, 0.36f}, {0.6f, 0.7f, 1}, 0.7f, {1, 0.85f, 0.4f}, {0.25f, 0.25f, 0.3f}, 0.5f, 0.5f},
    {{0.72f, 0.6f, 0.5f}, {0.62f, 0.42f, 0.22f}, {1, 0.82f, 0.6f}, 1.0f, {0.85f, 0.4f, 0.1f}, {0.4f, 0.26f, 0.16f}, 2.2f, 1.8f},
    {{0.3f, 0.1f, 0.08f}, {0.26f, 0.21f, 0.2f}, {1, 0.5f, 0.3f}, 0.9f, {0.15f, 0.12f, 0.12f}, {0.6f, 0.2f, 0.08f}, 1.6f, 2.2f},
};
static_assert(std::size(kLevelLooks) == KorvaGame::kLevelCount - 1);

// Replaces the rest of the line of `text` after `head` by `rest`; false when `head` is missing.
bool ReplaceAfter(std::string& text, const std::string& head, const std::string& rest)
{
    const size_t begin = text.find(head);
    if (begin == std::string::npos)
        return false;
    const size_t from = begin + head.size();
    text.replace(from, text.find('\n', from) - from, rest);
    return true;
}

// Inserts `lines` after the first `line` at or after `head`; false when either is missing.
bool InsertAfter(std::string& text, const std::string& head, const std::string& line, const std::string& lines)
{
    const size_t begin = text.find(head);
    const size_t at = begin == std::string::npos ? std::string::npos : text.find(line, begin);
    if (at == std::string::npos)
        return false;
    text.insert(at + line.size(), lines);
    return true;
}

// Inserts `lines` before `head`; false when it is missing.
bool InsertBefore(std::string& text, const std::string& head, const std::string& lines)
{
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return false;
    text.insert(at, lines);
    return true;
}

// Level `level`'s look written over level 0's in `out`: the materials' and the lights' values and the props, one
// on each platform's far side beside its jump and two between jumps.
bool ApplyLevelLook(int level, const std::vector<LevelJump>& jumps, std::string& out)
{
    const LevelLook& look = kLevelLooks[level - 1];
    const auto colour = [](const float* c)
    { return std::string(core::FormatString("%.7g %.7g %.7g 1", c[0], c[1], c[2]).c_str()); };
    std::string props =
        core::FormatString("asset Material Prop Material\nproperty m_Shader Korva/Colour\ncolour _Color %s\n"
                           "asset Material Prop Base Material\nproperty m_Shader Korva/Colour\ncolour _Color %s\n",
                           colour(look.propColour).c_str(), colour(look.baseColour).c_str())
            .c_str();
    for (size_t j = 0; j < jumps.size(); ++j)
        for (int k = 0; k < 3; ++k)
        {
            const float x = jumps[j].x + (k == 0 ? 6.0f : k == 1 ? -12.0f : -7.0f);
            const float z = k == 0 ? 7.0f : k == 1 ? 9.0f : 12.0f;
            const float scale = 0.8f + 0.2f * static_cast<float>((static_cast<int>(j) + k + level) % 3);
            const float base = look.propHeight * 0.5f * scale;
            const float crown = look.propHeight * scale;
            const std::string name = core::FormatString("Prop %d %d", static_cast<int>(j), k).c_str();
            props += core::FormatString("object %s\nposition %.7g %.7g %.7g\nrotation 0 %.7g 0 %.7g\n", name.c_str(), x,
                                        jumps[j].height, z, std::sin(0.3f * static_cast<float>(j + k)),
                                        std::cos(0.3f * static_cast<float>(j + k)))
                         .c_str();
            props +=
                core::FormatString("object %s Base\nparent %s\nposition 0 %.7g 0\nscale %.7g %.7g %.7g\n"
                                   "component MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\n"
                                   "property m_Materials Prop Base Material\nproperty m_LightProbeUsage 0\n",
                                   name.c_str(), name.c_str(), base * 0.5f, look.propWidth * 0.3f, base, look.propWidth * 0.3f)
                    .c_str();
            props += core::FormatString("object %s Crown\nparent %s\nposition 0 %.7g 0\nscale %.7g %.7g %.7g\n"
                                        "component MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\n"
                                        "property m_Materials Prop Material\nproperty m_LightProbeUsage 0\n",
                                        name.c_str(), name.c_str(), base + crown * 0.5f, look.propWidth, crown, look.propWidth)
                         .c_str();
        }
    const std::string sun = std::string("object ") + KorvaGame::kMainLightName + "\n";
    return ReplaceAfter(out, "asset Material Ground Material\nproperty m_Shader Korva/Colour\ncolour _Color ",
                        colour(look.ground)) &&
           InsertAfter(out, "object Main Camera\n", "component Camera\n",
                       std::string("property m_BackGroundColor ") + colour(look.sky) + "\n") &&
           InsertAfter(out, sun, "property m_Type 1\n",
                       std::string("property m_Color ") + colour(look.sun) +
                           core::FormatString("\nproperty m_Intensity %.7g\n", look.sunIntensity).c_str()) &&
           InsertBefore(out, "# The UI event system", props + "\n");
}
} // namespace

bool MakeLevelSceneDescription(int level, const std::string& levelZero, std::string& out, std::string& error)
{
    if (level < 1 || level >= KorvaGame::kLevelCount)
    {
        error = core::FormatString("there is no generated level %d", level).c_str();
        return false;
    }
    const std::vector<LevelJump> jumps = LevelJumps(level);
    std::string pivots = "field pivotStartJumps bool[]";
    std::string starts = "field jumpStartPoints vector3[]";
    std::string yaws = "field referenceYaws float[]";
    std::string geometry = "object Ground\nposition 100 -10.5 0\ntag " + std::string(KorvaGame::kSurfaceTag) +
                           "\ncomponent BoxCollider\nproperty m_Size 300 1 20\n\n";
    for (size_t j = 0; j < jumps.size(); ++j)
    {
        const LevelJump& jump = jumps[j];
        const float startY = jump.height + 4.0f;
        pivots += jump.pivotStart ? " 1" : " 0";
        starts += core::FormatString("  %.7g %.7g 0", jump.x, startY).c_str();
        yaws += core::FormatString(" %.7g", jump.referenceYaw).c_str();
        const int index = static_cast<int>(j);
        geometry += LevelSurfaceText("Platform " + std::to_string(j), jump.x + 6.0f, jump.height - 0.5f, 40.0f, 1.0f, 20.0f);
        // From level 4 on, a low wall stands on the far side of every other platform.
        if (level >= 4 && j % 2 == 1)
            geometry += LevelSurfaceText("Obstacle " + std::to_string(j), jump.x + 16.0f, jump.height + 1.0f, 0.5f, 2.0f, 4.0f);
        geometry += core::FormatString("object Bar %d\nposition %.7g %.7g 0\nobject Bar %d Mesh\nparent Bar %d\nscale 0.1 0.1 4\n"
                                       "component MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\n"
                                       "property m_Materials Bar Material\n",
                                       index, jump.x, startY + 2.05f, index, index)
                        .c_str();
        // The markers lie in the plane the jumper flies in, where the camera following it sees them at the landing.
        const float zoneLeft = jump.pivotStart ? jump.x + 22.0f : jump.x - 1.0f;
        const float zoneRight = jump.pivotStart ? jump.x + 24.5f : jump.x + 1.0f;
        geometry += LevelMarkerText("Left", index, zoneLeft, jump.height, 0.0f);
        geometry += LevelMarkerText("Right", index, zoneRight, jump.height + 2.0f, 0.0f) + "\n";
    }
    out = levelZero;
    size_t begin = 0;
    size_t end = 0;
    if (!ReplaceContentLine(out, "field pivotStartJumps ", pivots) ||
        !ReplaceContentLine(out, "field jumpStartPoints ", starts) || !ReplaceContentLine(out, "field referenceYaws ", yaws) ||
        !ReplaceContentLine(out, "field jumpCount ", "field jumpCount byte 6") ||
        !ContentSection(out, "object Ground\n", "# The UI event system", begin, end))
    {
        error = core::FormatString("level %d is made from level 0's layout and ground, which level 0 lacks", level).c_str();
        return false;
    }
    out.replace(begin, end - begin, geometry);
    if (!ApplyLevelLook(level, jumps, out))
    {
        error = core::FormatString("level %d takes its look over level 0's ground, camera and sun, which level 0 lacks", level)
                    .c_str();
        return false;
    }
    out = core::FormatString("# Level %d (build index %d), made from level 0 with its own jumps.\n", level, level + 1).c_str() +
          out;
    return true;
}
