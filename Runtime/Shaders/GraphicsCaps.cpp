// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/GraphicsCaps.h"

#include <initializer_list>

// Keeps one process-wide record of device capabilities and answers format and program-type queries
// from it. A format query tests the usage's bit in that format's mask and, in mode 1, may succeed
// through the format's fallback chain. ResetGraphicsCaps assigns a newly constructed record over
// the same object, so references from GetGraphicsCaps stay valid.
GraphicsCaps::GraphicsCaps()
{
    // 0x112 sets bits 1, 4 and 8, so with these initial masks usage 4 passes and usage 0 fails.
    for (uint32_t& usage : formatUsage)
        usage = 0x112;
    formatUsage[142] = 0xFFFFFFFFu;
    formatUsage[143] = 0xFFFFFFFFu;
}

void GraphicsCaps::ClearStrings()
{
    for (core::string* text : {&rendererString, &vendorString, &versionString, &apiVersionString, &driverVersionString})
        *text = core::string();
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, uint32_t usage, int mode) const
{
    // The bound also keeps the shift below the mask's 32 bits.
    if (!IsValidGraphicsFormat(format) || usage >= 32)
        return false;
    if ((formatUsage[format] & (1u << usage)) != 0)
        return true;
    return mode == 1 && FindSupportedFallback(format, usage) != kFormatNone;
}

GraphicsFormat GraphicsCaps::FindSupportedFallback(GraphicsFormat format, uint32_t usage) const
{
    if (format == kFormatNone || !IsValidGraphicsFormat(format) || usage >= 32)
        return kFormatNone;
    const GraphicsFormat start = format;
    // The chains of the format table are short and end in None, a loop or a self link; the step limit guards
    // against any other cycle.
    for (int step = 0; step < kGraphicsFormatCount; ++step)
    {
        // The requested format is tested first, so a supported format is its own result.
        if ((formatUsage[format] & (1u << usage)) != 0)
            return format;
        const GraphicsFormat next = GetGraphicsFormatDesc(format).fallbackFormat;
        if (next == kFormatNone || next == format || next == start || !IsValidGraphicsFormat(next))
            return kFormatNone;
        format = next;
    }
    return kFormatNone;
}

bool GraphicsCaps::IsProgramTypeSupported(int type) const
{
    for (int i = 0; i < supportedProgramTypeCount; ++i)
    {
        if (supportedProgramTypes[i] == type)
            return true;
    }
    return false;
}

void GraphicsCaps::AddSupportedProgramType(int type)
{
    // Types beyond the array's capacity are dropped without a message.
    if (supportedProgramTypeCount < kMaxSupportedProgramTypes)
        supportedProgramTypes[supportedProgramTypeCount++] = type;
}

GraphicsCaps& GetGraphicsCaps()
{
    // Created on first use (thread-safe), so no start-up order matters.
    static GraphicsCaps s_Caps;
    return s_Caps;
}

void ResetGraphicsCaps()
{
    GetGraphicsCaps() = GraphicsCaps();
}
