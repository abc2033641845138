// Everything in which Microsoft's C++ conventions differ from GCC's. Velorin.def gives these
// functions, and the members that need no help, Microsoft's decorated names.
#include <cstring>
#include <new>

#include "Velorin.h"

using Session = HttpLiveStreaming;

constexpr unsigned kAlsoFree = 1;  // in the deleting destructor's flags

// The six operations, as in GCC's table, and then one destructor slot where GCC has two.
struct MicrosoftVirtualTable {
    // The order is fixed, as callers find an operation by its position. This library's own virtual
    // calls, such as Close() in HandleSeek, can go through these slots too.
    int (*Init)(Session*, TranscoderConfigParams*);
    int (*ChangeParams)(Session*, TranscoderConfigParams*);
    int (*ProcessVideo)(Session*, BaseMediaSample*);
    int (*ProcessAudio)(Session*, BaseMediaSample*);
    int (*Close)(Session*);
    int (*Reset)(Session*);
    void* (*DeletingDestructor)(Session*, unsigned flags);
};

// constinit makes the compiler fill the table, so it is ready even for a session that is
// constructed before any start-up code here has run.
extern "C" constinit const MicrosoftVirtualTable kSessionTable{
    // The qualified name bypasses the table. A plain self->Init(params) would look up this slot
    // and call the same lambda without end.
    [](Session* self, TranscoderConfigParams* params) { return self->Session::Init(params); },
    [](Session* self, TranscoderConfigParams* params) {
        return self->Session::ChangeParams(params);
    },
    [](Session* self, BaseMediaSample* sample) { return self->Session::ProcessVideo(sample); },
    [](Session* self, BaseMediaSample* sample) { return self->Session::ProcessAudio(sample); },
    [](Session* self) { return self->Session::Close(); },
    [](Session* self) { return self->Session::Reset(); },
    [](Session* self, unsigned flags) -> void* {
        // Qualified for the same reason: the virtual call would land in the slot of this function.
        self->Session::~Session();
        // A delete expression sets the bit. A destructor called by itself does not, and the memory
        // then stays with its owner.
        if (flags & kAlsoFree) {
            Session::operator delete(self);
        }
        return self;  // NOLINT(clang-analyzer-cplusplus.NewDelete): the convention; never read
    },
};

namespace {

void* UseMicrosoftTable(void* session)
{
    const MicrosoftVirtualTable* table = &kSessionTable;
    // The table pointer is the first thing in the object. It is replaced only after construction,
    // because GCC's constructor writes its own there.
    std::memcpy(session, &table, sizeof(void*));
    return session;
}

}  // namespace

// Constructors return the object.
extern "C" {

void* ConstructSession(void* self)
{
    // The caller provides the memory. The leading :: picks the global placement form, which an
    // operator new in the class would hide.
    return UseMicrosoftTable(::new (self) Session);
}

void* CopyConstructSession(void* self, const Session& other)
{
    // `other` may already carry the Microsoft table, which does not matter, since only its segment
    // index is read.
    return UseMicrosoftTable(::new (self) Session(other));
}

void* ConstructDefaultConfig(void* self)
{
    return ::new (self) HttpLiveStreamConfigParams;
}

// A C name carries no parameter types, so the linker cannot notice a mismatch. The order and
// widths must match what callers pass for the constructor; unsigned long, for one, has 32 bits on
// Windows.
void* ConstructConfig(void* self, int videoEnabled, int audioEnabled, unsigned int sourceWidth,
                      unsigned int sourceHeight, unsigned int targetWidth,
                      unsigned int targetHeight, unsigned int videoBitRate,
                      unsigned short bitsPerSample, unsigned long sampleRate,
                      unsigned short channels, unsigned long sourceAudioRate,
                      unsigned int audioBitRate, char* outputPath, char* playlistName,
                      char* segmentFolder, long long duration, VideoSubType subType,
                      FrameworkType framework, void* firstChunkEvent)
{
    return ::new (self) HttpLiveStreamConfigParams(
        videoEnabled, audioEnabled, sourceWidth, sourceHeight, targetWidth, targetHeight,
        videoBitRate, bitsPerSample, sampleRate, channels, sourceAudioRate, audioBitRate,
        outputPath, playlistName, segmentFolder, duration, subType, framework, firstChunkEvent);
}

void* ConstructMedia(void* self, char* data, int size, double time, double auxTime)
{
    // The session reads auxTime for video only; with audio it passes `time` on beside the
    // encoder's own count.
    return ::new (self) HttpLiveStreamingMedia(data, size, time, auxTime);
}

}  // extern "C"
