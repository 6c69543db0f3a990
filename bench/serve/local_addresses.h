/*
** The addresses the machine has, as a wildcard-bound preview takes them in Host and
** Origin: read from the system's interface list.
*/
#pragma once

#include <string>
#include <vector>

namespace bench::serve {

/* Every IPv4 and IPv6 address of the machine's interfaces, in inet_ntop's form
   (loopback included); empty when the list cannot be read. */
std::vector<std::string> local_addresses();

}  // namespace bench::serve
