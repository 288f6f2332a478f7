// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Billboard/BillboardParameters.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"

namespace
{
// Derives an upright frame and a heading from a view matrix and publishes them to billboard
// shaders. SetBillboardParameters switches the keyword, calls CalculateBillboardFrame and stores
// three vectors in slots that are looked up by name once and then cached. BillboardParameterScope
// takes a snapshot of the same state and writes it back on destruction if Apply was called; it
// holds references, so the keyword set and the values must outlive it.
constexpr float kBillboardTwoPi = 6.2831855f;

// Slots of the built-in vector table.
int BillboardVectorSlot(const char* name)
{
    // Negative means no slot: StoreBillboardVector and the scope's save step both skip such an
    // index.
    int index = -1;
    FindBuiltinVector(name, &index);
    return index;
}

struct BillboardSlots
{
    int normal = BillboardVectorSlot("korva_BillboardNormal");
    int tangent = BillboardVectorSlot("korva_BillboardTangent");
    int cameraParams = BillboardVectorSlot("korva_BillboardCameraParams");
};

const BillboardSlots& GetBillboardSlots()
{
    // The function-local static runs the three name lookups on the first call only.
    static const BillboardSlots slots;
    return slots;
}

// Taking the array by reference keeps sizeof(value) at 16 bytes; a decayed pointer would copy only
// its own size.
void StoreBillboardVector(BuiltinShaderParamValues& values, int slot, const float (&value)[4])
{
    if (slot < 0)
        return;
    std::memcpy(values.vectors[slot], value, sizeof(value));
    values.dirty = 1;
}

Vector3f BillboardCross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector comes back unchanged instead of being divided by zero.
Vector3f BillboardNormalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}
} // namespace

int GetBillboardFaceCameraKeyword()
{
    static const int keyword = ShaderKeywordMap::Create("BILLBOARD_FACE_CAMERA_POS");
    return keyword;
}

void CalculateBillboardFrame(const Matrix4x4f& view, Vector3f& outTangent, Vector3f& outNormal, float& outAngle)
{
    // The rows of the view's 3x3 part are its axes in world space.
    const Vector3f forward(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    const Vector3f up(0, 1, 0);
    // The product reduces to (-forward.z, 0, forward.x), so the tangent is horizontal whatever the
    // pitch. A forward of (0, 0, 1) gives (-1, 0, 0).
    Vector3f tangent = BillboardCross(forward, up);
    // This is a squared length: the fallback starts when the horizontal part of forward is no
    // longer than 0.001, too short to give a steady direction.
    if (tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z <= 1e-6f)
        tangent = Vector3f(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2)); // looking straight up or down
    else
        tangent = BillboardNormalized(tangent);
    outTangent = tangent;
    outNormal = BillboardNormalized(BillboardCross(up, tangent));
    // A forward of (0, 0, -1) has the tangent (1, 0, 0), so atan2(-1, 0) gives about -1.5708, and
    // the full turn added below makes it 4.7124.
    float angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kBillboardTwoPi;
    outAngle = angle;
}

float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                             const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    if (faceCameraPosition)
        keywords.Enable(GetBillboardFaceCameraKeyword());
    else
        keywords.Disable(GetBillboardFaceCameraKeyword());
    Vector3f tangent, normal;
    float angle = 0.0f;
    CalculateBillboardFrame(view, tangent, normal, angle);
    const BillboardSlots& slots = GetBillboardSlots();
    StoreBillboardVector(values, slots.tangent, {tangent.x, tangent.y, tangent.z, 0.0f});
    StoreBillboardVector(values, slots.normal, {normal.x, normal.y, normal.z, 0.0f});
    StoreBillboardVector(values, slots.cameraParams, {cameraPosition.x, cameraPosition.y, cameraPosition.z, angle});
    return angle;
}

BillboardParameterScope::BillboardParameterScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
    : m_Keywords(keywords), m_Values(values), m_SavedKeyword(keywords.IsEnabled(GetBillboardFaceCameraKeyword()))
{
    const BillboardSlots& slots = GetBillboardSlots();
    auto save = [&](int slot, float(&out)[4])
    {
        // A missing slot saves zeros, so the arrays have defined contents; the restore skips that
        // slot again.
        if (slot >= 0)
            std::memcpy(out, values.vectors[slot], sizeof(out));
        else
            std::memset(out, 0, sizeof(out));
    };
    save(slots.tangent, m_SavedTangent);
    save(slots.normal, m_SavedNormal);
    save(slots.cameraParams, m_SavedCameraParams);
}

BillboardParameterScope::~BillboardParameterScope()
{
    // Without this exit an unused scope would mark the values dirty and undo changes others made
    // during its lifetime.
    if (!m_Modified)
        return;
    if (m_SavedKeyword)
        m_Keywords.Enable(GetBillboardFaceCameraKeyword());
    else
        m_Keywords.Disable(GetBillboardFaceCameraKeyword());
    const BillboardSlots& slots = GetBillboardSlots();
    StoreBillboardVector(m_Values, slots.tangent, m_SavedTangent);
    StoreBillboardVector(m_Values, slots.normal, m_SavedNormal);
    StoreBillboardVector(m_Values, slots.cameraParams, m_SavedCameraParams);
}

void BillboardParameterScope::Apply(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    SetBillboardParameters(m_Keywords, m_Values, faceCameraPosition, view, cameraPosition);
    // Repeated calls still restore the state captured at construction, because Apply never saves
    // again.
    m_Modified = true;
}
