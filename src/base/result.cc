/*
 * Words a failed system call from its stored errno, using strerror.
 */
#include "base/result.h"

#include <cstring>

namespace vantrel {

std::string SystemError::Describe() const {
  std::string text = call;
  if (!path.empty()) text += " " + path;
  return text + ": " + std::strerror(error);
}

}  // namespace vantrel
