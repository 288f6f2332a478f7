// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/GlobalFog.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

class GlobalFogTest : public EffectFrameTest
{
protected:
    GlobalFog* fog = nullptr;

    void SetUp() override
    {
        // The base SetUp has to run first: `shader` is null until then, and it also resets the
        // device answers that an earlier test changed.
        EffectFrameTest::SetUp();
        fog = static_cast<GlobalFog*>(NewLiveWrapper(GetImageEffectsClasses().globalFog));
        fog->Construct();
        fog->fogShader = shader;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
    }

    // The frame's line of the vector property `name`.
    static std::string VectorLine(const std::string& name)
    {
        // Gives the first match, or an empty string when the property was not set. The space after
        // the name keeps a longer name with the same beginning from matching; 8 is "vector " plus
        // that space.
        for (const std::string& line : FrameLines())
            if (line.rfind("vector " + name + " ", 0) == 0)
                return line.substr(8 + name.size());
        return "";
    }
};

TEST_F(GlobalFogTest, DefaultsSetEveryParameterAndDrawBothFogs)
{
    // The first two scene fog numbers are the density over sqrt(ln 2) and over ln 2: 0.01 /
    // 0.832555 = 0.01201122 and 0.01 / 0.693147 = 0.01442695.
    fog->OnRenderImage(source, destination);
    // Exponential squared scene fog of density 0.01: no linear terms.
    EXPECT_EQ(FrameLines(),
              (Lines{"vector _CameraWS 0,0.5,0,0", "vector _HeightParams 1,-0.5,1,1", "vector _DistanceParams 0,1,0,0",
                     "vector _SceneFogParams 0.01201122,0.01442695,0,0", "vector _SceneFogMode 3,0,0,0", "blit 0"}));
    EXPECT_EQ(Calls().back().objects[0], source);
    EXPECT_EQ(Calls().back().objects[1], destination);
    EXPECT_EQ(CameraDepthTextureMode(), 1);
}

TEST_F(GlobalFogTest, CornerRaysAreTurnedIntoTheWorldAndStoredRowByRow)
{
    fog->OnRenderImage(source, destination);
    const RecordedCall* matrix = nullptr;
    for (const RecordedCall& call : Calls())
        if (call.name == "SetMatrix")
            matrix = &call;
    ASSERT_NE(matrix, nullptr);
    // The half turn is about the y axis, so x and z change sign and y stays: bottom-right (7, -8,
    // 1000) becomes (-7, -8, -1000). The device lists its corners in another order, with
    // bottom-right last.
    EXPECT_EQ(matrix->property, "_FrustumCornersWS");
    // Rows bottom-left, bottom-right, top-left, top-right of the corners at the far plane, turned half a turn.
    const float rows[4][4] = {{1, -2, -1000, 0}, {-7, -8, -1000, 0}, {3, 4, -1000, 0}, {-5, 6, -1000, 0}};
    // The recorded matrix runs column by column, so its first four numbers are the x of all four
    // corners: 1, -7, 3, -5.
    std::vector<float> columns;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            columns.push_back(rows[row][column]);
    EXPECT_EQ(matrix->numbers, columns);
}

TEST_F(GlobalFogTest, HeightFogIsInsideAtOrBelowTheTop)
{
    struct Case
    {
        float height;
        const char* parameters;
    };
    // The second number is the camera's height less the fog top of 1, and the third is 1 while
    // that difference is not above zero. At exactly 1 the camera still counts as inside.
    for (const Case& c : {Case{0.5f, "1,-0.5,1,1"}, Case{1.0f, "1,0,1,1"}, Case{3.0f, "1,2,0,1"}})
    {
        SCOPED_TRACE(c.height);
        DeviceAnswers().cameraPosition.y = c.height;
        // Without this, VectorLine would find the line of the previous case, as it stops at the
        // first match.
        ClearCalls();
        fog->OnRenderImage(source, destination);
        EXPECT_EQ(VectorLine("_HeightParams"), c.parameters);
    }
}

TEST_F(GlobalFogTest, SceneFogFactorsFollowTheMode)
{
    struct Case
    {
        int mode;
        float start;
        float end;
        const char* parameters;
    };
    // Only mode 1 fills the last two numbers: -1 / (110 - 10) = -0.01 and 110 / 100 = 1.1. An
    // empty range, 50 to 50, gives zeros instead of a division by zero. The density terms are the
    // same in each mode.
    const Case cases[] = {
        {1, 10.0f, 110.0f, "0.01201122,0.01442695,-0.01,1.1"},
        {1, 50.0f, 50.0f, "0.01201122,0.01442695,0,0"},
        {2, 10.0f, 110.0f, "0.01201122,0.01442695,0,0"},
        {3, 10.0f, 110.0f, "0.01201122,0.01442695,0,0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        DeviceAnswers().fogMode = c.mode;
        DeviceAnswers().fogStart = c.start;
        DeviceAnswers().fogEnd = c.end;
        ClearCalls();
        fog->OnRenderImage(source, destination);
        EXPECT_EQ(VectorLine("_SceneFogParams"), c.parameters);
        EXPECT_EQ(VectorLine("_SceneFogMode"), std::to_string(c.mode) + ",0,0,0");
    }
}

TEST_F(GlobalFogTest, DistanceParametersPassAndRadialMode)
{
    struct Case
    {
        float startOffset;
        bool excludeFarPlane;
        bool distance;
        bool height;
        const char* parameters;
        const char* blit;
    };
    // A negative start offset counts as 0, and a positive one is passed negated. The second number
    // is 1 when the far plane is excluded and 2 when it is not. Pass 0 draws both fogs, 1 distance
    // only, 2 height only.
    const Case cases[] = {
        {-5.0f, true, true, true, "0,1,0,0", "blit 0"},
        {5.0f, false, true, false, "-5,2,0,0", "blit 1"},
        {0.0f, true, false, true, "0,1,0,0", "blit 2"},
    };
    fog->radialDistance = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blit);
        fog->startOffset = c.startOffset;
        fog->excludeFarPlane = c.excludeFarPlane;
        fog->applyDistanceFog = c.distance;
        fog->applyHeightFog = c.height;
        ClearCalls();
        fog->OnRenderImage(source, destination);
        EXPECT_EQ(VectorLine("_DistanceParams"), c.parameters);
        EXPECT_EQ(VectorLine("_SceneFogMode"), "3,1,0,0");
        EXPECT_EQ(FrameLines().back(), c.blit);
    }
}

TEST_F(GlobalFogTest, NoFogOrNoDepthFormatCopiesWithoutParameters)
{
    fog->applyDistanceFog = false;
    fog->applyHeightFog = false;
    fog->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    // The frame lines leave out matrices, so the raw calls are searched to show that the corner
    // matrix was not set either.
    for (const RecordedCall& call : Calls())
        EXPECT_TRUE(call.property.empty()) << call.name << " " << call.property;

    // Distance fog is turned on again so that the copy below can only come from the missing depth
    // format.
    fog->applyDistanceFog = true;
    DeviceAnswers().depthFormat = false;
    ClearCalls();
    fog->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(fog->supported);
    EXPECT_EQ(LogLines().back(),
              std::make_pair(
                  2, std::string("The image effect object (Test) has been disabled as it is not supported on this device.")));
}
} // namespace
} // namespace EffectsTests
