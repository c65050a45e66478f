#pragma once

#include "capture/KeyTranslation.h"

#include <ostream>

// Lets gtest show key-downs as {code, 0xflags} when a check fails.
inline void PrintTo(const KeyDown& key, std::ostream* out)
{
    *out << "{" << key.keyCode << ", 0x" << std::hex << key.flags << std::dec << "}";
}
