#include "platform/core/shared_library.h"

#if defined(__EMSCRIPTEN__)
// The web build links its libraries in (see the table's macro): each one is
// there, and nothing is looked up by name.
namespace platform {

// What is said of a library the web build lacks (libcurl), whose table is left empty.
SharedLibrary::SharedLibrary(const std::string&)
    : handle_(this), error_("the web build has only the libraries linked into it") {}
SharedLibrary::~SharedLibrary() = default;
void* SharedLibrary::Address(const char*) { return nullptr; }
bool ReadElfSection(const std::string&, const std::string&, std::size_t, std::string& contents, std::string& why) {
  contents.clear();
  why = "the web build reads no library files";
  return false;
}

}  // namespace platform
#else
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/regular_file.h"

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

namespace {

constexpr unsigned char kNativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeOrder = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
// A section-name table larger than this is no library of ours.
constexpr std::size_t kMaxNamesBytes = 1 << 20;

/// The file's bytes [offset, offset + size) in `to`, when they are all in it.
bool ReadAt(int fd, std::size_t fileSize, std::size_t offset, std::size_t size, void* to) {
  if (offset > fileSize || size > fileSize - offset) return false;
  auto* out = static_cast<char*>(to);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// The section `name` of the open ELF file `fd`, or why there is none.
bool FindSection(int fd, std::size_t fileSize, const std::string& name, std::size_t maxBytes, std::string& contents,
                 std::string& why) {
  ElfW(Ehdr) header;
  if (!ReadAt(fd, fileSize, 0, sizeof header, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeOrder ||
      header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shstrndx >= header.e_shnum) {
    why = "it is no library of this machine";
    return false;
  }
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  if (!ReadAt(fd, fileSize, header.e_shoff, sections.size() * sizeof(ElfW(Shdr)), sections.data())) {
    why = "its section table is cut short";
    return false;
  }
  const ElfW(Shdr)& table = sections[header.e_shstrndx];
  std::string names(table.sh_size <= kMaxNamesBytes ? table.sh_size : 0, '\0');
  if (names.empty() || !ReadAt(fd, fileSize, table.sh_offset, names.size(), names.data())) {
    why = "its section names cannot be read";
    return false;
  }
  names.push_back('\0');  // every name ends, whatever the file holds
  for (const ElfW(Shdr)& s : sections) {
    if (s.sh_name >= names.size() - 1 || names.c_str() + s.sh_name != name) continue;
    if (s.sh_type == SHT_NOBITS || s.sh_size > maxBytes) break;
    contents.resize(s.sh_size);
    if (ReadAt(fd, fileSize, s.sh_offset, contents.size(), contents.data())) return true;
    contents.clear();
    break;
  }
  why = "it has no readable section " + name;
  return false;
}

}  // namespace

bool ReadElfSection(const std::string& file, const std::string& name, std::size_t maxBytes, std::string& contents,
                    std::string& why) {
  contents.clear();
  struct stat st {};
  const int fd = OpenRegularFile(file, O_RDONLY, st, why);
  if (fd < 0) return false;
  const bool found = FindSection(fd, static_cast<std::size_t>(st.st_size), name, maxBytes, contents, why);
  ::close(fd);
  return found;
}

}  // namespace platform
#endif
