// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small numeric helpers of the audio module. Any thread.
#pragma once

/// The per-step coefficient c with which an exponential approach (x += c (target - x)) covers the fraction
/// `fraction` of the distance in `steps` steps: 1 - (1 - fraction)^(1 / steps), and 1 for steps <= 0. Computed
/// with fast log2 and exp2 approximations (the coefficient is off by up to about 5e-3), as the mixer's level smoothing needs it
/// per block.
float SmoothingCoefficient(float fraction, float steps);
