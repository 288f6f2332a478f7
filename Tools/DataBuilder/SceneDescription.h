// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's scenes as the data builder reads them: one small text per scene, parsed into game objects with
// their transforms and components, then written as a level file through the engine's own serialization.
//
// Text form, one statement per line; "#" starts a comment, blank lines and indentation are ignored:
//   object NAME          a new game object (NAME is the rest of the line); the lines below describe it
//   prefab NAME          a new root game object that opens a prefab: the objects described after it, up to the next
//                        prefab line, are known as "NAME/<their name>", so that several prefabs of a file may each
//                        hold objects of the same names. Inside it, a parent, a ref field's object or a property's
//                        reference names the prefab's own object of that name when there is one, else the file's
//                        object or asset of that name
//   parent NAME          its transform's parent: an object described above
//   position X Y Z       local position (default 0 0 0)
//   rotation X Y Z W     local rotation quaternion (default 0 0 0 1)
//   scale X Y Z          local scale (default 1 1 1)
//   active 0|1           whether the object is active (default 1)
//   layer N              its layer, 0 to 31 (default 0)
//   tag NAME             its tag: "Untagged" or one of the game's tags (GetGameTags; default Untagged)
//   component CLASS      a component of a registered class added after the transform; "component RectTransform"
//                        makes the object's transform a rect transform instead
//   property NAME VALUE...
//                        a serialized field of the last component (or of the asset) by its stored name, dotted
//                        for a field inside another ("m_LowTwistLimit.limit"). The values fill the field's
//                        numbers in stored order (a Vector3f takes three, a bool or byte 0 or 1 ...); a
//                        reference field takes the rest of the line: an object of this scene (its component of
//                        the reference's class, or the game object) or an asset of this scene.
//   asset CLASS NAME     an asset object of a registered class written with the scene (a physic material ...),
//                        named NAME; only property and colour lines may follow it. The builder makes some by code:
//                        "Mesh Cube" (a unit cube), "Mesh Capsule" (radius 0.5, height 2), "Mesh Quad" (the unit
//                        square (0, 0)-(1, 1) in x-y), "Mesh CompressionCheck" (a test mesh with every vertex
//                        channel and bone weights; "property m_MeshCompression N" stores it compressed at level
//                        N, 1 to 3), "Shader Korva/Colour" (the game's colour shader, property
//                        "_Color"), "Shader UI/Default" (the canvas's default shader), the image effects' shaders
//                        (EffectShaders.h) and textures (EffectTextures.h)
//   colour NAME R G B A  a colour property of the last asset, a Material ("colour _Color 1 0 0 1")
//   drawing SHAPE SEED R G B A
//                        the picture of the last "asset Sprite NAME", drawn by code into a texture written with it
//                        as "NAME Texture" (SpriteDrawings.h: the shapes, SEED 0 to 255, the colour 0 to 1); a
//                        sprite asset needs one
//   samplerate, range, loop, key
//                        the curves and settings of an "asset AnimationClip NAME" (AnimationClipWriter.h)
//   parameter, clips, layer, state, transition, anystate
//                        the parameters, clips, layers, states and transitions of an "asset AnimatorController
//                        NAME" (AnimatorControllerWriter.h)
//   tone HZ SECONDS      the clip of the object's AudioSource: a sine tone of HZ (below 11025) lasting SECONDS (at
//                        most 10), written into the level's sound file as 16-bit PCM at 22050 Hz; ref<AudioClip>
//                        fields name it "<object> tone"
//   script ASSEMBLY NAMESPACE CLASS
//                        a script component of the managed class (NAMESPACE "-" for none), its script asset
//                        written into the same level
//   order N              the execution order of the last script's class (its script asset; -32000 to 32000,
//                        default 0): lower orders update first in every frame
//   disabled             the last script component starts disabled
//   field NAME TYPE VALUE...
//                        a serialized field of the last script component, stored with the component and read
//                        into the script instance by name when the level loads. TYPE is int, byte (0 to 255),
//                        float, bool (0|1), vector3 (three numbers), string (the rest of the line, may be empty),
//                        int[], float[], bool[] (any count of values), vector3[] (three numbers each), ref (the
//                        rest of the line names an object of this scene: a reference to its first script
//                        component, or to the game object when it has none), ref<CLASS> (the named object's
//                        component of the engine or script class CLASS, or with GameObject the object itself)
//                        or ref<CLASS>[] (object names separated by commas); "builtin:NAME" names an object of
//                        the built-in resources file by its resource name (the font "Arial.ttf"). A NAME with dots
//                        ("settings.gravity") is a field of a nested serializable class.
//   listener EVENT OBJECT, CLASS, METHOD[, TYPE VALUE]
//                        a persistent listener of the last script component's event field EVENT (a button's
//                        "onClick"): the click calls METHOD of OBJECT's component of class CLASS (a script or
//                        engine class, or GameObject), without an argument or with the stored argument VALUE of
//                        TYPE int, float, string or bool. Listeners of one event are called in line order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/DataBuilder/AnimationClipWriter.h"
#include "Tools/DataBuilder/AnimatorControllerWriter.h"
#include "Tools/DataBuilder/SpriteDrawings.h"

struct SceneFieldDescription
{
    std::string name; // dotted for fields of nested classes
    std::string type; // int, float, bool, string, int[], float[], ref
    std::vector<std::string> values;
};

// A listener line becomes the field EVENT of type kSceneListenerType, five values per listener: object, class,
// method, argument type ("none", int, float, string, bool) and argument text.
inline constexpr char kSceneListenerType[] = "listener[]";
inline constexpr size_t kSceneListenerValues = 5;

struct SceneScriptDescription
{
    std::string assembly;
    std::string nameSpace;
    std::string className;
    int32_t executionOrder = 0; // of the class's script asset
    bool enabled = true;
    std::vector<SceneFieldDescription> fields;
};

// One "property" line: a stored field of an engine component or asset.
struct ScenePropertyDescription
{
    int component = -1;              // index into the object's components; -1: the asset itself
    std::string name;                // dotted for fields inside fields
    std::vector<std::string> values; // the numbers, or (for a reference) the rest of the line as one value
    std::string text;                // the whole value text
};

// One "colour" line: a colour property of a material asset.
struct SceneColourDescription
{
    std::string name;
    float value[4] = {0, 0, 0, 0};
};

// One "texture" line: a texture property of a material asset, naming a texture asset of the scene.
struct SceneTextureDescription
{
    std::string name;
    std::string asset;
};

struct SceneObjectDescription
{
    std::string name;       // unique in the file: "PREFAB/NAME" for an object inside a prefab
    std::string objectName; // the name the object is written with, when it differs from `name`
    std::string prefab;     // the prefab it is described in (empty: none)
    std::string assetClass; // not empty: an asset of this class instead of a game object
    std::string tag;        // empty: untagged
    std::string parent;     // empty: a root; unique in the file like `name`
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
    bool active = true;
    uint32_t layer = 0;
    std::vector<std::string> components;
    float toneFrequency = 0; // with toneSeconds: the generated clip of the object's AudioSource (0: none)
    float toneSeconds = 0;
    std::vector<SceneScriptDescription> scripts;
    std::vector<ScenePropertyDescription> properties;
    std::vector<SceneColourDescription> colours;   // a material asset's colour properties
    std::vector<SceneTextureDescription> textures; // a material asset's texture properties
    SceneClipDescription clip;                     // an animation clip asset's curves and settings
    SceneControllerDescription controller;         // an animator controller asset's parameters, layers and states
    SceneDrawingDescription drawing;               // a sprite asset's picture
};

struct SceneDescription
{
    std::string name; // for messages
    std::vector<SceneObjectDescription> objects;
};

/// Parses `text`; false with "NAME:LINE: reason" in `error` at the first bad line (unknown statement, wrong
/// argument count, bad number, a statement before the first object, an unknown or later parent, a duplicate
/// object name, a field without a script, of an unknown type or with a bad value, a field named twice, a ref
/// to an object the scene does not describe, a sprite asset without one drawing or a drawing of an unknown shape).
bool ParseSceneDescription(const std::string& name, const std::string& text, SceneDescription& out, std::string& error);

/// A scene of the game: its path in the build's scene list and its description text.
struct GameSceneSource
{
    const char* path;
    const char* text;
};
/// The tags the game's scenes use beside the built-in ones; the tag manager numbers them from 20000 in this order.
const std::vector<std::string>& GetGameTags();
/// The game's scenes in build order: the menu at build index 0, level i at i + 1; one level alone (at build index 0)
/// when a single level or the test bundle (level 0) is built, the level then carrying the smoke-test object for the test
/// bundle. The list is refreshed by each call.
const std::vector<GameSceneSource>& GetGameScenes();
/// The level the bundle holds alone as its first scene (korva-build-data --single-level [LEVEL]), 0 to 7: the
/// level's own runs start on it. -1 (the default): the game's data, the menu and the eight levels. Main thread,
/// before building.
void SetSingleLevelScene(int level);
/// A second scene after the single first scene (a check bundle's scene loaded additively), at build index 1 as
/// "Assets/Scenes/CheckSecond.korvascene"; null (the default) for none. The text must outlive the build. Main
/// thread, before building.
void SetSecondCheckScene(const char* sceneText);
/// Whether the scenes are the test bundle's: the first scene also holds "Smoke Test", a component of the player's
/// smoke-test script assembly "KorvaSmokeTest.dll" (korva-build-data --smoke-test). Off for the game's data; main
/// thread, before building.
void SetSmokeTestScene(bool enabled);
/// Whether the scenes are the replay check's: the game's first scene also holds "Replay Press", a component of the
/// smoke-test script assembly that presses the replay button in each of `pressFrames` (korva-build-data
/// --replay-check FRAME,...); none turns it off. Main thread, before building.
void SetReplayCheckScene(const std::vector<int>& pressFrames);
/// An object that scripts load by path (Resources): the path and the name of its root object in the description
/// of the resources file.
struct GameResourceSource
{
    const char* path;
    const char* rootObject;
};
const std::vector<GameResourceSource>& GetGameResources();
/// The first level's own objects and assets (its canvases left out), the game's literals filled in.
std::string GetFirstLevelObjectsDescription();
/// Character `character`'s jumper (0 to 8) as the resources file describes it: its material, then the prefab.
std::string GetJumperDescription(int character);
/// The description of the resources file: the objects of every resource (prefabs with their hierarchies) and the
/// jumper's pose clips unless they are turned off. The text is refreshed by each call.
const char* GetResourcesDescription();
/// The script assemblies the game's scenes name, in first-use order (the scripting manager lists them after the
/// engine's own). False with the reason when a scene does not parse.
bool CollectGameScriptAssemblies(std::vector<std::string>& out, std::string& error);
