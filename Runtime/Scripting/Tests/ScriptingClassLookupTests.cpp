// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingTests
{
namespace
{
// Checks the lookups from names to managed classes and methods, the method search with its
// filters, and the mapping between managed classes and native types. Optional lookups return null
// silently while Required ones return null and log a text, so several tests hold a LogCapture and
// also check that it stays empty. Results are compared by pointer, which tells apart overloads and
// classes that share a name. One test removes the scripting manager hooks, after which the lookups
// that go through them give null.
class ScriptingClassLookup : public ScriptingTest
{
};

TEST_F(ScriptingClassLookup, NestedNamesWalkTheNestedClassesPartByPart)
{
    LogCapture log;
    EXPECT_EQ(OptionalScriptingClass(kAssemblyFile, "KorvaEngine", "Outer"), C().outer);
    EXPECT_EQ(OptionalScriptingClass(kAssemblyFile, "KorvaEngine", "Outer/Inner"), C().inner);
    // Each slash goes one level down: Outer is found in the namespace, Inner among its nested
    // classes, and Deepest among those of Inner.
    EXPECT_EQ(OptionalScriptingClass(kAssemblyFile, "KorvaEngine", "Outer/Inner/Deepest"), C().deepest);
    EXPECT_EQ(OptionalScriptingClass(kAssemblyFile, "KorvaEngine", "Outer/Missing"), nullptr);
    EXPECT_EQ(OptionalScriptingClass(kAssemblyFile, "KorvaEngine", "Missing/Inner"), nullptr);
    // Deepest exists, but inside Inner. The walk does not skip a level, so asking Outer for it
    // directly gives null.
    EXPECT_EQ(OptionalScriptingClass(kAssemblyFile, "KorvaEngine", "Outer/Deepest"), nullptr);
    // A single capture spans all six lookups, so this also shows that the three failed ones logged
    // nothing.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ScriptingClassLookup, RequiredLookupsLogWhatIsMissingOnce)
{
    {
        LogCapture log;
        EXPECT_EQ(RequiredScriptingClass(kAssemblyFile, "KorvaEngine", "Outer/Missing"), nullptr);
        EXPECT_TRUE(log.Contains("Unable to find type [KorvaEngine.ScriptingTests.dll]KorvaEngine.Outer/Missing"));
        // The first and the last occurrence are at the same position, so the text appears once.
        // The check above has already ruled out that both searches found nothing.
        EXPECT_EQ(log.Text().find("Unable to find type"), log.Text().rfind("Unable to find type"));
    }
    {
        LogCapture log;
        EXPECT_EQ(RequiredScriptingClass(kAssemblyFile, "KorvaEngine", "Outer/Inner"), C().inner);
        EXPECT_EQ(log.Text(), "");
    }
    struct Case
    {
        const char* className;
        const char* methodName;
        const char* expected;
    };
    // A missing class is reported in the same way as a missing method: the second case names the
    // method Run and the class Nowhere that was asked for.
    const Case cases[] = {
        {"Probe", "Missing", "Unable to find method Missing in [KorvaEngine.ScriptingTests.dll]KorvaEngine.Probe"},
        {"Nowhere", "Run", "Unable to find method Run in [KorvaEngine.ScriptingTests.dll]KorvaEngine.Nowhere"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Each case gets a new capture, so the text of one case cannot satisfy or spoil the checks
        // of the next.
        LogCapture log;
        // The optional lookup has to come first, because the required one writes to the same
        // capture and the check for an empty log would then fail.
        EXPECT_EQ(OptionalScriptingMethod(kAssemblyFile, "KorvaEngine", c.className, c.methodName), nullptr);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(RequiredScriptingMethod(kAssemblyFile, "KorvaEngine", c.className, c.methodName), nullptr);
        EXPECT_TRUE(log.Contains(c.expected));
    }
    EXPECT_EQ(RequiredScriptingMethod(kAssemblyFile, "KorvaEngine", "Probe", "AddInts"), FindOwnMethod(C().probe, "AddInts"));
}

TEST_F(ScriptingClassLookup, CorlibLookupsLogWithTheirOwnTexts)
{
    LogCapture log;
    EXPECT_EQ(RequiredCorlibClass("System", "String"), VelmirGetCorlibClass(kVelmirCorlibString));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(RequiredCorlibClass("System", "Nothing"), nullptr);
    // The corlib texts carry no assembly name in brackets, unlike those of the lookups that take
    // an assembly file.
    EXPECT_TRUE(log.Contains("Unable to find corlib type System.Nothing"));
    EXPECT_EQ(RequiredCorlibMethod("System", "String", "Nothing"), nullptr);
    EXPECT_TRUE(log.Contains("Unable to find method Nothing in corlib System.String"));
}

TEST_F(ScriptingClassLookup, WithoutTheScriptingManagerEveryLookupIsNull)
{
    // With the hooks gone even names that exist give null. The class passed to
    // GetNativeTypeForScriptingClass below is one that maps to ScriptingThing while the hooks are
    // in place.
    SetScriptingManagerHooks(nullptr);
    EXPECT_EQ(GetScriptingClass(kAssemblyFile, "KorvaEngine", "Probe"), nullptr);
    EXPECT_EQ(GetScriptingMethod(kAssemblyFile, "KorvaEngine", "Probe", "AddInts"), nullptr);
    EXPECT_EQ(GetNativeTypeForScriptingClass(C().thing), nullptr);
}

TEST_F(ScriptingClassLookup, MethodSearchFollowsNameCountTypesAndFlags)
{
    // The search gets these arrays as bare pointers without a length, so the count of 1 passed
    // along with them has to match their single element.
    const ScriptingTypePtr stringTypes[] = {VelmirCorlibType(kVelmirCorlibString)};
    const ScriptingTypePtr floatTypes[] = {VelmirCorlibType(kVelmirCorlibSingle)};
    ScriptingClassPtr base = C().searchBase;
    ScriptingClassPtr derived = C().searchDerived;
    struct Case
    {
        const char* label;
        ScriptingMethodPtr found;
        ScriptingMethodPtr expected;
    };
    // The searches run while this array is being initialised, and the loop below just compares the
    // stored results. A count of -1 leaves the number of parameters open: with the parameterless
    // flag Pick then gives its overload with 0 parameters, whereas a count of 1 gives the other
    // one. Types are decisive in the class itself, but a base overload is accepted on its count,
    // so Take with one string type gives the method of the base.
    const Case cases[] = {
        {"types match in the class itself", ScriptingFindMethod(derived, "Take", 1, 0, floatTypes),
         FindOwnMethod(derived, "Take")},
        {"a base overload is matched by count alone", ScriptingFindMethod(derived, "Take", 1, 0, stringTypes),
         FindOwnMethod(base, "Take")},
        {"instance only skips a static method", ScriptingFindMethod(base, "Describe", -1, kScriptingMethodInstanceOnly, nullptr),
         nullptr},
        {"static only skips the instance method and finds the base's static one",
         ScriptingFindMethodWithFlags(derived, "Describe", kScriptingMethodStaticOnly), FindOwnMethod(base, "Describe")},
        {"this class only does not look into bases",
         ScriptingFindMethod(derived, "BaseOnly", -1, kScriptingMethodThisClassOnly, nullptr), nullptr},
        {"bases are searched by default", ScriptingFindMethodByName(derived, "BaseOnly"), FindOwnMethod(base, "BaseOnly")},
        {"parameterless only", ScriptingFindMethod(base, "Pick", -1, kScriptingMethodParameterless, nullptr),
         FindOwnMethod(base, "Pick", 0)},
        {"by count", ScriptingFindMethod(base, "Pick", 1, 0, nullptr), FindOwnMethod(base, "Pick", 1)},
        {"null class", ScriptingFindMethodByName(nullptr, "Take"), nullptr},
        {"below stops before the stop class", ScriptingFindMethodBelow("BaseOnly", derived, base), nullptr},
        {"below tries each class upward", ScriptingFindMethodBelow("BaseOnly", derived, nullptr),
         FindOwnMethod(base, "BaseOnly")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.found, c.expected);
    }
    // A generic method definition never matches: it comes first in the class, the invocable one after it.
    ScriptingMethodPtr convert = ScriptingFindMethodByName(base, "Convert");
    ASSERT_NE(convert, nullptr);
    // FindOwnMethod does not skip generic definitions and returns the first Convert, so the search
    // must have arrived at a different method of the same name.
    EXPECT_TRUE(ScriptingMethodIsGenericDefinition(FindOwnMethod(base, "Convert")));
    EXPECT_FALSE(ScriptingMethodIsGenericDefinition(convert));
    EXPECT_EQ(ScriptingMethodGetClass(convert), base);
}

TEST_F(ScriptingClassLookup, NearestNonGenericClassStopsAtTheStopClass)
{
    EXPECT_EQ(ScriptingNearestNonGenericClass(C().gameCamera, C().object), C().gameCamera);
    // In metadata the name of a generic class ends in a backtick and the number of its type
    // parameters, here one.
    ScriptingClassPtr list = ScriptingClassFromName(ScriptingGetCorlibImage(), "System.Collections.Generic", "List`1");
    // List is generic, so the walk goes on to its base class, Object, which is the first one that
    // is not.
    EXPECT_EQ(ScriptingNearestNonGenericClass(list, nullptr), VelmirGetCorlibClass(kVelmirCorlibObject));
    // Reaching the stop class ends the walk even when that class is generic, so a caller that
    // passes one can get a generic class back.
    EXPECT_EQ(ScriptingNearestNonGenericClass(list, list), list);
}

TEST_F(ScriptingClassLookup, NativeTypesOfManagedClassesKeepScriptClassesOnScriptBehaviour)
{
    const TypeRegistry& registry = GetTypeRegistry();
    const Type* nativeScriptBehaviour = registry.FindTypeByName("ScriptBehaviour");
    struct Case
    {
        const char* label;
        ScriptingClassPtr klass;
        const Type* expected;
    };
    // Two managed classes are called Camera. Matching by the bare name would give the script class
    // the native camera type, so the result must depend on which class it is, and the script one
    // ends at ScriptBehaviour.
    const Case cases[] = {
        {"an engine class maps to its native type", C().thing, TypeOf<ScriptingThing>()},
        {"the engine Camera maps to the native Camera", C().engineCamera, TypeOf<ScriptingTestCamera>()},
        {"a script class named Camera ends at ScriptBehaviour", C().gameCamera, nativeScriptBehaviour},
        {"a scriptable object maps to ScriptBehaviour", C().gameSettings, nativeScriptBehaviour},
        {"ScriptableObject itself is looked up as ScriptBehaviour", C().scriptableObject, nativeScriptBehaviour},
        {"the engine Object maps to the root type", C().object, TypeOf<Object>()},
        {"classes outside KorvaEngine.Object have none", C().probe, nullptr},
        {"null has none", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(GetNativeTypeForScriptingClass(c.klass), c.expected);
    }
    EXPECT_EQ(GetScriptingClassForNativeType(TypeOf<ScriptingThing>()), C().thing);
    // The way back can be empty: a native type without a managed class gives null, so callers have
    // to allow for it.
    EXPECT_EQ(GetScriptingClassForNativeType(TypeOf<ScriptingThingChild>()), nullptr);
}
} // namespace
} // namespace ScriptingTests
