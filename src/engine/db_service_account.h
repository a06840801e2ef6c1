// The account the database server runs as: the service's own virtual
// account "NT SERVICE\<name>" instead of LocalSystem, so that what a client
// of the server can make it do (write a log file anywhere, say) it can do
// with that account's rights only: its own folders, and read access where
// every user has it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmor {

// "NT SERVICE\<service>", the name the service control manager takes for a
// service's virtual account (no password).
std::string VirtualServiceAccount(const std::string& service);

// The SID of that account as text, as Windows derives it: "S-1-5-80-"
// followed by the SHA-1 of the service name in upper case (UTF-16LE), read
// as five 32-bit little-endian numbers. Access lists name the account by
// it, so that they can be written before the service exists (and where the
// system cannot look the name up). The name is ASCII.
std::string ServiceSid(const std::string& service);

// SHA-1 of the bytes (FIPS 180-4).
std::array<uint8_t, 20> Sha1(const std::string& bytes);

}  // namespace velmor
