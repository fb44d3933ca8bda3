#pragma once

namespace zok {

// Gives up for good the ids that an install set-user-ID or set-group-ID lends the program:
// the effective and saved ids become the real ones, so that nothing the program does, nor
// any library it loads or program it starts, has rights the user has not. The supplementary
// groups are the user's own already and stay. True when all six ids are the real ones.
bool drop_to_real_ids();

}  // namespace zok
