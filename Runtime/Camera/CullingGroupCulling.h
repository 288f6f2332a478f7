// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The visibility half of culling groups: every camera's culling recomputes the sphere states of every listed group
// in parallel jobs (spheres dealt out in chunks, a group's spheres possibly split over consecutive jobs) and waits
// for them at once; the groups that target that camera then report their changes. Groups of other cameras only have
// their distance bands recomputed and their visible bits cleared, without events. Main thread.
#pragma once

#include <cstdint>

class CullingGroup;
struct Plane;

/// Visible bits (bit 7) of `states` for the spheres (x, y, z, radius each): a sphere is visible when no plane has
/// its centre more than its radius outside (n.c + d >= -r for every plane).
void CullSpheresByPlanes(const float* spheres, int count, const Plane* planes, int planeCount, uint8_t* states);
/// Replaces each state by the sphere's band: the number of thresholds that |centre - reference|^2 - radius^2
/// exceeds (strictly), visible bit cleared.
void ComputeSphereDistanceBands(const float* spheres, int count, const float* reference, const float* thresholds,
                                int thresholdCount, uint8_t* states);
/// Recomputes every listed group for the camera `cameraID` culled with `planes`, then sends the changes of the
/// groups that target it.
void UpdateCullingGroupsForCamera(const Plane* planes, int planeCount, int32_t cameraID);
