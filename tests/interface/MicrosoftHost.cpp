// A host as Microsoft's compiler would build it: its decorated names, its virtual calls, its `new`
// and `delete`. It writes 7 s of stream from segment 1 on into the folder that STREAM_FOLDER names,
// and exits with 0, or with the line number of the first check that fails.
#include "Velorin.h"

extern "C" {
[[noreturn]] __declspec(dllimport) void ExitProcess(unsigned code);
__declspec(dllimport) unsigned long GetEnvironmentVariableA(const char*, char*, unsigned long);
__declspec(dllimport) void RaiseException(unsigned long, unsigned long, unsigned long, void*);
__declspec(dllimport) int HeapValidate(void* heap, unsigned long flags, const void* block);
int _fltused;  // NOLINT: what the compiler expects of a run time
}

namespace {

void Check(bool condition, unsigned line = __builtin_LINE())
{
    if (!condition) {
        ExitProcess(line);
    }
}

bool IsAllocated(const void* block)
{
    return HeapValidate(GetProcessHeap(), 0, block) != 0;
}

void CheckRecords()
{
    using Config = HttpLiveStreamConfigParams;
    static_assert(sizeof(Config) == 12'360 && sizeof(HttpLiveStreamingMedia) == 32);
    static_assert(sizeof(HttpLiveStreaming) == 88);

    auto* copy = new Config;
    Check(copy->SubType == -1 && copy->Framework == -1 && copy->Duration == 0 &&
          !copy->FirstChunkEvent && copy->SegmentFolder[4095] == 0);

    char a[] = "a";
    char b[] = "b";
    char c[] = "c";
    auto* full = new Config(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, a, b, c, 1LL << 40, I420,
                            MediaPositionTimes, a);
    full->OutputPath[4095] = 'z';
    Check(&(*copy = *full) == copy);
    Check(copy->VideoEnabled == 1 && copy->AudioEnabled == 2 && copy->SourceWidth == 3 &&
          copy->SourceHeight == 4 && copy->TargetWidth == 5 && copy->TargetHeight == 6);
    Check(copy->VideoBitRate == 7 && copy->BitsPerSample == 8 && copy->SampleRate == 9 &&
          copy->Channels == 10 && copy->SourceAudioRate == 11 && copy->AudioBitRate == 12);
    Check(copy->OutputPath[0] == 'a' && copy->OutputPath[4095] == 'z' &&
          copy->PlaylistName[0] == 'b' && copy->SegmentFolder[0] == 'c');
    Check(copy->Duration == 1LL << 40 && copy->SubType == I420 && copy->Framework == 2 &&
          copy->FirstChunkEvent == a);
    delete full;
    delete copy;

    HttpLiveStreamingMedia sample(nullptr, 0, 0, 0);
    sample = HttpLiveStreamingMedia(b, 5, 1.5, 2.5);
    Check(sample.Data == b && sample.Size == 5 && sample.Time == 1.5 && sample.AuxTime == 2.5);
}

int g_lineCount;

void CountAndThrow(char*)
{
    ++g_lineCount;
    RaiseException(0xE06D7363, /*noncontinuable*/ 1, 0, nullptr);
}

HttpLiveStreamConfigParams* NewStreamConfig()
{
    char folder[260];
    char playlist[] = "live.m3u8";
    Check(GetEnvironmentVariableA("STREAM_FOLDER", folder, sizeof folder) > 0);
    return new HttpLiveStreamConfigParams(1, 1, 64, 48, 64, 48, 100, 16, 16'000, 1, 0, 32, folder,
                                          playlist, nullptr, 0, I420, UnsetFramework, nullptr);
}

// Not inlined, so that each call goes through the virtual table.
__declspec(noinline) void RunAndDelete(BaseTranscoder* transcoder)
{
    static char zeros[64 * 48 * 3 / 2];
    HttpLiveStreamConfigParams* first = NewStreamConfig();
    HttpLiveStreamConfigParams* second = NewStreamConfig();
    Check(transcoder->Init(first) == 0);
    Check(transcoder->ChangeParams(second) == 0);
    delete first;

    for (int step = 0; step < 70; ++step) {
        HttpLiveStreamingMedia sample(zeros, 3200, step / 10.0, 0);
        Check(transcoder->ProcessVideo(&sample) == 0);
        Check(transcoder->ProcessAudio(&sample) == 0);
        Check(step != 9 || transcoder->Reset() == 0);
    }
    Check(transcoder->Close() == 0);

    Check(IsAllocated(transcoder) && IsAllocated(second));
    delete transcoder;
    Check(!IsAllocated(transcoder) && !IsAllocated(second));  // NOLINT: only the addresses
}

}  // namespace

extern "C" void Start()
{
    CheckRecords();

    Check(SetCoreModuleDebugHandler(CountAndThrow) == 0);
    HttpLiveStreaming onStack;
    Check(onStack.HandleSeek(1) == 0 && g_lineCount == 3);
    Check(!onStack.IsEndOfChunk(10, true) && onStack.DeleteTSFiles() == -1);

    RunAndDelete(new HttpLiveStreaming(onStack));
    ExitProcess(0);
}
