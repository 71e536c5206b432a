// Registers every component the player can load: those of each component library linked
// into bs_player (app/player/CMakeLists.txt lists them), host libraries included. The
// build writes it; a second call does nothing. Programs that need fewer libraries call
// those libraries' own register functions instead (docs/components.md).
#pragma once

void registerAllComponents();
