// The registry, read only, as the program's routines ask it by the Windows
// names (advapi32). It is a per-user text file in the format that the
// Windows registry editor exports:
//
//     Windows Registry Editor Version 5.00
//
//     [HKEY_CURRENT_USER\Control Panel\Desktop]
//     "ScreenSaveUsePassword"="1"
//     "ScreenSaveTimeOut"=dword:00000384
//     @="the key's default value"
//
// at $XDG_CONFIG_HOME/velmora/registry.reg (else ~/.config/velmora/registry.reg),
// read only when it is a regular file of ours in that private folder
// (private_folder.h): a link, a named pipe or a folder there, or a folder
// open to others, reads as an empty registry, at once.
// Texts take the escapes \\ and \"; besides "text" and dword:, binary data
// hex:0a,0b,... and typed data hex(N):... (lines continued with a final
// backslash) are read, and "name"=- removes a value given earlier. Keys are
// named from their root by its full name (HKEY_CURRENT_USER) or its short one
// (HKCU); the keys above a named key exist too. Names of keys and values are
// compared without regard to letter case.
//
// A file without the header line reads as an empty registry; a line that
// cannot be read is passed over, and the values under a key line that cannot
// be read are passed over with it. Nothing in the file can make a call fail
// in any other way than "no such key" or "no such value".
//
// The file is read when a key is opened from a root; a key opened below an
// opened key sees the same reading. Reading a file and finding a key take
// time and memory in proportion to their length, however long a key path is. Text data is handed out as it is stored
// (UTF-8), with its terminating zero.
#pragma once

#include <cstdint>

#include "platform/win.h"

namespace platform {

using HKEY = int32_t;  // the seven root keys below, or the handle of an opened key (a small positive number)
using DWORD = uint32_t;
using BYTE = uint8_t;
using REGSAM = uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = static_cast<HKEY>(0x80000000u);
inline constexpr HKEY HKEY_CURRENT_USER = static_cast<HKEY>(0x80000001u);
inline constexpr HKEY HKEY_LOCAL_MACHINE = static_cast<HKEY>(0x80000002u);
inline constexpr HKEY HKEY_USERS = static_cast<HKEY>(0x80000003u);
inline constexpr HKEY HKEY_PERFORMANCE_DATA = static_cast<HKEY>(0x80000004u);
inline constexpr HKEY HKEY_CURRENT_CONFIG = static_cast<HKEY>(0x80000005u);
inline constexpr HKEY HKEY_DYN_DATA = static_cast<HKEY>(0x80000006u);

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

// Opens hKey's subkey lpSubKey (path parts separated by backslashes; null or
// "" opens hKey itself again) into *phkResult. Access that asks to write or
// to create is refused with ERROR_ACCESS_DENIED: this registry is read only.
// ERROR_FILE_NOT_FOUND when there is no such key, ERROR_INVALID_HANDLE when
// hKey is neither a root key nor an open key.
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);

// Reads value lpValueName (null or "": the key's default value) of an open
// key. *lpType gets the type when lpType is given. *lpcbData is the buffer's
// size in bytes on entry and the data's size on return; a text's size counts
// its terminating zero. Data larger than the buffer: ERROR_MORE_DATA with the
// size needed, the buffer untouched. lpData null: only the size is answered.
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);

// Closes an opened key. ERROR_INVALID_HANDLE for anything else (root keys
// need no closing and are left alone with ERROR_SUCCESS, as on Windows).
LONG RegCloseKey(HKEY hKey);

// Keys opened and not yet closed in this process (for tests).
int RegOpenKeyCount();

}  // namespace platform
