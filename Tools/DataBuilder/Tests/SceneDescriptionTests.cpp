// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Managed/Game/MainMenu.h"
#include "Tools/DataBuilder/GameWidgets.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// Runs short scene texts through ParseSceneDescription and compares the filled SceneDescription,
// or the exact error message, with what is written beside them; then puts the game's own scene
// sources through the same parser. A statement adds to the object, script or component opened
// before it, so the order of lines in a text is part of what is tested. The menu tests join three
// sources by name: the parsed menu scene, the button table and the label table. A test builds its
// own scene and error string, so none depends on another having run.
TEST(SceneDescriptionParse, ReadsObjectsWithTheirTransformsAndComponents)
{
    SceneDescription scene;
    std::string error;
    // The text mixes what the reader has to skip with what it has to keep: a whole comment line, a
    // comment behind a name, a blank line and indentation. The first object leaves most statements
    // out, which shows the defaults; the second gives nearly all of them, which shows that they
    // land on the object opened last.
    ASSERT_TRUE(ParseSceneDescription("test",
                                      "# a comment\n"
                                      "object Root Node   # names run to the end of the line\n"
                                      "  position 1 2 3\n"
                                      "\n"
                                      "object Child\n"
                                      "  parent Root Node\n"
                                      "  rotation 0 0.5 0 1\n"
                                      "  scale 2 2 2\n"
                                      "  active 0\n"
                                      "  layer 31\n"
                                      "  component Transform\n"
                                      "  script Game.dll - Runner\n"
                                      "  order -1000\n",
                                      scene, error))
        << error;
    // A fatal check, because the lines below index both objects; going on with fewer would read
    // past the end of the vector.
    ASSERT_EQ(scene.objects.size(), 2u);
    // The blank inside the name stays, while the blanks in front of the trailing comment are
    // dropped along with it.
    EXPECT_EQ(scene.objects[0].name, "Root Node");
    // Exact comparison of floats works here because 3, 1 and 0.5 have exact binary forms.
    EXPECT_EQ(scene.objects[0].position[2], 3.0f);
    // Root Node has neither a scale nor an active line: an object starts at scale 1 and active.
    EXPECT_EQ(scene.objects[0].scale[0], 1.0f);
    EXPECT_TRUE(scene.objects[0].active);
    // The parent is kept as a name, not as an index or pointer into the object list.
    EXPECT_EQ(scene.objects[1].parent, "Root Node");
    EXPECT_EQ(scene.objects[1].rotation[1], 0.5f);
    EXPECT_FALSE(scene.objects[1].active);
    // 31 is the highest layer accepted; the table of refused lines tries 32.
    EXPECT_EQ(scene.objects[1].layer, 31u);
    EXPECT_EQ(scene.objects[1].components, std::vector<std::string>{"Transform"});
    ASSERT_EQ(scene.objects[1].scripts.size(), 1u);
    EXPECT_EQ(scene.objects[1].scripts[0].assembly, "Game.dll");
    // The "-" of the script line means no namespace and arrives as an empty string, not as a dash.
    EXPECT_EQ(scene.objects[1].scripts[0].nameSpace, "");
    EXPECT_EQ(scene.objects[1].scripts[0].className, "Runner");
    // The order line follows the script it belongs to and is stored in that script, not in the
    // object.
    EXPECT_EQ(scene.objects[1].scripts[0].executionOrder, -1000);
}

// Covers the forms a field value can take: single values, arrays, a dotted name and references to
// objects. "target" names an object described earlier and "later" one described further down, so a
// reference can be settled only after the whole text is read. A parent is stricter and has to be
// described above its child.
TEST(SceneDescriptionParse, ReadsFieldLinesOfTheLastScript)
{
    SceneDescription scene;
    std::string error;
    // Blanks around a value are dropped and those inside it kept, so "  Big jump " is read as "Big
    // jump". The two lines without a value differ: "empty string" yields one value that is the
    // empty text, while "none int[]" yields no values, an array of length zero.
    ASSERT_TRUE(ParseSceneDescription("test",
                                      "object Target Two\n"
                                      "object Runner\n"
                                      "  script Game.dll - Runner\n"
                                      "  field speed int -3\n"
                                      "  field title string  Big jump \n"
                                      "  field empty string\n"
                                      "  field heights float[] 1.5 2\n"
                                      "  field none int[]\n"
                                      "  field settings.gravity float 9.5\n"
                                      "  field on bool 1\n"
                                      "  field target ref Target Two\n"
                                      "  field later ref Later\n"
                                      "object Later\n",
                                      scene, error))
        << error;
    // Object 0 is Target Two, so the script under test is the first one of object 1. The reference
    // stays valid because the scene is not parsed into again.
    const std::vector<SceneFieldDescription>& fields = scene.objects[1].scripts[0].fields;
    // Nine fields for the nine rows of the table below. The loop runs to fields.size(), so this
    // check also keeps it from indexing past the table.
    ASSERT_EQ(fields.size(), 9u);
    // Values are expected as text, whatever the field type. "-3" and "9.5" stay strings in the
    // description, and an array holds one string per element.
    const struct
    {
        const char* name;
        const char* type;
        std::vector<std::string> values;
    } expected[] = {
        {"speed", "int", {"-3"}},    {"title", "string", {"Big jump"}},
        {"empty", "string", {""}},   {"heights", "float[]", {"1.5", "2"}},
        {"none", "int[]", {}},       {"settings.gravity", "float", {"9.5"}},
        {"on", "bool", {"1"}},       {"target", "ref", {"Target Two"}},
        {"later", "ref", {"Later"}},
    };
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type);
        // The whole vector is compared, so a wrong number of elements fails as well as a wrong
        // element. The field name is added to the message because the index alone says little.
        EXPECT_EQ(fields[i].values, expected[i].values) << expected[i].name;
    }
}

// Listener lines of one event add to one field of the last script, five values per listener, in line order.
TEST(SceneDescriptionParse, ListenerLinesAddToTheirEventsListenerList)
{
    SceneDescription scene;
    std::string error;
    // The first listener has no argument, the other two a type and a value after one more comma.
    // Statements here are not indented, which makes no difference to the parser.
    ASSERT_TRUE(ParseSceneDescription("test",
                                      "object Level\nscript G.dll - LevelManager\n"
                                      "object Go\nscript KorvaUI.dll Korva.UI Button\n"
                                      "listener onClick Level, LevelManager, OnReplayButton\n"
                                      "listener onClick Level, LevelManager, OnJumpSelectButton, bool 1\n"
                                      "listener onClick Go, GameObject, SetActive, bool 0\n",
                                      scene, error))
        << error;
    // Level is object 0 and is there to be named by the listeners; the script holding the event is
    // on Go, object 1.
    const std::vector<SceneFieldDescription>& fields = scene.objects[1].scripts[0].fields;
    // Three listener lines name the same event and must end up in one field. A field per line
    // would run into the rule that a field is given only once.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "onClick");
    EXPECT_EQ(fields[0].type, kSceneListenerType);
    // A listener without an argument is filled up with "none" and an empty value. That keeps the
    // step at five, so listener i starts at index 5 * i: the three start at 0, 5 and 10, and the
    // list holds 15 values.
    const std::vector<std::string> values = {"Level", "LevelManager", "OnReplayButton",     "none", "",
                                             "Level", "LevelManager", "OnJumpSelectButton", "bool", "1",
                                             "Go",    "GameObject",   "SetActive",          "bool", "0"};
    EXPECT_EQ(fields[0].values, values);
}

// A script is enabled unless a "disabled" line follows it. The line changes the script opened last
// and leaves earlier ones alone, and it does not close that script: the field line after it still
// goes to Second.
TEST(SceneDescriptionParse, DisabledTurnsOffOnlyTheLastScript)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(
        "test", "object A\nscript G.dll - First\nscript G.dll - Second\ndisabled\nfield speed int 3\n", scene, error))
        << error;
    // Fatal, since both scripts are indexed below.
    ASSERT_EQ(scene.objects[0].scripts.size(), 2u);
    EXPECT_TRUE(scene.objects[0].scripts[0].enabled);
    EXPECT_FALSE(scene.objects[0].scripts[1].enabled);
    EXPECT_EQ(scene.objects[0].scripts[1].fields.size(), 1u);
}

TEST(SceneDescriptionParse, RefusesBadLinesWithTheirLineNumber)
{
    // Several rows stand just outside a limit: layer 32 where 31 is the last, byte 256 where 255
    // is, and int 4294967296, which is 2 to the power of 32 and fits no 32-bit integer. Others
    // show names that collide without being equal: after the field "a.b", a plain "a" counts as
    // given twice, since "a" already is the group holding "b"; and the sprite asset S also takes
    // the name "S Texture", so an object may not use it.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"position 1 2 3\n", "s:1: 'position' before the first object"},
        {"object A\nposition 1 2\n", "s:2: position needs three numbers"},
        {"object A\ntone 440\n", "s:2: tone needs a frequency below 11025 Hz and a length of at most 10 seconds"},
        {"object A\ntone 20000 1\n", "s:2: tone needs a frequency below 11025 Hz and a length of at most 10 seconds"},
        {"object A\ntone 440 0\n", "s:2: tone needs a frequency below 11025 Hz and a length of at most 10 seconds"},
        {"object A\nposition 1 2 x\n", "s:2: position needs three numbers"},
        {"object A\nrotation 0 0 0 1 5\n", "s:2: rotation needs four numbers"},
        {"object A\nscale 1 1 nan\n", "s:2: scale needs three numbers"},
        {"object A\nparent B\n", "s:2: the parent 'B' is not an object described above"},
        {"object A\nparent A\n", "s:2: the parent 'A' is not an object described above"},
        {"object A\n\nobject A\n", "s:3: the object 'A' is described twice"},
        {"object\n", "s:1: object needs a name"},
        {"object A\nactive yes\n", "s:2: active needs 0 or 1"},
        {"object A\nlayer 32\n", "s:2: layer needs a whole number from 0 to 31"},
        {"object A\ncomponent Two Words\n", "s:2: component needs one class name"},
        {"object A\nvelocity 1\n", "s:2: unknown statement 'velocity'"},
        {"object A\nscript Game.dll Runner\n", "s:2: script needs an assembly, a namespace (- for none) and a class name"},
        {"object A\nfield speed int 3\n", "s:2: field before the object's first script"},
        {"object A\norder -5\n", "s:2: order before the object's first script"},
        {"object A\nscript G.dll - R\norder first\n", "s:3: order needs a whole number from -32000 to 32000"},
        {"object A\nscript G.dll - R\norder 40000\n", "s:3: order needs a whole number from -32000 to 32000"},
        {"object A\ndisabled\n", "s:2: disabled stands alone after a script"},
        {"object A\nscript G.dll - R\ndisabled now\n", "s:3: disabled stands alone after a script"},
        {"asset Material M\ncolour _Color 1 0 0\n", "s:2: colour needs a property name and four numbers"},
        {"asset Material M\ncolour\n", "s:2: colour needs a property name and four numbers"},
        {"asset Mesh M\ncolour _Color 1 0 0 1\n", "s:2: colour applies only to a Material asset"},
        {"object A\ncolour _Color 1 0 0 1\n", "s:2: colour applies only to a Material asset"},
        {"asset Mesh M\ntexture _MainTex T\n", "s:2: texture applies only to a Material asset"},
        {"asset Material M\ntexture _MainTex\n", "s:2: texture needs a property name and a texture asset"},
        {"object A\nscript G.dll - R\nfield speed\n", "s:3: field needs a name, a type and its value"},
        {"object A\nscript G.dll - R\nfield speed double 3\n",
         "s:3: the field type 'double' is not int, byte, float, bool, vector3, string, int[], float[], bool[], vector3[], "
         "ref, ref<CLASS> or ref<CLASS>[]"},
        {"object A\nscript G.dll - R\nfield count byte 256\n", "s:3: '256' is not a value of type byte"},
        {"object A\nscript G.dll - R\nfield at vector3 1 2\n", "s:3: the field 'at' needs three numbers"},
        {"object A\nscript G.dll - R\nfield path vector3[] 1 2 3 4\n", "s:3: the field 'path' needs three numbers per element"},
        {"object A\nscript G.dll - R\nfield parts ref<Transform>[] A,,A\n",
         "s:3: the field 'parts' needs object names separated by commas"},
        {"object A\nscript G.dll - R\nfield part ref<Transform> Nobody\n",
         "s:3: the object 'Nobody' of a ref field is not described in the scene"},
        {"object A\nproperty m_Mass 1\n", "s:2: property before the object's first component"},
        {"object A\ncomponent Rigidbody\nproperty m_Mass\n", "s:3: property needs a field name and its value"},
        {"object A\ntag Boss\n", "s:2: the tag 'Boss' is not Untagged or one of the game's tags"},
        {"asset PhysicMaterial\n", "s:1: asset needs a class and a name"},
        {"asset PhysicMaterial M\nposition 0 0 0\n", "s:2: 'position' does not apply to the asset 'M'"},
        {"object A\nscript G.dll - R\nfield speed int 3 4\n", "s:3: the field 'speed' needs one value"},
        {"object A\nscript G.dll - R\nfield speed int 3.5\n", "s:3: '3.5' is not a value of type int"},
        {"object A\nscript G.dll - R\nfield speed int 4294967296\n", "s:3: '4294967296' is not a value of type int"},
        {"object A\nscript G.dll - R\nfield on bool 2\n", "s:3: '2' is not a value of type bool"},
        {"object A\nscript G.dll - R\nfield list float[] 1 x\n", "s:3: 'x' is not a value of type float[]"},
        {"object A\nscript G.dll - R\nfield a.b int 1\nfield a int 2\n", "s:4: the field 'a' is given twice"},
        {"object A\nscript G.dll - R\nfield .b int 1\n", "s:3: the field name '.b' is not valid"},
        {"object A\nscript G.dll - R\nfield target ref\n", "s:3: the field 'target' needs an object name"},
        {"object A\nscript G.dll - R\nfield target ref Nobody\n",
         "s:3: the object 'Nobody' of a ref field is not described in the scene"},
        {"object A\ndrawing star 0 1 1 1 1\n", "s:2: drawing applies only to a Sprite asset"},
        {"asset Material M\ndrawing star 0 1 1 1 1\n", "s:2: drawing applies only to a Sprite asset"},
        {"asset Sprite S\ndrawing star 256 1 1 1 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing star 1 1 1 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing star 1 1 1 1.5 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing star x 1 1 1 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing moon 0 1 1 1 1\n", "s:2: the builder draws no shape 'moon'"},
        {"asset Sprite S\ndrawing star 0 1 1 1 1\ndrawing star 0 1 1 1 1\n", "s:3: the sprite 'S' has a drawing already"},
        {"asset Sprite S\nasset Mesh Cube\n", "s:1: the sprite 'S' has no drawing line"},
        {"asset Sprite S\ndrawing star 0 1 1 1 1\nobject S Texture\n", "s:3: the object 'S Texture' is described twice"},
        {"object A\nlistener onClick A, R, Go\n", "s:2: listener before the object's first script"},
        {"object A\nscript G.dll - R\nlistener onClick A, R\n",
         "s:3: listener needs an event field, then an object, a component class, a method and an optional argument, separated by "
         "commas"},
        {"object A\nscript G.dll - R\nlistener onClick\n",
         "s:3: listener needs an event field, then an object, a component class, a method and an optional argument, separated by "
         "commas"},
        {"object A\nscript G.dll - R\nlistener onClick A, R, Go, long 3\n",
         "s:3: the listener's argument 'long 3' is not int, float, string or bool with its value"},
        {"object A\nscript G.dll - R\nfield onClick int 1\nlistener onClick A, R, Go\n",
         "s:4: the field 'onClick' is given twice"},
        {"object A\nscript G.dll - R\nlistener onClick Nobody, R, Go\n",
         "s:3: the object 'Nobody' of a ref field is not described in the scene"},
    };
    // Non-fatal checks let the remaining rows run after one fails, so a changed message shows all
    // the rows it affects in one run.
    for (const auto& c : cases)
    {
        // Rows are told apart by their text: many expect the same message, and the loop gives no
        // other hint which one failed.
        SCOPED_TRACE(c.text);
        // A new scene and error for each row, so nothing left by the previous text can make this
        // one pass or fail.
        SceneDescription scene;
        std::string error;
        EXPECT_FALSE(ParseSceneDescription("s", c.text, scene, error));
        // The "s" at the front of the messages is the name passed to the parser, followed by the
        // line number. The match is exact, so rewording a message in the parser means changing its
        // rows here.
        EXPECT_EQ(error, c.error);
    }
}

// Two prefabs with objects of the same names: each object is known by its prefab and written under its own name,
// and a parent, a ref field or a property reference inside a prefab names the prefab's own object, else the file's.
TEST(SceneDescriptionParse, PrefabsKeepTheirObjectsOfTheSameNamesApart)
{
    // Both prefabs hold a "Body" and a script with the same two field lines, so the same text has
    // to resolve differently depending on where it stands. "Shared" and "Look" are described
    // before the first prefab and belong to the file. The lines of a prefab run until the next
    // "prefab" line.
    const char kText[] = "asset Material Look\n"
                         "object Shared\n"
                         "prefab A\nscript G.dll - P\nfield body ref<Rigidbody> Body\nfield other ref Shared\n"
                         "object Body\nparent A\ncomponent Rigidbody\ncomponent MeshRenderer\nproperty m_Materials Look\n"
                         "object Arm\nparent Body\ncomponent CharacterJoint\nproperty m_ConnectedBody Body\n"
                         "prefab B\nscript G.dll - P\nfield body ref<Rigidbody> Body\nfield other ref Shared\n"
                         "object Body\nparent B\ncomponent Rigidbody\n";
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("s", kText, scene, error)) << error;
    // The material asset counts as an object too: Look, Shared, A, A/Body, A/Arm, B and B/Body
    // make seven.
    ASSERT_EQ(scene.objects.size(), 7u);
    // The full name is the key that keeps equal names apart, built as prefab, slash, name.
    // objectName holds the short name where the two differ and is empty for Shared and for the
    // prefab roots, whose names need no prefix. A parent is stored under the full name, so Arm's
    // "parent Body" becomes "A/Body".
    const struct
    {
        const char* name;
        const char* objectName;
        const char* prefab;
        const char* parent;
    } objects[] = {{"Shared", "", "", ""},          {"A", "", "A", ""}, {"A/Body", "Body", "A", "A"},
                   {"A/Arm", "Arm", "A", "A/Body"}, {"B", "", "B", ""}, {"B/Body", "Body", "B", "B"}};
    for (size_t i = 0; i < std::size(objects); ++i)
    {
        // The table starts at Shared; the + 1 steps over the material at index 0.
        const SceneObjectDescription& object = scene.objects[i + 1];
        SCOPED_TRACE(object.name);
        EXPECT_EQ(object.name, objects[i].name);
        EXPECT_EQ(object.objectName, objects[i].objectName);
        EXPECT_EQ(object.prefab, objects[i].prefab);
        EXPECT_EQ(object.parent, objects[i].parent);
    }
    // Object 2 is the root A. Its "Body" is found inside the prefab first and becomes "A/Body".
    EXPECT_EQ(scene.objects[2].scripts[0].fields[0].values, std::vector<std::string>{"A/Body"});
    // A holds no "Shared", so the search falls back to the object of the file, and the name stays
    // without a prefix.
    EXPECT_EQ(scene.objects[2].scripts[0].fields[1].values, std::vector<std::string>{"Shared"});
    // Object 5 is the root B. The field line is the same as A's, yet it has to reach B's own Body,
    // not the first one in the file.
    EXPECT_EQ(scene.objects[5].scripts[0].fields[0].values, std::vector<std::string>{"B/Body"});
    // A material named inside a prefab follows the same fallback: A has no "Look", so the file's
    // asset is meant.
    EXPECT_EQ(scene.objects[3].properties[0].text, "Look");
    // The property of Arm is written "Body" in the text. The resolved name has to be in both the
    // text and the values of the property; with one of them left as written, the two would name
    // different objects.
    EXPECT_EQ(scene.objects[4].properties[0].text, "A/Body");
    EXPECT_EQ(scene.objects[4].properties[0].values, std::vector<std::string>{"A/Body"});

    // Within one prefab a name is still described once; "prefab" needs a name.
    EXPECT_FALSE(ParseSceneDescription("s", "prefab A\nobject Body\nobject Body\n", scene, error));
    // The message gives the name as written in the text, "Body", not the full "A/Body". The same
    // scene and error are used again here, so a failing parse has to replace the old error instead
    // of adding to it.
    EXPECT_EQ(error, "s:3: the object 'Body' is described twice");
    EXPECT_FALSE(ParseSceneDescription("s", "prefab\n", scene, error));
    EXPECT_EQ(error, "s:1: prefab needs a name");
}

// Keeps the scene texts of the game in step with the parser: a stricter rule or a renamed
// statement shows here by the scene it breaks. Failures are not fatal, so one bad scene does not
// hide the next.
TEST(GameScenes, EveryGameSceneParses)
{
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(GetGameScenes().empty());
    for (const GameSceneSource& source : GetGameScenes())
    {
        SceneDescription scene;
        std::string error;
        // The path is passed as the name of the text, so a parse error begins with the scene it
        // comes from and the line in it.
        EXPECT_TRUE(ParseSceneDescription(source.path, source.text, scene, error)) << error;
        // A text of comments and blank lines alone could parse without an error, so success is not
        // enough.
        EXPECT_FALSE(scene.objects.empty()) << source.path;
    }
}

// The menu shows one page at a time: at start only the level page (1) is active, and every widget of the canvas
// lies on one page, except the page buttons, what the menu hides at start, the welcome pop-up, the splash and the
// start overlay, which show over every page.
TEST(GameScenes, TheMenuShowsOnlyTheLevelPageAtStartAndEveryPageWidgetLiesOnItsPage)
{
    // Takes the first scene whose path contains "Menu". The iterators come from separate calls of
    // GetGameScenes, and comparing them relies on the calls giving the same container.
    const auto menuSource =
        std::find_if(GetGameScenes().begin(), GetGameScenes().end(),
                     [](const GameSceneSource& source) { return std::string(source.path).find("Menu") != std::string::npos; });
    ASSERT_NE(menuSource, GetGameScenes().end());
    SceneDescription menu;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(menuSource->path, menuSource->text, menu, error)) << error;
    // The pointers lead into menu.objects, so the scene must not be changed or parsed again while
    // the map is in use. Names are unique within a parsed scene, so no entry overwrites another.
    std::map<std::string, const SceneObjectDescription*> byName;
    for (const SceneObjectDescription& object : menu.objects)
        byName[object.name] = &object;
    for (int page = 0; page < 4; ++page)
    {
        const std::string name = "Tab Page " + std::to_string(page);
        // Has to come before the lookups below: operator[] on a missing name would insert a null
        // pointer, and the next line would follow it.
        ASSERT_EQ(byName.count(name), 1u) << name;
        EXPECT_EQ(byName[name]->parent, KorvaGame::kCanvasName) << name;
        EXPECT_EQ(byName[name]->active, page == 1) << name;
    }
    // The widget directly under the canvas that `name` lies in (itself when it is one); empty outside the canvas.
    const auto topWidget = [&](const std::string& name)
    {
        // Climbs from parent to parent until the parent is the canvas. An object outside the
        // canvas, or the canvas itself, ends at a root whose empty parent is not in the map, and
        // the result is empty. The climb ends because the parser accepts only parents described
        // above their child, so there can be no circle. For "Sound Button" the result is "Tab Page
        // 0"; for "Tab Page 0" it is the page itself.
        std::string current = name;
        while (byName.count(current) != 0 && byName[current]->parent != KorvaGame::kCanvasName)
            current = byName[current]->parent;
        return byName.count(current) != 0 ? current : std::string();
    };
    // The widgets allowed directly under the canvas besides the pages. A new one that is meant to
    // show over all pages has to be added here, or the loop below reports it.
    const std::set<std::string> overPages = {"Hidden At Start", "Welcome Popup", "Splash Image", "Start Overlay",
                                             "Tab Button 0",    "Tab Button 1",  "Tab Button 2", "Tab Button 3"};
    size_t onPages = 0;
    for (const SceneObjectDescription& object : menu.objects)
    {
        // An empty result is an object outside the canvas. The pages themselves are skipped as
        // well, since they would otherwise count as widgets lying on themselves. rfind with
        // position 0 tests whether the name starts with the prefix.
        const std::string top = topWidget(object.name);
        if (top.empty() || (top == object.name && top.rfind("Tab Page ", 0) == 0))
            continue;
        if (top.rfind("Tab Page ", 0) == 0)
            ++onPages;
        else
            EXPECT_EQ(overPages.count(top), 1u) << object.name << " lies on no page";
    }
    // Guards against a loop that passes because it met hardly any widgets, for example if the page
    // names changed or the widgets moved out of the pages.
    EXPECT_GT(onPages, 40u);
    // The loop above accepts a widget on any page; these samples, two per page, pin down which
    // page it is.
    const std::pair<const char*, const char*> placed[] = {
        {"Sound Button", "Tab Page 0"},           {"Frame Rate Label", "Tab Page 0"},
        {"Level Picture", "Tab Page 1"},          {"Play Normal Button", "Tab Page 1"},
        {"Upgrades Points Label", "Tab Page 2"},  {"Trick Upgrade Plus Button", "Tab Page 2"},
        {"Characters Level Label", "Tab Page 3"}, {"Character Button 8", "Tab Page 3"},
    };
    for (const auto& [name, page] : placed)
        EXPECT_EQ(topWidget(name), page) << name;
}

// The menu's labels start with the texts the menu shows a fresh player, never their object names, and lie on no
// button but the one they caption and on no other label.
TEST(GameWidgets, MenuLabelsShowRealTextsAndOverlapOnlyTheButtonsTheyCaption)
{
    // A rectangle by its edges instead of by position and size, which keeps the overlap test to
    // four comparisons. Buttons and labels are both turned into this form.
    struct Box
    {
        std::string name;
        float x0, y0, x1, y1;
    };
    // The comparisons are strict, so rectangles that merely touch do not overlap: with one from x
    // 0 to 100 and the next from 100 to 200, 100 < 100 is false. Labels may therefore stand edge
    // to edge with a button or with each other.
    const auto overlaps = [](const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    std::vector<Box> buttons;
    // Buttons of other screens are left out; they are never seen with the menu's labels and may
    // lie at the same place.
    for (const GameButton& button : GetGameButtons())
        if (button.screen == GameScreen::kMenu)
            buttons.push_back({button.name, button.x, button.y, button.x + button.width, button.y + button.height});
    // The text of the scene is searched as it stands, without parsing, because the test is about
    // what was written for each label.
    const GameSceneSource* menu = nullptr;
    for (const GameSceneSource& source : GetGameScenes())
        if (std::string(source.path).find("Menu") != std::string::npos)
            menu = &source;
    ASSERT_NE(menu, nullptr);
    const std::string menuText = menu->text;
    const std::vector<GameLabel>& labels = GetMenuLabels();
    ASSERT_FALSE(labels.empty());
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const GameLabel& label = labels[i];
        const Box box{label.name, label.x, label.y, label.x + label.width, label.y + label.height};
        // The labels have to lie wholly within an area 750 wide and 1334 high with its origin at a
        // corner; touching the border is allowed.
        EXPECT_TRUE(box.x0 >= 0.0f && box.y0 >= 0.0f && box.x1 <= 750.0f && box.y1 <= 1334.0f) << label.name;
        // A text containing "Label" is most likely the object's name used in place of a real text.
        EXPECT_EQ(label.text.find("Label"), std::string::npos) << label.name << ": " << label.text;
        // The menu scene writes the label under its parent with its text.
        const size_t object = menuText.find("object " + label.name + "\nparent " + label.parent + "\n");
        // Fatal, because the substr call below throws when it starts at npos.
        ASSERT_NE(object, std::string::npos) << label.name;
        // The search starts one character further on, past this object's own line. For the last
        // object there is no next one and the result is npos; the length is then larger than the
        // rest of the text, and substr cuts it at the end.
        const size_t next = menuText.find("\nobject ", object + 1);
        // The search stays within this object's block, so the same text on another label does not
        // count. The line break at the end makes the match whole: "Stage 1" is not found in "Stage
        // 10".
        EXPECT_NE(menuText.substr(object, next - object).find("field m_Content string " + label.text + "\n"), std::string::npos)
            << label.name;
        // A label that captions nothing has nothing to find, so it starts out as found. For the
        // others the loop has to meet the named button, which catches a button that was renamed or
        // removed.
        bool captionFound = label.captions.empty();
        for (const Box& button : buttons)
        {
            if (button.name == label.captions)
            {
                // The captioned button is the one case where overlap is required; for the
                // remaining buttons it is an error.
                captionFound = true;
                EXPECT_TRUE(overlaps(box, button)) << label.name << " does not lie on " << button.name;
            }
            else
            {
                EXPECT_FALSE(overlaps(box, button)) << label.name << " overlaps " << button.name;
            }
        }
        EXPECT_TRUE(captionFound) << label.name << " captions a missing button " << label.captions;
        // Starting at i + 1 compares each pair once and no label with itself.
        for (size_t j = i + 1; j < labels.size(); ++j)
        {
            const Box other{labels[j].name, labels[j].x, labels[j].y, labels[j].x + labels[j].width,
                            labels[j].y + labels[j].height};
            EXPECT_FALSE(overlaps(box, other)) << label.name << " overlaps " << other.name;
        }
    }
    // Texts of the game's header, as a fresh player sees them.
    const auto textOf = [&labels](const std::string& name)
    {
        // An unknown name gives "(none)", which matches none of the texts below and so shows in
        // the failure as a missing label.
        for (const GameLabel& label : labels)
            if (label.name == name)
                return label.text;
        return std::string("(none)");
    };
    // Fixed texts, not computed from the game's rules: when a starting value in the game's header
    // changes, these lines have to change with it.
    EXPECT_EQ(textOf("Level Title Label"), "Stage 1");
    EXPECT_EQ(textOf("Sound Label"), "On");
    EXPECT_EQ(textOf("Lock Label"), "0 / 2");
    EXPECT_EQ(textOf("Upgrades Experience Label"), "0 / 250");
    EXPECT_EQ(textOf("Character Label 0"), "Selected");
    EXPECT_EQ(textOf("Character Label 1"), "Select");
    EXPECT_EQ(textOf("Character Label 8"), "Level 9");
    EXPECT_EQ(textOf("Goal Label 0"), "Finish the level");
}
