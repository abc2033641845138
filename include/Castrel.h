/* Castrel.dll: the host end of Remote Desktop virtual channels, and questions about the PC.
 * Valid as C and as C++. */
#ifndef CASTREL_H
#define CASTREL_H

#include <windows.h>

#include "DebugHandler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Channel servers ------------------------------------------------------------------------ */

/* ---- Questions about the PC ----------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif
