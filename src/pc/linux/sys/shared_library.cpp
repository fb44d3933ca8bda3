/*
 * Wraps dlopen and dlsym; a failure leaves a null pointer and its reason in error_.
 */
#include "pc/linux/sys/shared_library.h"

#include <dlfcn.h>

namespace zok {

SharedLibrary::SharedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) error_ = ::dlerror();
}

void* SharedLibrary::symbol(const char* name) {
  // Returns before error_ is touched, so dlopen's reason survives later lookups.
  if (handle_ == nullptr) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (found == nullptr) error_ = std::string(name) + " is missing from the library";
  return found;
}

}  // namespace zok
