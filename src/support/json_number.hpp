#pragma once

#include <string>

namespace support {

// The shortest text that reads back as the same double: the fewest significant
// digits that round-trip, in plain or exponent notation, whichever is shorter
// (plain on a tie). Exponents carry no "+" and no leading zeros: 1e21, 1e-7.
// Non-finite values have no JSON form and give "null".
std::string shortest_double_text(double value);

}  // namespace support
