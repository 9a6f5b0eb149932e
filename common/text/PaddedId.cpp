/*
 * Fixes an ID's width: "abc" gains eight '@', longer ones are cut.
 */
#include "common/text/PaddedId.h"

namespace rurovaz {

std::string paddedId(std::string_view id) {
    std::string padded(id.substr(0, kPaddedIdLength));
    padded.resize(kPaddedIdLength, '@');
    return padded;
}

}  // namespace rurovaz
