/* Castrel.dll: the host end of Remote Desktop virtual channels, and questions about the PC.
 * Valid as C and as C++. */
#ifndef CASTREL_H
#define CASTREL_H

/* On its own, <windows.h> would bring in the old <winsock.h>, which rules out <winsock2.h>. */
#if !defined(_WINDOWS_) && !defined(WIN32_LEAN_AND_MEAN)
#include <winsock2.h>
#endif
#include <windows.h>

#include "DebugHandler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Channel servers ------------------------------------------------------------------------ */

/* A server is the host end of one static virtual channel in the process's Remote Desktop session.
 * The library owns it, with its threads, handles and sockets; the host knows it by its id. All four
 * functions may be called on any thread, at the same time and in any order.
 *
 * Every message on a channel is a header of three little-endian 32-bit integers and then its
 * payload. A server stops receiving for good when a read fails, as it may when the client
 * disconnects, or when a message is too large to take. Only the log tells of that; initialise the
 * name again to go on.
 *
 * The DebugHandler may call these functions. They log, and wait for threads that log, so it must
 * not call them while it holds a lock that its other calls need. Nor may it use SendMessage to a
 * thread that may be destroying a server: that thread handles no messages while it waits. */

/* A command channel carries messages between the client and a window of the host. Each begins with
 * a VcCommandHeader. */
#define CASTREL_COMMAND_CHANNEL 1

/* A tunnel channel, which any other mode also gives, carries the client's TCP connections to a port
 * on 127.0.0.1. Its header is a command, a connection id of the client's choice, and a length:
 *   1  open   connects; an open connection of the same id is closed first
 *   2  close
 *   3  data   `length` bytes follow: at most 1,048,576 from the client, 1,048,564 from the server
 * The server sends data only, so the client is not told of a refused or a finished connection. Each
 * connection has a thread. A local peer that is slow to accept or to read holds up its channel. */
#define CASTREL_TUNNEL_CHANNEL 2

#pragma pack(push, 8) /* Whatever packing the host has chosen. */
typedef struct VcCommandHeader {
    int Opaque;    /* Carried through unread. */
    int CommandId; /* The library acts on none; it only names them in the log. */
    int DataSize;  /* Bytes of payload. From the client, less than 0 also means none. */
} VcCommandHeader;
#pragma pack(pop)

/* Opens the channel, whose name has one to seven characters, and starts receiving. An earlier
 * server of that name is destroyed first, and calls on other threads wait until it is. If one of
 * them comes from the DebugHandler on that server's receiving thread, this can take ten seconds.
 *
 * There is one tunnel port in the process: each successful call, whatever its mode, sets it for the
 * later connections of all tunnels.
 *
 *    0  the server runs
 *   -1  channelName or serverId is null, and nothing was done; or the channel cannot be opened, as
 *       in a console session or while another thread is still closing it; or the server's event or
 *       thread cannot be made; or another thread destroyed the server first
 *
 * Unless an argument is null, *serverId gets a new id, counted from 1 and never used again. It is
 * to be destroyed after a failure too. */
int InitializeNetworkServer(const char* channelName, int mode, int port, int* serverId);

/* Names the window that gets the client's commands. Those that arrive while there is none are lost.
 *
 * Each is sent as WM_USER: wParam points to its VcCommandHeader, and lParam to its payload or is 0.
 * Both are the library's, and valid until the window procedure returns. Only then is the next
 * command read.
 *
 *    0  done
 *   -1  unknown id */
int SetWindowHandle(int serverId, HWND window);

/* Sends the header and header->DataSize bytes of payload in one write, and waits until the channel
 * has taken them. Both stay the caller's. The payload may be null when there is none. The writes of
 * one server, its tunnel's among them, go one after another, in the order of their coming.
 *
 *    0  the channel took the whole message
 *   -1  unknown id; a null header or required payload; DataSize below 0 or above 2,147,483,635; no
 *       memory; or the write was refused, fell short or was cancelled by the server's
 *       destruction */
int SendVCCommand(int serverId, const VcCommandHeader* header, const void* payload, int unused);

/* Closes the server's channel and connections. Returns 0, also for an unknown id.
 *
 * It waits for the server to stop receiving, ten seconds at most. It takes all ten when a local
 * peer holds the tunnel up, or when it is called on the window's thread while a command is being
 * delivered, as from the window procedure. That one command may still arrive afterwards. On the
 * server's own receiving thread, as from the DebugHandler, it does not wait for that thread.
 *
 * Writes in progress are cancelled. One that does not yield within two seconds closes the channel
 * when it ends, and those waiting behind it fail then. A channel that another thread is just
 * opening is waited for first.
 *
 * Destroy every server before unloading the library. A thread that is still on its way out keeps
 * the library loaded and may yet log, so clear the DebugHandler before its code goes away. */
int DestroyNetworkServer(int serverId);

/* ---- Questions about the PC ----------------------------------------------------------------- */

/* These need no server. Each runs to its end on the caller's thread, and any number of threads may
 * call them at once. */

/* Returns 0 when the process runs in a remote session, and 1 when it runs at the console. A session
 * of the legacy protocol counts as the console, and so does one that cannot be queried; the log
 * line tells these apart. */
int IsConsoleSession(void);

/* Has the system send WM_WTSSESSION_CHANGE to `window` whenever the process's own session changes.
 * Returns 0, or -1 when the system refuses; the log line then holds its error code. Unregister the
 * window before destroying it, once for each registration. */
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
 * its version (from Windows 10 on, without its edition too), and its home editions give 0. The
 * version is that of GetVersionEx, which depends on the program's manifest. */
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
 * Threads may share a helper. Each must be in a COM apartment when it asks. */
HBITMAP GetIcon(const IconHelper* helper, const char* path, int byteCount);
HBITMAP GetThumbnail(const IconHelper* helper, const char* path, int byteCount);

#ifdef __cplusplus
}
#endif

#endif
