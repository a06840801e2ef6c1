// The shell link object, COM and the registry, implemented once per operating
// system (win32_shell.cpp, posix_shell.cpp) and reached through Platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace velmor {

void ComInit();
void ComUninit();
// Throws OsError with the system's message when the object or one of its two
// interfaces cannot be had.
std::unique_ptr<ShellLink> NewShellLink();
// Null (with *error set) when the key cannot be opened or created.
std::unique_ptr<RegistryKey> OpenLocalMachineKey32(const std::string& path, uint32_t* error);
// The key exists (and may be read).
bool LocalMachineKeyExists32(const std::string& path);
// A string value of the key; nothing when the key or value is missing.
std::optional<std::string> ReadLocalMachineString32(const std::string& path,
                                                    const std::string& name);
// Deletes the key; a missing key counts as deleted.
bool DeleteLocalMachineKey32(const std::string& path, uint32_t* error);
// The target of a shell link file; nothing when it cannot be read.
std::optional<std::string> ReadShellLinkTarget(const std::string& link_path);

}  // namespace velmor
