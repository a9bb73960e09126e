#pragma once
// One generation per output folder at a time, across processes: two builds racing on the final swap
// could publish the catalogue of one workbook beside the ONIX file of the other.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fendril {

// Another generation holds the output folder.
class BuildInProgressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds the lock file beside the output folder (".<name>.lock") for its lifetime. Taken again by the
// same process (the command line around build_site), it is shared. Throws BuildInProgressError.
class OutputFolderLock {
 public:
  explicit OutputFolderLock(const std::filesystem::path& out_dir);
  ~OutputFolderLock();
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

 private:
  std::string key_;
};

// Removes the hidden staging and backup siblings a killed run left beside the output folder; with the
// lock held, none of them is in use. A backup beside a missing output folder is the old site: it is put
// back instead.
void remove_stale_siblings(const std::filesystem::path& out_dir);

}  // namespace fendril
