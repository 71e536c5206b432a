/*
 * Makes CustomButtonClickController a component whose action lists receive the ButtonClick record.
 */
#include "input/CustomButtonClickController.h"

BS_COMPONENT(CustomButtonClickController)
