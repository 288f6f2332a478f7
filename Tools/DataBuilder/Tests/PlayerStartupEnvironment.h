// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine every test of korva_databuilder_tests runs on: the player's own start-up, on a bundle whose "Data"
// folder is empty. It refuses to go past the missing global managers file, leaving the engine up for the tests
// (classes, persistent manager, asynchronous reads); the player's shutdown takes it down again. Registered as a
// global test environment by PlayerStartupEnvironment.cpp; main thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class PlayerStartupEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

    /// The bundle the start-up ran on; its "Data" folder is the engine's data folder for the whole run.
    static inline std::filesystem::path s_EmptyBundle;
    /// How often the global-managers-loaded callback ran during the start-up.
    static inline int s_GlobalManagersLoadedCount = 0;
    /// What the start-up returned, and what it logged.
    static inline bool s_StartupResult = true;
    static inline std::string s_StartupLog;
};
