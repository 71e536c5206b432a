// The lane step shared by the orb drop and the ball launch: one lane up on a louder
// beat, one down otherwise (an equal volume steps down), kept inside [0, n).
#pragma once

inline void walkLane(int& spawnIndex, float& lastVolume, float volume, int n) {
    spawnIndex += lastVolume < volume ? 1 : -1;
    if (spawnIndex >= n) spawnIndex = n - 1;
    if (spawnIndex < 0) spawnIndex = 0;
    lastVolume = volume;
}
