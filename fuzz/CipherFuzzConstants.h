#pragma once

#include "common/settings/ServiceSettings.h"

namespace rurovaz::fuzz {

// The shipped service.ini values; any fixed constants would do.
inline CipherConstants cipherConstants() {
    CipherConstants constants;
    constants.key = "qUvkrw%pzTeLmy!j%xc7";
    constants.length = {0xE0210FD8, 0xED95FE74, 0x6363F965};
    constants.check = {0x0C86E6E0, 0x5CB7BDB9, 0x778B3DF5};
    constants.padding = {0x4C698F8E, 0x95E713D4, 0x7542C26F};
    constants.stream = {0xC234B16E, 0x29504E08, 0x315CBA27};
    constants.paddingSeed = 0x025A7FCF;
    return constants;
}

}  // namespace rurovaz::fuzz
