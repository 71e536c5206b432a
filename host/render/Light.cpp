/*
 * Hands Light to BS_COMPONENT; its behaviour sits in the header.
 */
#include "host/render/Light.h"

BS_COMPONENT(Light)
