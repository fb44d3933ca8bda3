#pragma once

#include <string>
#include <string_view>

namespace zok {

// The destination that the text of an lpoptions file makes the default: the name on its first
// "Default NAME[/INSTANCE] [OPTIONS]" line (the keyword in any case, # starts a comment),
// without the instance, which only chooses options and a raw job takes none. Empty when the
// text has no such line.
std::string lpoptions_default(std::string_view text);

// The queue of a destination as lp names it, QUEUE[/INSTANCE]: the instance, too, only
// chooses options.
std::string_view destination_queue(std::string_view destination);

}  // namespace zok
