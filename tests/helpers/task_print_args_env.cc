// Prints each argument as "arg <text>" and each environment entry as
// "env <name=value>", one a line.
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::printf("arg %s\n", argv[i]);
  for (char** entry = environ; *entry != nullptr; ++entry) std::printf("env %s\n", *entry);
  return 0;
}
