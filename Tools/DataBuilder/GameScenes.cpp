// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's scenes in build order, each as a scene description text (SceneDescription.h). level0 is what the
// player shows first.
#include "Tools/DataBuilder/SceneDescription.h"

#include "Tools/DataBuilder/BenchmarkScenes.h"

#include <string>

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

const char kMainScene[] = R"(# The stage the player starts on.
object World

object Stage
parent World
position 0 -1 0
scale 20 1 20

# Back from the first bar and a little above it, looking down the level so the ground, the first bars and the
# jumper are in view.
object Main Camera
position 0 4 -16
rotation 0.0872 0 0 0.9962
component Camera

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
script KorvaGame.dll Korva.Game SaveDataLoader

# The first level, here until the main menu exists: six bar-start jumps over a surface that ends the attempt (the
# first run's tutorial plays jumps 0, 4 and 5).
# The level manager creates the jumper from the resource "Characters/Jumper0" for every attempt.
object Level
script KorvaGame.dll Korva.Game LevelManager
field attemptsLeft byte 3
field cameraStartPosition vector3 -3 5 -9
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
script KorvaGame.dll Korva.Game ReplayRecorder

# The camera rig carries the level's layout: each jump starts under its bar and lands between its markers.
object Camera Rig
position -3 5 -9
script KorvaGame.dll Korva.Game LevelLayout
field pivotStartJumps bool[] 0 0 0 0 0 0
field jumpStartPoints vector3[] 0 4 0  40 4 0  80 4 0  120 4 0  160 4 0  200 4 0
field referenceYaws float[] 180 180 180 180 180 180
field zoneLeftMarkers ref<GameObject>[] Zone Left 0, Zone Left 1, Zone Left 2, Zone Left 3, Zone Left 4, Zone Left 5
field zoneRightMarkers ref<GameObject>[] Zone Right 0, Zone Right 1, Zone Right 2, Zone Right 3, Zone Right 4, Zone Right 5
field jumpCount byte 6
field shadowDistance byte 60

# The sun: a white directional light of intensity 1 shining along (-0.3, -1, 0.4), normalised.
object Main Light
position 0 10 -5
rotation 0.4987523 -0.2689994 0.1662508 0.8069982
component Light
property m_Type 1

# The level's lighting: flat ambient light of 0.2, no fog and no skybox (the camera clears to its background).
asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0.2 0.2 0.2 1

object Ground
position 100 -0.5 0
tag Surface
component BoxCollider
property m_Size 300 1 20
# The ground's look, the size of its collider (a child, so the collider keeps its size).
object Ground Mesh
parent Ground
scale 300 1 20
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Ground Material

object Bar 0
position 0 6.05 0
object Bar 0 Mesh
parent Bar 0
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
object Zone Left 0
position -18 0 0
object Zone Left 0 Mesh
parent Zone Left 0
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
object Zone Right 0
position 18 2 0
object Zone Right 0 Mesh
parent Zone Right 0
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material

object Bar 1
position 40 6.05 0
object Bar 1 Mesh
parent Bar 1
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
object Zone Left 1
position 22 0 0
object Zone Left 1 Mesh
parent Zone Left 1
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
object Zone Right 1
position 58 2 0
object Zone Right 1 Mesh
parent Zone Right 1
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material

object Bar 2
position 80 6.05 0
object Bar 2 Mesh
parent Bar 2
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
object Zone Left 2
position 62 0 0
object Zone Left 2 Mesh
parent Zone Left 2
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
object Zone Right 2
position 98 2 0
object Zone Right 2 Mesh
parent Zone Right 2
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material

object Bar 3
position 120 6.05 0
object Bar 3 Mesh
parent Bar 3
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
object Zone Left 3
position 102 0 0
object Zone Left 3 Mesh
parent Zone Left 3
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
object Zone Right 3
position 138 2 0
object Zone Right 3 Mesh
parent Zone Right 3
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material

object Bar 4
position 160 6.05 0
object Bar 4 Mesh
parent Bar 4
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
object Zone Left 4
position 142 0 0
object Zone Left 4 Mesh
parent Zone Left 4
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
object Zone Right 4
position 178 2 0
object Zone Right 4 Mesh
parent Zone Right 4
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material

object Bar 5
position 200 6.05 0
object Bar 5 Mesh
parent Bar 5
scale 0.1 0.1 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Bar Material
object Zone Left 5
position 182 0 0
object Zone Left 5 Mesh
parent Zone Left 5
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material
object Zone Right 5
position 218 2 0
object Zone Right 5 Mesh
parent Zone Right 5
scale 2 0.05 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Zone Material

# The UI event system: it updates before the game's scripts, so that a touch that begins in a frame has its pointer
# and the selection it makes when the jumper tests it in the same frame.
object Event System
script KorvaUI.dll Korva.UI EventSystem
order -1000
script KorvaUI.dll Korva.UI StandaloneInputModule
field m_AllowActivationOnMobileDevice bool 1

# The HUD is an overlay canvas. Its tap button covers the whole screen, drawn transparent: a press on it selects it,
# which is the jumper's tap. The other objects are stand-ins the level manager and the jumper show, hide and place
# until the widgets they stand for are built.
object Hud
component RectTransform
component Canvas
property m_RenderMode 0
script KorvaUI.dll Korva.UI GraphicRaycaster
object Tap Button
parent Hud
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 1
field m_TintColor.g float 1
field m_TintColor.b float 1
field m_TintColor.a float 0
script KorvaUI.dll Korva.UI Button
object Start Panel
parent Hud
position -300 0 0
object Status Panel
parent Hud
object Score Label
parent Hud
object Attempts Label
parent Hud
object Landing Score Label
parent Hud
active 0
object Flip Bonus Label
parent Hud
active 0
object Turn Button
parent Hud
object First Trick Button
parent Hud
object Second Trick Button
parent Hud
object Mirror Button
parent Hud
object Button Anchor
parent Hud
position -200 0 0
object Replay Button
parent Hud
position 300 0 0
object Previous Jump Button
parent Hud
active 0
object Next Jump Button
parent Hud
active 0
object Game Over Panel
active 0
object Results Panel
active 0
object Game Over Title
parent Results Panel
object Results Score Label
parent Results Panel
object Results Best Label
parent Results Panel
object Progress Panel
active 0
object Experience Bar
parent Progress Panel
object Level Label
parent Progress Panel
object Experience Label
parent Progress Panel
object Points Label
parent Progress Panel
object Tutorial End Panel
active 0
object Hint Frame
object Hint Panel
object Hint Label
parent Hint Panel
object Tutorial State Label
parent Tutorial End Panel
object Tutorial Decoration
active 0
)";

// The objects scripts load by path. Jumper0: the ragdoll jumper. "Model" is the animated model (its bones are
// the pose bones; its Animator plays the jumper's controller), "Body" its main rigid body with the landing sensor; "Ragdoll" the inactive copy that replaces
// the model at a death, three bodies held together by character joints.
const char kResources[] = R"(# What the jumper's body parts draw with: the builder's capsule and its colour shader. Each part's look is a child
# sized like its collider.
asset Mesh Capsule
asset Shader Korva/Colour
asset Material Jumper Material
property m_Shader Korva/Colour
colour _Color 0.9 0.35 0.15 1

object Jumper0
active 0
script KorvaGame.dll Korva.Game PlayerController
field animator ref<Transform> Model
field root ref<Transform> Body
field uprightReference ref<Transform> Upright Reference
field barAnchor ref<Transform> Hands
field pinPoint ref<Transform> Pin Point
field body ref<Rigidbody> Body
field poseBones ref<Transform>[] Model, Body, Head, Feet
field ragdollBodies ref<Rigidbody>[] Pelvis, Ragdoll Head, Ragdoll Legs
field ragdollBones ref<Transform>[] Ragdoll, Pelvis, Ragdoll Head, Ragdoll Legs

object Model
parent Jumper0
component Animator

object Body
parent Model
position 0 1 0
component Rigidbody
property m_Mass 5
property m_IsKinematic 1
component BoxCollider
property m_Size 0.4 0.9 0.25
script KorvaGame.dll Korva.Game LandingSensor
field player ref<PlayerController> Jumper0

object Body Look
parent Body
scale 0.4 0.45 0.25
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Jumper Material

object Head
parent Body
position 0 0.65 0
component SphereCollider
property m_Radius 0.15

object Head Look
parent Head
scale 0.3 0.15 0.3
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Jumper Material

object Feet
parent Body
position 0 -0.5 0
tag JumperFeet
component BoxCollider
property m_Size 0.3 0.1 0.3

object Pin Point
parent Body
position 0 -0.55 0

object Upright Reference
parent Body
position 0 0.45 0

# The hands: the swing turns about them; their trigger's bounds place a landing in the zone.
object Hands
parent Body
position 0 1.05 0
component SphereCollider
property m_Radius 0.08
property m_IsTrigger 1

object Ragdoll
parent Jumper0
active 0

object Pelvis
parent Ragdoll
position 0 1 0
component Rigidbody
property m_Mass 3
property m_IsKinematic 1
component BoxCollider
property m_Size 0.4 0.9 0.25

object Pelvis Look
parent Pelvis
scale 0.4 0.45 0.25
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Jumper Material

object Ragdoll Head
parent Pelvis
position 0 0.65 0
component Rigidbody
property m_Mass 1
property m_IsKinematic 1
component SphereCollider
property m_Radius 0.15
component CharacterJoint
property m_ConnectedBody Pelvis
property m_Anchor 0 -0.15 0
property m_Axis 0 0 1
property m_SwingAxis 1 0 0

object Ragdoll Head Look
parent Ragdoll Head
scale 0.3 0.15 0.3
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Jumper Material

object Ragdoll Legs
parent Pelvis
position 0 -0.9 0
component Rigidbody
property m_Mass 2
property m_IsKinematic 1
component CapsuleCollider
property m_Radius 0.12
property m_Height 0.8
component CharacterJoint
property m_ConnectedBody Pelvis
property m_Anchor 0 0.4 0
property m_Axis 1 0 0
property m_SwingAxis 0 0 1

object Ragdoll Legs Look
parent Ragdoll Legs
scale 0.24 0.4 0.24
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Jumper Material
)";
} // namespace

const std::vector<GameResourceSource>& GetGameResources()
{
    static const std::vector<GameResourceSource> s_Resources = {{"Characters/Jumper0", "Jumper0"}};
    return s_Resources;
}

const char* GetResourcesDescription()
{
    // The jumper's pose clips and its controller go with it: the resource's dependencies are every other object of
    // the file.
    static std::string s_Description;
    // The jumper's controller plays them: it comes after them, so that its clip list names clips already made.
    s_Description = std::string(kResources) + "\n" +
                    (AreJumperPoseClipsEnabled() ? GetJumperPoseClipsDescription() + GetJumperControllerDescription() : std::string());
    // The model's Animator plays the jumper's controller when it is built.
    if (AreJumperPoseClipsEnabled())
    {
        const std::string animator = "component Animator\n";
        s_Description.insert(s_Description.find(animator) + animator.size(),
                             std::string("property m_Controller ") + kJumperControllerName + "\n");
    }
    return s_Description.c_str();
}

const std::vector<std::string>& GetGameTags()
{
    // Level objects that end an attempt on contact, and the jumper's colliders that may touch them.
    static const std::vector<std::string> s_Tags = {"Surface", "JumperFeet"};
    return s_Tags;
}

void SetSmokeTestScene(bool enabled)
{
    s_SmokeTestScene = enabled;
}

const std::vector<GameSceneSource>& GetGameScenes()
{
    // First, so that its script starts before the game's, as the tests read its lines.
    static const std::string s_MainWithSmokeTest = std::string(kSmokeTestObjects) + kMainScene;
    static std::vector<GameSceneSource> s_Scenes;
    s_Scenes = {{"Assets/Scenes/Main.korvascene", s_SmokeTestScene ? s_MainWithSmokeTest.c_str() : kMainScene}};
    // A benchmark scene stands in for the game's (the game's resources stay, nothing loads them).
    if (!GetBenchmarkSceneText().empty())
        s_Scenes = {{"Assets/Scenes/Benchmark.korvascene", GetBenchmarkSceneText().c_str()}};
    return s_Scenes;
}
