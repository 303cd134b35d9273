#pragma once
// Registers the terrain's internal calls; run by the terrain asset's class start-up.
void RegisterTerrainInternalCalls();
