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

/* These need no server. Each runs to its end on the caller's thread, and any number of threads may
 * call them at once. */

/* Returns 0 when the process runs in a remote session, and 1 when it runs at the console. A session
 * of the legacy protocol counts as the console, and so does one that cannot be queried; the log
 * line tells these apart. */
int IsConsoleSession(void);

/* Has the system send WM_WTSSESSION_CHANGE to `window` whenever the process's own session changes.
 * Returns 0, or -1 when the system refuses; the log line then holds its error code. Unregister the
 * window before destroying it. */
int RegisterSessionNotification(HWND window);

/* Ends the notifications to `window`. Returns 0, also for null or a window not registered. */
int UnRegisterSessionNotification(HWND window);

/* Asks whether Windows Firewall's current profile lets a TCP port through. The two functions are
 * the same check: despite their names, neither changes a setting and neither ever returns 1.
 *
 * Returns -1 when the firewall is on and the port has an enabled entry neither among the globally
 * open ports nor among those of the Remote Desktop service. Returns 0 otherwise, also when the
 * firewall cannot be asked. Rules for applications and the scope of an entry are not considered.
 *
 * The thread may be in any COM apartment or in none, and is left as it was found. */
int EnableFirewall(int port);
int IsFirewallEnabled(int port);

/* Writes the system's display name, such as "Microsoft Windows 7 Home Premium Edition Service
 * Pack 1 64-bit", into `name`, which must have room for 256 characters. The text is in the ANSI
 * code page and ends with a NUL.
 *
 * Returns 1 for a home edition (Home Basic, Home Premium, Starter, Windows XP Home Edition) and 0
 * for any other. Returns -1 and writes nothing when `name` is null, the version cannot be read or
 * the system is older than Windows 2000.
 *
 * The names reach as far as Windows 7 and Windows Server 2008 R2. A later system is named without
 * its version, and its home editions give 0. The version is that of GetVersionEx, which depends on
 * the program's manifest. */
int IsOSHomeEdition(char* name);

/* Returns 1 when the caller belongs to the built-in Remote Desktop Users group (S-1-5-32-555), and
 * 0 when it does not or the answer cannot be had. Being an administrator does not count. On a
 * thread that impersonates a user, the answer is that user's. */
int IsUserHasRdpPrivilage(void);

/* Fetches the shell's images at one size. */
typedef struct IconHelper IconHelper;

/* Makes a helper for bitmaps of `width` by `height` pixels; null when memory is short.
 *
 * A helper lives as long as the process and cannot be freed, so make one for each size and keep
 * it. The calling thread enters a single-threaded COM apartment for good, unless it is in the
 * multithreaded one already. */
IconHelper* CreateIconHelperObject(int width, int height);

/* Give the icon, or the thumbnail, of a file or of any other item with a shell parsing name.
 * `path` is `byteCount` bytes of UTF-8 and needs no NUL; a count of -1 does not stand for "up to
 * the NUL". The shell fits the image to the helper's size, and may give a smaller one.
 *
 * The bitmap is the caller's, to be freed with DeleteObject. The result is null for a null helper
 * or path, a count below 0 or above 1,073,741,822, an item that the shell does not find, and an
 * item without such an image: GetThumbnail does not fall back on the icon.
 *
 * Threads may share a helper. Any but the one that made it must have initialised COM itself. */
HBITMAP GetIcon(const IconHelper* helper, const char* path, int byteCount);
HBITMAP GetThumbnail(const IconHelper* helper, const char* path, int byteCount);

#ifdef __cplusplus
}
#endif

#endif
