// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Whole-file replacement that a crash cannot tear: the data goes to a temporary file beside the target, is
// flushed to the disk (fsync) and renamed over the target, so the target holds the old or the new contents,
// never a mix. Missing parent folders are made first. Any thread; the caller serialises writes to one path.
#pragma once

#include <string>

/// Replaces the file at `path` with `data`. False with `error` ("what failed: reason") when any step fails; the
/// old file then stays as it was and no temporary file is left behind.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);
