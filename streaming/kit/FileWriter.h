#pragma once

#include <array>

#include "diagnostics/UniqueHandle.h"
#include "streaming/kit/DataWriter.h"
#include "streaming/kit/Status.h"

namespace kit {

struct FileWriterParams {
    std::array<wchar_t, 1024> Path{};
};

// Appends to one file at a time, which others may read meanwhile. Bytes are gathered into large
// writes, so a failure may show in a later call. From then on the file takes nothing more.
class FileWriter final : public DataWriter {
public:
    // Creates the file, or empties an existing one.
    int Init(const FileWriterParams* params);

    int Write(std::span<const uint8_t> bytes) override;

    // kFailed unless everything written since Init is in the file; kOk when no file is open.
    int Close();

    // A file is open and has lost nothing so far.
    bool IsHealthy() const { return m_File && !m_Failed; }

private:
    void WriteGathered();

    UniqueHandle m_File;
    bool m_Failed = false;
    size_t m_GatheredSize = 0;
    std::array<uint8_t, 65'536> m_Gathered;
};

}  // namespace kit
