/* Only compiled, as C and as C++: a host whose own records are packed, by the pragma below or by a
 * compiler option. The libraries' records keep their layout, and the host's keep theirs. */
#include <assert.h>
#include <stdalign.h>
#include <stddef.h>

#ifdef PACK_BY_PRAGMA
#pragma pack(1)
#endif

#include "Castrel.h"

static_assert(sizeof(VcCommandHeader) == 12 && alignof(VcCommandHeader) == 4, "");

#ifdef __cplusplus
#include "Velorin.h"

static_assert(offsetof(HttpLiveStreamConfigParams, SampleRate) == 32);
static_assert(offsetof(HttpLiveStreamConfigParams, OutputPath) == 48);
static_assert(offsetof(HttpLiveStreamingMedia, Time) == 16);
static_assert(alignof(HttpLiveStreaming) == 8);
#endif

struct HostsOwn {
    char Flag;
    double Value;
};
static_assert(sizeof(struct HostsOwn) == 9, "");
