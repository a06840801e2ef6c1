/*
 * Decides whether the process listening on a port belongs to a given service, builds the SQL that
 * lets the server itself settle an undecided case, and words the failure. The pid and image are
 * filled in only for another process, and the message reads them from there.
 */
#include "engine/db_server_identity.h"

#include <optional>

namespace velmor {

TPortOwner WhoHoldsPort(Platform& platform, const std::string& service, uint16_t port) {
  using A = TPortOwner::TAnswer;
  TPortOwner owner;
  std::optional<PortListener> listener = platform.LocalPortListener(port);
  // A missing listener entry does not prove the port free, so a trial connection separates a
  // server that cannot be named from nobody at all.
  if (!listener) {
    owner.answer = platform.LocalPortAccepts(port, 200) ? A::kUnknown : A::kNobody;
    return owner;
  }
  uint32_t service_pid = platform.ServiceProcessId(service);
  // Without the zero test, a service with no process could match a listener whose pid is reported
  // as 0.
  if (service_pid != 0 && listener->pid == service_pid) {
    owner.answer = A::kOurs;
    return owner;
  }
  owner.answer = A::kOther;
  owner.pid = listener->pid;
  owner.image = listener->image;
  return owner;
}

std::string DataDirCheckStatement(const std::string& data_dir) {
  std::string wanted;
  for (char c : data_dir) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    wanted += c;
  }
  while (!wanted.empty() && wanted.back() == '/') wanted.pop_back();
  return "SET SESSION sql_mode = IF(LOWER(TRIM(TRAILING '/' FROM REPLACE(@@datadir, CHAR(92), "
         "'/'))) = '" + wanted + "', @@sql_mode, 'VELMOR_BASKA_SUNUCU')";
}

std::string PortNotOursMessage(const TPortOwner& owner, const std::string& service, uint16_t port) {
  using A = TPortOwner::TAnswer;
  const std::string p = std::to_string(port);
  switch (owner.answer) {
    case A::kOther: {
      std::string who = owner.image.empty() ? "başka bir program" : owner.image;
      if (owner.pid != 0) who += " (PID " + std::to_string(owner.pid) + ")";
      return "Port " + p + " başka bir program tarafından kullanılıyor: " + who + ". " + service +
             " veritabanı sunucusu bu portu alamadı; o programı durdurun ya da kaldırın ve "
             "kurulumu yeniden çalıştırın";
    }
    case A::kUnknown:
      return "Port " + p + " üzerinde yanıt veren sunucunun " + service +
             " olduğu doğrulanamadı; portu kullanan programı durdurun ve kurulumu yeniden "
             "çalıştırın";
    case A::kNobody:
      return service + " veritabanı sunucusu port " + p + " üzerinde bağlantı kabul etmiyor";
    case A::kOurs: break;
  }
  return std::string();
}

}  // namespace velmor
