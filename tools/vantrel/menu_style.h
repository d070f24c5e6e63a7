// The GTK settings the menu's zenity runs with: the user's own, plus one key
// binding, so that Return performs the first service in the list when no
// row has been chosen yet (zenity's list shows none chosen).
#pragma once

#include <string>

#include "base/result.h"

namespace vantrel::tool {

class MenuStyle {
 public:
  // A configuration folder that shows the user's own ($XDG_CONFIG_HOME or
  // ~/.config) through links, with gtk-3.0/gtk.css adding the binding to
  // theirs. The error names the call and path that failed: the menu then
  // runs without it.
  static Result<MenuStyle> Make();
  MenuStyle(MenuStyle&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }
  MenuStyle(const MenuStyle&) = delete;
  MenuStyle& operator=(const MenuStyle&) = delete;
  // Removes the folder.
  ~MenuStyle();

  // For XDG_CONFIG_HOME.
  const std::string& ConfigHome() const { return folder_; }

 private:
  explicit MenuStyle(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

}  // namespace vantrel::tool
