// The printed report of a match, as QXFIND shows it and sends it to the printer and quill view
// prints it: its heading ("MATCH # 3 "), then one line a field: its name, ": ", the answer.
#pragma once

#include <string>
#include <string_view>

namespace quill {

std::string matchHeading(long long number);
std::string reportLine(std::string_view name, std::string_view answer);

}  // namespace quill
