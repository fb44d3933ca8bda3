#pragma once

#include <string>

namespace zok {

// A shared library opened while the program runs, for a part that not every run needs: linked
// in, it and the libraries it needs would be loaded, and take memory, at every start. It is
// never closed: its functions may be in use until the program ends.
class SharedLibrary {
 public:
  // Opens the library by its soname (libcups.so.2); loaded() says whether that worked.
  explicit SharedLibrary(const char* soname);

  bool loaded() const { return handle_ != nullptr; }
  // Why the library or the last function looked up could not be had.
  const std::string& error() const { return error_; }

  // Looks up a function by its name, into a pointer of the function's own type.
  template <typename F>
  bool get(const char* name, F*& function) {
    function = reinterpret_cast<F*>(symbol(name));
    return function != nullptr;
  }

 private:
  void* symbol(const char* name);

  void* handle_;
  std::string error_;
};

}  // namespace zok
