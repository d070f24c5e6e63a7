// Prints the SigBlk and SigIgn lines of /proc/self/status: the signal mask and
// the ignored signals this process started with.
#include <fstream>
#include <iostream>
#include <string>

int main() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) std::cout << line << "\n";
  }
  return 0;
}
