#pragma once

// Frees what this DLL's static C++ run time took when the DLL was loaded. For the end of DllMain,
// when the library is unloaded from a process that goes on.
void ReleaseRunTime();
