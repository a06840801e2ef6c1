// Whose server answers on the database port. Another MariaDB (another
// program's, or an old installation's) may listen on 127.0.0.1:3307: ours
// then cannot bind the port, yet a connection to it succeeds, and the
// schema, the demo products and the root accounts would go into that other
// server. The server is ours only when the process listening on the port
// is our service's process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velmor {

struct TPortOwner {
  enum class TAnswer {
    kOurs,     // the service's process listens on the port
    kOther,    // another process listens there
    kNobody,   // nobody takes connections there
    kUnknown,  // something takes connections, the system cannot tell who
  };
  TAnswer answer = TAnswer::kUnknown;
  // The other program, where the system names it.
  uint32_t pid = 0;
  std::string image;
};

// Who holds the local TCP port: the service's process or someone else.
TPortOwner WhoHoldsPort(Platform& platform, const std::string& service, uint16_t port);

// Where the system cannot tell who listens (Wine, say), the server itself
// is asked: a statement for the command-line client that ends without an
// error only when the server's data folder (@@datadir) is data_dir, the
// paths taken with '/' for '\' and ASCII letters in lower case. (A
// sql_mode that does not exist is the error otherwise.)
std::string DataDirCheckStatement(const std::string& data_dir);

// The failure of a server that is not ours (Turkish): names the port and,
// where the system can tell, the program holding it.
std::string PortNotOursMessage(const TPortOwner& owner, const std::string& service, uint16_t port);

}  // namespace velmor
