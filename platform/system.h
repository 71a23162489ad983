// The layer's per-user folders, and the system folder that GetSystemDirectoryA
// names: $XDG_DATA_HOME/velmora/system (else ~/.local/share/velmora/system),
// made with mode 0700 on first use and used only while it is a private folder
// (see private_folder.h). Settings of the layer (the registry file,
// the screen-saver password) live under $XDG_CONFIG_HOME/velmora (else
// ~/.config/velmora).
#pragma once

#include <string>

#include "platform/win.h"

namespace platform {

// Windows' answer: the length written (without the terminating zero) when
// the path fits in uSize characters, else the size needed including the
// terminating zero (the buffer is then left alone); 0 when the folder cannot
// be had (no home folder, not ours, not a folder, cannot be made).
UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize);

// Absolute base folders from the XDG rules (a relative value in the variable
// is ignored); "" when neither the variable nor a home folder is known.
std::string UserDataHome();    // $XDG_DATA_HOME, else $HOME/.local/share
std::string UserConfigHome();  // $XDG_CONFIG_HOME, else $HOME/.config

// The layer's own folder under a base folder ("<base>/velmora"), not made.
inline std::string VelmoraFolder(const std::string& base) { return base.empty() ? "" : base + "/velmora"; }

}  // namespace platform
