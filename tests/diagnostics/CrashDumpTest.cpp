#include <windows.h>

#include <dbghelp.h>
#include <gmock/gmock.h>

#include <array>
#include <ctime>

#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr DWORD kEndedByHostFilter = 42;

std::string DumpNameAt(std::time_t time)
{
    std::array<char, 64> name{};
    std::strftime(name.data(), name.size(), "ZalmorTarnavel_2.4.19_%m%d%Y_%H%M.dmp",
                  std::gmtime(&time));
    return name.data();
}

DWORD ExceptionCodeIn(const std::string& dump)
{
    const auto* header = reinterpret_cast<const MINIDUMP_HEADER*>(dump.data());
    if (dump.size() < sizeof *header || header->Signature != 0x504D444D) {  // "MDMP"
        return 0;
    }
    const auto* streams =
        reinterpret_cast<const MINIDUMP_DIRECTORY*>(&dump.at(header->StreamDirectoryRva));
    for (ULONG i = 0; i < header->NumberOfStreams; ++i) {
        if (streams[i].StreamType == ExceptionStream) {
            return reinterpret_cast<const MINIDUMP_EXCEPTION_STREAM*>(
                       &dump.at(streams[i].Location.Rva))
                ->ExceptionRecord.ExceptionCode;
        }
    }
    return 0;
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

}  // namespace
