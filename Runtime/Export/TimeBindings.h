// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script class KorvaEngine.Time: the time manager's clocks, narrowed to float on the way
// out, and the time scale (negative scales are refused and logged by the time manager; nothing reaches the
// script). Main thread (script calls).
#pragma once

/// Registers every KorvaEngine.Time binding; one of the binding families of RegisterAllBindings.
void RegisterTimeBindings();
