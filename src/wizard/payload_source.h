// What the wizard needs of the payload extractor, so that tests can script
// the extraction's result. The product's implementation is a thin wrapper
// around TPayloadExtractor on the running executable.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace velmor {

class IPayloadSource {
 public:
  virtual ~IPayloadSource() = default;
  // The folder of the unpacked payload, an empty string when the executable
  // carries none; throws with a Turkish message when it cannot be unpacked.
  // Runs on the extraction thread.
  virtual std::string ExtractToTemp() = 0;
  // Removes the extraction folders killed installers left behind. Called on
  // the extraction thread, before ExtractToTemp, while the installer lock
  // is held.
  virtual void RemoveLeftoverFolders() = 0;
  // What the check of the installer's signature found, as a log line; empty
  // when there is nothing to say. Read after ExtractToTemp.
  virtual std::string SignatureNote() { return std::string(); }
  // The application's version the payload carries; empty when none.
  virtual std::string PayloadVersion() { return std::string(); }
  // Writes the installer's program without its payload to path, as the
  // uninstaller of an installation whose payload brings none; false when
  // it cannot.
  virtual bool WriteUninstaller(const std::string& /*path*/) { return false; }
};

using TPayloadFactory = std::function<std::unique_ptr<IPayloadSource>()>;

// The product's extractor, reading the running executable.
std::unique_ptr<IPayloadSource> CreateProductPayload(Platform& platform);

}  // namespace velmor
