// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera check's script assembly "KorvaCameraCheck.dll" that the camera check bundle's level0 carries
// components of ("korva-build-data --camera-check"): "Korva.CameraCheck.CentreRay", on a camera, turns the screen's
// centre into a world ray through its camera every frame and logs the name of the object the physics ray hits;
// "Korva.CameraCheck.InvertColours", on a camera, is an image filter that draws the camera's image through its
// material (the builder's colour inversion), so that a headless run's saved frames show the inverted image.
#pragma once

inline constexpr char kCameraCheckAssembly[] = "KorvaCameraCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterCameraCheckScripts();
