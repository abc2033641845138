// A host may load and unload the libraries as often as it likes.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>

#include "Castrel.h"
#include "tests/channel/harness/Loopback.h"
#include "tests/channel/harness/RemoteClient.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/TestSession.h"

namespace {

void LeaveUnused(HMODULE) {}

void RunASession(HMODULE velorin)
{
    const TestSession settings;
    void* room = HttpLiveStreaming::operator new(sizeof(HttpLiveStreaming));
    GetExport<void(void*)>(velorin, "_ZN17HttpLiveStreamingC1Ev")(room);
    const std::unique_ptr<BaseTranscoder> session(static_cast<HttpLiveStreaming*>(room));

    std::vector<char> zeros(size_t{4} * settings.Config.SourceWidth * settings.Config.SourceHeight);
    EXPECT_EQ(session->Init(settings.NewRecord()), 0);
    for (int second = 0; second < 7; ++second) {
        HttpLiveStreamingMedia sample(zeros.data(), static_cast<int>(zeros.size()), second, 0);
        EXPECT_EQ(session->ProcessVideo(&sample), 0);
        EXPECT_EQ(session->ProcessAudio(&sample), 0);
    }
    EXPECT_EQ(session->Close(), 0);
}

void RunATunnel(HMODULE castrel)
{
    const Listener listener;
    RemoteClient client("COPY");
    int id = 0;
    ASSERT_EQ(GetExport<decltype(InitializeNetworkServer)>(castrel, "InitializeNetworkServer")(
                  "COPY", CASTREL_TUNNEL_CHANNEL, listener.Port(), &id),
              0);
    client.Send(Open(1));
    const Peer peer = listener.Accept();
    peer.Send("hello");
    EXPECT_EQ(client.ReceiveData(1, 5), "hello");
    GetExport<decltype(DestroyNetworkServer)>(castrel, "DestroyNetworkServer")(id);
}

void AskAboutThePC(HMODULE castrel)
{
    std::array<char, 256> name{};
    GetExport<decltype(IsOSHomeEdition)>(castrel, "IsOSHomeEdition")(name.data());
    GetExport<decltype(IsConsoleSession)>(castrel, "IsConsoleSession")();
    GetExport<decltype(IsFirewallEnabled)>(castrel, "IsFirewallEnabled")(3389);
    GetExport<decltype(IsUserHasRdpPrivilage)>(castrel, "IsUserHasRdpPrivilage")();
}

struct Use {
    const char* Name;
    const char* Library;
    void (*Run)(HMODULE);
};

class Unloading : public testing::TestWithParam<Use> {};

using Rounds = std::array<int64_t, 7>;

// A leak shows in every round, and what the system sets up once only in a few.
int64_t Median(Rounds rounds)
{
    std::ranges::sort(rounds);
    return rounds[rounds.size() / 2];
}

TEST_P(Unloading, LeavesNothingBehind)
{
    // This program's own import would keep the original loaded.
    const TempFolder folder;
    std::filesystem::copy_file(BesideProgram(GetParam().Library), folder / "Copy.dll");

    Rounds bytes{};
    Rounds handles{};
    ProcessUsage before = MeasureProcessUsage();
    for (size_t round = 0; round < bytes.size(); ++round) {
        HMODULE library = LoadLibraryW((folder / "Copy.dll").c_str());
        // Catching an exception wakes parts of the library's run time that otherwise sleep.
        GetExport<int(DebugHandler)>(library, "SetDebugHandler")([](char*) { throw 0; });
        GetParam().Run(library);
        FreeLibrary(library);
        ASSERT_TRUE(ThreadsFallTo(before.Threads));
        ASSERT_EQ(GetModuleHandleA("Copy.dll"), nullptr);

        const ProcessUsage after = MeasureProcessUsage();
        bytes[round] = after.HeapBytes - before.HeapBytes;
        handles[round] = after.Handles - before.Handles;
        before = after;
    }
    EXPECT_EQ(Median(bytes), 0) << testing::PrintToString(bytes);
    EXPECT_EQ(Median(handles), 0) << testing::PrintToString(handles);
}

INSTANTIATE_TEST_SUITE_P(, Unloading,
                         testing::Values(Use{"VelorinUnused", "Velorin.dll", LeaveUnused},
                                         Use{"VelorinAfterASession", "Velorin.dll", RunASession},
                                         Use{"CastrelUnused", "Castrel.dll", LeaveUnused},
                                         Use{"CastrelAfterATunnel", "Castrel.dll", RunATunnel},
                                         Use{"CastrelAfterQuestions", "Castrel.dll",
                                             AskAboutThePC}),
                         [](const auto& use) { return use.param.Name; });

}  // namespace
