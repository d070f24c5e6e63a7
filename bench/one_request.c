/* The least a requester can do with sd-bus: one Request with the text as a
 * sealed memfd, its answer copied to standard output. Measured beside
 * `vantrel perform --text` to show what the bus library alone costs a
 * command's start; it links libsystemd and libc only.
 *
 *   bench_one_request BUS_NAME TITLE TEXT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  sd_bus* bus = NULL;
  if (sd_bus_open_user(&bus) < 0) return 3;
  const size_t size = strlen(argv[3]);
  const int text = memfd_create("text", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (text < 0 || write(text, argv[3], size) != (ssize_t)size) return 1;
  if (fcntl(text, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) < 0) return 1;
  sd_bus_message* call = NULL;
  sd_bus_message* reply = NULL;
  if (sd_bus_message_new_method_call(bus, &call, argv[1], "/org/vantrel/Service", "org.vantrel.Service1",
                                     "Request") < 0 ||
      sd_bus_message_append(call, "sa{sh}a{sv}", argv[2], 1, "NSStringPboardType", text, 0) < 0 ||
      sd_bus_call(bus, call, 0, NULL, &reply) < 0 || sd_bus_message_enter_container(reply, 'a', "{sh}") < 0) {
    return 1;
  }
  const char* type = NULL;
  int answer = -1;
  while (sd_bus_message_read(reply, "{sh}", &type, &answer) > 0) {
    if (strcmp(type, "NSStringPboardType") != 0) continue;
    off_t from = 0;
    struct stat info;
    if (fstat(answer, &info) < 0 || sendfile(STDOUT_FILENO, answer, &from, (size_t)info.st_size) != info.st_size) {
      return 1;
    }
    return 0;
  }
  return 1;
}
