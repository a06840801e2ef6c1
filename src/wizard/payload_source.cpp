// The product's payload source: TPayloadExtractor on the running executable.
#include "wizard/payload_source.h"

#include "payload/uPayload.h"

namespace velmor {
namespace {

class TExtractorSource : public IPayloadSource {
 public:
  explicit TExtractorSource(Platform& platform) : platform_(platform), extractor_(platform) {}
  std::string ExtractToTemp() override { return extractor_.ExtractToTemp(); }
  void RemoveLeftoverFolders() override { TPayloadExtractor::RemoveLeftoverFolders(platform_); }
  std::string SignatureNote() override { return extractor_.SignatureNote(); }
  std::string PayloadVersion() override { return extractor_.PayloadVersion(); }
  bool WriteUninstaller(const std::string& path) override {
    return extractor_.WriteProgramWithoutPayload(path);
  }

 private:
  Platform& platform_;
  TPayloadExtractor extractor_;
};

}  // namespace

std::unique_ptr<IPayloadSource> CreateProductPayload(Platform& platform) {
  return std::make_unique<TExtractorSource>(platform);
}

}  // namespace velmor
