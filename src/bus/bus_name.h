// The names both ends of a service request agree on: the bus name of a port,
// the object, its interface, methods and errors.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

inline constexpr char kServiceBusNamePrefix[] = "org.vantrel.Service.";
inline constexpr char kServiceObjectPath[] = "/org/vantrel/Service";
inline constexpr char kServiceInterface[] = "org.vantrel.Service1";
inline constexpr char kPerformMethod[] = "Perform";
inline constexpr char kPerformFdMethod[] = "PerformFd";
inline constexpr char kRequestMethod[] = "Request";
inline constexpr char kQuitMethod[] = "Quit";

inline constexpr char kNoSuchServiceError[] = "org.vantrel.Service1.Error.NoSuchService";
inline constexpr char kFailedError[] = "org.vantrel.Service1.Error.Failed";
inline constexpr char kTooLargeError[] = "org.vantrel.Service1.Error.TooLarge";

// The bus name that serves `port_name`: the prefix and the port name escaped
// as one bus-name element (letters kept, digits kept but in first place,
// every other byte as "_" and two lower-case hex digits; "" gives "_").
// Names that would pass the bus's 255 characters keep the first 200
// characters of the element and end in "_" and the 64-bit FNV-1a hash of
// `port_name`, so that each port name still has exactly one bus name.
std::string BusNameForPortName(std::string_view port_name);

}  // namespace vantrel
