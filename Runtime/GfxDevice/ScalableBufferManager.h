// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registry of dynamically scaled render surfaces and the holder of the two scale factors, published to the
// device through a ring of five records. Created on first use; main thread afterwards.
#pragma once

#include <cstdint>
#include <set>

struct RenderSurfaceBase;

struct ScalableBufferScaleRecord
{
    float widthScale;
    float heightScale;
    int32_t quality;
};

class ScalableBufferManager
{
public:
    static constexpr int kRecordCount = 5;

    ScalableBufferManager();

    /// Adds a surface; when the factors are not both 1.0 the device scales it at once.
    void RegisterSurface(RenderSurfaceBase* surface);
    /// With `reset` and factors not both 1.0 the surface is scaled back first; true when it was registered.
    bool UnregisterSurface(RenderSurfaceBase* surface, bool reset);
    float GetWidthScaleFactor() const { return m_WidthScale; }
    float GetHeightScaleFactor() const { return m_HeightScale; }
    /// Fills the next record of the ring with the factors and the quality value and returns it.
    const ScalableBufferScaleRecord* PushScaleRecord();
    bool IsRegistered(RenderSurfaceBase* surface) const { return m_Surfaces.count(surface) != 0; }
    /// Test support: sets the factors without rescaling anything.
    void SetScaleFactors(float widthScale, float heightScale);

private:
    float m_WidthScale;
    float m_HeightScale;
    std::set<RenderSurfaceBase*> m_Surfaces;
    ScalableBufferScaleRecord m_Records[kRecordCount];
    int32_t m_NextRecord;
};

ScalableBufferManager& GetScalableBufferManager();
/// The quality value the records carry; installed by the quality settings, 0 without.
using ScalableBufferQualityProvider = int32_t (*)();
void SetScalableBufferQualityProvider(ScalableBufferQualityProvider provider);
