#include "kyr/platform/io/host_name.h"

#include <unistd.h>

#include <array>

namespace kyr {
namespace {

/// Room for the longest host name that the system gives, and its terminator.
constexpr std::size_t kHostNameSize = 256;

}  // namespace

String pek_getLocalHostname() {
  std::array<char, kHostNameSize> buffer{};
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return String(buffer.data());
}

}  // namespace kyr
