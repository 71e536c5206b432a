// Registers the sample scenes' components, with those of every library they are built on.
#pragma once

void registerSamplesComponents();
