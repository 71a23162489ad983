// File services as the program uses them, on program paths.
//
// Program paths may carry a drive letter and backslashes ("C:\zorvanth\a.b").
// Drive C: is a private folder of the user, created with mode 0700 on first
// use ($XDG_DATA_HOME/velmora/drive_c, else ~/.local/share/velmora/drive_c), so a
// fixed path on it cannot be planted or read by another account; other drive
// letters map beside it (drive_d ...). Paths without a drive are ordinary
// paths. On a drive, velmora/ and the drive folder are checked to be ours and
// closed to others, and every folder below is walked from a descriptor
// without following a link (a link anywhere on the way fails the call); on
// any path, the last component is never followed, and only regular files are
// opened (a named pipe fails at once, it never blocks).
//
// Failures raise Failure with the toolkit's file error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

std::string HostPath(const std::string& programPath);  // the file-system path a program path maps to

void Kill(const std::string& path);    // delete a file
void MkDir(const std::string& path);   // make a folder, mode 0700 (fails if it exists)
void RmDir(const std::string& path);   // remove an empty folder
void FileCopy(const std::string& source, const std::string& target);  // replaces the target

// File numbers as the toolkit hands them out (1 to 255).
int FreeFile();
void OpenBinaryRead(int fileNumber, const std::string& path);  // "Open path For Binary Access Read As #n"
// Reads up to count bytes at the current position into buffer; bytes past the
// end of the file are left as they are. Returns the number of bytes read.
size_t Get(int fileNumber, void* buffer, size_t count);
void Close(int fileNumber);

}  // namespace platform
