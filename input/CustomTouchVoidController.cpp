/*
 * Makes CustomTouchVoidController a component whose action lists are invoked without arguments.
 */
#include "input/CustomTouchVoidController.h"

BS_COMPONENT(CustomTouchVoidController)
