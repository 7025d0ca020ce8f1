/*
 * Ties the playback kit to the program through an invisible window. The constructor registers a
 * window class named after the current thread, creates the window, stores the object's address in
 * it, and then creates the kit's player with that window as its notification target. The window
 * procedure finds the object again, decodes each kit message and dispatches it; position
 * notifications end up in a field. Extracting the track is separate from this path and needs
 * neither window nor player.
 */
#include "music_player.h"

#include <cstdio>
#include <new>

namespace {

// Five letters, eight hexadecimal digits and the terminating zero: 5 + 8 + 1 = 14.
constexpr std::size_t kClassNameBytes = 14;

[[noreturn]] void FailTempFile(const char* what, const char* detail) {
  std::fprintf(stderr, "lumenrig: cannot write the music to a temporary file: %s%s%s\n", what,
               detail ? " " : "", detail ? detail : "");
  ExitProcess(MUSIC_TEMP_FILE_EXIT_CODE);
}

}  // namespace

CMusicPlayer::CMusicPlayer(HINSTANCE instance) : instance(instance) {
  CreateNotifyWindow();
  // The target carries the window handle, so the window has to exist before Create runs.
  const XaudioNotificationTarget target{notifyWindow, this->instance};
  if (Create(&target) != XAUDIO_SUCCESS) player = nullptr;
}

CMusicPlayer::~CMusicPlayer() {
  DestroyWindow(notifyWindow);
  UnregisterClassA(className, instance);
  delete[] className;
  className = nullptr;
}

void CMusicPlayer::CreateNotifyWindow() {
  const std::uint32_t version = XaudioGetVersion(XAUDIO_VERSION_SELECTOR_API);
  // Bits 16 to 23 must be 3 and bits 8 to 15 must be 8; 0x00030800 and 0x000308ff both pass
  // because the low byte is ignored.
  if (((version >> 16) & 0xff) != 3 || ((version >> 8) & 0xff) != 8) {
    MessageBoxA(nullptr, "Audio DLL API version mismatch", "Audio Error",
                MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    throw XaudioException(XAUDIO_ERROR_VERSION_MISMATCH);
  }
  className = new (std::nothrow) char[kClassNameBytes];
  if (!className) throw XaudioException(XAUDIO_ERROR_OUT_OF_MEMORY);
  std::snprintf(className, kClassNameBytes, "XaWrW%08x", static_cast<unsigned>(GetCurrentThreadId()));

  WNDCLASSA wc{};
  wc.lpfnWndProc = NotifyWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = className;
  RegisterClassA(&wc);

  notifyWindow = CreateWindowExA(0, className, "Z3OZevar", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 instance, nullptr);
  if (notifyWindow)
    SetWindowLongPtrA(notifyWindow, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CMusicPlayer::NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CMusicPlayer*>(GetWindowLongPtrA(window, GWL_USERDATA));
  // Messages sent while CreateWindowExA is still running arrive before the object's address is
  // stored, so they take the default path.
  if (!self || message < XAUDIO_NOTIFY_MESSAGE_BASE)
    return DefWindowProcA(window, message, wParam, lParam);
  XaudioNotification record{};
  if (XaudioDecodeNotification(self->player, &record, message, wParam, lParam) != XAUDIO_SUCCESS)
    return DefWindowProcA(window, message, wParam, lParam);
  self->Dispatch(&record);
  return 0;
}

void CMusicPlayer::OnInputPosition(std::uint32_t position, std::uint32_t /*range*/) {
  this->position = static_cast<int>(position);
}

const char* CMusicPlayer::ExtractResourceToTempFile(const char* name) {
  static char path[MAX_PATH];
  const HRSRC resource = FindResourceA(nullptr, name, RT_RCDATA);
  const DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  const HGLOBAL loaded = size ? LoadResource(nullptr, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) FailTempFile("no resource", name);

  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) FailTempFile("no usable temporary folder", nullptr);
  // A unique number of 0 makes the call create the file itself, which is why the later failure
  // paths delete it.
  if (GetTempFileNameA(folder, "sou", 0, path) == 0) FailTempFile("cannot create a file in", folder);

  const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(path);
    FailTempFile("cannot open", path);
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, data, size, &written, nullptr);
  // CloseHandle comes first in the condition so that the file is closed on every outcome; it was
  // opened without sharing and could not be deleted while open.
  if (!CloseHandle(file) || !ok || written != size) {
    DeleteFileA(path);
    FailTempFile("short write to", path);
  }
  return path;
}
