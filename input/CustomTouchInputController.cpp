/*
 * Makes CustomTouchInputController a component whose action lists receive the InputTouch record.
 */
#include "input/CustomTouchInputController.h"

BS_COMPONENT(CustomTouchInputController)
