// libzip reads each file itself when the archive is closed.
#include "libzip_writer.h"

#include <zip.h>

#include <stdexcept>


namespace velmor::pack {

// Queues a tree's folders and files on one libzip handle and turns them into a deflate archive.
// The loop only registers names and sources; compressing and writing wait for the final zip_close.
// Failures once the archive is open go through one lambda, which gives up the handle and throws.
bool HaveLibzip() { return true; }

void ZipTreeLibzip(const std::vector<TreeItem>& items, const std::string& host_dir,
                   const std::string& host_archive) {
  int error = 0;
  zip_t* za = zip_open(host_archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("libzip cannot create " + host_archive);
  auto fail = [&](const std::string& what) {
    // Built before zip_discard, because zip_strerror's text belongs to the handle.
    std::string message = what + ": " + zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error(message);
  };
  for (const TreeItem& item : items) {
    if (item.path.empty()) {
      std::string name = item.name.substr(0, item.name.size() - 1);
      if (zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail(item.name);
      continue;
    }
    // Length 0: the whole file.
    zip_source_t* source = zip_source_file(za, (host_dir + "/" + item.name).c_str(), 0, 0);
    if (!source) fail(item.name);
    zip_int64_t index = zip_file_add(za, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes the source over only on success, so a refused one is still ours to
      // free.
      zip_source_free(source);
      fail(item.name);
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) {
      fail(item.name);
    }
  }
  if (zip_close(za) != 0) fail(host_archive);
}

}  // namespace velmor::pack
