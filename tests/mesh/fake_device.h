// The shared stand-in device, under the path the X-file tests include it by.
#pragma once

#include "../fake_device/fake_device.h"
