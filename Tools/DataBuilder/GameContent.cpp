// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/GameContent.h"

#include <cstddef>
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
bool MenuWidgetText(const MenuWidget& widget, std::string& out)
{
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
        out += "component CanvasRenderer\nscript KorvaUI.dll Korva.UI Image\nfield m_ReceivesRaycasts bool 0\n"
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
    const std::string shadows = "property m_Shadows.m_Type 1\n";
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
                                      {"Best Score Label", "Menu Panel", MenuWidgetKind::kLabel},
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
    // The level page's stars right of the picture, over the next-level arrow; the mode panel's beside their goals.
    for (int goal = 0; goal < KorvaGame::kGoalsPerLevel; ++goal)
    {
        const std::string number = std::to_string(goal);
        widgets.push_back({"Page Goal Star " + number, "Menu Panel", MenuWidgetKind::kStar, true,
                           590.0f + 50.0f * static_cast<float>(goal), 950, 40});
        widgets.push_back({"Panel Goal Star " + number, "Mode Panel", MenuWidgetKind::kStar, true, 368,
                           495.0f - 26.0f * static_cast<float>(goal), 24});
    }
    AddNumberedWidgets(widgets, "Goal Label", KorvaGame::kGoalsPerLevel, "Mode Panel", MenuWidgetKind::kLabel);
    // A tab button's first child is the icon the selected tab dims.
    for (int i = 0; i < kTabCount; ++i)
    {
        const std::string button = "Tab Button " + std::to_string(i);
        widgets.push_back({button, KorvaGame::kCanvasName});
        widgets.push_back({button + " Icon", button});
    }
    AddNumberedWidgets(widgets, "Trick Unlock Button", kTrickCount, "Tab Page 2", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Trick Unlock Label", kTrickCount, "Tab Page 2", MenuWidgetKind::kLabel);
    AddNumberedWidgets(widgets, "Jump Upgrade Pip", kPipCount, "Tab Page 2", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Trick Upgrade Pip", kPipCount, "Tab Page 2", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Character Button", KorvaGame::kCharacterCount, "Tab Page 3", MenuWidgetKind::kPlain);
    AddNumberedWidgets(widgets, "Character Label", KorvaGame::kCharacterCount, "Tab Page 3", MenuWidgetKind::kLabel);
    // The buttons of the button table the menu has no field for.
    for (const char* name : {"Graphics Button", "Frame Rate Button", "First Link Button", "Second Link Button"})
        widgets.push_back({name, "Tab Page 0"});
    for (const char* name : {"Leaderboard Button", "Tutorial Button"})
        widgets.push_back({name, "Tab Page 1"});
    for (const char* name : {"Play Normal Button", "Play Practice Button", "Play Shuffle Button"})
        widgets.push_back({name, "Mode Panel"});
    widgets.push_back({"Close Popup Button", "Welcome Popup"});
    // Drawn last, over everything: the splash and the overlay the first start fades (the splash from transparent in
    // and out; the overlay opaque out). The menu makes the overlay a raycast target only while the splash shows.
    widgets.push_back({"Splash Image", KorvaGame::kCanvasName, MenuWidgetKind::kImage});
    widgets.push_back({"Start Overlay", KorvaGame::kCanvasName, MenuWidgetKind::kImage});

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
        if (!MenuWidgetText(widget, out))
        {
            error = "the menu's label table has no row for " + widget.name;
            return false;
        }

    // The pictures the menu shows, drawn by the builder: a picture per level (its jumps' bars over its ground, chosen
    // by the level's index) and the sound button's two states (on, off).
    out += "# The menu's pictures.\n";
    for (int level = 0; level < KorvaGame::kLevelCount; ++level)
        out += core::FormatString("asset Sprite Level Sprite %d\ndrawing landscape %d 0.36 0.58 0.28 1\n", level, level).c_str();
    out += "asset Sprite Sound On Sprite\ndrawing speaker 0 1 1 1 1\nasset Sprite Sound Off Sprite\ndrawing speaker 1 1 1 1 1\n";
    out += "asset Sprite Goal Star Sprite\ndrawing star 0 1 0.82 0.2 1\n\n";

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
    out = core::FormatString("# Level %d (build index %d), made from level 0 with its own jumps.\n", level, level + 1).c_str() +
          out;
    return true;
}
