/*
 * Registers the empty AudioRecorder component with the host's component system.
 */
#include "audio/AudioRecorder.h"

BS_COMPONENT(AudioRecorder)
