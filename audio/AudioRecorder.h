// AudioRecorder: the component that stands for "this song was recorded" in a scene.
// It has no fields and no behaviour: recordings are made by the offline analyzer
// (beatscape-analyze), which builds AudioData records and writes them with
// writeAudioData. The type exists so scene files that carry it still load.
#pragma once

#include "host/scene/Scene.h"

class AudioRecorder : public Behaviour {};
