#pragma once

// The registry of servers, behind the four exports that Castrel.h lists under "Channel servers".

// Once, at process attach.
void InitializeRegistryLock();
