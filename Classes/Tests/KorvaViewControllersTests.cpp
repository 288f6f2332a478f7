// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/KorvaViewControllers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/ShellNotificationCenter.h"

TEST(KorvaViewControllers, AListenerObservesOnlyTheNotificationsItImplements)
{
    ShellNotificationCenter::Get().Reset();
    std::vector<std::string> heard;
    KorvaViewControllerListener listener;
    listener.viewDidAppear = [&heard] { heard.push_back("did appear"); };
    AddViewControllerListener(listener);
    EXPECT_EQ(listener.observations.size(), 1u);
    PostViewControllerNotification(kKorvaViewWillAppear);
    PostViewControllerNotification(kKorvaViewDidAppear);
    EXPECT_EQ(heard, std::vector<std::string>{"did appear"});
    RemoveViewControllerListener(listener);
    PostViewControllerNotification(kKorvaViewDidAppear);
    EXPECT_EQ(heard.size(), 1u);
    ShellNotificationCenter::Get().Reset();
}

TEST(KorvaViewControllers, TheStatusBarIsHiddenUnlessTheBundleShowsIt)
{
    struct Case
    {
        const char* bundleText;
        bool hidden;
        int32_t style;
    };
    const Case cases[] = {
        {"", true, 0},
        {"UIStatusBarHidden=false\nUIStatusBarStyle=UIStatusBarStyleLightContent\n", false, 1},
        {"UIStatusBarHidden=YES\nUIStatusBarStyle=UIStatusBarStyleDefault\n", true, 0},
    };
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "korva-status-bar-bundle";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bundleText);
        std::ofstream(folder / "BundleInfo.txt") << c.bundleText;
        SetMainBundleFolder(folder.string());
        ResetStatusBarPreferences();
        KorvaDefaultViewController controller;
        EXPECT_EQ(controller.PrefersStatusBarHidden(), c.hidden);
        EXPECT_EQ(controller.PreferredStatusBarStyle(), c.style);
    }
    SetMainBundleFolder("");
    ResetStatusBarPreferences();
    std::filesystem::remove_all(folder);
}
