#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::tobrel {

// Cuts a list text at `separator` by the module's list rules: a CR or LF ends an
// item as the separator does, empty items are dropped (so line breaks at the
// start of an item are skipped), and a run between a pair of double or single
// quotes is never cut, its quotes staying in the item. Used for the command
// line (blank), path lists ('|') and entries ('*').
std::vector<std::string> splitList(std::string_view text, char separator);

}  // namespace rurovaz::tobrel
