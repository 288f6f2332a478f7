// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sensor readings turned to the orientation the game's content is shown in, and the location service's delegate:
// the last position and compass heading the platform delivered and the two statuses (0 stopped, 2 running,
// 3 failed), each position and heading also handed to the engine's store when one is installed. Main thread.
#pragma once

#include <cstdint>

/// Turns (x, y) by the content orientation: 2 → (−x, −y), 3 → (−y, x), 4 → (y, −x), else unchanged.
void RemapToContentOrientation(int32_t orientation, float& x, float& y);
/// A compass heading in degrees turned by the content orientation.
float TurnHeadingToContentOrientation(float heading, int32_t orientation);
/// The attitude quaternion (x, y, z, w) followed by the content orientation's turn about z.
void AttitudeForContentOrientation(const float attitude[4], int32_t orientation, float out[4]);

enum LocationServiceStatus : int32_t
{
    kLocationStopped = 0,
    kLocationRunning = 2,
    kLocationFailed = 3,
};

struct LocationServiceState
{
    int32_t locationStatus = kLocationStopped;
    int32_t headingStatus = kLocationStopped;
    double locationTimestamp = 0.0; // seconds since 1970
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
    double headingTimestamp = 0.0;
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float rawMagnetometer[3] = {0, 0, 0};

    static LocationServiceState& Get();
    void Reset() { *this = LocationServiceState(); }
};

/// Where the delegate hands positions and headings (the engine's latest fix and heading); null entries: nowhere.
struct LocationServiceStore
{
    /// Timestamp in seconds since 1970, then latitude, longitude, altitude, horizontal and vertical accuracy.
    void (*storeLocation)(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                          float verticalAccuracy) = nullptr;
    /// Magnetic and true heading in degrees, the raw magnetometer, timestamp in seconds since 1970.
    void (*storeHeading)(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp) = nullptr;
};
/// Installs the store (copied); an empty one removes it.
void SetLocationServiceStore(const LocationServiceStore& store);

/// The location manager's delegate: the platform's callbacks, with the content orientation of the main view.
class LocationServiceDelegate
{
public:
    static void DidUpdateLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                                  float verticalAccuracy);
    static void DidUpdateHeading(double timestamp, float magneticHeading, float trueHeading, const float raw[3],
                                 int32_t contentOrientation);
    static bool ShouldDisplayHeadingCalibration() { return false; }
    static void DidFail();
};
