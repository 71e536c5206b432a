// Registers the components of the audio-reactive visuals, with those of
// every library it is built on, so that scenes can name them. Call it before loading a
// scene; a second call does nothing. The build writes it from the BS_COMPONENT lines of
// this folder's sources (bs_visuals), so a component added here is registered with no list
// to update (docs/components.md).
#pragma once

void registerVisualsComponents();
