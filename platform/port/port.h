// The parallel port: byte writes to the data register and reads of the status register.
// Backends: ppdev (/dev/parportN), direct port I/O (x86, root) and a simulated port that
// latches the output chain like the track's shift registers. ZV_PORT chooses (auto, sim,
// ppdev:/dev/parportN, io); ZV_PORT_TRACE records every access; ZV_BARRIER scripts the
// simulated light barrier.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Data register at base, status at base + 1, control at base + 2.
  virtual void write(uint16_t address, uint8_t value) = 0;
  virtual uint8_t read(uint16_t address) = 0;
  virtual const char* name() const = 0;
};

// Opens the backend for the port whose data register is at base, as ZV_PORT says (auto:
// ppdev when a port with that base address exists and can be claimed, else simulated).
// Later calls do nothing. A backend named in ZV_PORT that cannot be opened ends the program.
void openPort(uint16_t base);
// "ppdev", "io" or "sim"; empty before openPort.
std::string portBackendName();
// Open the port for base = address (write) or address - 1 (read) when it is not yet open.
void portWrite(uint16_t address, uint8_t value);
uint8_t portRead(uint16_t address);
// Flushes the trace and lets go of the device; the outputs stay as last latched.
void closePort();

// The /dev/parportN whose base-addr (first number of procRoot/parportN/base-addr) is base;
// empty when there is none. devRoot is where the device nodes live.
std::string findParportDevice(uint16_t base, const std::string& procRoot = "/proc/sys/dev/parport",
                              const std::string& devRoot = "/dev");

// Test and benchmark hook: uses this backend from now on (takes ownership); nullptr closes.
void usePortBackend(PortBackend* backend);

// The simulated port, made directly (benchmarks, tests). viewPath is the shared view file,
// empty for none.
PortBackend* makeSimulatedPort(uint16_t base, const std::string& viewPath,
                               const std::string& barrierScript, std::string& error);

}  // namespace plat
