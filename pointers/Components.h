// Registers the pointer and receiver components, with those of every library they are
// built on, so that scenes can name them. Call it before loading a scene; a second call
// does nothing. The build writes it from the BS_COMPONENT lines of this folder's sources
// (bs_pointers), so a component added here is registered with no list to update
// (docs/components.md).
#pragma once

void registerPointersComponents();
