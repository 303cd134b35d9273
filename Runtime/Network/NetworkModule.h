#pragma once
// The network module's record: the network manager's frame step (the global managers of the
// network slots), the managed BitStream's calls and the quit query the manager reads.
struct ModuleInstallation;

void InstallNetworkModule(ModuleInstallation& installation);
// The frame skips the network step while no manager has a peer, connection, server or request
// to serve; whatever starts one calls this first (before its peer starts), and the frames
// skipped meanwhile are ended on the network manager's peer.
void WakeNetworkUpdate();
