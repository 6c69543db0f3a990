/*
** The machine's addresses from getifaddrs.
*/
#include "bench/serve/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace bench::serve {

// Lists the machine's IPv4 and IPv6 addresses as text by walking the system's interface list, then
// sorting it and dropping repeats. A failed read gives an empty list.
std::vector<std::string> local_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An interface may carry no address at all, and reading its family would then follow null.
    if (i->ifa_addr == nullptr) continue;
    char text[INET6_ADDRSTRLEN];
    const void* address = nullptr;
    if (i->ifa_addr->sa_family == AF_INET)
      address = &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    else if (i->ifa_addr->sa_family == AF_INET6)
      address = &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    if (address != nullptr && inet_ntop(i->ifa_addr->sa_family, address, text, sizeof text) != nullptr)
      out.emplace_back(text);
  }
  freeifaddrs(list);
  std::sort(out.begin(), out.end());
  // unique drops only neighbours that are equal, hence the sort first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace bench::serve
