// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/LocationService.h"

#include <cmath>

namespace
{
// Turns sensor readings to the content orientation and keeps the latest ones in one process-wide
// state. A position or heading callback overwrites its part of that state, sets its own status to
// running and then passes the same values to the installed store function, if there is one. A
// failure changes the statuses only, so the last readings stay readable.
constexpr float kLocationHalfSqrt2 = 0.70710677f;
LocationServiceStore s_LocationServiceStore;
} // namespace

void SetLocationServiceStore(const LocationServiceStore& store)
{
    s_LocationServiceStore = store;
}

void RemapToContentOrientation(int32_t orientation, float& x, float& y)
{
    // Both inputs are copied first because the quarter turns read x after it was overwritten: (1,
    // 2) at orientation 3 becomes (-2, 1).
    const float originalX = x;
    const float originalY = y;
    switch (orientation)
    {
    case 2:
        x = -originalX;
        y = -originalY;
        break;
    case 3:
        x = -originalY;
        y = originalX;
        break;
    case 4:
        x = originalY;
        y = -originalX;
        break;
    default:
        break;
    }
}

float TurnHeadingToContentOrientation(float heading, int32_t orientation)
{
    const float offset = orientation == 2 ? -180.0f : orientation == 3 ? -270.0f : orientation == 4 ? -90.0f : 0.0f;
    // fmod keeps the sign of its first argument, so 360 is added before the offset: heading 10 at
    // orientation 2 gives 190 instead of -170.
    return std::fmod(heading + 360.0f + offset, 360.0f);
}

void AttitudeForContentOrientation(const float q[4], int32_t orientation, float out[4])
{
    const float s = kLocationHalfSqrt2;
    // Rows are x, y, z, w, indexed by orientation: identity twice, then turns about z of 180, 270
    // and 90 degrees. Other orientations fall back to row 0.
    const float turns[5][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, s, -s}, {0, 0, -s, -s}};
    const float* c = orientation >= 2 && orientation <= 4 ? turns[orientation] : turns[0];
    // Product q × c, with the turn on the right. The inputs are read after out[0] is written, so
    // out must not be the same array as q.
    out[0] = q[3] * c[0] + q[0] * c[3] + q[1] * c[2] - q[2] * c[1];
    out[1] = q[3] * c[1] - q[0] * c[2] + q[1] * c[3] + q[2] * c[0];
    out[2] = q[3] * c[2] + q[0] * c[1] - q[1] * c[0] + q[2] * c[3];
    out[3] = q[3] * c[3] - q[0] * c[0] - q[1] * c[1] - q[2] * c[2];
}

LocationServiceState& LocationServiceState::Get()
{
    static LocationServiceState s_State;
    return s_State;
}

void LocationServiceDelegate::DidUpdateLocation(double timestamp, float latitude, float longitude, float altitude,
                                                float horizontalAccuracy, float verticalAccuracy)
{
    LocationServiceState& state = LocationServiceState::Get();
    state.locationStatus = kLocationRunning;
    state.locationTimestamp = timestamp;
    state.latitude = latitude;
    state.longitude = longitude;
    state.altitude = altitude;
    state.horizontalAccuracy = horizontalAccuracy;
    state.verticalAccuracy = verticalAccuracy;
    // The state is already updated here, so a store function that reads it sees this position.
    if (s_LocationServiceStore.storeLocation != nullptr)
        s_LocationServiceStore.storeLocation(timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy);
}

void LocationServiceDelegate::DidUpdateHeading(double timestamp, float magneticHeading, float trueHeading, const float raw[3],
                                               int32_t contentOrientation)
{
    LocationServiceState& state = LocationServiceState::Get();
    state.headingStatus = kLocationRunning;
    float x = raw[0];
    float y = raw[1];
    // The turn is about z, so raw[2] passes through unchanged.
    RemapToContentOrientation(contentOrientation, x, y);
    state.rawMagnetometer[0] = x;
    state.rawMagnetometer[1] = y;
    state.rawMagnetometer[2] = raw[2];
    state.magneticHeading = TurnHeadingToContentOrientation(magneticHeading, contentOrientation);
    state.trueHeading = TurnHeadingToContentOrientation(trueHeading, contentOrientation);
    state.headingTimestamp = timestamp;
    if (s_LocationServiceStore.storeHeading != nullptr)
        s_LocationServiceStore.storeHeading(state.magneticHeading, state.trueHeading, x, y, raw[2], timestamp);
}

void LocationServiceDelegate::DidFail()
{
    LocationServiceState& state = LocationServiceState::Get();
    // One failure marks both services; each returns to running only with its own next update.
    state.locationStatus = kLocationFailed;
    state.headingStatus = kLocationFailed;
}
