// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputSystem.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"

// Writes the description as JSON text, pairing a copy of each string field with the key at the
// same index. Capabilities come last in both arrays, so leaving them out just shortens the loop to
// six entries.
core::string InputDeviceDescription::ToJson(bool withCapabilities) const
{
    JsonWriteTransfer writer(kNoTransferFlags);
    core::string fields[] = {interfaceName, type, product, manufacturer, serial, version, capabilities};
    static const char* const kKeys[] = {"interface", "type", "product", "manufacturer", "serial", "version", "capabilities"};
    const int count = withCapabilities ? 7 : 6;
    for (int i = 0; i < count; ++i)
        writer.Transfer(fields[i], kKeys[i]);
    core::string output;
    writer.OutputToString(output, 0);
    return output;
}
