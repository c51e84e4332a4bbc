#include "cli/Inputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>

namespace quillet::cli {

namespace {

bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char s, char c) { return s == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c); });
}

// The entry names of a directory, sorted; false when it cannot be opened or read. The
// directory is closed before the caller goes into any of them.
bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  errno = 0;
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    const std::string_view n = entry->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());  // bytes, as unsigned char: std::string compares so
  return ok;
}

struct DirId {
  dev_t Dev;
  ino_t Ino;
  bool operator==(const DirId&) const = default;
};

class TreeWalk {
 public:
  TreeWalk(const InputOptions& options, std::vector<Input>& out) : options_(options), out_(out) {}

  void Walk(const std::string& path, const struct stat& st) {
    const DirId id{st.st_dev, st.st_ino};
    // A followed link that leads back into the walk would never end.
    if (std::find(open_.begin(), open_.end(), id) != open_.end()) return;
    std::vector<std::string> names;
    if (!ListDirectory(path, names)) {
      out_.push_back(Input{path, false});  // its check says "Can't access file!"
      return;
    }
    open_.push_back(id);
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    for (const std::string& n : names) {
      const std::string child = prefix + n;
      struct stat cs {};
      if (::lstat(child.c_str(), &cs) != 0) {
        out_.push_back(Input{child, false});  // vanished or unreadable: reported by the check
        continue;
      }
      if (S_ISLNK(cs.st_mode)) {
        if (!options_.Follow) continue;
        if (::stat(child.c_str(), &cs) != 0) {
          out_.push_back(Input{child, false});  // a dangling link: "Can't access file!"
          continue;
        }
      }
      if (S_ISDIR(cs.st_mode)) {
        Walk(child, cs);
      } else if (S_ISREG(cs.st_mode) && (options_.AllFiles || IsPngName(n))) {
        out_.push_back(Input{child, false});
      }
    }
    open_.pop_back();
  }

 private:
  const InputOptions& options_;
  std::vector<Input>& out_;
  std::vector<DirId> open_;  // the directories from the top of the walk to the current one
};

}  // namespace

bool IsPngName(const std::string& name) { return EndsWithNoCase(name, ".png") || EndsWithNoCase(name, ".apng"); }

void AddInput(const std::string& name, const InputOptions& options, bool fromList, std::vector<Input>& out) {
  if (name == "-" && !fromList) {
    out.push_back(Input{name, true});
    return;
  }
  struct stat st {};
  // A name given by the user is followed if it is a link, as every tool does with its arguments.
  if (options.Recursive && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    TreeWalk(options, out).Walk(name, st);
    return;
  }
  out.push_back(Input{name, false});
}

bool ReadNameList(std::istream& in, bool nulSeparated, std::vector<std::string>& names) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::string name;
  while (std::getline(in, name, separator)) {
    // A list written on Windows ends its lines with CR LF: the CR is part of the line end.
    if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    name.clear();
  }
  return !in.bad();
}

bool GatherInputs(const std::vector<std::string>& args, const std::string& filesFrom, bool nulSeparated,
                  const InputOptions& options, std::istream& stdinStream, std::vector<Input>& out) {
  for (const std::string& name : args) AddInput(name, options, false, out);
  if (filesFrom.empty()) return true;
  std::vector<std::string> listed;
  if (filesFrom == "-") {
    if (!ReadNameList(stdinStream, nulSeparated, listed)) return false;
  } else {
    std::ifstream list(filesFrom, std::ios::binary);
    if (!list.is_open() || !ReadNameList(list, nulSeparated, listed)) return false;
  }
  for (const std::string& name : listed) AddInput(name, options, true, out);
  return true;
}

StdinRead ReadAllInput(int fd, std::vector<uint8_t>& bytes, std::size_t limit) {
  bytes.clear();
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  for (;;) {
    if (bytes.size() > limit) return StdinRead::TooLarge;
    const std::size_t have = bytes.size();
    bytes.resize(have + kBlock);
    const ssize_t n = ::read(fd, bytes.data() + have, kBlock);
    if (n < 0 && errno == EINTR) {
      bytes.resize(have);
      continue;
    }
    if (n <= 0) {
      bytes.resize(have);
      if (n < 0) return StdinRead::Failed;
      return bytes.size() > limit ? StdinRead::TooLarge : StdinRead::Ok;
    }
    bytes.resize(have + static_cast<std::size_t>(n));
  }
}

}  // namespace quillet::cli
