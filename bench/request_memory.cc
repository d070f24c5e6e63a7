#include "request_memory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::bench {
namespace {

std::string Proc(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// The process's peak resident set in bytes; 0 once it is gone.
size_t PeakResident(pid_t pid) {
  std::ifstream status(Proc(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

std::vector<pid_t> Children(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

// Adds the memory files open in `pid` that `seen` does not hold yet, with the
// bytes they occupy, to `seen` and `total`.
void AddMemoryFiles(pid_t pid, std::set<ino_t>* seen, size_t* total) {
  const std::string folder = Proc(pid, "fd");
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    char target[64];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string_view(target, static_cast<size_t>(n)).substr(0, 7) != "/memfd:") continue;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && seen->insert(info.st_ino).second) {
      *total += static_cast<size_t>(info.st_blocks) * 512;
    }
  }
  closedir(dir);
}

}  // namespace

RequestMemory::RequestMemory(pid_t service) : service_(service) {
  std::ofstream(Proc(service, "clear_refs")) << "5\n";  // resets VmHWM to the current set
  sampler_ = std::thread([this] {
    while (!stop_) {
      Sample();
      usleep(200);
    }
  });
}

RequestMemory::~RequestMemory() {
  stop_ = true;
  if (sampler_.joinable()) sampler_.join();
}

void RequestMemory::Sample() {
  std::set<ino_t> seen;
  size_t memfds = 0;
  AddMemoryFiles(service_, &seen, &memfds);
  if (const pid_t requester = requester_; requester != 0) {
    requester_peak_ = std::max(requester_peak_, PeakResident(requester));
    AddMemoryFiles(requester, &seen, &memfds);
  }
  for (const pid_t child : Children(service_)) {
    size_t& peak = child_peaks_[child];
    peak = std::max(peak, PeakResident(child));
    AddMemoryFiles(child, &seen, &memfds);
  }
  memfd_peak_ = std::max(memfd_peak_, memfds);
}

double RequestMemory::FinishMiB() {
  stop_ = true;
  sampler_.join();
  size_t total = requester_peak_ + PeakResident(service_) + memfd_peak_;
  for (const auto& [child, peak] : child_peaks_) total += peak;
  return static_cast<double>(total) / (1 << 20);
}

}  // namespace vantrel::bench
