// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/SplashScreen.h"
#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/ShellViews.h"
#include "Runtime/Testing/LogCapture.h"

TEST(SplashScreen, LaunchImageNamesComeInSearchOrder)
{
    LaunchOrientationFlags portrait;
    portrait.portrait = true;
    LaunchOrientationFlags landscape;
    landscape.landscapeLeft = landscape.landscapeRight = true;
    struct Case
    {
        const char* device;
        int32_t idiom;
        ShellSize points;
        float scale;
        int32_t orientation;
        LaunchOrientationFlags flags;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"667-point phone at scale 2",
         0,
         {375.0, 667.0},
         2.0f,
         1,
         portrait,
         {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {"667-point phone at scale 1",
         0,
         {375.0, 667.0},
         1.0f,
         1,
         portrait,
         {"LaunchImage-800-667h", "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage"}},
        {"568-point phone",
         0,
         {320.0, 568.0},
         2.0f,
         1,
         portrait,
         {"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {"736-point phone in landscape",
         0,
         {736.0, 414.0},
         3.0f,
         3,
         landscape,
         {"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {"812-point phone",
         0,
         {375.0, 812.0},
         3.0f,
         1,
         portrait,
         {"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {"tablet at scale 2 in landscape",
         1,
         {1024.0, 768.0},
         2.0f,
         4,
         landscape,
         {"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}},
        {"tablet at scale 1.5", 1, {1024.0, 768.0}, 1.5f, 1, portrait, {"LaunchImage-700-Portrait@2x~ipad", "LaunchImage"}},
        {"other phone at scale 1", 0, {400.0, 600.0}, 1.0f, 1, portrait, {"LaunchImage"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(LaunchImageCandidates(c.idiom, c.points, c.scale, c.orientation, c.flags), c.names);
    }
}

TEST(SplashScreen, ALaunchScreenThatDoesNotTurnKeepsOneOrientationKind)
{
    LaunchOrientationFlags all;
    all.portrait = all.landscapeLeft = all.landscapeRight = true;
    LaunchScreenChoice choice = ChooseLaunchScreen(all, 0, {375.0, 667.0}, false, "");
    EXPECT_FALSE(choice.autorotate);
    EXPECT_EQ(LaunchOrientationMask(choice.flags), 2u); // portrait only
    EXPECT_EQ(choice.fixedOrientation, 1);

    LaunchOrientationFlags landscapeLeft;
    landscapeLeft.landscapeLeft = true;
    choice = ChooseLaunchScreen(landscapeLeft, 0, {375.0, 667.0}, false, "LaunchScreen-iPhone");
    EXPECT_TRUE(choice.nibInUse);
    EXPECT_EQ(choice.fixedOrientation, 4);

    // A 736-point screen, a tablet or system 11 turn with the device.
    EXPECT_TRUE(ChooseLaunchScreen(all, 0, {414.0, 736.0}, false, "").autorotate);
    EXPECT_TRUE(ChooseLaunchScreen(all, 1, {768.0, 1024.0}, false, "").autorotate);
    EXPECT_TRUE(ChooseLaunchScreen(all, 0, {375.0, 667.0}, true, "").autorotate);
}

TEST(SplashScreen, TheIndicatorShowsOnceAndNotForANegativeStyle)
{
    ShowActivityIndicator(nullptr, -1);
    EXPECT_EQ(GetActivityIndicator(), nullptr);
    ShellView parent;
    ShowActivityIndicator(&parent, 2);
    ASSERT_NE(GetActivityIndicator(), nullptr);
    ShowActivityIndicator(nullptr, 0);
    EXPECT_EQ(GetActivityIndicator()->style, 2);
    EXPECT_EQ(GetActivityIndicator()->parent, &parent);
    EXPECT_TRUE(GetActivityIndicator()->animating);
    HideActivityIndicator();
    EXPECT_EQ(GetActivityIndicator(), nullptr);
}

TEST(SplashScreen, TheCoverIsSavedAsTheLaunchScreenOnce)
{
    const std::filesystem::path work = std::filesystem::path(testing::TempDir()) / ("LaunchCover_" + std::to_string(::getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "bundle" / "LaunchImages");
    {
        std::ofstream image(work / "bundle" / "LaunchImages" / "LaunchImage.png", std::ios::binary);
        image << "not really a picture";
    }
    EXPECT_TRUE(SaveLaunchScreenCover((work / "none").string())); // no cover: nothing to save
    EXPECT_FALSE(std::filesystem::exists(work / "none"));

    SetMainBundleFolder((work / "bundle").string());
    ShellWindow window(nullptr);
    window.SetBounds({375.0, 667.0});
    ShowLaunchScreen(window);
    ASSERT_NE(GetSplashScreen(), nullptr);
    ASSERT_EQ(GetSplashScreen()->GetImagePath(), (work / "bundle" / "LaunchImages" / "LaunchImage.png").string());
    EXPECT_TRUE(SaveLaunchScreenCover((work / "frames").string()));
    std::ifstream saved(work / "frames" / "launch-screen.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "not really a picture");

    // A folder that cannot be made: reported, false.
    {
        std::ofstream blocker(work / "file");
    }
    LogCapture log;
    EXPECT_FALSE(SaveLaunchScreenCover((work / "file" / "frames").string()));
    EXPECT_TRUE(log.Contains("Saving the launch screen to '")) << log.Text();
    HideLaunchScreen();
    SetMainBundleFolder(std::string());
    std::filesystem::remove_all(work);
}
