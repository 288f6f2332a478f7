// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/SupportedRenderingFeatures.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::SupportedRenderingFeatures;

using SupportedRenderingFeaturesTest = CoreModuleTest;

// Asks the rendering feature description the engine's questions through runtime calls by name, and
// compares the answers with the description that is active at that moment. Each answer comes back
// through an address passed as an argument, so the helpers preset the target with a value that is
// no valid answer. Tests install a description with set_active before asking, or rely on the
// default one.
const VelmirMethod* FindFeaturesMethod(const char* name, int parameterCount)
{
    // Name and parameter count must both match, so an overload with another number of parameters
    // is passed over.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(GetCoreModuleClasses().supportedRenderingFeatures, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == parameterCount)
            return method;
    return nullptr;
}

// Asks a "...ByRef" question the way the engine does: a static call by name with the value and the answer's
// address, the byte preset to 7 so that an untouched answer shows.
uint8_t AskByRef(const char* name, int32_t value)
{
    const VelmirMethod* method = FindFeaturesMethod(name, 2);
    EXPECT_NE(method, nullptr) << name;
    // A missing method is reported above without leaving the function, so this return keeps the
    // null from being invoked. The 7 then fails the caller's comparison as well.
    if (method == nullptr)
        return 7;
    uint8_t answer = 7;
    void* address = &answer;
    // Each entry is the address of an argument's value. The second argument is itself an address,
    // so the entry points to the variable that holds it: one level more than for value.
    void* arguments[] = {&value, &address};
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(method, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    return answer;
}

// The fallback question has no input, only the address for its answer. The preset -1 is none of
// the modes, so an answer that was not written shows.
int32_t AskFallback()
{
    const VelmirMethod* method = FindFeaturesMethod("FallbackMixedLightingModeByRef", 1);
    EXPECT_NE(method, nullptr);
    if (method == nullptr)
        return -1;
    int32_t mode = -1;
    void* address = &mode;
    void* arguments[] = {&address};
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(method, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    return mode;
}
} // namespace

TEST_F(SupportedRenderingFeaturesTest, TheDefaultsAnswerTheEnginesQuestionsThroughTheirAddresses)
{
    // Bake types are bit flags. The default set is 7, so 1, 2, 4 and their union pass, while 8 has
    // no bit in common with it.
    for (int32_t bakeType : {1, 2, 4, 7})
        EXPECT_EQ(AskByRef("IsLightmapBakeTypeSupportedByRef", bakeType), 1) << bakeType;
    EXPECT_EQ(AskByRef("IsLightmapBakeTypeSupportedByRef", 8), 0);
    for (int32_t mode : {0, 1, 2})
        EXPECT_EQ(AskByRef("IsMixedLightingModeSupportedByRef", mode), 1) << mode;
    EXPECT_EQ(AskByRef("IsMixedLightingModeSupportedByRef", 3), 0);
    EXPECT_EQ(AskByRef("IsLightmapsModeSupportedByRef", 1), 1);
    EXPECT_EQ(AskByRef("IsLightmapsModeSupportedByRef", 2), 0);
    // With no preferred mode and all three supported, the fallback is the highest one, 2.
    EXPECT_EQ(AskFallback(), 2);
    // The directly callable forms must agree with the answers given through an address.
    EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(4));
    EXPECT_TRUE(SupportedRenderingFeatures::IsMixedLightingModeSupported(2));
}

TEST_F(SupportedRenderingFeaturesTest, AnswersFollowTheActiveDescription)
{
    // The first three members are written into the description, the rest are the expected answers.
    // Mixed modes are stored as flags but asked for and returned as numbers: flags 1, 2 and 4 are
    // modes 0, 1 and 2.
    struct Case
    {
        int32_t defaultMixed, supportedMixed, bakeTypes;
        uint8_t mixedBake, realtime, mixedMode0, mixedMode1;
        int32_t fallback;
    };
    // A bake type set of 5 is 4 + 1 and lacks bit 2, so mixed baking is refused although its own
    // bit 1 is present. Set 3 lacks bit 4, realtime, and set 6 lacks bit 1, which turns off the
    // mixed modes too. A supported value of 3 means modes 0 and 1, so the search ends at 1; with 7
    // it ends at 2.
    const Case cases[] = {
        // No mixed mode supported: mixed baking and every mixed mode are off, the fallback is 0.
        {0, 0, 7, 0, 1, 0, 0, 0},
        // The preferred mode 2 (flag 2) is supported: fallback 1.
        {2, 3, 7, 1, 1, 1, 1, 1},
        // The preferred flag 4 lacks its bit: the search finds mode 1.
        {4, 3, 7, 1, 1, 1, 1, 1},
        // Without baked lightmaps mixed baking is off although mixed modes are listed.
        {0, 7, 5, 0, 1, 1, 1, 2},
        // A pipeline without realtime GI.
        {0, 7, 3, 1, 0, 1, 1, 2},
        // Without the mixed bake type no mixed mode is supported.
        {0, 7, 6, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SupportedRenderingFeatures* features = SupportedRenderingFeatures::New();
        features->m_DefaultMixedLightingMode = c.defaultMixed;
        features->m_SupportedMixedLightingModes = c.supportedMixed;
        features->m_SupportedLightmapBakeTypes = c.bakeTypes;
        // The questions are static calls that read the active description, so it must be installed
        // before any of them is asked.
        SupportedRenderingFeatures::set_active(features);
        // Adds the three inputs to a failure message, as the checks below share their lines among
        // all rows.
        SCOPED_TRACE(testing::Message() << c.defaultMixed << " " << c.supportedMixed << " " << c.bakeTypes);
        EXPECT_EQ(AskByRef("IsLightmapBakeTypeSupportedByRef", 1), c.mixedBake);
        EXPECT_EQ(AskByRef("IsLightmapBakeTypeSupportedByRef", 4), c.realtime);
        EXPECT_EQ(AskByRef("IsMixedLightingModeSupportedByRef", 0), c.mixedMode0);
        EXPECT_EQ(AskByRef("IsMixedLightingModeSupportedByRef", 1), c.mixedMode1);
        EXPECT_EQ(AskFallback(), c.fallback);
    }
}

TEST_F(SupportedRenderingFeaturesTest, ANullDescriptionReadsAsANewDefaultOne)
{
    SupportedRenderingFeatures::set_active(nullptr);
    // The first question comes before any get_active call in this test, so the by-name path has to
    // cope with the null by itself.
    EXPECT_EQ(AskByRef("IsLightmapBakeTypeSupportedByRef", 4), 1);
    SupportedRenderingFeatures* active = SupportedRenderingFeatures::get_active();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->get_defaultMixedLightingMode(), 0);
    EXPECT_EQ(active->get_supportedMixedLightingModes(), 7);
    EXPECT_EQ(active->get_supportedLightmapBakeTypes(), 7);
    EXPECT_EQ(active->get_supportedLightmapsModes(), 1);
    // A second read gives the same object: the default made for null is kept and not built anew
    // each time.
    EXPECT_EQ(SupportedRenderingFeatures::get_active(), active);
}

TEST_F(SupportedRenderingFeaturesTest, TheEngineFindsItsFourQuestionsByName)
{
    // These names are looked up as strings, so renaming a method would still compile and only fail
    // at run time.
    for (const char* name : {"FallbackMixedLightingModeByRef", "IsLightmapBakeTypeSupportedByRef",
                             "IsLightmapsModeSupportedByRef", "IsMixedLightingModeSupportedByRef"})
        EXPECT_TRUE(HasMethodNamed(GetCoreModuleClasses().supportedRenderingFeatures, name)) << name;
    EXPECT_STREQ(VelmirClassGetNamespace(GetCoreModuleClasses().supportedRenderingFeatures),
                 "KorvaEngine.Experimental.Rendering");
}
} // namespace CoreModuleTests
