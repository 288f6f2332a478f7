// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What billboard shaders read of the viewer: the horizontal frame of the view (tangent and normal), the camera's
// position with the view's heading angle, and the global keyword "BILLBOARD_FACE_CAMERA_POS" (the quality level's
// choice between facing the camera's position and its plane). Set per camera after its view matrix, and replaced
// for the length of a shadow-caster pass by a scope that restores them. Main thread (the device's thread).
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct BuiltinShaderParamValues;
struct ShaderKeywordSet;

/// The view's horizontal frame from view matrix `view`: t = view z x up (the view's x axis, unnormalised, when the
/// view looks straight up or down), n = up x t normalised, angle = atan2(-t.x, t.z) in [0, 2 pi).
void CalculateBillboardFrame(const Matrix4x4f& view, Vector3f& outTangent, Vector3f& outNormal, float& outAngle);
/// Sets or clears the keyword, stores "korva_BillboardTangent", "korva_BillboardNormal" and
/// "korva_BillboardCameraParams" (position, angle), marks the values dirty; returns the angle.
float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                             const Matrix4x4f& view, const Vector3f& cameraPosition);
/// The keyword's index (registered on first use).
int GetBillboardFaceCameraKeyword();

// Saves the three vectors and the keyword when entered; leaving an applied scope puts them back exactly.
class BillboardParameterScope
{
public:
    BillboardParameterScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
    ~BillboardParameterScope();
    BillboardParameterScope(const BillboardParameterScope&) = delete;
    BillboardParameterScope& operator=(const BillboardParameterScope&) = delete;

    void Apply(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Values;
    float m_SavedTangent[4];
    float m_SavedNormal[4];
    float m_SavedCameraParams[4];
    bool m_SavedKeyword;
    bool m_Modified = false;
};
