// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's scenes in build order, each as a scene description text (SceneDescription.h): the menu, then level 0
// (this file) and levels 1 to 7 (GameContent.h). The level tests' bundles hold level 0 alone.
#include "Tools/DataBuilder/SceneDescription.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SaveData.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/BenchmarkScenes.h"
#include "Tools/DataBuilder/GameContent.h"
#include "Tools/DataBuilder/GameWidgets.h"

namespace
{
// The test bundle's addition to the first scene: the smoke test's script reports its awakening (with the fields
// below), start, first updates and the quit.
const char kSmokeTestObjects[] = R"(object Smoke Test
script KorvaSmokeTest.dll Korva.SmokeTest SmokeTestBehaviour
field greeting string Hello from level0
field jumps int 3
field heights float[] 1.5 2.5
field settings.gravity float 9.5
field partner ref Smoke Test

)";

bool s_SmokeTestScene = false;
int s_SingleLevel = -1;
// The replay check's frames of the presses on the replay button; none: no replay check.
std::vector<int> s_ReplayPressFrames;
// A check bundle's second scene; null: none.
const char* s_SecondCheckScene = nullptr;

const char kMainScene[] = R"(# The stage the player starts on.
object World

object Stage
parent World
position 0 -1 0
scale 20 1 20

# The game's sounds. Each clip is the tone of a holder whose own source never plays: the music player's effect
# tracks (click, end of an attempt, scored landing, tap, spare) and the ambient music's two loops, which fade in
# from volume 0.
object Click Sound
component AudioSource
property m_PlayOnAwake 0
tone 1500 0.08
object End Sound
component AudioSource
property m_PlayOnAwake 0
tone 880 0.6
object Score Sound
component AudioSource
property m_PlayOnAwake 0
tone 1175 0.4
object Tap Sound
component AudioSource
property m_PlayOnAwake 0
tone 660 0.1
object Spare Sound
component AudioSource
property m_PlayOnAwake 0
tone 523 0.1
object Ambient Sound A
component AudioSource
property m_PlayOnAwake 0
tone 220 2
object Ambient Sound B
component AudioSource
property m_PlayOnAwake 0
tone 220 2
object Music
component AudioSource
property m_PlayOnAwake 0
script {Game} MusicPlayer
field clips ref<AudioClip>[] Click Sound tone, End Sound tone, Score Sound tone, Tap Sound tone, Spare Sound tone
object Ambient Music
component AudioSource
property m_PlayOnAwake 0
property m_Volume 0
property Loop 1
script {Game} AmbientMusic
field clips ref<AudioClip>[] Ambient Sound A tone, Ambient Sound B tone

# What the level's visible objects draw with: the builder's cube and its colour shader.
asset Mesh Cube
asset Shader Korva/Colour
asset Material Ground Material
property m_Shader Korva/Colour
colour _Color 0.36 0.58 0.28 1
asset Material Bar Material
property m_Shader Korva/Colour
colour _Color 0.8 0.8 0.84 1
asset Material Zone Material
property m_Shader Korva/Colour
colour _Color 0.9 0.7 0.2 1

# The game's save data: loaded from the player preferences once per run, before any game component reads it.
object Save Data
script {Game} SaveDataLoader

# The pictures of the level's buttons and results, drawn by the builder in white for the widgets to tint: the
# trick icons (no second trick, then tricks 1 to 5), the turn button's two facings (0, 180), the mirror button's
# two states (mirrored, not mirrored) and the goal star in gold.
asset Sprite No Trick Icon
drawing none 0 1 1 1 1
asset Sprite Trick Icon 1
drawing figure 1 1 1 1 1
asset Sprite Trick Icon 2
drawing figure 2 1 1 1 1
asset Sprite Trick Icon 3
drawing figure 3 1 1 1 1
asset Sprite Trick Icon 4
drawing figure 4 1 1 1 1
asset Sprite Trick Icon 5
drawing figure 5 1 1 1 1
asset Sprite Facing 0 Sprite
drawing arrow 0 1 1 1 1
asset Sprite Facing 180 Sprite
drawing arrow 1 1 1 1 1
asset Sprite Mirrored Sprite
drawing mirror 0 1 1 1 1
asset Sprite Not Mirrored Sprite
drawing mirror 1 1 1 1 1
asset Sprite Goal Star Sprite
drawing star 0 1 0.82 0.2 1
# The practice mode's jump arrows.
asset Sprite Previous Arrow Sprite
drawing arrow 1 1 1 1 1
asset Sprite Next Arrow Sprite
drawing arrow 0 1 1 1 1

# The first level, here until the main menu exists: six bar-start jumps over a surface that ends the attempt (the
# first run's tutorial plays jumps 0, 4 and 5).
# The level manager creates the jumper from the chosen character's resource ("Characters/Jumper0" to
# "Characters/Jumper8") for every attempt.
object Level
script {Game} LevelManager
field attemptsLeft byte 3
field cameraStartPosition vector3 -3 5 -9
field trickIcons ref<Sprite>[] No Trick Icon, Trick Icon 1, Trick Icon 2, Trick Icon 3, Trick Icon 4, Trick Icon 5
field turnSprites ref<Sprite>[] Facing 0 Sprite, Facing 180 Sprite
field mirrorSprites ref<Sprite>[] Mirrored Sprite, Not Mirrored Sprite
field startPanel ref<GameObject> Start Panel
field statusPanel ref<GameObject> Status Panel
field scoreLabel ref<Transform> Score Label
field attemptsLabel ref<Transform> Attempts Label
field landingScoreLabel ref<Transform> Landing Score Label
field flipBonusLabel ref<Transform> Flip Bonus Label
field turnButton ref<Transform> Turn Button
field firstTrickButton ref<Transform> First Trick Button
field secondTrickButton ref<Transform> Second Trick Button
field mirrorButton ref<Transform> Mirror Button
field gameOverPanel ref<GameObject> Game Over Panel
field hud ref<GameObject> Hud
field resultsPanel ref<GameObject> Results Panel
field previousJumpButton ref<GameObject> Previous Jump Button
field nextJumpButton ref<GameObject> Next Jump Button
field buttonAnchor ref<Transform> Button Anchor
field tutorialEndPanel ref<GameObject> Tutorial End Panel
field hintFrame ref<GameObject> Hint Frame
field replayButton ref<GameObject> Replay Button
field tutorialObject ref<GameObject> Tutorial Decoration
field tutorialLandHeight float 0
field hintPanel ref<GameObject> Hint Panel
field hintLabel ref<Transform> Hint Label
field tutorialStateLabel ref<Transform> Tutorial State Label
field gameOverTitle ref<Transform> Game Over Title
field progressPanel ref<GameObject> Progress Panel
field experienceBar ref<Transform> Experience Bar
field levelLabel ref<Transform> Level Label
field experienceLabel ref<Transform> Experience Label
field pointsLabel ref<Transform> Points Label
field resultsScoreLabel ref<Transform> Results Score Label
field resultsBestLabel ref<Transform> Results Best Label
field loadingOverlay ref<Transform> Loading Overlay
field goalStars ref<Transform>[] Goal Star 0, Goal Star 1, Goal Star 2
field goalLabels ref<Transform>[] Goal Label 0, Goal Label 1, Goal Label 2
script {Game} ReplayRecorder

# The camera rig carries the level's layout: each jump starts under its bar and lands between its markers. The left
# marker's x bounds the zone on the left and its height is the landing height; the right marker's x bounds it on the
# right and its height + 1 from above. Both lie 1 to either side of the start point, in the plane the jumper flies
# in, where the camera following the jumper sees them at the landing.
object {CameraRig}
position -3 5 -9
script {Game} LevelLayout
field pivotStartJumps bool[] 0 0 0 0 0 0
field jumpStartPoints vector3[] 0 4 0  40 4 0  80 4 0  120 4 0  160 4 0  200 4 0
field referenceYaws float[] 180 180 180 180 180 180
field zoneLeftMarkers ref<GameObject>[] Zone Left 0, Zone Left 1, Zone Left 2, Zone Left 3, Zone Left 4, Zone Left 5
field zoneRightMarkers ref<GameObject>[] Zone Right 0, Zone Right 1, Zone Right 2, Zone Right 3, Zone Right 4, Zone Right 5
field jumpCount byte 6
field shadowDistance byte 15
# The camera and its listener ride on the rig, which the level manager keeps at the jumper's offset
# (-1.889, 3.49, -2.69): the camera at the rig's origin looks back along it at the jumper. The results effect sits
# on the camera, where it filters the camera's image: a blur the level end turns on and retry turns off.
object Main Camera
parent {CameraRig}
rotation 0.3779 0.2767 -0.1194 0.8754
component Camera
component AudioListener
script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects BlurOptimized
disabled
field shader ref<Shader> Korva/Effects/BlurOptimized
asset Shader Korva/Effects/BlurOptimized

# The sun: a white directional light of intensity 1 shining along (-0.3, -1, 0.4), normalised, with soft shadows:
# the jumper's shadow on the ground shows its height. The layout's short shadow distance keeps their texels small,
# and the soft filter blends their edges. The normal bias is 0.73 texels: what a tier with cascaded shadow maps makes
# of half the default (0.2, scaled for its soft filter), the game's tiers drawing none. At 1.46, the default's, the
# shadows of limbs that touch part by a lit hairline; below, a lit gap between two parts' shadows closes off.
object {MainLight}
position 0 10 -5
rotation 0.4987523 -0.2689994 0.1662508 0.8069982
component Light
property m_Type 1
property m_Shadows.m_Type 2
property m_Shadows.m_NormalBias 0.73

# The level's lighting: flat ambient light of 0.2, no fog and no skybox (the camera clears to its background).
asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0.2 0.2 0.2 1
# The level's baked lighting: light probes the builder bakes from the ambient light and the sun's bounce off the
# ground; moving objects (the jumper, the ragdoll) take their light from them.
asset LightProbes Light Probes
asset LightmapSettings Baked Lighting
property m_LightProbes Light Probes
# A baked reflection probe around the first jump, its cube map generated by the builder (a colour per face).
asset Cubemap Reflection Cube
object Reflection Probe
position 0 5 0
component ReflectionProbe
property m_Mode 0
property m_BoxSize 20 20 20
property m_BakedTexture Reflection Cube

# The level's static objects (the ground, the bars, the zone markers) take the ambient light alone: the light
# probes carry the ground's bounce for the objects that move.
object Ground
position 100 -0.5 0
tag {Surface}
component BoxCollider
property m_Size 300 1 20
# The ground's look, the size of its collider (a child, so the collider keeps its size). It casts no shadow: the
# sun shines from above and nothing lies below it, so the sun's shadow map draws only the casters whose shadows
# show instead of filling most of its texels with the ground every frame.
object Ground Mesh
parent Ground
scale 300 1 20
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Ground Material
property m_LightProbeUsage 0
property m_CastShadows 0

object Bar 0
position 0 6.05 0
object Bar 0 Mesh
parent Bar 0
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
property m_LightProbeUsage 0
object Zone Left 0
position -1 0 0
object Zone Left 0 Mesh
parent Zone Left 0
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0
object Zone Right 0
position 1 2 0
object Zone Right 0 Mesh
parent Zone Right 0
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0

object Bar 1
position 40 6.05 0
object Bar 1 Mesh
parent Bar 1
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
property m_LightProbeUsage 0
object Zone Left 1
position 39 0 0
object Zone Left 1 Mesh
parent Zone Left 1
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0
object Zone Right 1
position 41 2 0
object Zone Right 1 Mesh
parent Zone Right 1
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0

object Bar 2
position 80 6.05 0
object Bar 2 Mesh
parent Bar 2
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
property m_LightProbeUsage 0
object Zone Left 2
position 79 0 0
object Zone Left 2 Mesh
parent Zone Left 2
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0
object Zone Right 2
position 81 2 0
object Zone Right 2 Mesh
parent Zone Right 2
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0

object Bar 3
position 120 6.05 0
object Bar 3 Mesh
parent Bar 3
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
property m_LightProbeUsage 0
object Zone Left 3
position 119 0 0
object Zone Left 3 Mesh
parent Zone Left 3
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0
object Zone Right 3
position 121 2 0
object Zone Right 3 Mesh
parent Zone Right 3
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0

object Bar 4
position 160 6.05 0
object Bar 4 Mesh
parent Bar 4
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
property m_LightProbeUsage 0
object Zone Left 4
position 159 0 0
object Zone Left 4 Mesh
parent Zone Left 4
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0
object Zone Right 4
position 161 2 0
object Zone Right 4 Mesh
parent Zone Right 4
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0

object Bar 5
position 200 6.05 0
object Bar 5 Mesh
parent Bar 5
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
property m_LightProbeUsage 0
object Zone Left 5
position 199 0 0
object Zone Left 5 Mesh
parent Zone Left 5
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0
object Zone Right 5
position 201 2 0
object Zone Right 5 Mesh
parent Zone Right 5
scale 0.4 0.05 1.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
property m_LightProbeUsage 0

# The UI event system: it updates before the game's scripts, so that a touch that begins in a frame has its pointer
# and the selection it makes when the jumper tests it in the same frame.
object Event System
script KorvaUI.dll Korva.UI EventSystem
order -1000
script KorvaUI.dll Korva.UI StandaloneInputModule
field m_AllowActivationOnMobileDevice bool 1

)";

// The level's canvases. The tap button covers the whole screen, transparent (so culled from drawing), on an overlay
// canvas of its own under the others: a press on it selects it, which is the jumper's tap, also while the tutorial
// hides the HUD. The HUD is an overlay canvas over it; the buttons drawn there (GameWidgets.cpp) select themselves
// instead, so a press there is no tap; its labels take no raycasts. The start panel and the button anchor are the
// places the jumper moves the option buttons to. The panels the level end, the tutorial and the menu fade show lie
// on a third canvas drawn over the HUD (which the level end hides).
std::string LevelCanvasText()
{
    static constexpr float kPanelShade[] = {0, 0, 0, 0.6f};
    static constexpr float kHintShade[] = {0.2f, 0.2f, 0.2f, 1};
    static constexpr float kOverlay[] = {0, 0, 0, 0};
    static constexpr float kBar[] = {0.2f, 0.8f, 0.3f, 1};
    static constexpr float kStar[] = {1, 1, 1, 0.16f};
    static constexpr float kTitle[] = {1, 0.82f, 0.2f, 1};
    std::string text = R"(# The tap button's canvas, drawn first, under the HUD.
object Tap Canvas
component RectTransform
component Canvas
property m_RenderMode 0
property m_SortingOrder -1
script KorvaUI.dll Korva.UI GraphicRaycaster
object Tap Button
parent Tap Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0
component CanvasRenderer
)";
    text += kCullTransparentMeshLine;
    text += R"(script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 1
field m_TintColor.g float 1
field m_TintColor.b float 1
field m_TintColor.a float 0
script KorvaUI.dll Korva.UI Button

# The HUD: the score and attempts, the option buttons.
object Hud
component RectTransform
component Canvas
property m_RenderMode 0
script KorvaUI.dll Korva.UI GraphicRaycaster
object Start Panel
parent Hud
position -300 0 0
object Status Panel
parent Hud
object Button Anchor
parent Hud
position -200 0 0

)";
    text += GameLabelText("Score Label", "Hud", 16, 1254, 340, 64, 40, "0");
    text += GameLabelText("Attempts Label", "Hud", 600, 1254, 140, 64, 40, "3");
    text += GameLabelText("Landing Score Label", "Hud", 175, 1100, 400, 64, 40, "0", false);
    text += GameLabelText("Flip Bonus Label", "Hud", 175, 1030, 400, 64, 32, "0", false);
    text += GameButtonsText(GameScreen::kLevel, "Hud");
    text += "# The end of a level, the tutorial's panels and the menu fade.\nobject Panels\ncomponent RectTransform\ncomponent "
            "Canvas\n"
            "property m_RenderMode 0\nproperty m_SortingOrder 1\nscript KorvaUI.dll Korva.UI GraphicRaycaster\n\n";
    text += GamePanelText("Results Panel", "Panels", kPanelShade, false);
    text += GameLabelText("Game Over Title", "Results Panel", 75, 1100, 600, 80, 48, "");
    text += GameLabelText("Results Score Label", "Results Panel", 75, 1000, 600, 64, 40, "0");
    text += GameLabelText("Results Best Label", "Results Panel", 75, 920, 600, 64, 40, "0");
    for (int goal = 0; goal < 3; ++goal)
    {
        text += GameImageText("Goal Star " + std::to_string(goal), "Results Panel", 91, static_cast<float>(810 - 80 * goal), 48,
                              48, kStar, false, true, "Goal Star Sprite");
        text += GameLabelText("Goal Label " + std::to_string(goal), "Results Panel", 160, static_cast<float>(800 - 80 * goal),
                              520, 64, 32, "");
    }
    text += GameButtonsText(GameScreen::kLevel, "Results Panel");
    text += GamePanelText("Game Over Panel", "Panels", kPanelShade, false);
    text += GameCentredLabelText("Game Over Panel Title", "Game Over Panel", 75, 1000, 600, 120, 72, "Game Over", kTitle);
    text += GameButtonsText(GameScreen::kLevel, "Game Over Panel");
    text += GamePanelText("Progress Panel", "Panels", nullptr, false);
    text += GameImageText("Experience Bar", "Progress Panel", 75, 528, 600, 24, kBar);
    text += GameLabelText("Level Label", "Progress Panel", 75, 580, 200, 56, 32, "");
    text += GameLabelText("Experience Label", "Progress Panel", 275, 580, 200, 56, 32, "");
    text += GameLabelText("Points Label", "Progress Panel", 475, 580, 200, 56, 32, "");
    text += GamePanelText("Tutorial End Panel", "Panels", kPanelShade, false);
    text += GameLabelText("Tutorial State Label", "Tutorial End Panel", 75, 700, 600, 80, 40, "");
    text += GameButtonsText(GameScreen::kLevel, "Tutorial End Panel");
    // The tutorial shows the hint below the jumper; it lets taps through to the tap button (no raycasts): the
    // tutorial's jumper waits for them.
    text += GamePanelText("Hint Frame", "Panels", nullptr, false);
    text += GameImageText("Hint Panel", "Panels", 25, 224, 700, 160, kHintShade, false, false);
    text += GameLabelText("Hint Label", "Hint Panel", 20, 20, 660, 120, 32, "");
    text += "object Tutorial Decoration\nactive 0\n\n";
    // Drawn last, over everything; the menu fade raises its alpha.
    text += GamePanelText("Loading Overlay", "Panels", kOverlay, false);
    return text;
}

// The objects scripts load by path: the builder's capsule and its colour shader, which the jumpers' looks draw with
// (each part's look is a child sized like its collider), then the nine characters (JumperPrefabText).
const char kResources[] = R"(asset Mesh Capsule
asset Shader Korva/Colour
)";

static_assert(std::size(kCharacterColours) == KorvaGame::kCharacterCount);

// One bone of the jumper: the same bone in the animated model and in the ragdoll copy.
struct JumperBone
{
    const char* name;   // the model's bone; the ragdoll's is "Ragdoll " + name, except the top and the pelvis
    const char* parent; // the model's parent bone
    float position[3];  // local position
    // The ragdoll's body: its collider ("box X Y Z", "sphere R" or "capsule R H"), its mass and the bone whose
    // body its joint holds on to; no collider: a bone without a body.
    const char* collider;
    float mass;
    const char* jointTo;
};

// The 21 bones in slot order, each after its parent: slot 0 the model's top (placed at the start and turned to
// the jump's yaw), slot 1 the body the replay samples. The head and the feet hang off the body directly. The pose
// clips turn the spine, the upper arms and the legs, which carry no collider. Eleven of the ragdoll's bones carry
// bodies. Positions are given as the jumper stands upright; the body's bone is turned half a turn about z (see
// BonePositionText), so its descendants are written in that turned frame.
const JumperBone kJumperBones[] = {
    {"Model", nullptr, {0, 0, 0}, nullptr, 0, nullptr},
    {"Body", "Model", {0, 1, 0}, "box 0.4 0.45 0.25", 3, nullptr},
    {"Head", "Body", {0, 0.65f, 0}, "sphere 0.15", 1, "Chest"},
    {"Feet", "Body", {0, -0.5f, 0}, nullptr, 0, nullptr},
    {"Spine", "Body", {0, 0.1f, 0}, nullptr, 0, nullptr},
    {"Chest", "Spine", {0, 0.2f, 0}, "box 0.38 0.3 0.24", 2, "Body"},
    {"Neck", "Chest", {0, 0.2f, 0}, nullptr, 0, nullptr},
    {"Left Shoulder", "Body", {-0.22f, 0.35f, 0}, nullptr, 0, nullptr},
    {"Left Upper Arm", "Left Shoulder", {0, 0.15f, 0}, "capsule 0.05 0.3", 0.5f, "Chest"},
    {"Left Lower Arm", "Left Upper Arm", {0, 0.3f, 0}, "capsule 0.045 0.3", 0.4f, "Left Upper Arm"},
    {"Left Hand", "Left Lower Arm", {0, 0.2f, 0}, nullptr, 0, nullptr},
    {"Right Shoulder", "Body", {0.22f, 0.35f, 0}, nullptr, 0, nullptr},
    {"Right Upper Arm", "Right Shoulder", {0, 0.15f, 0}, "capsule 0.05 0.3", 0.5f, "Chest"},
    {"Right Lower Arm", "Right Upper Arm", {0, 0.3f, 0}, "capsule 0.045 0.3", 0.4f, "Right Upper Arm"},
    {"Right Hand", "Right Lower Arm", {0, 0.2f, 0}, nullptr, 0, nullptr},
    {"Left Upper Leg", "Body", {-0.1f, -0.45f, 0}, "capsule 0.07 0.4", 1, "Body"},
    {"Left Lower Leg", "Left Upper Leg", {0, -0.4f, 0}, "capsule 0.06 0.4", 0.8f, "Left Upper Leg"},
    {"Left Foot", "Left Lower Leg", {0, -0.25f, 0}, nullptr, 0, nullptr},
    {"Right Upper Leg", "Body", {0.1f, -0.45f, 0}, "capsule 0.07 0.4", 1, "Body"},
    {"Right Lower Leg", "Right Upper Leg", {0, -0.4f, 0}, "capsule 0.06 0.4", 0.8f, "Right Upper Leg"},
    {"Right Foot", "Right Lower Leg", {0, -0.25f, 0}, nullptr, 0, nullptr},
};
static_assert(std::size(kJumperBones) == KorvaGame::PlayerController::kBoneSlots);

// The looks of the model's neck and limbs (the body's look is its torso): a capsule (2 high, 1 across) scaled to the
// part, a child of its bone placed halfway to the next bone, so that the pose clips move the figure's parts.
struct JumperBoneLook
{
    const char* bone;
    float position[3];
    float scale[3];
};

const JumperBoneLook kJumperBoneLooks[] = {
    {"Neck", {0, 0, 0}, {0.12f, 0.09f, 0.12f}},
    {"Left Shoulder", {0.03f, 0.02f, 0}, {0.15f, 0.08f, 0.15f}},
    {"Right Shoulder", {-0.03f, 0.02f, 0}, {0.15f, 0.08f, 0.15f}},
    {"Left Upper Arm", {0, 0.15f, 0}, {0.12f, 0.21f, 0.12f}},
    {"Left Lower Arm", {0, 0.1f, 0}, {0.11f, 0.16f, 0.11f}},
    {"Right Upper Arm", {0, 0.15f, 0}, {0.12f, 0.21f, 0.12f}},
    {"Right Lower Arm", {0, 0.1f, 0}, {0.11f, 0.16f, 0.11f}},
    {"Left Upper Leg", {0, -0.2f, 0}, {0.14f, 0.27f, 0.14f}},
    {"Left Lower Leg", {0, -0.13f, 0}, {0.12f, 0.2f, 0.12f}},
    {"Right Upper Leg", {0, -0.2f, 0}, {0.14f, 0.27f, 0.14f}},
    {"Right Lower Leg", {0, -0.13f, 0}, {0.12f, 0.2f, 0.12f}},
};

// The look object of the model's bone `bone`, or nothing for a bone without one. Every bone with a look lies below
// the body, whose frame is turned half a turn about z (BonePositionText): the look's x and y are negated in it too.
std::string JumperBoneLookText(const std::string& bone)
{
    for (const JumperBoneLook& look : kJumperBoneLooks)
        if (bone == look.bone)
            return core::FormatString("\nobject %s Look\nparent %s\nposition %.7g %.7g %.7g\nscale %.7g %.7g %.7g\n"
                                      "component MeshFilter\nproperty m_Mesh Capsule\ncomponent MeshRenderer\n"
                                      "property m_Materials {Look}\n",
                                      look.bone, look.bone, -look.position[0] + 0.0f, -look.position[1] + 0.0f, look.position[2],
                                      look.scale[0], look.scale[1], look.scale[2])
                .c_str();
    return {};
}

// The body's bone is turned half a turn about z: its up axis points to the feet, so the launch, which pushes the body
// along its down axis, sends a jumper hanging from the bar up over it, and the body's turn from its catch on is the
// simulation's own. Every bone below the body has its position in that frame: x and y negated.
constexpr char kBodyBoneRotation[] = "rotation 0 0 1 0\n";

std::string BonePositionText(const JumperBone& bone)
{
    const bool belowBody = bone.parent != nullptr && std::strcmp(bone.parent, "Model") != 0;
    const float sign = belowBody ? -1.0f : 1.0f;
    return core::FormatString("position %.7g %.7g %.7g\n", sign * bone.position[0] + 0.0f, sign * bone.position[1] + 0.0f,
                              bone.position[2])
               .c_str() +
           std::string(std::strcmp(bone.name, "Body") == 0 ? kBodyBoneRotation : "");
}

std::string RagdollBoneName(const std::string& bone)
{
    if (bone == "Model")
        return "Ragdoll";
    if (bone == "Body")
        return "Pelvis";
    return "Ragdoll " + bone;
}

// Character `character`'s prefab "Jumper<character>" with its material: the jumper's script on the top object;
// "Model", the animated model (its bones are the pose bones, its Animator plays the jumper's controller), whose
// "Body" is the main rigid body with the landing sensor, the contact-tagged feet, the pin point, the upright
// reference and the hands; "Ragdoll", the inactive copy that replaces the model at a death, eleven bodies held
// together by character joints. Every character has the same objects by the same names, skeleton and physics; only
// the material's colour differs.
std::string JumperPrefabText(int character)
{
    std::string poseBones;
    std::string ragdollBones;
    std::string ragdollBodies;
    std::string ragdoll;
    for (const JumperBone& bone : kJumperBones)
    {
        const std::string ragdollName = RagdollBoneName(bone.name);
        poseBones += std::string(poseBones.empty() ? "" : ", ") + bone.name;
        ragdollBones += (ragdollBones.empty() ? "" : ", ") + ragdollName;
        ragdoll +=
            "\nobject " + ragdollName + "\nparent " + (bone.parent != nullptr ? RagdollBoneName(bone.parent) : "{Jumper}") + "\n";
        ragdoll += BonePositionText(bone);
        if (bone.parent == nullptr)
            ragdoll += "active 0\n";
        if (bone.collider == nullptr)
            continue;
        ragdollBodies += (ragdollBodies.empty() ? "" : ", ") + ragdollName;
        ragdoll += core::FormatString("component Rigidbody\nproperty m_Mass %.7g\nproperty m_IsKinematic 1\n", bone.mass).c_str();
        float size[3] = {0, 0, 0};
        if (std::sscanf(bone.collider, "box %f %f %f", &size[0], &size[1], &size[2]) == 3)
            ragdoll +=
                core::FormatString("component BoxCollider\nproperty m_Size %.7g %.7g %.7g\n", size[0], size[1], size[2]).c_str();
        else if (std::sscanf(bone.collider, "sphere %f", &size[0]) == 1)
            ragdoll += core::FormatString("component SphereCollider\nproperty m_Radius %.7g\n", size[0]).c_str();
        else if (std::sscanf(bone.collider, "capsule %f %f", &size[0], &size[1]) == 2)
            ragdoll += core::FormatString("component CapsuleCollider\nproperty m_Radius %.7g\nproperty m_Height %.7g\n", size[0],
                                          size[1])
                           .c_str();
        if (bone.jointTo != nullptr)
            ragdoll += "component CharacterJoint\nproperty m_ConnectedBody " + RagdollBoneName(bone.jointTo) +
                       "\nproperty m_Axis 1 0 0\nproperty m_SwingAxis 0 0 1\n";
        // The body's look fills its collider: the capsule mesh (2 high, 1 across) scaled to the box, to the sphere's
        // diameter, or to the capsule's diameter and height.
        const bool sphere = size[1] == 0.0f;
        const bool capsule = !sphere && size[2] == 0.0f;
        const float across = sphere || capsule ? 2.0f * size[0] : size[0];
        const float look[3] = {across, sphere ? size[0] : size[1] * 0.5f, sphere || capsule ? across : size[2]};
        ragdoll += "\nobject " + ragdollName + " Look\nparent " + ragdollName + "\n";
        ragdoll += core::FormatString("scale %.7g %.7g %.7g\n", look[0], look[1], look[2]).c_str();
        ragdoll += "component MeshFilter\nproperty m_Mesh Capsule\ncomponent MeshRenderer\nproperty m_Materials {Look}\n";
    }
    std::string model = R"(
prefab {Jumper}
active 0
script {Game} PlayerController
field animator ref<Transform> Model
field root ref<Transform> Body
field uprightReference ref<Transform> Upright Reference
field barAnchor ref<Transform> Hands
field pinPoint ref<Transform> Pin Point
field body ref<Rigidbody> Body
field poseBones ref<Transform>[] {PoseBones}
field ragdollBodies ref<Rigidbody>[] {RagdollBodies}
field ragdollBones ref<Transform>[] {RagdollBones}

object Model
parent {Jumper}
component Animator

object Body
parent Model
position 0 1 0
rotation 0 0 1 0
component Rigidbody
property m_Mass 5
property m_IsKinematic 1
component BoxCollider
property m_Size 0.4 0.9 0.25
script {Game} LandingSensor
field player ref<PlayerController> {Jumper}

object Body Look
parent Body
scale 0.4 0.45 0.25
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials {Look}

object Head
parent Body
position 0 -0.65 0
component SphereCollider
property m_Radius 0.15

object Head Look
parent Head
scale 0.36 0.18 0.36
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials {Look}

# The feet's collider reaches down the legs, 0.65 below the body's box: a fall touches the ground with the feet some
# physics steps before the body, also at the speed of a long fall.
object Feet
parent Body
position 0 0.5 0
tag {Feet}
component BoxCollider
property m_Size 0.3 0.6 0.3
property m_Center 0 0.3 0

# A point of the body 1 unit above the pin point: a landing is upright while it stands over the feet.
object Upright Reference
parent Body
position 0 0.1 0

# The hands: the swing turns about them; their trigger's bounds place a landing in the zone.
object Hands
parent Body
position 0 -1.05 0
component SphereCollider
property m_Radius 0.08
property m_IsTrigger 1
)";
    // The model's other bones: transforms (the body's colliders stand for them), the neck and the limbs with looks
    // of their own.
    for (const JumperBone& bone : kJumperBones)
    {
        const std::string name = bone.name;
        if (name == "Model" || name == "Body" || name == "Head" || name == "Feet")
            continue;
        model += "\nobject " + name + "\nparent " + bone.parent + "\n";
        model += BonePositionText(bone);
        model += JumperBoneLookText(name);
    }
    // The pin point hangs off the spine at the soles, where the feet's collider and the legs end: a landing pins it
    // onto the surface, so the landed figure stands on its feet. The catch pose, which bends the spine, moves it, and
    // the jumper swings from where the catch holds it.
    model += "\nobject Pin Point\nparent Spine\nposition 0 1.2 0\n";
    model.replace(model.find("{PoseBones}"), 11, poseBones);
    model.replace(model.find("{RagdollBodies}"), 15, ragdollBodies);
    model.replace(model.find("{RagdollBones}"), 14, ragdollBones);
    std::string text = model + ragdoll;
    const std::string jumper = "Jumper" + std::to_string(character);
    const std::string look = "Jumper Material " + std::to_string(character);
    for (const auto& [placeholder, value] : {std::pair<std::string, std::string>{"{Jumper}", jumper}, {"{Look}", look}})
        for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    const float* colour = kCharacterColours[character];
    return core::FormatString("asset Material %s\nproperty m_Shader Korva/Colour\ncolour _Color %.7g %.7g %.7g 1\n", look.c_str(),
                              colour[0], colour[1], colour[2])
               .c_str() +
           text;
}

// The game's literals in a scene text, from the game's headers: "{Game}" the assembly and namespace of its
// scripts, "{Surface}" and "{Feet}" its tags, "{CameraRig}" and "{MainLight}" the objects it finds by name.
std::string ExpandGameLiterals(std::string text)
{
    const std::pair<const char*, std::string> literals[] = {
        {"{Game}", std::string(KorvaGame::kGameAssembly) + " " + KorvaGame::kGameNamespace},
        {"{Surface}", KorvaGame::kSurfaceTag},
        {"{Feet}", KorvaGame::kContactTag},
        {"{CameraRig}", KorvaGame::kCameraRigName},
        {"{MainLight}", KorvaGame::kMainLightName},
    };
    for (const auto& [placeholder, value] : literals)
        for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
            text.replace(at, std::strlen(placeholder), value);
    return text;
}
} // namespace

const std::vector<GameResourceSource>& GetGameResources()
{
    // The characters at the prefab prefix and their index.
    static const std::vector<std::pair<std::string, std::string>> s_Names = []
    {
        std::vector<std::pair<std::string, std::string>> names;
        for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
            names.emplace_back(KorvaGame::kCharacterPrefabPrefix + std::to_string(character),
                               "Jumper" + std::to_string(character));
        return names;
    }();
    static const std::vector<GameResourceSource> s_Resources = []
    {
        std::vector<GameResourceSource> resources;
        for (const auto& [path, root] : s_Names)
            resources.push_back({path.c_str(), root.c_str()});
        return resources;
    }();
    return s_Resources;
}

const char* GetResourcesDescription()
{
    // The jumpers' pose clips and their controller go with every character: a character's dependencies are the
    // file's assets and its own objects.
    static std::string s_Description;
    // The jumper's controller plays them: it comes after them, so that its clip list names clips already made.
    s_Description = kResources;
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
        s_Description += ExpandGameLiterals(JumperPrefabText(character)) + "\n";
    s_Description +=
        AreJumperPoseClipsEnabled() ? GetJumperPoseClipsDescription() + GetJumperControllerDescription() : std::string();
    // The model's Animator plays the jumper's controller when it is built. The game places the model itself: the
    // clips' root curves are taken as root motion (none), so they never move it.
    if (AreJumperPoseClipsEnabled())
    {
        const std::string animator = "component Animator\n";
        const std::string controller =
            std::string("property m_Controller ") + kJumperControllerName + "\nproperty m_ApplyRootMotion 1\n";
        for (size_t at = s_Description.find(animator); at != std::string::npos; at = s_Description.find(animator, at + 1))
            s_Description.insert(at + animator.size(), controller);
    }
    return s_Description.c_str();
}

const std::vector<std::string>& GetGameTags()
{
    // Level objects that end an attempt on contact, and the jumper's colliders that may touch them.
    static const std::vector<std::string> s_Tags = {KorvaGame::kSurfaceTag, KorvaGame::kContactTag};
    return s_Tags;
}

std::string GetFirstLevelObjectsDescription()
{
    return ExpandGameLiterals(kMainScene);
}

std::string GetJumperDescription(int character)
{
    return ExpandGameLiterals(JumperPrefabText(character));
}

void SetSmokeTestScene(bool enabled)
{
    s_SmokeTestScene = enabled;
}

void SetSingleLevelScene(int level)
{
    s_SingleLevel = level;
}

void SetSecondCheckScene(const char* sceneText)
{
    s_SecondCheckScene = sceneText;
}

void SetReplayCheckScene(const std::vector<int>& pressFrames)
{
    s_ReplayPressFrames = pressFrames;
}

const std::vector<GameSceneSource>& GetGameScenes()
{
    // First, so that its script starts before the game's, as the tests read its lines.
    static const std::string s_Main = ExpandGameLiterals(std::string(kMainScene) + LevelCanvasText());
    static const std::string s_MainWithSmokeTest = std::string(kSmokeTestObjects) + s_Main;
    // The menu and levels 1 to 7 are made from level 0's description; a failure leaves them out of the list and
    // is reported by the builder's read-back of the list (the scene count).
    static std::string s_Menu;
    static std::vector<std::string> s_Levels;
    static std::vector<std::string> s_LevelPaths;
    static std::string s_ContentError;
    if (s_Menu.empty() && s_ContentError.empty())
    {
        bool made = MakeMenuSceneDescription(s_Main, s_Menu, s_ContentError);
        for (int level = 1; made && level < KorvaGame::kLevelCount; ++level)
        {
            s_Levels.emplace_back();
            s_LevelPaths.push_back(core::FormatString("Assets/Scenes/Level%d.korvascene", level).c_str());
            made = MakeLevelSceneDescription(level, s_Main, s_Levels.back(), s_ContentError);
        }
        if (!made)
        {
            s_Menu.clear();
            s_Levels.clear();
        }
    }
    static std::string s_MainWithReplayPress;
    static std::vector<GameSceneSource> s_Scenes;
    const char* levelZero = s_SmokeTestScene ? s_MainWithSmokeTest.c_str() : s_Main.c_str();
    if (s_SingleLevel >= 1 && static_cast<size_t>(s_SingleLevel) <= s_Levels.size() && !s_SmokeTestScene)
        s_Scenes = {{s_LevelPaths[static_cast<size_t>(s_SingleLevel - 1)].c_str(),
                     s_Levels[static_cast<size_t>(s_SingleLevel - 1)].c_str()}};
    else if (s_SingleLevel >= 0 || s_SmokeTestScene || s_Menu.empty())
    {
        s_Scenes = {{"Assets/Scenes/Main.korvascene", levelZero}};
        if (s_SecondCheckScene != nullptr)
            s_Scenes.push_back({"Assets/Scenes/CheckSecond.korvascene", s_SecondCheckScene});
    }
    else
    {
        // The menu at build index 0, level i at i + 1.
        s_Scenes = {{"Assets/Scenes/Menu.korvascene", s_Menu.c_str()}, {"Assets/Scenes/Main.korvascene", levelZero}};
        for (size_t level = 0; level < s_Levels.size(); ++level)
            s_Scenes.push_back({s_LevelPaths[level].c_str(), s_Levels[level].c_str()});
    }
    // The replay check: level 0 alone, with the script that presses the replay button.
    if (!s_ReplayPressFrames.empty())
    {
        s_MainWithReplayPress =
            s_Main +
            "\nobject Replay Press\nscript KorvaSmokeTest.dll Korva.SmokeTest ReplayButtonPress\nfield pressFrames int[]";
        for (int frame : s_ReplayPressFrames)
            s_MainWithReplayPress += " " + std::to_string(frame);
        s_MainWithReplayPress += "\nfield level ref<GameObject> Level\n";
        s_Scenes = {{"Assets/Scenes/Main.korvascene", s_MainWithReplayPress.c_str()}};
    }
    // A benchmark scene stands in for the game's (the game's resources stay, nothing loads them).
    if (!GetBenchmarkSceneText().empty())
        s_Scenes = {{"Assets/Scenes/Benchmark.korvascene", GetBenchmarkSceneText().c_str()}};
    return s_Scenes;
}
