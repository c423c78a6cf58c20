#include "platform/user_environment.h"

namespace platform {

std::optional<std::string> documentsFolder() {
  static const std::optional<std::string> folder = findDocumentsFolder();
  return folder;
}

}  // namespace platform
