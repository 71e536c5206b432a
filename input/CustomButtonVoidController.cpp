/*
 * Makes CustomButtonVoidController a component whose action lists are invoked without arguments.
 */
#include "input/CustomButtonVoidController.h"

BS_COMPONENT(CustomButtonVoidController)
