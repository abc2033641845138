#include <windows.h>

#include <dbghelp.h>
#include <gmock/gmock.h>

#include <array>
#include <ctime>
#include <span>

#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr DWORD kEndedByHostFilter = 42;

std::string DumpNameAt(std::time_t time)
{
    std::array<char, 64> name{};
    std::strftime(name.data(), name.size(), "ZalmorTarnavel_2.4.19_%m%d%Y_%H%M.dmp",
                  std::gmtime(&time));
    return name.data();
}

// Throws when the dump is none or lacks that stream.
template <typename Stream>
const Stream& StreamIn(const std::string& dump, MINIDUMP_STREAM_TYPE type)
{
    const auto* header = reinterpret_cast<const MINIDUMP_HEADER*>(dump.data());
    if (dump.size() < sizeof *header || header->Signature != 0x504D444D) {  // "MDMP"
        throw std::runtime_error("not a minidump");
    }
    const auto* streams =
        reinterpret_cast<const MINIDUMP_DIRECTORY*>(&dump.at(header->StreamDirectoryRva));
    for (ULONG i = 0; i < header->NumberOfStreams; ++i) {
        if (streams[i].StreamType == type) {
            return reinterpret_cast<const Stream&>(dump.at(streams[i].Location.Rva));
        }
    }
    throw std::runtime_error("no stream of type " + std::to_string(type));
}

const MINIDUMP_EXCEPTION& ExceptionIn(const std::string& dump)
{
    return StreamIn<MINIDUMP_EXCEPTION_STREAM>(dump, ExceptionStream).ExceptionRecord;
}

DWORD ExceptionCodeIn(const std::string& dump)
{
    return ExceptionIn(dump).ExceptionCode;
}

// From the start of the module that crashed.
ULONG64 CrashOffsetIn(const std::string& dump)
{
    const auto& list = StreamIn<MINIDUMP_MODULE_LIST>(dump, ModuleListStream);
    for (const MINIDUMP_MODULE& image : std::span(&list.Modules[0], list.NumberOfModules)) {
        const ULONG64 offset = ExceptionIn(dump).ExceptionAddress - image.BaseOfImage;
        if (offset < image.SizeOfImage) {
            return offset;
        }
    }
    throw std::runtime_error("the crash is in no module");
}

class CrashDump : public testing::Test {
protected:
    CrashDump() { SetEnvironmentVariableW(L"TMP", m_Temp.Path().c_str()); }
    ~CrashDump() override { SetEnvironmentVariableW(L"TMP", m_Temp.Path().parent_path().c_str()); }

    static DWORD Crash(const std::string& steps)
    {
        return RunProgram(BesideProgram("crashing_host.exe"), steps);
    }

    TempFolder m_Home;
    TempFolder m_Temp;
};

TEST_F(CrashDump, VelorinLeavesAMinidumpNamedAfterItsLoadTime)
{
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(Crash("filter Velorin.dll"), EXCEPTION_ACCESS_VIOLATION);

    ASSERT_THAT(m_Temp.List(),
                ElementsAre(AnyOf(DumpNameAt(before), DumpNameAt(std::time(nullptr)))));
    EXPECT_EQ(ExceptionCodeIn(ReadWholeFile(m_Temp / m_Temp.List()[0])),
              EXCEPTION_ACCESS_VIOLATION);
}

// MinGW's start-up code calls the filter of an imported DLL itself, and ends only the thread.
TEST_F(CrashDump, EveryKindOfHostEndsWithTheExceptionsCodeAndOneSoundDump)
{
    for (const char* host : {"crashing_host.exe", "crashing_linked_host.exe"}) {
        for (const std::string step : {"", "bystander", "thread", "crowd"}) {
            SCOPED_TRACE(host + (" " + step));
            EXPECT_EQ(RunProgram(BesideProgram(host), "Velorin.dll " + step),
                      EXCEPTION_ACCESS_VIOLATION);

            ASSERT_EQ(m_Temp.List().size(), 1U);
            const fs::path dump = m_Temp / m_Temp.List()[0];
            EXPECT_EQ(ExceptionCodeIn(ReadWholeFile(dump)), EXCEPTION_ACCESS_VIOLATION);
            fs::remove(dump);
        }
    }
}

TEST_F(CrashDump, TheHostsFilterIsInChargeUnlessVelorinIsLoaded)
{
    for (const char* steps :
         {"filter Castrel.dll", "filter Velorin.dll unload", "Velorin.dll filter unload"}) {
        SCOPED_TRACE(steps);
        EXPECT_EQ(Crash(steps), kEndedByHostFilter);
        EXPECT_THAT(m_Temp.List(), IsEmpty());
    }
}

TEST_F(CrashDump, ALibraryBesideTheHostWinsOverTheSystems)
{
    fs::copy_file(BesideProgram("crashing_host.exe"), m_Home / "host.exe");
    fs::copy_file(BesideProgram("Velorin.dll"), m_Home / "Velorin.dll");
    fs::copy_file(BesideProgram("fake_dbghelp.dll"), m_Home / "DBGHELP.DLL");
    RunProgram(m_Home / "host.exe", "Velorin.dll");

    ASSERT_EQ(m_Temp.List().size(), 1U);
    EXPECT_EQ(ReadWholeFile(m_Temp / m_Temp.List()[0]), "fake");
}

TEST_F(CrashDump, ATemporaryFolderThatLeavesNoRoomGivesWayToTheFixedOne)
{
    const fs::path fixed = "c:\\temp";
    for (const size_t length : {240, 400}) {
        SCOPED_TRACE(length);
        fs::remove_all(fixed);
        fs::create_directory(fixed);
        SetEnvironmentVariableA("TMP", ("c:\\" + std::string(length, 'x')).c_str());
        EXPECT_EQ(Crash("Velorin.dll"), EXCEPTION_ACCESS_VIOLATION);
        EXPECT_FALSE(fs::is_empty(fixed));
    }
    fs::remove_all(fixed);
}

// What `cmake --install` gives, in m_Home.
class Installation : public CrashDump {
protected:
    void SetUp() override
    {
        const ToolResult result = RunLinuxTool(
            {"cmake", "--install", BUILD_FOLDER, "--prefix", LinuxPath(m_Home.Path())});
        ASSERT_EQ(result.Status, 0) << result.Errors;
    }
};

TEST_F(Installation, HoldsTheLicencesAndStrippedLibrariesWithTheirSymbols)
{
    EXPECT_THAT(ReadWholeFile(m_Home / "licences/x264/COPYING"), HasSubstr("GNU GENERAL PUBLIC"));
    EXPECT_THAT(ReadWholeFile(m_Home / "licences/FFmpeg/COPYING.LGPLv2.1"),
                HasSubstr("GNU LESSER GENERAL PUBLIC"));
    for (const char* library : {"bin/Velorin.dll", "bin/Castrel.dll"}) {
        const std::string path = LinuxPath(m_Home / library);
        EXPECT_EQ(RunLinuxTool({"llvm-nm", path}).Output, "");
        EXPECT_THAT(RunLinuxTool({"llvm-nm", path + ".debug"}).Output, HasSubstr("DllMain"));
    }
}

TEST_F(Installation, ItsSymbolsNameTheLineOfACrash)
{
    fs::copy_file(BesideProgram("crashing_host.exe"), m_Home / "bin/host.exe");
    ASSERT_EQ(RunProgram(m_Home / "bin/host.exe", "Castrel.dll Velorin.dll inside"),
              EXCEPTION_ACCESS_VIOLATION);

    const ULONG64 offset = CrashOffsetIn(ReadWholeFile(m_Temp / m_Temp.List().at(0)));
    EXPECT_THAT(RunLinuxTool({"llvm-symbolizer", "--relative-address", "-e",
                              LinuxPath(m_Home / "bin/Velorin.dll.debug"), std::to_string(offset)})
                    .Output,
                testing::AllOf(HasSubstr("HttpLiveStreamConfigParams"), HasSubstr("Records.cpp:")));
}

}  // namespace
