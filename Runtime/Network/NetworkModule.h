#pragma once
// The network module's record: the network manager's frame step (the global managers of the
// network slots), the managed BitStream's calls and the quit query the manager reads.
struct ModuleInstallation;

void InstallNetworkModule(ModuleInstallation& installation);
