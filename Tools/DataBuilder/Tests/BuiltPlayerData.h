// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's data written once per test process: a build takes seconds under the sanitizers, and most tests only
// read what the builder wrote.
#pragma once

#include <filesystem>

/// Fills `bundleFolder` (removed first) with a copy of the player's data as BuildPlayerData writes it with the
/// builder's default options (no smoke-test scene, every level). The first call builds into a folder under the test
/// run's folder; later calls copy that build. Tests that change the builder's options, or test the build itself,
/// call BuildPlayerData. False, with a test failure giving the reason, when the build or the copy fails.
bool CopyBuiltPlayerData(const std::filesystem::path& bundleFolder);
