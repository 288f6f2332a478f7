// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scratch folder of this test process's own, so that test runs sharing a machine never write to the same files.
#pragma once

/// A folder under GoogleTest's temporary folder made unique for this process (mkdtemp), created at the first call
/// and removed with everything in it when the process exits. Ends with "/". Aborts the run when it cannot be made.
/// The text lives in static storage: no heap block outlives the engine's memory manager.
const char* TestRunFolder();
