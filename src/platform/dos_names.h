// 8.3 names: which host names are presented as themselves and the aliases of
// the others. Pure functions, so that one generator serves everything.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name as DOS presents it when it is already a valid 8.3 name in code
// page 932 once ASCII letters are upper-cased; empty otherwise.
std::string plain_dos_name(std::string_view host_utf8);

// The alias with number n ("IMG_20~1.JPG") for a host name.
std::string dos_alias(std::string_view host_utf8, int n);

// Upper-cases ASCII letters and drops trailing blanks: the form in which a
// name given in a DOS path is compared with the presented names.
std::string canonical_dos_name(std::string_view cp932);

}  // namespace platform
