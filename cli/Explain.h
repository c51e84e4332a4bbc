// quillet-cli --explain CODE: what a message code means, from the message catalogue.
#pragma once
#include <string>
#include <string_view>

namespace quillet::cli {

// The explanation of `code` as --explain prints it (the code, its description, the section of
// the standard it comes from and the message texts that carry it); empty when the catalogue has
// no such code.
std::string ExplainText(std::string_view code);

}  // namespace quillet::cli
