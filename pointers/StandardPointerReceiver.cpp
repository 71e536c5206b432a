/*
 * Registers the receiver, whose behaviour is all inline in its header.
 */
#include "pointers/StandardPointerReceiver.h"

BS_COMPONENT(StandardPointerReceiver)
