// Builds without libzip: the packer uses our own writer.
#include <stdexcept>

#include "libzip_writer.h"

namespace velmor::pack {

bool HaveLibzip() { return false; }

void ZipTreeLibzip(const std::vector<TreeItem>&, const std::string&, const std::string&) {
  throw std::logic_error("this build has no libzip");
}

}  // namespace velmor::pack
