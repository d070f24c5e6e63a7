#include "menu_style.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/fd_io.h"
#include "platform/file_url.h"
#include "platform/unique_fd.h"

namespace vantrel::tool {
namespace {

namespace fs = std::filesystem;

// GtkTreeView gets its cursor only from a key that moves it; moving it by
// nothing puts it on the first row when there is none and leaves it where
// the user took it otherwise, and the row under it is then activated.
constexpr char kReturnRunsTheCursorRow[] =
    "@binding-set VantrelMenu { bind \"Return\" { \"move-cursor\" (visual-positions, 0) "
    "\"select-cursor-row\" (1) }; }\n"
    "treeview { -gtk-key-bindings: VantrelMenu; }\n";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

// Links every entry of `from` into `into` except `except`.
void LinkEntries(const fs::path& from, const fs::path& into, const std::string& except) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
    if (entry.path().filename() == except) continue;
    fs::create_symlink(entry.path(), into / entry.path().filename(), error);
  }
}

}  // namespace

Result<MenuStyle> MenuStyle::Make() {
  std::string user = Variable("XDG_CONFIG_HOME");
  if (user.empty() && !Variable("HOME").empty()) user = Variable("HOME") + "/.config";
  std::string base = Variable("XDG_RUNTIME_DIR");
  if (base.empty()) base = "/tmp";
  std::string folder = base + "/vantrel-menu.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return SystemError::FromErrno("mkdtemp", folder);
  MenuStyle style(folder);

  std::error_code error;
  const fs::path gtk = fs::path(folder) / "gtk-3.0";
  if (!fs::create_directory(gtk, error)) return SystemError{"mkdir", gtk, error ? error.value() : EEXIST};
  if (!user.empty()) {
    LinkEntries(user, folder, "gtk-3.0");
    LinkEntries(fs::path(user) / "gtk-3.0", gtk, "gtk.css");
  }
  std::string css;
  const fs::path own_css = fs::path(user) / "gtk-3.0/gtk.css";
  if (!user.empty() && fs::exists(own_css, error)) {
    css = "@import url(\"" + FileURL::fileURLWithPath(own_css.string()).absoluteString() + "\");\n";
  }
  css += kReturnRunsTheCursorRow;
  const std::string css_path = gtk / "gtk.css";
  const UniqueFd file(open(css_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file) return SystemError::FromErrno("open", css_path);
  if (const Status written = WriteAll(file.get(), css); !written) {
    return SystemError{"write", css_path, written.error().error};
  }
  return style;
}

MenuStyle::~MenuStyle() {
  // Only links and our own file: the user's folders are never entered.
  std::error_code error;
  if (!folder_.empty()) fs::remove_all(folder_, error);
}

}  // namespace vantrel::tool
