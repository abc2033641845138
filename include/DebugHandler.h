/* The log callback of Velorin.dll and Castrel.dll. Valid as C and as C++. */
#ifndef DEBUG_HANDLER_H
#define DEBUG_HANDLER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one log line: text in the ANSI code page, at most 4,095 characters, with no line end.
 * The text is valid only during the call. The handler runs on whichever thread logs, on several
 * at once. An exception that it throws is dropped. */
typedef void (*DebugHandler)(char* line);

/* Sets the library's handler, from any thread and at any time; null silences the library.
 * Returns 0. A call that has already begun may still reach the earlier handler.
 *
 * Each DLL exports this name and has a handler of its own. A program that links both gets the
 * function of the import library named first: name Castrel's first, and reach Velorin's through
 * SetCoreModuleDebugHandler. */
int SetDebugHandler(DebugHandler handler);

#ifdef __cplusplus
}
#endif

#endif
