/* The least a bus-activated service can be: connect, take the name given as
 * the only argument, and serve nothing until ended. The floor the first
 * request's activation is measured against; it links libsystemd and libc
 * only. */
#include <stdint.h>
#include <systemd/sd-bus.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sd_bus* bus = NULL;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_request_name(bus, argv[1], 0) < 0) return 1;
  for (;;) {
    int r = sd_bus_process(bus, NULL);
    if (r > 0) continue;
    if (r == 0) r = sd_bus_wait(bus, UINT64_MAX);
    if (r < 0) break;
  }
  sd_bus_unref(bus);
  return 0;
}
