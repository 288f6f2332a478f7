// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIKitDataWriter.h"

#include <cstring>
#include <string>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Builds each GI file as a byte string in memory and writes it to disk afterwards. The class below
// is a chainable appender: its calls add values to `bytes` in call order, in the machine's own
// byte order and without padding, so the sequence of calls is the file layout.
// BuildGIKitSystemFiles turns one system into named byte strings, which WriteGIKitSystemFiles
// passes one by one to GIKitWriteFile. WriteGIKitProbeSetFiles takes the same route for a probe
// set's two files.
class GIKitFileBytes
{
public:
    GIKitFileBytes& U32(uint32_t value) { return Raw(&value, 4); }
    GIKitFileBytes& I32(int32_t value) { return Raw(&value, 4); }
    GIKitFileBytes& Zeros(size_t count)
    {
        bytes.append(count, '\0');
        return *this;
    }
    // A block is an 8-byte header (two 16-bit zeros, then the payload size as a 32-bit integer)
    // followed by the payload. 16 bytes of data therefore take 24 bytes in the file, and an empty
    // payload still writes its header.
    GIKitFileBytes& Block(const std::string& data)
    {
        const uint16_t type = 0;
        const uint16_t word = 0;
        Raw(&type, 2).Raw(&word, 2).I32(static_cast<int32_t>(data.size()));
        bytes += data;
        return *this;
    }
    GIKitFileBytes& Raw(const void* data, size_t size)
    {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string bytes;
};

// The first two characters of `relative` name the sub-folder, so "3f/3f0c.rgb" goes into
// `folder`/3f. The folder is created before the sub-folder inside it. Neither creation is checked
// here: a folder that is still absent shows up as a failed open.
bool GIKitWriteFile(const core::string& folder, const core::string& relative, const std::string& bytes)
{
    const core::string subFolder = folder + "/" + relative.substr(0, 2);
    const core::string path = folder + "/" + relative;
    FilePathEntry(folder.c_str()).CreateDirectory();
    FilePathEntry(subFolder.c_str()).CreateDirectory();
    FileAccessor file;
    uint64_t written = 0;
    // A write that succeeds but stores fewer bytes than asked also counts as a failure.
    if (!file.OpenPath(path.c_str(), kFileModeWrite, 0) || !file.Write(bytes.size(), bytes.data(), written) ||
        written != bytes.size())
    {
        KORVA_ERROR("Failed writing GI file '%s'.", path.c_str());
        return false;
    }
    file.Close();
    return true;
}
} // namespace

std::vector<GIKitFile> BuildGIKitSystemFiles(const GIKitSystemFiles& system)
{
    // The GUID's raw bytes, not its hex text. The explicit length keeps any zero bytes inside it.
    const std::string guid(reinterpret_cast<const char*>(&system.systemGuid), sizeof(Hash128));

    // Input workspace (version 17, 16-byte header, four blocks): the points in the first block.
    GIKitFileBytes workspaceBlock;
    // GUID, point count and a zero come before the points, which are copied as they lie in memory:
    // the layout of gikit::InputPoint is the file's layout.
    workspaceBlock.Raw(guid.data(), guid.size()).I32(static_cast<int32_t>(system.points.size())).I32(0);
    if (!system.points.empty())
        workspaceBlock.Raw(system.points.data(), system.points.size() * sizeof(gikit::InputPoint));
    GIKitFileBytes workspace;
    workspace.U32(kGIFileMagic).U32(17).Zeros(16).Block(workspaceBlock.bytes).Block("").Block("").Block("");

    GIKitFileBytes visibility;
    visibility.I32(0);

    // Radiosity core (version 37, 48-byte header starting with twice the output size, four blocks).
    GIKitFileBytes core;
    core.U32(kGIFileMagic).U32(37).I32(system.outputWidth * 2).I32(system.outputHeight * 2).Zeros(40);
    core.Block(guid).Block("").Block("").Block("");

    // The "rgb" image: FORM/RTEX with VERS and one BODY of width × height texels (black).
    const int32_t texels = system.outputWidth * system.outputHeight;
    GIKitFileBytes body;
    body.I32(system.outputWidth).I32(system.outputHeight).I32(0).I32(0).Zeros(static_cast<size_t>(texels) * 4);
    GIKitFileBytes rgb;
    // The FORM size counts what follows the size field: 4 for RTEX, 12 for the VERS chunk and 8
    // plus the payload for BODY. A 2 × 2 output has a 32-byte body, which gives 56 here and a
    // 64-byte file.
    const uint32_t formSize = 4 + (8 + 4) + (8 + static_cast<uint32_t>(body.bytes.size()));
    rgb.Raw("FORM", 4).U32(formSize).Raw("RTEX", 4).Raw("VERS", 4).U32(4).U32(1).Raw("BODY", 4).U32(
        static_cast<uint32_t>(body.bytes.size()));
    rgb.bytes += body.bytes;

    // The chart map of the meta pass's images (twice the output size): one chart, so that dilation fills every
    // gap from its neighbours.
    GIKitFileBytes texelMap;
    // Twice the width and twice the height make four entries of 4 bytes per output texel, hence 16
    // bytes each. Every entry is 0, which puts them all in the same chart.
    texelMap.I32(system.outputWidth * 2).I32(system.outputHeight * 2).Zeros(static_cast<size_t>(texels) * 16);

    // Material data (version 12, 16-byte header, two blocks): 16 bytes that leave room for the kit's workspace.
    GIKitFileBytes material;
    material.U32(kGIFileMagic).U32(12).Zeros(16).Block(std::string(16, '\0')).Block(std::string(16, '\0'));

    // Moves the bytes out of the builder, so a builder must not be read after its call. All names
    // share the radiosity hash and differ in their extension.
    const auto file = [&](const char* extension, std::string& bytes) {
        return GIKitFile{BuildGIFileRelativePath(system.radiosityHash, core::string(extension)), std::move(bytes)};
    };
    return {file("iws.neo", workspace.bytes), file("vis", visibility.bytes), file("rsc.neo", core.bytes),
            file("rgb", rgb.bytes),           file("ecm", texelMap.bytes),   file("caw", material.bytes)};
}

// Stops at the first file that fails; files written before it stay on disk.
bool WriteGIKitSystemFiles(const core::string& folder, const GIKitSystemFiles& system)
{
    for (const GIKitFile& file : BuildGIKitSystemFiles(system))
        if (!GIKitWriteFile(folder, file.relativePath, file.bytes))
            return false;
    return true;
}

bool WriteGIKitProbeSetFiles(const core::string& folder, const Hash128& probeSetHash, const Hash128& probeSetGuid,
                             const std::vector<float>& positions)
{
    // Probe-set core (version 40, 192-byte header, five blocks).
    GIKitFileBytes core;
    core.U32(kGIFileMagic).U32(40).Zeros(192);
    core.Block(std::string(reinterpret_cast<const char*>(&probeSetGuid), sizeof(Hash128)))
        .Block("")
        .Block("")
        .Block("")
        .Block("");
    // Positions: the count, then x, y, z, 1 per probe.
    GIKitFileBytes stored;
    // Three floats make one probe and an incomplete last group is dropped: 7 floats give 2 probes
    // and a 36-byte file (4 for the count, 16 per probe).
    const size_t count = positions.size() / 3;
    stored.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        const float w = 1.0f;
        stored.Raw(&positions[i * 3], 3 * sizeof(float)).Raw(&w, sizeof(w));
    }
    // The positions are written only if the core was written.
    return GIKitWriteFile(folder, BuildGIFileRelativePath(probeSetHash, core::string("rpc.neo")), core.bytes) &&
           GIKitWriteFile(folder, BuildGIFileRelativePath(probeSetHash, core::string("pos")), stored.bytes);
}
