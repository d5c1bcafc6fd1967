// Builds without Qt write PPM only.
#include <cstdint>
#include <string>

namespace zebtool {

bool CanWritePng() { return false; }

bool WritePng(const std::string& path, const uint32_t* /*topFirst*/, int /*w*/, int /*h*/,
              std::string* error) {
  *error = "this zebtool was built without Qt and writes .ppm only, not '" + path + "'";
  return false;
}

}  // namespace zebtool
