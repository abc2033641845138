// What a host's linker and loader see of the two DLLs.
#include <windows.h>

#include <gmock/gmock.h>

#include <array>
#include <regex>
#include <tuple>

#include "Velorin.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/TransportReader.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsSubsetOf;
using testing::UnorderedElementsAreArray;

// clang-format off
const char* const kVelorinExports[] = {
    "??0HttpLiveStreamConfigParams@@QEAA@HHIIIIIGKGKIPEAD00_JW4VideoSubType@@W4FrameworkType@@PEAX@Z",
    "??0HttpLiveStreamConfigParams@@QEAA@XZ",
    "??0HttpLiveStreaming@@QEAA@AEBV0@@Z",
    "??0HttpLiveStreaming@@QEAA@XZ",
    "??0HttpLiveStreamingMedia@@QEAA@PEADHNN@Z",
    "??1HttpLiveStreaming@@UEAA@XZ",
    "??4HttpLiveStreamConfigParams@@QEAAAEAV0@AEBV0@@Z",
    "??4HttpLiveStreaming@@QEAAAEAV0@AEBV0@@Z",
    "??4HttpLiveStreamingMedia@@QEAAAEAV0@AEBV0@@Z",
    "??_7HttpLiveStreaming@@6B@",
    "?ChangeParams@HttpLiveStreaming@@UEAAHPEAVTranscoderConfigParams@@@Z",
    "?Close@HttpLiveStreaming@@UEAAHXZ",
    "?DeleteTSFiles@HttpLiveStreaming@@QEAAHXZ",
    "?HandleSeek@HttpLiveStreaming@@QEAAHH@Z",
    "?Init@HttpLiveStreaming@@UEAAHPEAVTranscoderConfigParams@@@Z",
    "?InitEncoders@HttpLiveStreaming@@AEAAHXZ",
    "?IsEndOfChunk@HttpLiveStreaming@@QEAA_NN_N@Z",
    "?ProcessAudio@HttpLiveStreaming@@UEAAHPEAVBaseMediaSample@@@Z",
    "?ProcessVideo@HttpLiveStreaming@@UEAAHPEAVBaseMediaSample@@@Z",
    "?Reset@HttpLiveStreaming@@UEAAHXZ",
    "?SetCoreModuleDebugHandler@@YAHP6AXPEAD@Z@Z",
    "?StopEncoders@HttpLiveStreaming@@AEAAHXZ",
    "SetDebugHandler",
};
// clang-format on

const char* const kCastrelExports[] = {"CreateIconHelperObject",
                                       "DestroyNetworkServer",
                                       "EnableFirewall",
                                       "GetIcon",
                                       "GetThumbnail",
                                       "InitializeNetworkServer",
                                       "IsConsoleSession",
                                       "IsFirewallEnabled",
                                       "IsOSHomeEdition",
                                       "IsUserHasRdpPrivilage",
                                       "RegisterSessionNotification",
                                       "SendVCCommand",
                                       "SetDebugHandler",
                                       "SetWindowHandle",
                                       "UnRegisterSessionNotification"};

const char* const kWindowsLibraries[] = {"ADVAPI32.dll", "bcrypt.dll",  "KERNEL32.dll",
                                         "msvcrt.dll",   "ole32.dll",   "USER32.dll",
                                         "WS2_32.dll",   "WTSAPI32.dll"};

// The names in one of llvm-readobj's listings.
std::vector<std::string> List(const char* library, const char* listing)
{
    const std::string text =
        RunLinuxTool({"llvm-readobj", listing, LinuxPath(BesideProgram(library))}).Output;
    const std::regex name(R"(\n  Name: (\S+))");
    return {std::sregex_token_iterator(text.begin(), text.end(), name, 1), {}};
}

template <typename Function>
Function* VelorinExport(const char* name)
{
    return GetExport<Function>(GetModuleHandleA("Velorin.dll"), name);
}

TEST(BinaryInterface, TheLibrariesExportTheirInterfacesAndNothingElse)
{
    std::vector<std::string> velorin = List("Velorin.dll", "--coff-exports");
    const std::regex gccName(R"(_ZN\d+HttpLiveStream.*|_Z25SetCoreModuleDebugHandler.*)");
    std::erase_if(velorin, [&](const auto& name) { return std::regex_match(name, gccName); });

    EXPECT_THAT(velorin, UnorderedElementsAreArray(kVelorinExports));
    EXPECT_THAT(List("Castrel.dll", "--coff-exports"), UnorderedElementsAreArray(kCastrelExports));
}

TEST(BinaryInterface, TheLibrariesNeedOnlyWindows)
{
    for (const char* library : {"Velorin.dll", "Castrel.dll"}) {
        const std::vector<std::string> imports = List(library, "--coff-imports");
        EXPECT_THAT(imports, Contains("KERNEL32.dll")) << library;
        EXPECT_THAT(imports, IsSubsetOf(kWindowsLibraries)) << library;
    }
}

TEST(BinaryInterface, EachLibraryHasAHandlerOfItsOwn)
{
    const HMODULE castrel = LoadLibraryA("Castrel.dll");
    const auto setCastrels = GetExport<int(DebugHandler)>(castrel, "SetDebugHandler");
    const auto setVelorins = VelorinExport<int(DebugHandler)>("SetDebugHandler");
    const auto linesThrough = [&](LogCapture::Setter setter) {
        LogCapture log(setter);
        HttpLiveStreaming().Close();
        GetExport<int()>(castrel, "IsConsoleSession")();
        return log.Take();
    };
    const std::string velorinsLine = "HttpLiveStreaming: Close()";
    EXPECT_THAT(linesThrough(setVelorins), ElementsAre(velorinsLine));
    EXPECT_THAT(linesThrough(setCastrels), ElementsAre(testing::Ne(velorinsLine)));
}

// A caller that clang built may ignore the result, so the host below would not notice.
TEST(BinaryInterface, MicrosoftsConstructorsReturnTheObject)
{
    alignas(8) std::array<char, sizeof(HttpLiveStreamConfigParams)> room{};
    alignas(8) const std::array<char, sizeof(HttpLiveStreaming)> zeros{};
    // Each ignores the arguments that it does not take. The second is an object to copy.
    const auto arguments =
        std::tuple_cat(std::tuple(room.data(), zeros.data()), std::array<int64_t, 18>{});
    for (const std::string_view name : kVelorinExports) {
        if (name.starts_with("??0")) {
            EXPECT_EQ(std::apply(VelorinExport<void*(void*, ...)>(name.data()), arguments),
                      room.data())
                << name;
        }
    }
}

TEST(BinaryInterface, MicrosoftsDestructorSlotFreesOnlyWhenAsked)
{
    using Slot = void*(void*, unsigned flags);
    Slot** table = VelorinExport<Slot*>("??_7HttpLiveStreaming@@6B@");
    void* session = HttpLiveStreaming::operator new(sizeof(HttpLiveStreaming));
    for (const unsigned alsoFree : {0, 1}) {
        VelorinExport<void*(void*)>("??0HttpLiveStreaming@@QEAA@XZ")(session);
        EXPECT_EQ(*static_cast<Slot***>(session), table);
        EXPECT_EQ(table[6](session, alsoFree), session);
        EXPECT_EQ(HeapValidate(GetProcessHeap(), 0, session), !alsoFree);
    }
}

TEST(BinaryInterface, AHostForTheMicrosoftTargetDrivesAWholeSession)
{
    const TempFolder folder;
    SetEnvironmentVariableW(L"STREAM_FOLDER", folder.Path().c_str());
    ASSERT_EQ(RunProgram(BesideProgram("microsoft_host.exe")), 0U) << "a line of MicrosoftHost.cpp";

    EXPECT_THAT(folder.List(), ElementsAre("file1.ts", "file2.ts", "live.m3u8"));
    EXPECT_EQ(FrameTimes(folder / "live.m3u8", "v").size(), 70U);
    EXPECT_EQ(FrameTimes(folder / "live.m3u8", "a").size(), 7U * 16'000 / 1024);
    const auto frames = ReadSamples(ReadWholeFile(folder / "file1.ts"), 0x11);
    EXPECT_THAT(NalTypes(frames.at(10).Data), Contains(kNalIdrSlice)) << "after Reset";
}

}  // namespace
