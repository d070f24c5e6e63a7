// Finding a moved script again, on a tree of 100 000 files under a folder
// that stands in for the home folder (the search's upper bound):
//   Hit   the script moved from its first folder to one the search reaches last
//   Miss  the script deleted: the whole tree is walked and nothing is found
// Both run warm (the tree's folders in the page cache):
//   build/bench/alias_search_bench
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/alias.h"
#include "platform/file_url.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;  // 100 x 10 x 100 = 100 000 files

class Tree {
 public:
  Tree() {
    char pattern[] = "/tmp/vantrel-alias-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    for (int top = 0; top < kTopFolders; ++top) {
      for (int sub = 0; sub < kSubFolders; ++sub) {
        const fs::path folder = fs::path(root_) / ("d" + std::to_string(top)) / ("e" + std::to_string(sub));
        fs::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; ++file) {
          std::ofstream(folder / ("f" + std::to_string(file) + ".txt")) << "x";
        }
      }
    }
    setenv("HOME", root_.c_str(), 1);
  }
  ~Tree() { fs::remove_all(root_); }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

Tree& SharedTree() {
  static Tree tree;
  return tree;
}

AliasObject AliasToNewScript(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\n";
  return *MakeAlias(FileURL::fileURLWithPath(path));
}

void Hit(benchmark::State& state) {
  Tree& tree = SharedTree();
  const AliasObject alias = AliasToNewScript(tree.Path("d0/e0/script.sh"));
  const std::string moved = tree.Path("d99/e9/script-moved.sh");
  std::rename(tree.Path("d0/e0/script.sh").c_str(), moved.c_str());
  for (auto _ : state) {
    if (ResolveAlias(alias) != moved) state.SkipWithError("the moved script was not found");
  }
  std::remove(moved.c_str());
}

void Miss(benchmark::State& state) {
  Tree& tree = SharedTree();
  const AliasObject alias = AliasToNewScript(tree.Path("d0/e0/gone.sh"));
  std::remove(tree.Path("d0/e0/gone.sh").c_str());
  for (auto _ : state) {
    if (ResolveAlias(alias)) state.SkipWithError("a deleted script was found");
  }
}

BENCHMARK(Hit)->Unit(benchmark::kMillisecond);
BENCHMARK(Miss)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
