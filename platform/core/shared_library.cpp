#include "platform/core/shared_library.h"

#include <dlfcn.h>

namespace platform {

// RTLD_NODELETE: the library stays mapped once closed. The libraries loaded
// this way (curl and its TLS stack, SDL2_ttf with fontconfig) keep thread-local
// storage and exit handlers, which unloading them would leave dangling.
SharedLibrary::SharedLibrary(const std::string& file)
    : handle_(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (!handle_) error_ = ::dlerror();
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::dlclose(handle_);
}

void* SharedLibrary::Address(const char* name) {
  if (!handle_) return nullptr;
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (const char* why = ::dlerror()) error_ = why;
  return address;
}

}  // namespace platform
