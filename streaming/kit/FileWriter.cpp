/*
 * Collects bytes in a fixed array and hands them to the file when the array is full or the file is
 * closed. After a failed write, Write takes nothing more until Init opens a file again.
 */
#include "streaming/kit/FileWriter.h"

#include <algorithm>

namespace kit {

int FileWriter::Init(const FileWriterParams* params)
{
    Close();
    m_File = OwnFileHandle(CreateFileW(params->Path.data(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    m_Failed = false;
    return m_File ? kOk : kFailed;
}

int FileWriter::Write(std::span<const uint8_t> bytes)
{
    // With 65,000 bytes gathered, 1,000 new ones split into 536, which fill the array and go out,
    // and 464 that stay.
    while (!bytes.empty() && IsHealthy()) {
        const size_t count = std::min(bytes.size(), m_Gathered.size() - m_GatheredSize);
        std::copy_n(bytes.data(), count, m_Gathered.data() + m_GatheredSize);
        m_GatheredSize += count;
        bytes = bytes.subspan(count);
        if (m_GatheredSize == m_Gathered.size()) {
            WriteGathered();
        }
    }
    return IsHealthy() ? kOk : kFailed;
}

int FileWriter::Close()
{
    if (!m_File) {
        return kOk;
    }
    if (m_GatheredSize > 0) {
        WriteGathered();
    }
    const bool closed = CloseHandle(m_File.release());
    return closed && !m_Failed ? kOk : kFailed;
}

void FileWriter::WriteGathered()
{
    DWORD written = 0;
    m_Failed = !WriteFile(m_File.get(), m_Gathered.data(), static_cast<DWORD>(m_GatheredSize),
                          &written, nullptr) ||
               written != m_GatheredSize;
    // Emptied after a failure too; otherwise Close would write again and could replace m_Failed
    // with a success.
    m_GatheredSize = 0;
}

}  // namespace kit
