#pragma once

// The registry of servers, behind the four exports that Castrel.h lists under "Channel servers".

// Once each, when the library is loaded and when it is unloaded.
void InitializeRegistryLock();
void DeleteRegistryLock();
