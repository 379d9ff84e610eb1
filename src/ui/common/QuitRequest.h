#pragma once
// The program's quit request lives in the platform layer, where the logger jobs read it too.
#include "platform/QuitRequest.h"
